/*
 * Answers an image request with one complete HTTP response, headers first and then the raw bytes.
 * Display tries its sources in a fixed order, built-in images, the site icon and a local file, and
 * falls back to a blank GIF, so a name that matches nothing still gets an image. A local file has
 * to pass checks of its name, its file type and its leading bytes before its content is sent.
 */
#include "web/session/q9wiconview.h"

#include <cstring>
#include <memory>

#include "sys/enviro.h"
#include "sys/files/filesys.h"
#include "sys/hostinfo.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"
#include "web/session/iconstore.h"

namespace {

const int kOneDay = 86400;
const char kGif[] = "image/gif";
const char kSiteIconType[] = "image/vnd.microsoft.icon";
// The setting that names the folder of local images.
const char kImageFolder[] = "Q9WEBIMAGES";

struct Magic {
    const char *bytes;
    int length;
    const char *type;
};
// ImageType returns the first match. GIF needs two entries because its header carries a version,
// 87a or 89a.
const Magic kMagics[] = {
    {"\x89PNG\r\n\x1a\n", 8, "image/png"},
    {"\xff\xd8\xff", 3, "image/jpeg"},
    {"GIF87a", 6, "image/gif"},
    {"GIF89a", 6, "image/gif"},
};

void Head(q9wHtml &h, const char *type, int length, int cache)
{
    h.StatusLine(200);
    if (cache)
        h.CacheControl(kOneDay);
    // Keeps a browser from guessing another type from the bytes than the one declared.
    h << "X-Content-Type-Options: nosniff\r\n";
    h.ContentType(type, 0, nullptr);
    h.ContentLength(length);
}

} // namespace

q9wIconView::~q9wIconView() = default;

void q9wIconView::Answer(const char *type, const unsigned char *bytes, int length, int cache)
{
    q9wHtml h;
    Head(h, type, length, cache);
    Send(h);
    // The length is passed along because image data may hold NUL bytes, which would end a C string
    // early.
    request->Write((const char *)bytes, length);
}

void q9wIconView::Display()
{
    // Only a browser that spoke HTTP/1.1 or later is told to cache.
    int cache = !strstr(request->httpVersion.Text(), "1.0");
    if (const IconImage *image = IconStore::Find(request->leafName)) {
        Answer(kGif, image->bytes, image->length, cache);
        return;
    }
    if (request->leafName == "favicon.ico") {
        WriteSiteIcon(request);
        return;
    }
    if (strchr(request->leafName.Text(), '.')) {
        StrBuf bytes;
        const char *type = nullptr;
        if (ReadLocalImage(bytes, type)) {
            Answer(type, (const unsigned char *)bytes.Text(), bytes.Length(), cache);
            return;
        }
    }
    const IconImage &blank = IconStore::Blank();
    Answer(kGif, blank.bytes, blank.length, cache);
}

void q9wIconView::WriteSiteIcon(q9wRequest *request)
{
    const IconImage &icon = IconStore::siteIcon;
    q9wHtml h;
    Head(h, kSiteIconType, icon.length, 0);
    request->WriteOrCapture(h);
    request->Write((const char *)icon.bytes, icon.length);
}

const char *q9wIconView::ImageType(const StrPtr &bytes)
{
    // The length is tested before the compare, so a file of 2 bytes is not read past its end
    // against the 8-byte PNG mark.
    for (const Magic &m : kMagics)
        if (bytes.Length() >= m.length && !memcmp(bytes.Text(), m.bytes, m.length))
            return m.type;
    return nullptr;
}

bool q9wIconView::PlainFileName(const StrPtr &name)
{
    int n = name.Length();
    const char *text = name.Text();
    // A strlen that differs from the length reveals a NUL inside the name: "a.png", a NUL and "x"
    // make 7 bytes, but strlen gives 5.
    if (!n || text[0] == '.' || (int)strlen(text) != n)
        return false;
    return !strchr(text, '/') && !strchr(text, '\\');
}

bool q9wIconView::ReadLocalImage(StrBuf &bytes, const char *&type)
{
    if (!PlainFileName(request->leafName))
        return false;
    Enviro settings;
    StrBuf cwd;
    HostInfo().GetCwd(cwd, &settings);
    settings.Config(cwd);
    const char *folder = settings.Get(kImageFolder);
    if (!folder)
        return false;
    StrBuf path(folder);
    if (path[path.Length() - 1] != '/')
        path << "/";
    path << request->leafName;

    std::unique_ptr<FileSys> file(FileSys::Create(TypeBinary));
    if (!file)
        return false;
    file->SetPath(path);
    // A symbolic link could lead out of the folder: only a regular file
    // of its own is served.
    int stat = file->Stat();
    if (!(stat & StatExists) || (stat & (StatDir | StatSymlink | StatSpecial)))
        return false;
    Error e;
    file->Open(OpenRead, &e);
    if (e.Test())
        return false;
    file->ReadWhole(&bytes, &e);
    // Closing has its own Error, so the result of the read alone decides below.
    Error closing;
    file->Close(&closing);
    if (e.Test())
        return false;
    // For bytes of no known format type becomes null while bytes stays filled; the caller uses
    // both only when true is returned.
    type = ImageType(bytes);
    return type != nullptr;
}
