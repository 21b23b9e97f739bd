/*
 * Resolves one file in the browser with two runs of the resolve command. In the first,
 * q9wResolveIAPane shows the merge as a form, with the digest of the merge result in the field
 * Key, and skips the merge. The post is read by q9wResolvePost; q9wResolveIAProcessorView then
 * checks the client, locks the workspace file and runs resolve again with the posted flags.
 * q9wResolveIAProcessorPane answers that second merge if its result still has the digest in Key,
 * and q9wResolveIAendPane tells the outcome on the file page.
 */
#include "web/operations/q9wresolveiaprocessorview.h"

#include <cstring>
#include <memory>

#include "client/clientapi.h"
#include "client/clientmerge.h"
#include "support/datetime.h"
#include "support/error.h"
#include "sys/charset/charsetcvt.h"
#include "sys/files/filesys.h"
#include "sys/files/folderlock.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9werrorview.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wprobepane.h"
#include "web/operations/q9wedittext.h"
#include "web/operations/q9wresolveprocessorview.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

constexpr auto kCheckmark = IconAddressOf("/green_checkmarkIcon");
// The gray rule under the status title.
constexpr auto kStatusTitleRule =
    JoinTexts("<img src=\"", IconAddressOf("/grayPixelIcon"),
              "\" height=\"1\" width=\"100%\" border=\"0\" alt=\"\" title=\"\"><br>");
// A link's text icon, with the blank before the link's words.
constexpr auto kTextIcon = JoinTexts("<img src=\"", IconAddressOf("/showtextsmallIcon"),
                                     "\" height=\"18\" width=\"25\" border=\"0\" alt=\"\"> ");
const char kConflictsLeft[] =
    "The Merged file still contains conflicts and could not be resolved.<br>Use you browser's "
    "back button to return to editing the Interactive Resolve page and either:<ul><li>Remove "
    "the remaining conflicts from the merged result<li>Check the \"Accept even if conflict "
    "markers are still present\" checkbox<ul>";

// The MergeStatus values and their texts on the file page.
struct Outcome {
    // q9wResolveIAProcessorPane::Resolve casts these same numbers to MergeChoice, so they cannot
    // be renumbered here alone.
    int status;
    const char *recommended;
    const char *result;
};
const Outcome kOutcomes[] = {
    {1, nullptr, "Resolve skipped at "},
    {2, "accept merged", "Merged file accepted at "},
    {3, "accept merged after editing", "Edited Merged file accepted at "},
    {4, "accept theirs", "Their file accepted at "},
    {5, "accept yours", "Your file accepted at "},
};

const Outcome &OutcomeOf(int status)
{
    for (const Outcome &o : kOutcomes)
        if (o.status == status)
            return o;
    return kOutcomes[1];
}

void Escaped(q9wRequest *r, const StrPtr &text, StrBuf &out)
{
    q9wStrBuf e;
    e.HtmlEscape(text, r->unicode, 0);
    out.Set(e);
}

// The digest of a file; false when it cannot be taken.
bool DigestOf(FileSys *f, StrBuf &out)
{
    if (!f)
        return false;
    Error e;
    f->Digest(&out, &e);
    return !e.Test();
}

// The whole merge result; false when it cannot be read.
bool ReadMerged(FileSys *result, StrBuf &out)
{
    Error e;
    result->Open(OpenRead, &e);
    if (e.Test())
        return false;
    result->ReadWhole(&out, &e);
    // The file is closed even after a failed read, with an Error of its own, so that neither
    // failure hides the other and either one makes the text unusable.
    Error closing;
    result->Close(&closing);
    return !e.Test() && !closing.Test();
}

// The converter of the workspace's character set on a unicode server, in
// which the merge result is written.
CharSetCvt *ContentToUtf8(q9wRequest *r)
{
    // The caller owns the converter; both callers in this code put it into a unique_ptr.
    return q9wEditText::ContentToUtf8(r->unicode, r->api->GetCharset());
}

bool IsRemoteSymlink(q9wRequest *r, FileSys *f)
{
    // A null file counts as no symlink, so the result of GetYourFile can be passed as it is. A
    // local browser, or the Symlinks security flag, lifts the restriction.
    return f && !r->IsLocal() && (f->Stat() & StatSymlink) && !r->SecurityOn(Sec::Symlinks);
}

// The workspace file of the request's path ("fstat"), to lock.
class WorkspaceFileProbe : public q9wProbePane {
  public:
    using q9wProbePane::q9wProbePane;
    void StatRecord(StrDict *record) override
    {
        // The first record that has a clientFile decides; later ones are ignored.
        if (StrPtr *file = record->GetVar("clientFile"))
            if (!clientFile.Length())
                clientFile.Set(*file);
    }
    StrBuf clientFile;
};

} // namespace

// --- the page ---

q9wResolveIAPane::q9wResolveIAPane(q9wView *v, q9wRequest *r) : q9wRunPane(v, r) {}

q9wResolveIAPane::~q9wResolveIAPane() = default;

void q9wResolveIAPane::InfoLine(const char *text, int)
{
    // Keeps what follows "merging ": from "/ws/a.c - merging //depot/b.c#3" it takes
    // "//depot/b.c#3". TheirLink reads this while Resolve writes the page, so the line has to come
    // before its merge.
    if (const char *m = strstr(text, "merging "))
        mergeFrom.Set(m + strlen("merging "));
}

void q9wResolveIAPane::FormAction(StrBuf *out)
{
    StrBuf object;
    request->StateLink(object, nullptr, "path", file.Text());
    request->ActionLink(*out, object.Text(), Ac::ResolveInBrowser, nullptr);
}

void q9wResolveIAPane::BeginPane()
{
    StrBuf action;
    FormAction(&action);
    Marker("BEGIN NONLOCAL INTERACTIVE RESOLVE PANE");
    FormHeader("Resolve Interactively:", action.Text(), nullptr, "utf-8");
}

// Each way out returns CMS_SKIP: the first run just shows the merge, and the decision is left to
// the run that follows the post.
MergeChoice q9wResolveIAPane::Resolve(ClientMerge *m, Error *)
{
    BeginOnce();
    // The page has room for one merge, so further ones are skipped without output.
    if (pageWritten)
        return CMS_SKIP;
    if (IsRemoteSymlink(request, m->GetYourFile())) {
        Send(StrRef("Remote interactive resolve of symlink files is not allowed.<p>"));
        return CMS_SKIP;
    }
    FileSys *result = m->GetResultFile();
    StrBuf key, merged;
    // The digest is taken from the file's own bytes, before any conversion for the text area, so
    // that the second run can compare it with its own merge result. If digest or text cannot be
    // had, no page is written and EndPane gives the reason.
    if (!DigestOf(result, key) || !ReadMerged(result, merged))
        return CMS_SKIP;
    WritePage(m, key, merged);
    pageWritten = 1;
    return CMS_SKIP;
}

void q9wResolveIAPane::TheirLink(q9wHtml &h)
{
    StrBuf depotPath(mergeFrom), rev;
    // Cuts the path twice because the source may be a revision range. With "//depot/b.c#2,#4" the
    // last "#" gives rev "4" and leaves "//depot/b.c#2,"; the earlier "#" then leaves
    // "//depot/b.c". Without a "#" there is no rev1 argument and the title says "head".
    if (const char *hash = strrchr(depotPath.Text(), '#')) {
        rev.Set(hash + 1);
        depotPath.TruncateTo((int)(hash - depotPath.Text()));
        if (const char *earlier = strrchr(depotPath.Text(), '#'))
            depotPath.TruncateTo((int)(earlier - depotPath.Text()));
    }
    // The state is changed before StateLink builds the link from it. WritePage has made the link
    // to your own file by then.
    if (request->mode == 2) {
        request->SetStateArg("md", "d");
        request->SetStateArg("cd", "//");
        request->SetStateArg("wr", nullptr);
    }
    StrBuf object, url;
    request->StateLink(object, nullptr, "path", depotPath.Text());
    StrBufDict args;
    if (rev.Length())
        args.SetVar("rev1", rev.Text());
    q9wURL::MakeURL(url, object.Text(), Ac::ViewFileRevisionText, &args, request->unicode);
    StrBuf title("View text of rev#");
    title << (rev.Length() ? rev.Text() : "head");
    q9wStrBuf href, shownTitle, text;
    href.HtmlLinkAttribute(url);
    shownTitle.HtmlAttribute(title);
    // The words of the link keep the whole source with its revisions, while the URL uses the
    // shortened path.
    text.HtmlEscape(mergeFrom, request->unicode, 0);
    h << "<a href=\"" << href << "\" title=\"" << shownTitle << "\">"
      << kTextIcon.text << text << "</a>";
}

void q9wResolveIAPane::WritePage(ClientMerge *m, const StrBuf &key, const StrBuf &merged)
{
    // The merge's own suggestion serves as advice: it chooses the text and which of the three
    // buttons gets the check mark. The user's button still decides.
    MergeChoice recommended = m->AutoResolve(MA_FORCE);
    q9wHtml h;
    h.Tr().Td().Table("0", nullptr, "2", "0");
    h.Tr().Td(nullptr, nullptr, "2").Span("label") << "Summary:";
    h.SpanEnd().TdEnd().TrEnd();
    h.Tr().Th() << "Differences";
    h.ThEnd().Th() << "# of times";
    h.ThEnd().TrEnd();
    struct Row {
        const char *label;
        int count;
    };
    const Row rows[] = {
        {"<b>Your file</b> differs from base file:", m->GetYourChunks()},
        {"<b>Their file</b> differs from base file:", m->GetTheirChunks()},
        {"<b>Both</b> contain the same difference from the base file:", m->GetBothChunks()},
        {"<b>Conflicts</b> exist between your file and their file:", m->GetConflictChunks()},
    };
    for (const Row &r : rows) {
        h.Tr().Td() << r.label;
        h.TdEnd().Td(nullptr, "right") << r.count;
        h.TdEnd().TrEnd();
    }
    h.TableEnd().TdEnd().TrEnd();
    // A suggestion other than theirs, yours or merged means that the text needs work first. The
    // check mark stands at the merged result in that case too.
    const char *advice = recommended == CMS_THEIRS   ? "accept theirs"
                         : recommended == CMS_YOURS  ? "accept yours"
                         : recommended == CMS_MERGED ? "accept merged"
                                                     : "accept merged after editing";
    h.Tr().Td().Img(kCheckmark.text, nullptr, nullptr, "", 0);
    h << " <b>Recommended Action: </b>" << advice;
    h.TdEnd().TrEnd();

    // Yours.
    h.Tr().Td().Span("label") << "Your File:";
    h.SpanEnd().Br();
    if (recommended == CMS_YOURS)
        h.Img(kCheckmark.text, nullptr, nullptr, "", 0);
    h.SubmitButton("yours", "Accept Yours");
    h << "&nbsp; &nbsp; &nbsp;";
    {
        StrBuf object, url;
        request->StateLink(object, nullptr, "path", request->path.Text());
        q9wURL::MakeURL(url, object.Text(), Ac::ViewWorkspaceFileText, nullptr, request->unicode);
        q9wStrBuf href, shown;
        href.HtmlLinkAttribute(url);
        // Without a workspace file in the merge, the pane's own file name is shown.
        const StrBuf *yourPath = m->GetYourFile() ? m->GetYourFile()->Path() : &file;
        shown.HtmlEscape(*yourPath, request->unicode, 0);
        h << "<a href=\"" << href << "\" title=\"View local file text\">"
          << kTextIcon.text << shown << "</a>";
    }
    // Although it stands in the row of your file, Key belongs to the whole form: Parse refuses a
    // post without it, whichever button was pressed.
    h.HiddenInput("Key", key.Text());
    h.TdEnd().TrEnd();

    // Theirs.
    h.Tr().Td().Span("label") << "Their File:";
    h.SpanEnd().Br();
    if (recommended == CMS_THEIRS)
        h.Img(kCheckmark.text, nullptr, nullptr, "", 0);
    h.SubmitButton("theirs", "Accept Theirs");
    h << "&nbsp; &nbsp; &nbsp;";
    TheirLink(h);
    h.TdEnd().TrEnd();

    // Merged.
    h.Tr().Td().Span("label") << "Merged Result:";
    // With mark set the second run adds -v, and the wording speaks of changes instead of conflicts
    // between the markers.
    h.SpanEnd() << " " << (mark ? "(changes" : "(conflicts")
                << " enclosed between \">>>>\" and \"<<<<\" markers)<br>\n";
    h.TextArea("Edit", 25, 90);
    // The opened text area goes out before the text, which is sent from its own buffer. Clearing h
    // keeps the opening from being sent again with the rest of the page.
    Send(h);
    h.Clear();
    std::unique_ptr<CharSetCvt> cvt(ContentToUtf8(request));
    StrBuf text;
    q9wEditText(merged, cvt.get()).Escaped(text);
    Send(text);
    h.TextAreaEnd().Br();
    if (recommended != CMS_THEIRS && recommended != CMS_YOURS)
        h.Img(kCheckmark.text, nullptr, nullptr, "", 0);
    h.SubmitButton("merged", "Accept Merged");
    h << "&nbsp;";
    h.CheckBox("conflictsOK", "y", 0, nullptr, "conflictsOK");
    h.Text("Accept even if conflict markers are still present", nullptr, nullptr, nullptr,
           "conflictsOK");
    q9wStrBuf flag;
    flag.HtmlAttribute(whitespaceFlag);
    // These hidden fields must stay behind the text area: Parse takes a post in which no field
    // follows Edit as cut short. They also let the second run use the options of the first; other
    // options could give another merge result, and the digest would no longer match.
    h.HiddenInput("dwbFlag", flag.Text());
    h.HiddenInput("forceOption", force ? "1" : "0");
    h.HiddenInput("markOption", mark ? "1" : "0");
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wResolveIAPane::EndPane()
{
    // pageWritten is still 0 when no merge came, when its result could not be read and when a
    // symlink was refused. The form opened by BeginPane is closed in these cases as well.
    if (!pageWritten)
        TextRow("File not found, file is empty or some problem with reading the merged file.", 1,
                nullptr);
    FormClose();
    Marker("END NONLOCAL INTERACTIVE RESOLVE PANE");
}

// --- the post ---

int q9wResolvePost::HasMarkers(const StrPtr &text)
{
    // The three markers must come in this order, each searched from the one before. A text with
    // ">>>> ORIGINAL " alone, or with YOURS ahead of THEIRS, does not count as a conflict.
    const char *base = strstr(text.Text(), ">>>> ORIGINAL ");
    const char *theirs = base ? strstr(base, "==== THEIRS ") : nullptr;
    return theirs && strstr(theirs, "==== YOURS ");
}

// Returns null when the post can be acted on, else the reason for refusing it. On success choice
// is 5 for yours or 4 for theirs, and is left as it was for the edited text, which the later steps
// expect to be 0.
const char *q9wResolvePost::Parse(const char *body)
{
    if (!body || !*body)
        return "No data to write.";
    StrBufDict fields;
    // The text goes to its own reader undecoded.
    StrRef edit;
    int hasEdit = 0, fieldAfterEdit = 0;
    for (const char *p = body; *p;) {
        const char *end = strchr(p, '&');
        if (!end)
            end = p + strlen(p);
        const char *eq = static_cast<const char *>(memchr(p, '=', end - p));
        if (eq) {
            // Tested before hasEdit is set below, so that Edit does not count as its own follower.
            // "Key=k&Edit=text" is refused later, while "Key=k&Edit=text&dwbFlag=" passes; a piece
            // with an empty name proves nothing.
            if (hasEdit && eq > p)
                fieldAfterEdit = 1;
            q9wStrBuf name, value;
            name.UrlDecode(StrRef(p, (int)(eq - p)), 1);
            value.UrlDecode(StrRef(eq + 1, (int)(end - eq - 1)), 1);
            name.Terminate();
            value.Terminate();
            // The first value of a repeated name wins: "Key=a&Key=b" keeps "a". Edit follows the
            // same rule through hasEdit.
            if (!fields.GetVar(name))
                fields.SetVar(name, value);
            if (!hasEdit && name == "Edit") {
                // edit points into body and is no copy, so body has to stay unchanged until
                // FromForm has read it.
                edit = StrRef(eq + 1, (int)(end - eq - 1));
                hasEdit = 1;
            }
        }
        p = *end ? end + 1 : end;
    }
    auto is = [&](const char *name, const char *value) {
        const StrPtr *v = fields.GetVar(name);
        return v && *v == value;
    };
    const StrPtr *k = fields.GetVar("Key");
    if (!k || !k->Length())
        return "No security key";
    key.Set(*k);
    // The form sends more fields after the text: a text that ends the post
    // may be cut short, and the post is no answer of the form.
    if (hasEdit && !fieldAfterEdit)
        return "Unable to process file data.";
    force = is("forceOption", "1");
    mark = is("markOption", "1");
    if (const StrPtr *w = fields.GetVar("dwbFlag")) {
        // The flag is later passed to the resolve command as an argument, so nothing but an empty
        // value, "-dw" or "-db" is let through.
        if (w->Length() && !(*w == "-dw") && !(*w == "-db"))
            return "Invalid whitespace flag";
        whitespaceFlag.Set(*w);
    }
    // A browser posts the name and value of the submit button that was pressed. The words must
    // therefore equal the labels in WritePage; changing one side alone would make this post count
    // as merged text.
    if (is("yours", "Accept Yours")) {
        choice = 5;
        return nullptr;
    }
    if (is("theirs", "Accept Theirs")) {
        choice = 4;
        return nullptr;
    }
    // The merged button itself is not looked at: a post with neither of the other two needs the
    // text. Yours and theirs have returned by now, so conflict markers left in the text area do
    // not stop them.
    if (!hasEdit)
        return "Unable to process file data.";
    if (const char *refusal = q9wEditText::FromForm(edit, editText))
        return refusal;
    // Both flags are kept as members because Display reads them to tell the conflict advice, which
    // is markup, from plain reasons.
    hasMarkers = HasMarkers(editText);
    conflictsOK = is("conflictsOK", "y");
    if (hasMarkers && !conflictsOK)
        return kConflictsLeft;
    return nullptr;
}

// --- the rerun ---

q9wResolveIAProcessorPane::q9wResolveIAProcessorPane(q9wView *v, q9wRequest *r,
                                                     const q9wResolvePost &p)
    : q9wPane(v, r), status(p.choice), post(p)
{
}

q9wResolveIAProcessorPane::~q9wResolveIAProcessorPane() = default;

void q9wResolveIAProcessorPane::ErrorBox(const char *text, int)
{
    message << text;
    // A choice of yours or theirs already stands in status and is kept. The view goes by the
    // message, not by status, to see a failure.
    if (!status)
        status = 1;
}

// Returns null on success, else the reason. With write 0, for yours and theirs, it checks the
// digest and leaves the file alone.
const char *q9wResolveIAProcessorPane::WriteMerged(ClientMerge *m, int write)
{
    FileSys *result = m->GetResultFile();
    StrBuf digest;
    // A different digest means that this merge is not the one the user saw, for instance because
    // the workspace file changed between the two requests.
    if (!DigestOf(result, digest) || !(digest == post.key))
        return "Bad security key";
    if (!write)
        return nullptr;
    // The text goes back in the result's own bytes, line ends and set.
    StrBuf merged, bytes;
    if (!ReadMerged(result, merged))
        return "Unable to write new merge file.";
    std::unique_ptr<CharSetCvt> cvt(ContentToUtf8(request));
    // The fresh merge result is the pattern for the bytes to write. refusal is a member and not a
    // local, since its text is returned by pointer.
    if (!q9wEditText(merged, cvt.get()).Bytes(post.editText, bytes, refusal))
        return refusal.Text();
    Error e;
    // The merge's result file itself is overwritten, so this has to happen before Resolve returns
    // the choice that accepts it.
    result->WriteFile(&bytes, &e);
    if (e.Test())
        return "Unable to write new merge file.";
    return nullptr;
}

MergeChoice q9wResolveIAProcessorPane::Resolve(ClientMerge *m, Error *)
{
    // Only the merge the page showed is answered.
    if (answered)
        return CMS_SKIP;
    // Set before the checks, so that a refused merge counts as answered too and the view does not
    // take it for a missing one.
    answered = 1;
    // Both files are checked, since an accepted choice may write through either of them.
    if (IsRemoteSymlink(request, m->GetResultFile()) ||
        IsRemoteSymlink(request, m->GetYourFile())) {
        message.Set("A Symlink may not be written by a remote browser.");
        status = 1;
        return CMS_SKIP;
    }
    if (const char *why = WriteMerged(m, post.choice == 0)) {
        message.Set(why);
        status = 1;
        return CMS_SKIP;
    }
    // Drops errors reported before this merge, because the view takes any message left at the end
    // as a failure. Errors that come after the answer are still collected by ErrorBox.
    message.Clear();
    if (post.choice)
        return (MergeChoice)post.choice;
    StrBuf digest;
    // Tells a text accepted as shown from an edited one: if the file still has the digest in Key
    // after the writing, status is 2, otherwise 3. A digest that cannot be taken gives 3 as well.
    status = DigestOf(m->GetResultFile(), digest) && digest == post.key ? 2 : 3;
    return (MergeChoice)status;
}

// --- the view of the second request ---

q9wResolveIAProcessorView::q9wResolveIAProcessorView(q9wRequest *r) : q9wView(r) {}

q9wResolveIAProcessorView::~q9wResolveIAProcessorView() = default;

void q9wResolveIAProcessorView::Fail(const char *text)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), request->unicode, 0);
    FailMarkup(escaped.Text());
}

void q9wResolveIAProcessorView::FailMarkup(const char *html)
{
    // Writes nothing: the failure is noted and its markup kept in failureHtml. Plain text must
    // come through Fail, which escapes it first.
    failed = 1;
    failureHtml.Set(html);
}

// why is inserted as markup and has to be escaped already, as failureHtml is; the path is escaped
// here.
void q9wResolveIAProcessorView::ShowFailure(q9wRequest *request, const StrPtr &why)
{
    q9wStrBuf path, text;
    path.HtmlEscape(request->path, request->unicode, 0);
    text << "<span class=\"title\">Resolve Status:</span><br>"
         << kStatusTitleRule.text
         << "<font color=\"#000000\"><b>&nbsp;" << path << "</b><p>"
         << "<b>Command:</b><br><ul>Resolve " << path
         << "</ul><p><b>Result:</b></font><br><ul><font color=\"#FF0000\">"
         << "Unable to resolve the file: " << why << "</font></ul>";
    StrBuf message(text.Text());
    q9wErrorView(request, &message, 0, nullptr, nullptr, q9wErrorView::MessageHtml).Display();
}

int q9wResolveIAProcessorView::ClientAllowed()
{
    q9wClientRootPane client(this, request);
    q9wResolveProcessorView::ProbeClient(this, request, client);
    // Comes first, so that neither a local browser nor the AllClients flag opens a locked client.
    if (client.locked) {
        Fail("Locked client may only be used by its owner");
        return 0;
    }
    if (request->SecurityOn(Sec::AllClients) || request->IsLocal())
        return 1;
    // An owner other than the user is refused. A client with an empty owner passes when the
    // UnownedClients flag is on, and has to meet the host rule below as well.
    if (client.owner != request->api->GetUser() &&
        !(request->SecurityOn(Sec::UnownedClients) && !client.owner.Length())) {
        Fail("Client may only be used by its owner");
        return 0;
    }
    if (!client.host.Length() && !request->SecurityOn(Sec::HostlessClients)) {
        Fail("Clients without a Host may not be used");
        return 0;
    }
    return 1;
}

int q9wResolveIAProcessorView::LockWorkspaceFile(FolderLock &lock)
{
    WorkspaceFileProbe probe(this, request);
    request->AddArg(request->path);
    request->CommandRunner("fstat", 0, nullptr, &probe);
    // The fstat is ended before Display adds the arguments of resolve, which make up a command of
    // their own.
    request->EndCommand();
    // Without a workspace file the resolve finds nothing to write.
    if (!probe.clientFile.Length())
        return 1;
    Error e;
    // The lock belongs to Display, so it outlasts this method and is still held while the resolve
    // runs.
    lock.Take(probe.clientFile, &e);
    if (!e.Test())
        return 1;
    StrBuf text("Unable to write new merge file. "), reason;
    e.Fmt(&reason, EF_PLAIN);
    text << reason << ".";
    Fail(text.Text());
    return 0;
}

// The order matters: the client is checked before the post is read, and the post is accepted
// before a lock is taken, so a refused request leaves the workspace file alone.
void q9wResolveIAProcessorView::Display()
{
    if (!ClientAllowed())
        return;
    if (!request->postData) {
        Fail("Request contains no data");
        return;
    }
    q9wResolvePost post;
    if (const char *why = post.Parse(request->postData)) {
        // The advice on conflicts left is the system's own markup.
        if (post.hasMarkers && !post.conflictsOK)
            FailMarkup(why);
        else
            Fail(why);
        return;
    }
    // No other writer of the workspace file runs from the server's read
    // of it for the merge to the merge's result put in its place.
    FolderLock lock;
    if (!LockWorkspaceFile(lock))
        return;
    q9wResolveIAProcessorPane pane(this, request, post);
    // Options and path repeat those of the run that made the page, since the merge result must
    // come out byte for byte the same to match Key.
    if (post.whitespaceFlag.Length())
        request->AddArg(post.whitespaceFlag);
    if (post.force)
        request->AddArg(StrRef("-f"));
    if (post.mark)
        request->AddArg(StrRef("-v"));
    request->AddArg(request->path);
    request->CommandRunner("resolve", 0, nullptr, &pane);
    request->EndCommand();
    mergeStatus = pane.status;
    // A resolve that found no merge and reported no error would otherwise pass for a success.
    if (!pane.answered && !pane.message.Length())
        pane.message.Set("No merge to resolve for this file.");
    if (pane.message.Length())
        Fail(pane.message.Text());
}

// --- the outcome on the file page ---

q9wResolveIAendPane::q9wResolveIAendPane(q9wView *v, q9wRequest *r, int status)
    : q9wPane(v, r), mergeStatus(status)
{
}

q9wResolveIAendPane::~q9wResolveIAendPane() = default;

const char *q9wResolveIAendPane::ResultText(int status) { return OutcomeOf(status).result; }

void q9wResolveIAendPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN INTERACTIVE RESOLVE END PANE");
    Send(h);
}

void q9wResolveIAendPane::StatRecord(StrBufDict *record)
{
    StrBuf path;
    Escaped(request, request->path, path);
    char when[DateTime::BufSize];
    DateTime(DateTime::Now()).FormatDayDate(when);
    q9wHtml h;
    // Below the file's status block: across all of its columns.
    h.Tr().Td(nullptr, nullptr, q9wCmdPane::kFilePageColumns).Table("0", nullptr, "2", "0");
    h.Tr().Td() << "<b>Command:</b>";
    h.TdEnd().Td() << "Resolve " << path;
    h.TdEnd().TrEnd();
    h.Tr().Td() << "<b>Result:</b>";
    h.TdEnd().Td() << ResultText(mergeStatus) << when << "\n";
    h.TdEnd().TrEnd().TableEnd();
    h.P() << "You still need to submit this file's changelist ";
    // Without a record, or without a changelist in it, the sentence is written with no link.
    if (const StrPtr *change = record ? record->GetVar("change") : nullptr) {
        StrBuf object, url;
        request->StateLink(object, nullptr, "path", nullptr);
        StrBufDict args;
        // The default changelist has no number, so its link carries no arg and reads "Default";
        // changelist 1234 is linked with arg 1234 and shown as 1234.
        int isDefault = *change == "default";
        if (!isDefault)
            args.SetVar("arg", *change);
        q9wURL::MakeURL(url, object.Text(), Ac::EditPendingChangelist, isDefault ? nullptr : &args,
                        request->unicode);
        q9wStrBuf href, shown;
        href.HtmlLinkAttribute(url);
        if (isDefault)
            shown << "Default";
        else
            shown.HtmlEscape(*change, request->unicode, 0);
        h << "(<a href=\"" << href << "\">" << shown << "</a>) ";
    }
    h << "to update the head revision of the file in the depot.";
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wResolveIAendPane::EndPane()
{
    q9wHtml h;
    h.Comment("END INTERACTIVE RESOLVE END PANE");
    Send(h);
}
