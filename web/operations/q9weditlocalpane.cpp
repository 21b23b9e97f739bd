#include "web/operations/q9weditlocalpane.h"

#include <memory>

#include "support/datetime.h"
#include "support/md5.h"
#include "sys/charset/charsetcvt.h"
#include "sys/files/filesys.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wlocalfile.h"
#include "web/operations/q9wedittext.h"
#include "web/operations/q9wutf16copy.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/server/web822.h"

namespace {

const char kNotFound[] = "File not found, or file is empty.";
const char kEditLocally[] = "Edit it with a local editor.";

// The address the form posts to: the file (by its workspace path in
// workspace mode, else by its depot path) in the page's state.
void FormUrl(q9wRequest *request, StrBufDict *record, int action, StrBuf &url)
{
    StrPtr *path = record->GetVar(request->mode == 2 ? "clientFile" : "depotFile");
    StrBuf object;
    request->StateLink(object, nullptr, "path", path ? path->Text() : request->path.Text());
    request->ActionLink(url, object.Text(), action, nullptr);
}

// The fewest bytes of the file that one byte of its posted text can
// stand for: the text file's bytes each post one byte or more, a UTF-16
// file's units of two bytes each at least one, and a character of any
// set converted takes at most four bytes.
int BytesPerPostedByte(const StrPtr *headType, CharSetCvt *cvt)
{
    if (headType && q9wLocalFile::IsUtf16(headType->Text()))
        return 2;
    return cvt ? 4 : 1;
}

// "File saved at " and the local time.
void SavedAt(q9wHtml &h)
{
    char text[DateTime::BufSize];
    DateTime(DateTime::Now()).FormatDayDate(text);
    h << "File saved at " << text;
}

// A link to the pending changelist of the record's change, or nothing
// without one.
void ChangeLink(q9wRequest *request, StrBufDict *record, q9wHtml &h)
{
    StrPtr *change = record->GetVar("change");
    if (!change)
        return;
    StrBuf object, url;
    request->StateLink(object, nullptr, "path", nullptr);
    StrBufDict args;
    int isDefault = *change == "default";
    if (!isDefault)
        args.SetVar("arg", *change);
    q9wURL::MakeURL(url, object.Text(), Ac::EditPendingChangelist, &args, request->unicode);
    q9wStrBuf text;
    if (isDefault)
        text << "Default";
    else
        text.HtmlEscape(*change, request->unicode, 0);
    h.Anchor(url.Text()) << text << "</a>";
}

} // namespace

// --- the edit form -----------------------------------------------------------

q9wEditLocalPane::q9wEditLocalPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

void q9wEditLocalPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN EDIT LOCAL PANE");
    Send(h);
}

void q9wEditLocalPane::StatRecord(StrBufDict *record)
{
    StrPtr *clientFile = record->GetVar("clientFile");
    if (!clientFile)
        return;
    StrPtr *headType = record->GetVar("headType");
    switch (q9wLocalFile::Judge(request, request->clientRoot, StrRef(""), *clientFile)) {
    case q9wLocalFile::Inside:
        break;
    case q9wLocalFile::ThroughLink: {
        q9wHtml h;
        h << "A Symlink may not be edited by a remote browser.";
        Send(h);
        return;
    }
    case q9wLocalFile::Outside:
        return;
    }

    // One read gives both the text and its Key; a file that could not
    // come back whole in a form is not read at all, when its size alone
    // tells.
    std::unique_ptr<CharSetCvt> cvt;
    std::unique_ptr<FileSys> file(
        q9wLocalFile::EditClass(request, headType ? headType->Text() : nullptr, *clientFile, cvt));
    const Web822Limits &limits = request->web->GetLimits();
    int64_t size = file->GetSize();
    int fits = size / BytesPerPostedByte(headType, cvt.get()) <= limits.maxBody;
    Error e;
    StrBuf text, key;
    // A UTF-16 copy whose text would not come back whole is not offered.
    const char *refused = nullptr;
    if (fits && headType && q9wLocalFile::IsUtf16(headType->Text())) {
        std::unique_ptr<FileSys> disk(FileSys::Create(TypeBinary));
        disk->SetPath(*clientFile);
        StrBuf raw;
        disk->ReadFile(&raw, &e);
        if (e.Test())
            return;
        refused = q9wUtf16Copy(raw).Refusal();
    }
    if (fits && !refused) {
        file->ReadFile(&text, &e);
        if (e.Test())
            return;
        MD5 md5;
        md5.Update(text);
        md5.Final(&key);
    }
    file.reset();
    // The text as it comes back.
    q9wEditText shown(text);
    Web822FormSize form;
    form.Add(StrRef("Key"), key);
    form.Add(StrRef("Edit"), shown.Shown());
    form.Add(StrRef("savefile"), StrRef("Save"));
    fits = fits && form.Fits(limits);

    q9wHtml h;
    if (!formShown) {
        formShown = 1;
        h.Table("0", "100%", "0", "0", "#FFFFFF");
        h.Tr().Td().Img(q9wURL::ClearPixel(), "15", "1", nullptr, 1).TdEnd().TrEnd();
        h.Tr().Td(nullptr, nullptr, nullptr, nullptr, nullptr, "10");
        h.Img(q9wURL::ClearPixel(), "1", "11", nullptr, 1).TdEnd();
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
        h.Table(nullptr, nullptr, "2", "0", "#FFFFFF").Tr().Td();
        if (note)
            h << note;
        if (request->action == Ac::SaveWorkspaceFile) {
            SavedAt(h);
            Send(h);
            h.Clear();
            if (record->GetVar("change")) {
                h << " - Click to submit changelist ";
                ChangeLink(request, record, h);
                Send(h);
                h.Clear();
            }
            h << "\n";
        }
    }
    if (refused || !fits) {
        StrBuf refusal;
        if (refused)
            refusal << refused << " " << kEditLocally;
        else
            Web822FormSize::TooLarge("This file", size, limits, kEditLocally, refusal);
        q9wStrBuf escaped;
        escaped.HtmlEscape(refusal, request->unicode, 0);
        h << "<p>" << escaped << "</p>\n";
        Send(h);
        return;
    }
    // No page limit: the form is never left out or cut (below); it is
    // bound by what a post may hold.
    StrBuf url;
    FormUrl(request, record, Ac::SaveWorkspaceFile, url);
    // The form goes out whole, however long the file: cut inside its text
    // it would lose its end and its Save button.
    request->KeepWhole(1);
    h.Form(url.Text(), nullptr, "utf-8").HiddenInput("Key", key.Text()).TextArea("Edit", 25, 90);
    Send(h);
    StrBuf escaped;
    shown.Escaped(escaped);
    Send(escaped);
    h.Clear();
    h.TextAreaEnd() << "<p>";
    h.SubmitButton("savefile", "Save").FormEnd();
    Send(h);
    request->KeepWhole(0);
}

void q9wEditLocalPane::EndPane()
{
    q9wHtml h;
    if (formShown) {
        h.TdEnd().TrEnd().TableEnd().TdEnd();
        h.Td().Img(q9wURL::ClearPixel(), "1", "11", nullptr, 1).TdEnd().TrEnd().TableEnd();
    } else {
        h.Tr().Td() << kNotFound;
        h.TdEnd().TrEnd();
    }
    h.Comment("END EDIT LOCAL PANE");
    Send(h);
}

// --- the upload form ---------------------------------------------------------

q9wUploadLocalPane::q9wUploadLocalPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

void q9wUploadLocalPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN UPLOAD LOCAL PANE");
    Send(h);
}

void q9wUploadLocalPane::StatRecord(StrBufDict *record)
{
    if (!record->GetVar("clientFile"))
        return;
    q9wHtml h;
    if (!formShown) {
        formShown = 1;
        // Below the file's status block: across all of its columns.
        const char *columns = q9wCmdPane::kFilePageColumns;
        h.Tr()
            .Td(nullptr, nullptr, columns)
            .Img(q9wURL::ClearPixel(), "15", "1", nullptr, 1)
            .TdEnd()
            .TrEnd();
        h.Tr().Td(nullptr, nullptr, columns).Table(nullptr, "100%", "8", "1");
        h.Tr(nullptr, nullptr, "#FFFFFF").Td().Table(nullptr, nullptr, "2", "0").Tr().Td();
        if (request->action == Ac::SaveUploadedFile) {
            SavedAt(h);
            h << "\n<p>You still need to submit this file's changelist ";
            Send(h);
            h.Clear();
            if (record->GetVar("change")) {
                h << "(";
                ChangeLink(request, record, h);
                h << ") ";
                Send(h);
                h.Clear();
            }
            h << "to update the head revision of the file in the depot.";
            Send(h);
            return;
        }
    }
    if (request->action == Ac::SaveUploadedFile || PageLimitReached()) {
        Send(h);
        return;
    }
    StrBuf url;
    FormUrl(request, record, Ac::SaveUploadedFile, url);
    q9wStrBuf action;
    action.HtmlLinkAttribute(url);
    h << "<p>\n<FORM METHOD=POST ENCTYPE=\"multipart/form-data\" ACTION=\"" << action << "\">\n"
      << "Enter the full path to the file to upload: <br>"
      << "<INPUT TYPE=FILE SIZE=\"50\" NAME=\"upfile\"><p>\n";
    h.SubmitButton("submitfile", "Upload").FormEnd();
    Send(h);
}

void q9wUploadLocalPane::EndPane()
{
    q9wHtml h;
    if (formShown) {
        h.TdEnd().TrEnd().TableEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
    } else {
        h.Tr().Td() << kNotFound;
        h.TdEnd().TrEnd();
    }
    h.Comment("END UPLOAD LOCAL PANE");
    Send(h);
}
