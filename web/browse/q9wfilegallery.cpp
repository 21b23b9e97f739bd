// The thumbnail gallery under the folder listing: "Images in Folder",
// one block of preview cells per subfolder group, as a table of a fixed
// number of columns or as wrapping cells. A preview comes in the file's
// "thumb" attribute as hexadecimal text; it is shown as a data address,
// or through the single-image actions when the browser cannot take one.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/clientapi.h"
#include "support/strdict.h"
#include "web/browse/q9wfilepane.h"
#include "web/framework/filerecord.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/codecs.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The browser kind that cannot show data addresses.
const int kOldExplorer = 2;
// Longest base64 text, and whole address, that the carried-image action
// takes.
const int kCarriedTextLimit = 2029;
const int kCarriedUrlLimit = 2040;
// Titles longer than this lose their leading folders.
const size_t kTitleLimit = 72;

// The edge of the preview box and the number of bytes a name under an image may have. The
// shortening in WriteThumbnailCell subtracts 7 from nameLimit, an unsigned number, so a limit
// below 7 would wrap to a huge length.
struct ThumbSize {
    int pixels;
    size_t nameLimit;
};

// Presence alone counts: a variable set to an empty value is still set.
bool StateSet(q9wRequest *request, const char *name)
{
    return request->state.GetVar(name) != nullptr;
}

// Without "thz" the box is the largest one; "s" gives the smallest, and a "thz" with another value
// gives the middle size.
ThumbSize SizeOf(q9wRequest *request)
{
    StrPtr *thz = request->state.GetVar("thz");
    if (!thz)
        return {160, 20};
    if (*thz == "s")
        return {80, 12};
    return {120, 17};
}

// Wrapping cells: "thw" without the plain layout "thx".
bool Autowrap(q9wRequest *request)
{
    return StateSet(request, "thw") && !StateSet(request, "thx");
}

} // namespace

// Opens the table that holds one block of cells; EndGallery closes it. In the wrapping layout the
// row and its single cell are opened here, whatever openRow says. In the column layout openRow is
// 1 when the next cell will not open its row itself.
void q9wFilePane::GalleryCellTable(q9wHtml &h, int openRow)
{
    if (Autowrap(request)) {
        StrBuf clear;
        q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
        h << "<table border=\"0\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
          << "<td height=\"1\">";
        h.Img(clear.Text(), "1", nullptr, nullptr, 0, "0", "0", nullptr, "minwidth");
        h << "</td></tr><tr><td>";
        return;
    }
    h << "<table border=\"0\" width=\"100%\" cellpadding=\"5\" cellspacing=\"1\">";
    if (openRow)
        h << "<tr>";
}

// Runs before the first cell, while thumbCount is still 0. It ends the table open before it,
// writes the heading and leaves a cell table open for the first image.
void q9wFilePane::BeginGallery()
{
    StrBuf clear, gray;
    q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wURL::MakeURL(gray, "/grayPixelIcon", Ac::Icon, nullptr, request->unicode);
    gallerySubfolder.Clear();

    // The folder's own name: its last component.
    std::string path(request->path.Text());
    // A path with a slash in it splits at slashes, one without at backslashes. "//depot/art/"
    // loses its trailing slash and gives "art"; "//" becomes "/", whose last component is empty,
    // so the name falls back to "//".
    char separator = path.find('/') != std::string::npos ? '/' : '\\';
    if (!path.empty() && path.back() == separator)
        path.pop_back();
    size_t cut = path.rfind(separator);
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty())
        name = "//";

    q9wHtml h(1);
    h << "</Table><td align=\"center\" width=\"5\" height=\"100%\">";
    h.Img(clear.Text(), "100%", "5", nullptr, 0);
    h << "</td><td valign=\"top\" bgcolor=\"#FFFFFF\" width=\"100%\" class=\"thumbnail_pane\">"
      << "<table border=\"0\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">"
      << "<tr bgcolor=\"#EEEEEE\"><td>";
    h.Img(clear.Text(), "20", "1", nullptr, 0);
    h << "</td><td align=\"left\"><nobr><b>Images in Folder \"";
    Escaped(h, name.c_str(), request->unicode);
    h << "\"</b></nobr></td></tr><tr><td valign=\"top\" colspan=\"2\" height=\"5\">";
    h.Img(gray.Text(), "1", "100%", nullptr, 0);
    h << "</td></tr></Table>";
    // No row is opened: the first cell opens its own, and so does EndGallery when the folder
    // itself has no image.
    GalleryCellTable(h, 0);
    Send(h);
}

// Writes one image with its name, or nothing when the record has no preview, its file is not in
// galleryFiles or the path for the current mode is absent. The cell is counted in thumbCount,
// which also decides where rows break.
void q9wFilePane::WriteThumbnailCell(StrBufDict *record, const char *depotFile,
                                     const char *headRev, const char *haveRev, int linkAction,
                                     StrBufDict *linkArgs)
{
    const char *hex = Field(record, "attr-thumb");
    const char *clientFile = Field(record, "clientFile");
    // The list is searched by depot path whenever there is one, even in a workspace, where the
    // path shown is the client file's.
    const char *listed = depotFile ? depotFile : clientFile;
    if (!hex || galleryFiles.empty() || !listed ||
        std::find(galleryFiles.begin(), galleryFiles.end(), std::string(listed)) ==
            galleryFiles.end())
        return;
    ThumbSize size = SizeOf(request);
    const char *border = StateSet(request, "thb") ? "1" : "0";
    int workspace = request->mode == 2;
    const char *path = workspace ? clientFile : depotFile;
    if (!path)
        return;
    // This comes after the returns above, so a record that gets no cell never opens the gallery.
    if (!thumbCount)
        BeginGallery();

    // The image's subfolder under the listed folder, "" when it lies in
    // the folder itself; a new first component starts a group. The part
    // below the folder follows the rows' rule: a folder named in client
    // syntax lists depot files, whose paths neither begin with it nor have
    // its length. Every image of a subfolder names it, not only the first.
    std::string subfolder;
    int newGroup = 0;
    std::string relative(BelowFolder(FileRecord(record), path));
    char separator = Separator();
    size_t last = relative.rfind(separator);
    if (last != std::string::npos) {
        subfolder = relative.substr(0, last + 1);
        gallerySubfolder.Set(subfolder.c_str());
        // For "a/b/c.png" the subfolder is "a/b/" but the group is "a/", so images in "a/b/" and
        // "a/d/" share a block.
        std::string group = relative.substr(0, relative.find(separator) + 1);
        // The comparison is with the latest group alone, so the images of a group must arrive
        // together to stand under one heading.
        if (group != galleryGroup.Text()) {
            StartGalleryGroup(group.c_str());
            newGroup = 1;
        }
    }

    q9wHtml h(1);
    int autowrap = Autowrap(request);
    if (!autowrap) {
        // With 4 columns, cells 0, 4 and 8 open a row, and 4 and 8 first close the one before. The
        // first cell of a new group is left out because StartGalleryGroup has already opened its
        // row. The column count must not be zero.
        if (!newGroup && thumbCount % request->thumbColumns == 0) {
            if (thumbCount)
                h << "</tr>";
            h << "<tr>";
        }
        h << "<td valign=\"bottom\" align=\"center\" width=\"" << size.pixels
          << "\" height=\"60\">";
    } else {
        StrBuf clear, height;
        q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
        height << size.pixels;
        h << "<div class=\"thumb\">\n<p class=\"img\">";
        h.Img(clear.Text(), height.Text(), "1", nullptr, 0);
    }
    // WriteLink is not given this buffer, so the cell's opening tags must be sent before it writes
    // the links.
    Send(h);
    ++thumbCount;

    const char *revision = haveRev ? haveRev : headRev ? headRev : "";
    StrBuf name, object;
    NameAndObject(depotFile, clientFile, name, object);
    if (!subfolder.empty()) {
        // The object is itself part of the new text, so the result is joined in a separate buffer
        // and then put back.
        StrBuf joined;
        if (workspace)
            joined << request->path << subfolder.c_str() << name;
        else
            joined << subfolder.c_str() << object;
        object.Set(joined);
    }

    // The title: the object, or in a workspace the subfolder and name,
    // and the revision; long titles lose their leading folders.
    std::string title = workspace ? subfolder + name.Text() : std::string(object.Text());
    title += " #";
    title += revision;
    // Each pass drops one slash, so the loop ends. "art/ui/x.png #3" becomes "...ui/x.png #3",
    // then "...x.png #3": the earlier dots go with the folder they precede and do not pile up. A
    // title without a slash stays long.
    while (title.size() > kTitleLimit) {
        size_t slash = title.find('/');
        if (slash == std::string::npos)
            break;
        title.replace(0, slash + 1, "...");
    }
    StrBuf shownTitle;
    // Escaping comes after the shortening, so the limit counts the title's own bytes and no entity
    // is cut in two.
    Escaped(shownTitle, title.c_str(), request->unicode);

    StrBuf image;
    ThumbnailImage(image, hex, name.Text(), path, revision, size.pixels, border);
    StrBufDict revArgs;
    revArgs.SetVar("rev1", revision);
    WriteLink(nullptr, object.Text(), Ac::RevisionContent, &revArgs, image.Text(), nullptr, nullptr,
              shownTitle.Text(), nullptr, nullptr, nullptr);

    // The name under the image, shortened in the middle to fit.
    std::string shown(name.Text());
    if (!workspace) {
        size_t slash = shown.rfind('/');
        if (slash != std::string::npos)
            shown = shown.substr(slash + 1);
    }
    StrBuf text;
    // With a limit of 17, "background_texture.png" (22 bytes) keeps its first 10 and last 6 bytes
    // around the ellipsis, "background" and "re.png", which makes 17 characters and keeps the
    // extension in view.
    if (shown.size() > size.nameLimit) {
        Escaped(text, shown.substr(0, size.nameLimit - 7).c_str(), request->unicode);
        text << "&#8230;";
        Escaped(text, shown.substr(shown.size() - 6).c_str(), request->unicode);
    } else {
        Escaped(text, shown.c_str(), request->unicode);
    }
    const char *prefix = autowrap ? "\n<p class=\"txt\">" : "<br>";
    // The suffix closes the cell or block opened before the image. A table row stays open for the
    // next cell or EndGallery to close.
    const char *suffix = autowrap ? "\n</div>" : "</td>";
    // The image's link above takes the object untrimmed, so the trimming has to wait until here.
    if (linkAction == Ac::WorkspaceFile)
        TrimLinkObject(object);
    WriteLink(prefix, object.Text(), linkAction,
              linkAction == Ac::ViewFileRevisionText ? linkArgs : nullptr, text.Text(), suffix,
              nullptr, linkAction == Ac::WorkspaceFile ? nullptr : shownTitle.Text(), nullptr,
              nullptr, nullptr);
}

void q9wFilePane::StartGalleryGroup(const char *group)
{
    // The block before must be closed while thumbCount still holds its number of images. When the
    // gallery's first image lies in a subfolder the count is 0, and the folder's own block ends
    // with the "No thumbnails available" text.
    EndGallery();
    StrBuf clear, gray, object, text;
    q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wURL::MakeURL(gray, "/grayPixelIcon", Ac::Icon, nullptr, request->unicode);
    if (request->mode == 2) {
        StrBuf target;
        target << request->path << group;
        request->StateLink(object, nullptr, "path", target.Text());
    } else {
        object.Set(group);
    }
    q9wHtml h(1);
    h << "<table border=\"0\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">"
      << "<tr><td valign=\"bottom\" colspan=\"2\" height=\"15\">";
    h.Img(gray.Text(), "1", "100%", nullptr, 0);
    h << "</td></tr><tr bgcolor=\"#EEEEEE\"><td>";
    h.Img(clear.Text(), "20", "1", nullptr, 0);
    h << "</td><td align=\"left\"><nobr><b>Images in ";
    Send(h);
    Escaped(text, group, request->unicode);
    text << "...";
    // The rest of the heading and the opening of the new cell table go out as the link's suffix,
    // so they follow the group's name.
    q9wHtml rest(1);
    rest << "</b></nobr></td></tr><tr><td valign=\"top\" colspan=\"2\" height=\"5\">";
    rest.Img(gray.Text(), "1", "100%", nullptr, 0);
    rest << "</td></tr></Table>";
    GalleryCellTable(rest, 1);
    WriteLink(nullptr, object.Text(), Ac::DepotTree, nullptr, text.Text(), rest.Text(), nullptr,
              nullptr, nullptr, nullptr, nullptr);
    galleryGroup.Set(group);
    // Columns are counted afresh in each block. WriteThumbnailCell counts its image right after
    // this, so the zero does not make the next image begin the gallery again.
    thumbCount = 0;
}

void q9wFilePane::ThumbnailImage(StrBuf &out, const char *hex, const char *name,
                                 const char *path, const char *revision, int pixels,
                                 const char *border)
{
    int hexLength = (int)strlen(hex);
    // The extra byte keeps the buffer from being empty when the text is.
    std::vector<char> data(hexLength / 2 + 1);
    int length = HexToBytes(hex, hexLength, data.data());
    int valid = length >= 0;
    if (!valid)
        length = 0;

    // The preview's width and height: the low bytes of the PNG head's.
    const char *sizeAttr = nullptr;
    // A PNG has 8 bytes of signature, then the length and type of its first chunk, 4 bytes each,
    // then width and height as big-endian 4-byte numbers. They end at bytes 19 and 23, so 24 bytes
    // are needed.
    if (length >= 24) {
        int width = (unsigned char)data[19];
        int height = (unsigned char)data[23];
        int magnify = StateSet(request, "thm");
        int edge = height > width ? height : width;
        // Just the longer edge is set, and the browser scales the other with it. A 160 by 100
        // preview in a 120 box gets width 120; with "thm", one of 60 by 90 in a 160 box gets
        // height 160. The largest box never shrinks a preview.
        if ((pixels < 160 && edge > pixels) || (magnify && edge < pixels))
            sizeAttr = height > width ? "height" : "width";
    }

    std::string base64;
    if (valid) {
        // The first call has no buffer and serves to learn the size; the second fills the text.
        int need = Base64Encode(data.data(), length, nullptr, 0);
        base64.resize(need);
        Base64Encode(data.data(), length, &base64[0], need);
    }
    StrBuf source;
    const char *scheme = request->https ? "s:" : ":";
    // The old browser gets the image text in the address if both limits hold. With https and a
    // host of 11 bytes, the parts around the text take 4 + 2 + 2 + 11 + 1 = 20 bytes, to which the
    // text and the action's query are added.
    if (valid && request->browserKind != kOldExplorer) {
        source << "data:image/png;base64," << base64.c_str();
    } else if (valid && (int)base64.size() <= kCarriedTextLimit &&
               (int)(strlen("http") + strlen(scheme) + 2 + request->host.Length() + 1 +
                     base64.size() + kActionQuery<Ac::ThumbnailInUrl>.length) <= kCarriedUrlLimit) {
        source << "http" << scheme << "//" << request->host << "/" << base64.c_str();
        q9wURL::AppendQuery(source, Ac::ThumbnailInUrl, nullptr, 0);
    } else {
        // The address names the file and revision instead of carrying the image. This also serves
        // a preview whose hexadecimal text could not be decoded.
        StrBuf file;
        q9wStrBuf rev;
        q9wURL::AppendObjectLink(file, path, request->unicode);
        rev.UrlEncode(StrRef(revision), request->unicode);
        source << "http" << scheme << "//" << request->host << file;
        q9wURL::AppendQuery(source, Ac::Thumbnail, nullptr, 0);
        source << "&rev1=" << rev;
    }
    q9wStrBuf alt, address, src;
    alt.HtmlEscape(StrRef(name), request->unicode, 0);
    address.EscapeBlanks(source);
    src.HtmlLinkAttribute(address);
    out << "<img border=\"" << border << "\"";
    if (sizeAttr)
        out << " " << sizeAttr << "=\"" << pixels << "\"";
    out << " src=\"" << src << "\" alt=\"" << alt << "\" />";
}

// Ends the current block, both before a new group and at the gallery's end. It closes the block's
// row and table but not the pane's cell that BeginGallery opened.
void q9wFilePane::EndGallery()
{
    int autowrap = Autowrap(request);
    ThumbSize size = SizeOf(request);
    q9wHtml h(1);
    if (!thumbCount) {
        // The wrapping layout already has a cell open here, while the column layout has neither
        // row nor cell yet.
        if (!autowrap)
            h << "<tr><td valign=\"top\">";
        StrBuf state, url;
        request->StateLink(state, nullptr, "path", "/thumbnails");
        q9wURL::MakeURL(url, state.Text(), Ac::Help, nullptr, request->unicode);
        url << "#daemon";
        h << "&nbsp; ";
        h.Anchor(url.Text());
        h << "No thumbnails available</a></td>";
    } else if (autowrap) {
        h << "</td>";
    } else {
        // A block with fewer images than columns is filled up so that its cells keep their width:
        // 2 images in 5 columns get 3 blank cells. This raises thumbCount itself, which
        // StartGalleryGroup then resets.
        for (; thumbCount < request->thumbColumns; ++thumbCount)
            h << "<td width=\"" << size.pixels << "\">&nbsp;</td>";
    }
    h << "</tr></Table>";
    Send(h);
}
