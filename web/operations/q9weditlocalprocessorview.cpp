/*
 * Takes a posted edit or a posted upload and puts it in the place of a workspace file, leaving
 * null or a failure text in message. Display asks for the client, then for the file's open state
 * and path, and only then calls the virtual Write; a refusal at one step ends the run before the
 * next. Both writers check the post and the place before they take the folder lock, and both end
 * in q9wLocalFile::Replace while the lock is held. The save also compares the posted Key with a
 * digest taken under that lock, so the order of lock, read, check and replacement must stay.
 */
#include "web/operations/q9weditlocalprocessorview.h"

#include <string.h>

#include <string>

#include "support/md5.h"
#include "support/strdict.h"
#include "sys/charset/charsetcvt.h"
#include "sys/charset/charsetvalid.h"
#include "sys/files/filesys.h"
#include "sys/files/folderlock.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9werrorview.h"
#include "web/framework/q9wlocalfile.h"
#include "web/operations/q9wedittext.h"
#include "web/operations/q9wmultipart.h"
#include "web/operations/q9wutf16copy.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

const char kNoData[] = "No data to write.";
const char kNoFile[] = "Unable to determine file to write.";
const char kOutsideRoot[] = "The file is not under the client root.";
const char kNothingWritten[] = "Nothing was written.";
const char kNoUtf16Text[] =
    "The edited text is not text that UTF-16 can hold; nothing was written.";

// A substring test, so a type with modifiers such as "text+x" still counts as "text"; a null text
// matches nothing.
bool Has(const char *text, const char *word) { return text && strstr(text, word); }

// Prepare needs this beside IsUtf8: UTF-16 of plain ASCII, such as 68 00 69 00 for "hi", is valid
// UTF-8 byte by byte and is told apart only by its zero bytes.
int HasNul(const char *data, int length) { return memchr(data, 0, (size_t)length) != nullptr; }

int IsUtf8(const char *data, int length)
{
    CharSetUTF8Valid valid;
    return valid.Valid(data, length, nullptr) == CharSetValid::VALID;
}

const char kUtf8Mark[] = "\xEF\xBB\xBF";

int HasUtf8Mark(const StrPtr &text)
{
    return text.Length() >= 3 && !memcmp(text.Text(), kUtf8Mark, 3);
}

// The text of the save's failure page after the failure.
const char kSaveAdvice[] = "<p>Use your browser's Back button to return to your edited file;"
                           "<br>select the entire file, copy the entire file to the clipboard,"
                           "<br>choose Edit Workspace File in Q9Web again,"
                           "<br>when the new form page appears, select the entire file,"
                           "<br>and paste from the clipboard. Then you can continue working "
                           "once the"
                           "<br>problem above is resolved.";

} // namespace

// --- the probe ---------------------------------------------------------------

q9wEditLocalProcessorPane::q9wEditLocalProcessorPane(q9wView *v, q9wRequest *r)
    : q9wProbePane(v, r)
{
}

// A message set here makes Display stop before Write. The path is cleared with it, so no path of
// an earlier record stays behind a refusal.
void q9wEditLocalProcessorPane::StatRecord(StrDict *record)
{
    StrPtr *action = record->GetVar("action");
    if (!action || (*action != "edit" && *action != "add")) {
        message = "File is no longer open for Edit or Add.";
        clientFile.Clear();
        return;
    }
    if (StrPtr *file = record->GetVar("clientFile"))
        clientFile.Set(*file);
    // The two types can differ when the file was opened with a new type: the save goes by
    // headType, the upload by openType.
    if (StrPtr *type = record->GetVar("headType"))
        headType.Set(*type);
    if (StrPtr *type = record->GetVar("type"))
        openType.Set(*type);
}

// --- the steps of both views -------------------------------------------------

q9wLocalSaveView::q9wLocalSaveView(q9wRequest *r) : q9wView(r) {}

// Runs the steps in a fixed order and keeps the first failure. Write gets its data through the
// members body and bodyLength, which are therefore set just before the call.
void q9wLocalSaveView::Display()
{
    message = nullptr;
    q9wClientRootPane client(this, request);
    char o[] = "-o";
    char *argv[] = {o};
    request->CommandRunner("client", 1, argv, &client);
    request->EndCommand();
    // The assignment is meant: a refusal becomes the result of the run and ends it before the
    // server is asked about the file.
    if ((message = q9wLocalFile::ClientRefusal(request, client)))
        return;

    q9wEditLocalProcessorPane probe(this, request);
    request->AddArg(StrRef("-C"));
    request->AddArg(request->path);
    request->CommandRunner("fstat", 0, nullptr, &probe);
    request->EndCommand();
    // If the probe got no record and no message, clientFile is still empty, and a Write that has a
    // body answers with kNoFile.
    if ((message = probe.message))
        return;
    body = request->postData;
    bodyLength = body ? request->postLength : 0;
    why.Clear();
    message = Write(probe.clientFile, probe, client);
    // The joined text, the failure followed by a blank and the reason, is kept in the member
    // failure, because message points into it and is read through FailureText after Display has
    // returned.
    if (message && why.Length()) {
        failure.Set(message);
        failure << " " << why;
        message = failure.Text();
    }
}

// Null means the file may be written. The general refusal stands after the switch, so a verdict
// other than Inside or ThroughLink can't let a file pass.
const char *q9wLocalSaveView::CheckPlace(const StrPtr &path, const q9wClientRootPane &client)
{
    switch (q9wLocalFile::Judge(request, client.root, client.altRoots, path)) {
    case q9wLocalFile::Inside:
        return nullptr;
    case q9wLocalFile::ThroughLink:
        return LinkRefusal();
    case q9wLocalFile::Outside:
        break;
    }
    return kOutsideRoot;
}

// --- the save ----------------------------------------------------------------

q9wEditLocalProcessorView::q9wEditLocalProcessorView(q9wRequest *r) : q9wLocalSaveView(r) {}

const char *q9wLocalSaveView::Refusal(const q9wRequest &request)
{
    return !request.viewerMode && request.noAuth ? "-a flag incompatible." : nullptr;
}

void q9wLocalSaveView::ShowFailure(q9wRequest *request, const char *title, const StrPtr &failure,
                                   int edited)
{
    q9wStrBuf text;
    // The title is markup and goes in as it is; the failure can hold a path and is escaped, or a
    // "<" or "&" in a file name would be read as markup.
    text << title;
    text.HtmlEscape(failure, request->unicode, 0);
    if (edited)
        text << kSaveAdvice;
    StrBuf message(text.Text());
    q9wErrorView(request, &message, 0, nullptr, nullptr, q9wErrorView::MessageHtml).Display();
}

const char *q9wEditLocalProcessorView::LinkRefusal() const
{
    return "A Symlink may not be edited by a remote browser.";
}

const char *q9wEditLocalProcessorView::Write(const StrPtr &path,
                                             const q9wEditLocalProcessorPane &probe,
                                             const q9wClientRootPane &client)
{
    return SaveEditedFile(path, probe.headType.Text(), client);
}

// Walks the name=value parts in place and takes the first Key and the first Edit. With
// "Key=K&Edit=a%0D%0Ab&Save=x" the key is "K" and the text "a" LF "b"; without "&Save=x" the same
// post is refused, since its text may have been cut.
const char *q9wEditLocalProcessorView::ReadEditForm(const char *form, int length, StrBuf &key,
                                                    StrBuf &text)
{
    const char *p = form;
    const char *end = form + length;
    int haveKey = 0, haveEdit = 0, fieldAfterEdit = 0;
    StrRef edit;
    while (p < end) {
        const char *amp = (const char *)memchr(p, '&', (size_t)(end - p));
        const char *stop = amp ? amp : end;
        const char *eq = (const char *)memchr(p, '=', (size_t)(stop - p));
        if (eq) {
            // Tested before this part is stored, so the Edit part doesn't count as its own
            // follower. A part with an empty name doesn't count either.
            if (haveEdit && eq > p)
                fieldAfterEdit = 1;
            std::string name(p, (size_t)(eq - p));
            StrRef value(eq + 1, (int)(stop - eq - 1));
            if (!haveKey && name == "Key") {
                key.Set(value);
                haveKey = 1;
            } else if (!haveEdit && name == "Edit") {
                edit = value;
                haveEdit = 1;
            }
        }
        p = stop + 1;
    }
    if (!haveKey)
        return "No security key";
    // The form sends its button after the text: a text that ends the post
    // may be cut short.
    if (!haveEdit || !fieldAfterEdit)
        return "Unable to process file data.";
    return q9wEditText::FromForm(edit, text);
}

// Reads the file twice under the lock: raw is what lies on disk, current is what the class of
// headType makes of it. The digest is taken over current, because that is the text the form
// showed, while raw is what an unchanged text goes back to.
const char *q9wEditLocalProcessorView::SaveEditedFile(const StrPtr &path, const char *headType,
                                                      const q9wClientRootPane &client)
{
    if (!body)
        return kNoData;
    if (!path.Length())
        return kNoFile;
    StrBuf key, text;
    if (const char *refusal = ReadEditForm(body, bodyLength, key, text))
        return refusal;
    if (const char *refusal = CheckPlace(path, client))
        return refusal;
    // No other writer of the file runs from the Key's check to the
    // replacement.
    FolderLock lock;
    // The lock is a local of this method, so it is still held while the Replace call of each
    // return below runs.
    if (const char *failure = q9wLocalFile::Lock(lock, path, q9wLocalFile::kWriteFailure, &why))
        return failure;
    std::unique_ptr<CharSetCvt> cvt;
    // cvt may still be null after this call; the writer below is then null too, and the text goes
    // out without a conversion.
    std::unique_ptr<FileSys> file(q9wLocalFile::EditClass(request, headType, path, cvt));
    // The file's class may not give back the bytes it read: a converter
    // drops a UTF-8 byte-order mark, and a UTF-16 file is written with a
    // mark it may not have had. The text as it was shown goes back as the
    // bytes on disk, and a changed text keeps a mark its file began with.
    Error e;
    std::unique_ptr<FileSys> disk(FileSys::Create(TypeBinary));
    disk->SetPath(path);
    StrBuf raw;
    disk->ReadFile(&raw, &e);
    if (e.Test()) {
        q9wLocalFile::Because(e, why);
        return q9wLocalFile::kWriteFailure;
    }
    // A UTF-16 copy whose text would not come back whole is not written
    // (its form was not offered either).
    std::unique_ptr<q9wUtf16Copy> utf16(q9wLocalFile::IsUtf16(headType) ? new q9wUtf16Copy(raw)
                                                                        : nullptr);
    // The joined refusal is kept in a member, since the pointer returned here outlives this call.
    if (utf16 && utf16->Refusal()) {
        refusal.Set(utf16->Refusal());
        refusal << " " << kNothingWritten;
        return refusal.Text();
    }
    // One read gives the Key to check and the text the form showed.
    StrBuf current, digest;
    file->ReadFile(&current, &e);
    MD5 md5;
    md5.Update(current);
    md5.Final(&digest);
    // A failed read counts as a bad key as well, because a digest of a partly read text proves
    // nothing about the file.
    if (e.Test() || key != digest)
        return "Bad security key";
    q9wEditText shown(current);
    StrBuf bytes, converted;
    if (!shown.Bytes(text, bytes, refusal))
        return refusal.Text();
    // On a unicode server the text goes back through the converter, unless
    // it was shown byte for byte (not UTF-8 as read): those are its bytes.
    CharSetCvt *writer = shown.kind == q9wEditText::Utf8 ? cvt.get() : nullptr;
    // Run before anything is written, so that a character the file's set can't hold gives a
    // refusal that names it. It also fills converted, which the branch for a marked file needs.
    if (writer && !q9wEditText::Holds(writer, bytes, converted, refusal))
        return refusal.Text();
    // If the file holds EF BB BF 61 and the converter dropped the mark, current is "a". A posted
    // "a" gives equal bytes, and raw puts all four bytes back.
    if (bytes == current)
        return q9wLocalFile::Replace(disk.get(), nullptr, raw, q9wLocalFile::kWriteFailure, &why);
    // A changed UTF-16 text keeps its copy's byte order and mark.
    if (utf16) {
        if (!utf16->Encode(bytes, converted))
            return kNoUtf16Text;
        // Goes through the binary class, since converted already has its final byte order and
        // mark.
        return q9wLocalFile::Replace(disk.get(), nullptr, converted, q9wLocalFile::kWriteFailure,
                                     &why);
    }
    // The mark is put back only when the disk had one and the read dropped it. The inner test
    // keeps it from being doubled when the converter writes a mark itself. Raw EF BB BF 61 edited
    // to "ab" becomes EF BB BF 61 62.
    if (writer && HasUtf8Mark(raw) && !HasUtf8Mark(current)) {
        StrBuf marked;
        if (!HasUtf8Mark(converted))
            marked.Set(kUtf8Mark);
        marked << converted;
        // The content is converted by now, so it takes the binary class and no converter; passing
        // writer here would convert it a second time.
        return q9wLocalFile::Replace(disk.get(), nullptr, marked, q9wLocalFile::kWriteFailure,
                                     &why);
    }
    // The plain case: bytes is not converted yet, so the writer goes along with it.
    return q9wLocalFile::Replace(file.get(), writer, bytes, q9wLocalFile::kWriteFailure, &why);
}

// --- the upload --------------------------------------------------------------

q9wUploadLocalProcessorView::q9wUploadLocalProcessorView(q9wRequest *r) : q9wLocalSaveView(r) {}

const char *q9wUploadLocalProcessorView::LinkRefusal() const
{
    return "A Symlink may not be uploaded by a remote browser.";
}

const char *q9wUploadLocalProcessorView::Write(const StrPtr &path,
                                               const q9wEditLocalProcessorPane &probe,
                                               const q9wClientRootPane &client)
{
    return WriteUploadedFile(path, probe.openType.Text(), client);
}

int q9wUploadLocalProcessorView::ByteOrderMark(const char *data, int length)
{
    // A mark needs two bytes, and the reads below touch both.
    if (length < 2)
        return 0;
    unsigned char a = (unsigned char)data[0], b = (unsigned char)data[1];
    if (a == 0xFF && b == 0xFE)
        return 1;
    if (a == 0xFE && b == 0xFF)
        return 2;
    return 0;
}

void q9wUploadLocalProcessorView::TextLineEnds(const char *data, int length, int order,
                                               StrBuf &out)
{
    out.Clear();
    if (!order) {
        // A CR goes only when an LF follows it directly: "a" CR CR LF "b" becomes "a" CR LF "b",
        // and a lone CR stays.
        for (int i = 0; i < length; ++i)
            if (!(data[i] == '\r' && i + 1 < length && data[i + 1] == '\n'))
                out.Extend(data[i]);
        out.Terminate();
        return;
    }
    // UTF-16 has to be compared by units and not by bytes: little-endian 0D 0A is the single
    // character U+0A0D, and taking its 0D away would shift every unit after it.
    auto unit = [&](int i) {
        unsigned a = (unsigned char)data[i], b = (unsigned char)data[i + 1];
        return order == 1 ? a | b << 8 : a << 8 | b;
    };
    int i = 0;
    for (; i + 1 < length; i += 2) {
        // The bound i + 3 makes sure that the second unit is whole before it is read.
        // Little-endian 0D 00 0A 00 loses its first two bytes and keeps 0A 00.
        if (unit(i) == '\r' && i + 3 < length && unit(i + 2) == '\n')
            continue;
        out.Append(data + i, 2);
    }
    if (i < length)
        out.Extend(data[i]);
    out.Terminate();
}

void q9wUploadLocalProcessorView::Prepare(const char *data, int length, const char *openType,
                                          StrBuf &out, int &fileType)
{
    int utf16 = Has(openType, "utf16");
    int text = utf16 || Has(openType, "text") || Has(openType, "unicode") ||
               Has(openType, "symlink");
    int order = ByteOrderMark(data, length);
    fileType = TypeBinary;
    // Decides only for a type that names utf16 and no other text kind, and only for data without a
    // mark. "hi" as 68 69 goes out through TypeUtf16, while 68 00 69 00 gets order 1 and stays
    // TypeBinary, so that just its line ends change.
    if (utf16 && !order && !Has(openType, "text") && !Has(openType, "unicode") &&
        !Has(openType, "symlink")) {
        if (!HasNul(data, length) && IsUtf8(data, length))
            fileType = TypeUtf16;
        else
            order = 1;
    }
    if (text)
        TextLineEnds(data, length, order, out);
    else
        out.Set(data, length);
}

const char *q9wUploadLocalProcessorView::WriteUploadedFile(const StrPtr &path,
                                                           const char *openType,
                                                           const q9wClientRootPane &client)
{
    if (!body)
        return kNoData;
    if (!path.Length())
        return kNoFile;
    const char *data = nullptr;
    int length = 0;
    // Used only to choose the NoEnd message; Prepare makes its own decision about the content.
    int text = Has(openType, "text") || Has(openType, "unicode") || Has(openType, "symlink") ||
               Has(openType, "utf16");
    switch (q9wMultipart::FindFile(body, bodyLength, "upfile", data, length)) {
    case q9wMultipart::Found:
        break;
    case q9wMultipart::NoHeader:
        return "No multipart header.";
    case q9wMultipart::NoFileName:
        return "No file name provided, nothing to upload.";
    case q9wMultipart::NoFilePart:
        return "Cannot find file to upload.";
    case q9wMultipart::NoDataStart:
        return "Unable to find start of upload file.";
    case q9wMultipart::NoEnd:
        return text ? "Unable to find end of text file to upload - should the file type be "
                      "binary?"
                    : "Unable to find end of binary upload file.";
    }
    StrBuf content;
    int fileType = TypeBinary;
    Prepare(data, length, openType, content, fileType);
    // The line-end step keeps the LF of each pair and so can't empty data that had bytes: an empty
    // content means an empty upload. It is refused before the lock is taken.
    if (!content.Length())
        return "Zero length file.";
    if (const char *refusal = CheckPlace(path, client))
        return refusal;
    const char *openFailure = "Unable to open file for write.";
    FolderLock lock;
    if (const char *failure = q9wLocalFile::Lock(lock, path, openFailure, &why))
        return failure;
    std::unique_ptr<FileSys> file(FileSys::Create(fileType));
    file->SetPath(path);
    return q9wLocalFile::Replace(file.get(), nullptr, content, openFailure, &why);
}
