/*
 * Turns a posted "Run" form into the arguments of a command. The constructor picks the fields to
 * expect, ParseForm fills formDict, and AddFileArgs then follows the "Files" choice to the method
 * that checks and adds the names. Arguments go to the request, while commandText collects a
 * readable form of them. The adding methods show their error themselves and return 0, at which
 * point earlier arguments may already be in the request, so a caller must stop there. Display
 * leaves for another page instead when a redisplay or the jump to jobs was asked for.
 */
#include "web/framework/q9wrunview.h"

#include <cstring>
#include <memory>

#include "client/clientapi.h"
#include "support/error.h"
#include "support/spec.h"
#include "support/strtools.h"
#include "support/vararray.h"
#include "sys/files/filesys.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

const char kInvalid[] = "Requested URL is invalid in this context.";
const char kNoneSelected[] = "Error: No files were selected.";
const char kLabelsyncNone[] =
    "You did not specify which files to labelsync. Please go back to the form and correct your "
    "entries under the 'Files' heading.";

// Deep enough for any workspace; a deeper tree (or a loop) stops here.
const int kMaxScanDepth = 64;

// "File" is a list: it is read by index from 0 until no entry comes back. The other fields hold
// one value.
const char kBaseFields[] = "atVal;;changelistVal;;atChangeVal;;dirVal;;File;type:llist;;Files;;"
                           "Option;;OptionChg;;OptionFt;;OptionUnch;;OptionSync;;Path;;"
                           "LocalPath;;revVal;;CheckOption;;Change;;ByPath;;";
// The fields of the file-type chooser, added only for the actions named in the constructor.
const char kTypeFields[] =
    "basicType;;fileRevs;;mmod;;wmod;;xmod;;kmod;;komod;;lmod;;Smod;;";

// A field that was not posted equals no text, so callers need no test for null.
bool Is(const StrPtr *value, const char *text) { return value && *value == text; }

// A revision after "#" that names no number: the remove form's "none"
// (the file leaves the workspace), "head" and "have".
bool NamedRevision(const char *p)
{
    // Compared exactly, with the "#" already taken off by RevisionSuffix.
    return !strcmp(p, "none") || !strcmp(p, "head") || !strcmp(p, "have");
}

// A label or date after "@": letters, digits and the marks of dates and
// label names; no blank, no wildcard, no other revision mark.
bool LabelOrDate(const char *p)
{
    // An empty text is refused here, so choosing "at" without a value ends in an error and not in
    // a bare "@".
    if (!*p || *p == '-' || strstr(p, "..."))
        return false;
    for (; *p; ++p) {
        // Unsigned, so that the bytes of names beyond ASCII do not turn negative and fail the test
        // for blanks and control characters.
        unsigned char c = (unsigned char)*p;
        if (c <= ' ' || c == 0x7f || strchr("@#%*\"'", c))
            return false;
    }
    return true;
}

// A changelist range after "@": n or n,n or n,@n.
bool ChangeRange(const char *p)
{
    // Splits at the first comma only; in "1,2,3" the second part is "2,3", which is not all
    // digits, so it is refused. "100,200" and "100,@200" pass.
    const char *comma = strchr(p, ',');
    if (!comma)
        return StrTools::AllDigits(p);
    const char *second = comma + 1;
    if (*second == '@')
        ++second;
    return StrTools::AllDigits(p, comma) && StrTools::AllDigits(second);
}

// Gives the status bits of a path; callers test StatExists, StatDir and StatSymlink in them.
int Stat(const StrPtr &path)
{
    std::unique_ptr<FileSys> f(FileSys::Create(TypeText));
    f->SetPath(path);
    return f->Stat();
}

// The absolute path with no empty, "." or ".." component and no symbolic
// link anywhere along it, each component checked in turn; the path
// itself must be a directory.
bool PlainDirectory(const StrPtr &path)
{
    // Walks the path by its slashes. For "/home/ws/" it checks "/home", then "/home/ws", and stops
    // at the empty end; "/" alone passes with nothing to check, and "/a//b" fails on its empty
    // part.
    const char *p = path.Text();
    if (*p != '/')
        return false;
    StrBuf prefix;
    while (*p) {
        ++p; // the "/"
        const char *end = strchr(p, '/');
        if (!end)
            end = p + strlen(p);
        int n = (int)(end - p);
        if (!n && !*end)
            break; // a trailing "/"
        if (!n || (n == 1 && *p == '.') || (n == 2 && p[0] == '.' && p[1] == '.'))
            return false;
        prefix << "/";
        prefix.Append(p, n);
        // The growing prefix is checked at each step because a link in the middle would lead
        // elsewhere although the text of the path still looks right.
        int s = Stat(prefix);
        if (!(s & StatExists) || (s & StatSymlink) || !(s & StatDir))
            return false;
        p = end;
    }
    return true;
}

// Keeps the last character, so "/" stays "/" while "/ws//" becomes "/ws".
void TrimSlashes(StrBuf &path)
{
    while (path.Length() > 1 && path.Text()[path.Length() - 1] == '/')
        path.TruncateTo(path.Length() - 1);
}

} // namespace

q9wRunView::q9wRunView(q9wRequest *r) : q9wView(r)
{
    formSpec.Set(kBaseFields);
    if (r->action == Ac::RunOpenForAdd || r->action == Ac::RunOpenForEdit ||
        r->action == Ac::RunChangeFiletype)
        formSpec << kTypeFields;
}

q9wRunView::~q9wRunView() = default;

// Must succeed before the methods that read formDict are used. Returns 0 when the field list
// cannot be made into a spec, before the post is read at all.
int q9wRunView::ParseForm()
{
    Error e;
    Spec spec(formSpec.Text(), "", &e);
    if (e.Test())
        return 0;
    return request->ParseFormPost(&spec, &formDict);
}

// Keeps the command and its readable text in step. AddSelected and AddEntered go round it, because
// they write their text differently.
void q9wRunView::AddArg(const StrPtr &arg)
{
    request->AddArg(arg);
    commandText << arg << " ";
}

// A leading "-" would make the command take the name for an option. The length is tested first, so
// an empty value is refused before its first character is read.
int q9wRunView::FileArgAllowed(const StrPtr &value)
{
    return value.Length() && value.Text()[0] != '-' &&
           !memchr(value.Text(), '\n', value.Length());
}

// Tells the client API where the workspace lies. The root is asked for only when the request does
// not hold it yet, and one that is not an absolute path is left unset.
void q9wRunView::AllowWorkspaceFiles(q9wView *view, q9wRequest *request)
{
    if (!request->clientRoot.Length())
        q9wPasswdTestPane::RunInfo(view, request);
    const StrBuf &root = request->clientRoot;
    if (root.Length() && root.Text()[0] == '/')
        request->api->SetClientPath(root.Text());
}

// Finds a "#" or "@" anywhere in the name, over its full length.
int q9wRunView::NamesRevision(const StrPtr &name)
{
    return memchr(name.Text(), '#', name.Length()) || memchr(name.Text(), '@', name.Length());
}

// "..." is the wildcard for a whole tree, as in "//...", so a file whose path holds it cannot be
// named as a plain file. Such paths are gathered in unnamable instead of being added.
int q9wRunView::Unnamable(const StrPtr &name) { return strstr(name.Text(), "...") != nullptr; }

// "default" is the text of the first option in the forms' changelist select.
int q9wRunView::ChangelistAllowed(const StrPtr &value)
{
    return value == "default" || StrTools::AllDigits(value);
}

// Turns the "Option" choice into the text that follows a file name, "@rel1" for the label "rel1".
// Returns 1 with an empty text when there is no choice or an unknown one, and 0 with the error set
// when the value is malformed. Without full, "head" and "atChange" give no suffix.
int q9wRunView::RevisionSuffix(StrBufDict &form, int full, StrBuf &out, StrBuf &error)
{
    out.Set("");
    const StrPtr *option = form.GetVar("Option");
    if (!option)
        return 1;
    struct Kind {
        const char *option;
        const char *field;
        char mark;
    };
    static const Kind kinds[] = {
        {"rev", "revVal", '#'}, {"at", "atVal", '@'}, {"atChange", "atChangeVal", '@'}};
    if (*option == "have" || (full && *option == "head")) {
        out << "#" << *option;
        return 1;
    }
    for (const Kind &k : kinds) {
        if (*option != k.option || (!full && !strcmp(k.option, "atChange")))
            continue;
        const StrPtr *value = form.GetVar(k.field);
        StrBuf v(value ? value->Text() : "");
        // The user may type the mark or leave it out; the check looks at what follows it, and the
        // mark is added below only if missing, so "3" and "#3" both give "#3".
        const char *body = v.Text()[0] == k.mark ? v.Text() + 1 : v.Text();
        bool ok = k.mark == '#' ? StrTools::AllDigits(body) || NamedRevision(body)
                  : !strcmp(k.option, "at") ? LabelOrDate(body)
                                            : ChangeRange(body);
        if (!ok) {
            error.Set("Error: Invalid revision: ");
            error << v;
            return 0;
        }
        if (v.Text()[0] != k.mark)
            out.Append(&k.mark, 1);
        out << v;
        // A restricted sync means that one change alone, written as a range from the change to
        // itself: "100" becomes "@100,100". A value that already has a comma is left as it is.
        if (!strcmp(k.option, "atChange") && Is(form.GetVar("OptionSync"), "restricted") &&
            !strchr(v.Text(), ','))
            out << "," << v;
        return 1;
    }
    return 1;
}

// Succeeds with nothing added when the box was not ticked.
int q9wRunView::AddChangelistOption() { return !Field("OptionChg") || AddChangelistArgs(); }

// The value is checked before "-c" is added, so a refusal never leaves the option without its
// number.
int q9wRunView::AddChangelistArgs()
{
    const StrPtr *change = Field("changelistVal");
    StrBuf value(change ? change->Text() : "");
    if (!ChangelistAllowed(value))
        return Refuse("Error: Invalid changelist: ", value);
    AddArg(StrRef("-c"));
    AddArg(value);
    return 1;
}

// Always returns 0, so that a caller can show the error and fail in one statement.
int q9wRunView::Refuse(const char *what, const StrPtr &value)
{
    StrBuf text(what);
    text << value;
    ShowError(text.Text());
    return 0;
}

// Adds the checked or typed names, each with the suffix. It stops at the first name refused, with
// the names before it already in the request.
int q9wRunView::AddSelected(const StrBuf &suffix)
{
    int added = 0;
    int labelsync = request->action == Ac::RunAddReplaceFiles;
    for (int i = 0;; ++i) {
        const StrPtr *entry = formDict.GetVar(StrRef("File"), i);
        if (!entry)
            break;
        q9wStrBuf name;
        // Blanks around a name are dropped for this one action; elsewhere the name is taken just
        // as posted, since a file name may hold blanks at its ends.
        if (labelsync)
            name.AppendTrimmed(*entry);
        else
            name.Set(*entry);
        // Empty entries are passed over and do not count as a selection.
        if (!name.Length())
            continue;
        if (!FileArgAllowed(name))
            return Refuse("Error: Invalid file name: ", name);
        // A name typed with its own revision ("#" or "@", which a file
        // name only holds escaped) keeps it: a second one is refused.
        const StrPtr &own = NamesRevision(name) ? StrRef::Null() : (const StrPtr &)suffix;
        // For the name "a.c" and the suffix "#3" the argument is "a.c#3".
        argBuffer.Set(name);
        argBuffer << own;
        request->AddArg(argBuffer);
        if (i)
            commandText << " ";
        commandText << name << own;
        ++added;
    }
    // An empty list is an error only when "selected" was posted; without a "Files" field the
    // command may go on with no names.
    if (!added && Is(Field("Files"), "selected")) {
        ShowError(labelsync ? kLabelsyncNone : kNoneSelected);
        return 0;
    }
    return 1;
}

// Adds names given relative to LocalPath, which LocalDirectory checks first. Names the server
// could not take are set aside in unnamable and do not stop the others.
int q9wRunView::AddEntered()
{
    StrBuf directory;
    if (!LocalDirectory(directory))
        return 0;
    int added = 0;
    for (int i = 0;; ++i) {
        const StrPtr *entry = formDict.GetVar(StrRef("File"), i);
        if (!entry)
            break;
        if (!entry->Length())
            continue;
        // A name below the directory: no way up, no absolute name.
        StrBuf probe("/");
        // The slashes on both sides let one search find ".." as a whole part: "../x" becomes
        // "/../x/" and is refused, while "a..b" becomes "/a..b/" and passes.
        probe << *entry << "/";
        if (entry->Text()[0] == '/' || entry->Text()[0] == '-' || strstr(probe.Text(), "/../") ||
            memchr(entry->Text(), '\n', entry->Length()))
            return Refuse("Error: Invalid file name: ", *entry);
        q9wStrBuf name;
        name << directory << "/" << *entry;
        if (Unnamable(name)) {
            unnamable.push_back(name.Text());
            continue;
        }
        // Done after the wildcard test and on the whole path, as the directory can hold special
        // characters too.
        if (escapeNames) {
            q9wStrBuf escaped;
            escaped.EscapeSpecial(name);
            name.Set(escaped);
        }
        request->AddArg(name);
        ++added;
    }
    // If names were set aside, something was selected after all, so the message about no selection
    // would be untrue.
    if (!added && unnamable.empty()) {
        ShowError(kNoneSelected);
        return 0;
    }
    // The readable text gets one short note in place of the full list of paths.
    if (added)
        commandText << "<i>entered files</i>";
    return 1;
}

// Adds what lies in LocalPath, with its subdirectories when the posted option text says so. Files
// set aside as unnamable count as found, so only a directory that yields nothing at all is
// refused.
int q9wRunView::AddInAdd()
{
    StrBuf directory;
    if (!LocalDirectory(directory))
        return 0;
    if (AddLocalFiles(directory, Is(Field("dirVal"), "and subdirectories")) || !unnamable.empty())
        return 1;
    return Refuse("Error: no files available to add in ", directory);
}

// Gives LocalPath without trailing slashes once it is shown to lie in the client's root; out is
// left alone on failure.
int q9wRunView::LocalDirectory(StrBuf &out)
{
    const StrPtr *local = Field("LocalPath");
    StrBuf directory(local ? local->Text() : "");
    TrimSlashes(directory);
    if (!request->clientRoot.Length())
        q9wPasswdTestPane::RunInfo(this, request);
    StrBuf root(request->clientRoot);
    TrimSlashes(root);
    // A common beginning is not enough: with the root "/ws", "/ws2" must fail, so the character
    // after the root has to be a slash. The root "/" is let through by itself because its slash is
    // already part of the beginning.
    int inside = root.Length() && directory.Length() >= root.Length() &&
                 !strncmp(directory.Text(), root.Text(), root.Length()) &&
                 (directory.Length() == root.Length() || root == "/" ||
                  directory.Text()[root.Length()] == '/');
    // The comparison above looks only at text, which "/ws/../etc" or a link would pass;
    // PlainDirectory rejects both.
    if (!inside || !PlainDirectory(root) || !PlainDirectory(directory))
        return Refuse("Error: The directory is not inside the client's root: ", directory);
    out.Set(directory);
    return 1;
}

int q9wRunView::AddLocalFiles(const StrPtr &directory, int recurse)
{
    return ScanInto(directory, recurse, 0);
}

// Adds the files of one directory, going into subdirectories if asked, and returns how many were
// added. Names set aside are not counted.
int q9wRunView::ScanInto(const StrPtr &directory, int recurse, int depth)
{
    if (depth > kMaxScanDepth)
        return 0;
    std::unique_ptr<FileSys> dir(FileSys::Create(TypeText));
    dir->SetPath(directory);
    Error e;
    std::unique_ptr<StrBufArray> names(dir->ScanDir(&e));
    // A directory that cannot be read counts as empty and does not stop the rest of the scan.
    if (e.Test() || !names)
        return 0;
    // Makes the order of the arguments independent of the order in which the system lists the
    // directory.
    names->Sort(0);
    int added = 0;
    for (int i = 0; i < names->Count(); ++i) {
        StrBuf full(directory);
        // Avoids a double slash when the directory is "/" itself.
        if (!full.Length() || full.Text()[full.Length() - 1] != '/')
            full << "/";
        full << *names->Get(i);
        int s = Stat(full);
        // A link to a directory is not entered, which keeps the scan inside the tree; it goes on
        // below and is added as a file.
        if ((s & StatDir) && !(s & StatSymlink)) {
            if (recurse)
                added += ScanInto(full, recurse, depth + 1);
            continue;
        }
        if (Unnamable(full)) {
            unnamable.push_back(full.Text());
            continue;
        }
        if (escapeNames) {
            q9wStrBuf escaped;
            escaped.EscapeSpecial(full);
            AddArg(escaped);
        } else {
            AddArg(full);
        }
        ++added;
    }
    return added;
}

// Sends each "Files" choice to its handling, with a missing field treated as "selected". A choice
// not known here adds nothing and still returns 1.
int q9wRunView::AddFileArgs()
{
    StrBuf suffix, error;
    // The revision is checked before any name is added, so a malformed one leaves the request
    // without file arguments.
    if (!RevisionSuffix(formDict, 1, suffix, error)) {
        ShowError(error.Text());
        return 0;
    }
    const StrPtr *files = Field("Files");
    if (!files || *files == "selected")
        return AddSelected(suffix);
    // Without a LocalPath there is nothing to resolve the names against, so none are added and the
    // call succeeds.
    if (*files == "entered")
        return Field("LocalPath") ? AddEntered() : 1;
    if (*files == "all") {
        // Resolve and revert get "//..." spelled out. The other actions get no path for "all",
        // just the revision when one was chosen.
        if (request->action == Ac::RunResolve || request->action == Ac::RunRevert) {
            StrBuf all("//...");
            all << suffix;
            AddArg(all);
        } else if (suffix.Length()) {
            AddArg(suffix);
        }
        return 1;
    }
    if (*files == "changelist")
        return AddChangelistArgs();
    if (*files == "in") {
        const StrPtr *path = Field("Path");
        StrBuf arg(path ? path->Text() : "");
        // Only the posted path is checked, before the wildcard and revision go on. "//depot/a/"
        // with subdirectories and "@rel1" becomes "//depot/a/...@rel1".
        if (!FileArgAllowed(arg))
            return Refuse("Error: Invalid path: ", arg);
        arg << (Is(Field("dirVal"), "and subdirectories") ? "..." : "*") << suffix;
        AddArg(arg);
        return 1;
    }
    if (*files == "inAdd")
        return AddInAdd();
    return 1;
}

// Writes the choice of files as text and adds no argument, so nothing is refused here. With full 0
// the text leaves out "head" and "atChange"; after a malformed revision the suffix is empty.
StrBuf q9wRunView::FileArgsText()
{
    StrBuf out, suffix, error;
    RevisionSuffix(formDict, 0, suffix, error);
    const StrPtr *files = Field("Files");
    if (!files || *files == "selected") {
        for (int i = 0;; ++i) {
            const StrPtr *entry = formDict.GetVar(StrRef("File"), i);
            if (!entry)
                break;
            if (i)
                out << " ";
            out << *entry << suffix;
        }
    } else if (*files == "entered") {
        const StrPtr *local = Field("LocalPath");
        int n = 0;
        for (int i = 0; local; ++i) {
            const StrPtr *entry = formDict.GetVar(StrRef("File"), i);
            if (!entry)
                break;
            if (!entry->Length())
                continue;
            // Counts the names written, not the entries read, so that empty entries leave no extra
            // blanks.
            if (n++)
                out << " ";
            out << *local << *entry;
        }
    } else if (*files == "all") {
        if (request->action == Ac::RunResolve || request->action == Ac::RunRevert)
            out << "//...";
        out << suffix;
    } else if (*files == "changelist") {
        const StrPtr *change = Field("changelistVal");
        out << "-c" << (change ? change->Text() : "");
    } else if (*files == "in") {
        const StrPtr *path = Field("Path");
        out << (path ? path->Text() : "")
            << (Is(Field("dirVal"), "and subdirectories") ? "..." : "*") << suffix;
    }
    return out;
}

// Joins the chooser's fields into one type. "text" with "+C", x, S and 16 gives "text+CxS16";
// "text" with default storage and w gives "text+w"; with nothing ticked it stays "text".
void q9wRunView::FileTypeText(StrBuf &out)
{
    const StrPtr *base = Field("basicType");
    out.Set(base ? base->Text() : "");
    static const char *const mods[] = {"mmod", "wmod", "xmod", "kmod", "komod", "lmod", "Smod"};
    int anyModifier = 0;
    for (const char *m : mods)
        anyModifier |= Field(m) != nullptr;
    // A storage value brings its own "+", so one is added only for modifiers under the default
    // storage.
    const StrPtr *revs = Field("fileRevs");
    if (revs && *revs != "def")
        out << *revs;
    else if (anyModifier)
        out << "+";
    for (const char *m : {"mmod", "wmod", "xmod"})
        if (const StrPtr *v = Field(m))
            out << *v;
    const StrPtr *k = Field("kmod");
    const StrPtr *ko = Field("komod");
    // "ko" already contains the "k", so only one of the two is written even when both boxes were
    // ticked.
    if (ko)
        out << *ko;
    else if (k)
        out << *k;
    if (const StrPtr *l = Field("lmod"))
        out << *l;
    if (const StrPtr *s = Field("Smod")) {
        out << *s;
        // The select posts its count whether or not the box is ticked, so the count is used only
        // together with "S".
        if (const StrPtr *n = Field("NbrRevs"))
            out << *n;
    }
}

// Finds which button sent the form. The hidden list "formActions" holds button names, and a
// browser posts only the button that was pressed, so the first listed name found among the posted
// fields is the one.
void q9wRunView::ReadFormAction()
{
    Error e;
    StrBufDict actions;
    {
        Spec spec("formActions;type:llist;;", "", &e);
        if (e.Test() || !request->ParseFormPost(&spec, &actions))
            return;
    }
    for (int i = 0;; ++i) {
        const StrPtr *name = actions.GetVar(StrRef("formActions"), i);
        if (!name)
            return;
        StrBufDict fields;
        // Read without a spec, so that a button's name is found although no field list mentions
        // it.
        request->ParseFormPost(nullptr, &fields);
        if (!fields.GetVar(*name))
            continue;
        if (*name == "redisplay")
            redisplayRequested = 1;
        else if (*name == "preview")
            preview = 1;
        // The first match ends the search, also when it is a button that sets neither flag.
        return;
    }
}

// The jump to jobs goes before a redisplay when both are set; the normal page is written only when
// neither is.
void q9wRunView::Display()
{
    if (jumpToJobs)
        RedirectToJobs();
    else if (redisplayRequested)
        RedirectRedisplay();
    else
        q9wView::Display();
}

void q9wRunView::RedirectRedisplay() { Redirect(0); }

void q9wRunView::RedirectToJobs() { Redirect(1); }

void q9wRunView::Redirect(int toJobs)
{
    // The form is read here because the addresses below are built from its fields.
    if (!ParseForm()) {
        ShowError(kInvalid);
        return;
    }
    StrBufDict args;
    const StrPtr *change = Field("Change");
    if (toJobs) {
        if (change)
            args.SetVar("pcl", *change);
        args.SetVar("mx", "25");
    } else {
        // Sent as "1" or "0" in any redisplay; q9wRunPane reads it to start the file boxes
        // unchecked.
        args.SetVar("uch", Is(Field("CheckOption"), "unchecked") ? "1" : "0");
        if (Is(Field("ByPath"), "checked"))
            args.SetVar("bp", "1");
        if (change && *change != "new")
            args.SetVar("arg", *change);
        if (const StrPtr *sr = request->query.GetVar("sr"))
            args.SetVar("sr", *sr);
    }
    StrBuf target;
    q9wURL::MakeActionURL(target, nullptr, redisplayAction, &args, request->unicode);
    StrBuf base;
    // In mode 2 a redisplay returns to the request's path through a state link; the jobs page
    // starts from the plain base address.
    if (!toJobs && request->mode == 2)
        request->StateLink(base, "", "path", request->path.Text());
    else
        base.Set(request->baseUrl);
    q9wStrBuf location;
    // Only the base goes through the path encoding; the target is added as MakeActionURL wrote it.
    location.AppendUrlEncodedPath(base, request->unicode);
    location << target;
    request->Redirect(location.Text());
}

void q9wRunView::MenuPane() { WriteMenuBar("result"); }

// Escapes the text itself, because messages from Refuse contain posted values; callers must pass
// it unescaped.
void q9wRunView::ShowError(const char *text)
{
    q9wStrBuf html;
    html << "<tr><td colspan=\"6\" nowrap><font color=\"#FF0000\">";
    html.HtmlEscape(StrRef(text), request->unicode, 0);
    html << "</font></td></tr>\n";
    Send(html);
}
