/*
 * Turns a posted form, or an address that another page answers better, into changes of the
 * request's state and one redirect. The constructor does the work that can fail or needs the
 * server, and leaves its outcome in members such as failed, message and fileChosen. Check comes
 * after it: a rule chosen by the action code sets target, relative to the base address, and
 * SendRedirect joins the two, tests host and client, and answers the browser. A rule that returns
 * false leaves the request to the page of its action. The saved cookie text feeds the list
 * filters, the login's return and the two default-state checks at the side of this path.
 */
#include "web/dispatch/q9wrelocate.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>

#include "support/debug.h"
#include "support/options.h"
#include "support/spec.h"
#include "support/strtools.h"
#include "sys/files/filesys.h"
#include "web/dispatch/q9waccess.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wcookies.h"
#include "web/server/q9worigin.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wserverlist.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/server/q9wurlcommand.h"
#include "web/session/q9wloginview.h"
#include "web/session/q9wworkspacepane.h"

namespace {

// A posted limit equal to this value is not kept: the "pc" argument is removed instead, so the
// state block holds "pc" only for a size that differs from the default.
const int kDefaultPageSize = 1024;
// Works like the page size: four posted columns remove "thc" from the state.
const int kDefaultThumbColumns = 4;
// CommandBar counts the blanks of the posted command against this. Its error message spells the
// number out by hand, so the two have to change together.
const int kMaxCommandArgs = 125;
// The longest saved cookie text that is read back.
const int kMaxSavedText = 4096;

// A null pointer and an empty value both come back as an empty string. Callers that must tell an
// absent field from an empty one test the pointer, or use Posted.
std::string Str(const StrPtr *p) { return p ? std::string(p->Text(), p->Length()) : ""; }

// True for a field that was sent with an empty value as well; checkboxes and buttons are read this
// way, since only their presence counts.
bool Posted(StrBufDict &f, const char *name) { return f.GetVar(name) != nullptr; }

bool NonEmpty(StrBufDict &f, const char *name)
{
    StrPtr *v = f.GetVar(name);
    return v && v->Length() > 0;
}

std::string Field(StrBufDict &f, const char *name) { return Str(f.GetVar(name)); }

// An absent field equals no text, so Is(f, "diffFlag", "none") is false both for another value and
// for a form without the field.
bool Is(StrBufDict &f, const char *name, const char *text)
{
    StrPtr *v = f.GetVar(name);
    return v && *v == text;
}

// For arguments that occur once: a second call with the same name replaces the value. The repeated
// "jsf" of the job list is set with an index instead.
void Arg(StrBufDict &args, const char *name, const std::string &value)
{
    args.ReplaceVar(name, StrRef(value.c_str(), (int)value.size()));
}

bool StartsWith(const std::string &s, const char *prefix)
{
    // A string shorter than the prefix is compared over its whole length and comes out unequal, so
    // no length test is needed first.
    return s.compare(0, strlen(prefix), prefix) == 0;
}

bool EndsWith(const std::string &s, const char *suffix)
{
    // The size test has to come first: the lengths are unsigned, and s.size() - n would wrap to a
    // huge offset for a shorter string.
    size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A return address relative to the base (a login's) with the dot
// segments of its own path resolved, a backslash read as "/": they stop
// at its start, and never climb into the state block put in front of it.
std::string OwnPathResolved(const StrPtr &relative)
{
    // The "/" put in front makes the text a path with its own root, and the + 1 takes it off
    // again. So "a/../../b" is read as "/a/../../b", stops at the root and comes back as "b".
    StrBuf resolved;
    q9wOrigin::RequestedAddress(StrRef(("/" + Str(&relative)).c_str()), resolved);
    return resolved.Text() + 1;
}

// Cuts a value at a "<" that opens a script, body, image or frame tag.
std::string MarkupCut(const std::string &value)
{
    // Looks at the first "<" alone and compares the tag names without regard to case: "ws<Script>"
    // becomes "ws", while "a<b" is returned whole.
    size_t lt = value.find('<');
    if (lt == std::string::npos)
        return value;
    const char *rest = value.c_str() + lt + 1;
    for (const char *tag : {"script", "body", "img", "iframe"})
        if (!strncasecmp(rest, tag, strlen(tag)))
            return value.substr(0, lt);
    return value;
}

// The date filter value of a list filter.
std::string DateFilter(const std::string &date, const std::string &radio)
{
    // The form's placeholder text counts as no date. Otherwise the radio button is folded into the
    // value as one leading character: "_" for "on", "-" for "before", and none for any other
    // choice.
    if (date.empty() || date == "yyyy/mm/dd")
        return "";
    if (radio == "on")
        return "_" + date;
    if (radio == "before")
        return "-" + date;
    return date;
}

// The target, relative to the state base, is a URL command: its text
// begins with the command's mark.
bool IsCommand(const StrBuf &stateBase, const StrBuf &target)
{
    // The mark is compared without its terminating zero, hence the - 1. InAddress reads a whole
    // address, so the state base is put back in front of the relative target for the second test.
    return !strncmp(target.Text(), q9wUrlCommand::kMarker, sizeof q9wUrlCommand::kMarker - 1) &&
           q9wUrlCommand::InAddress((std::string(stateBase.Text()) + target.Text()).c_str());
}

// The value of a cookie, found by its exact name.
bool FindCookie(q9wRequest *request, const char *name, StrBuf &value)
{
    // A request without a web part has no headers and therefore no cookies; that counts as not
    // found, not as an error.
    StrPtr *header = request->web ? request->web->GetVar("cookie") : nullptr;
    return header && q9wCookies::Find(*header, name, value);
}

// The cast keeps a byte above 0x7f from reaching isxdigit as a negative number, for which its
// behavior is undefined.
bool IsHex(char c) { return isxdigit((unsigned char)c) != 0; }

// A byte that may stand in a saved value: printable ASCII without the
// separators of cookies, URLs and pages.
bool SavedValueByte(unsigned char c)
{
    // strchr would also find the terminating zero of its list; the lower bound has already
    // excluded a zero byte by then. Escapes with "%" are taken apart by WellFormedSavedText before
    // it asks here.
    return c > 0x20 && c < 0x7f && !strchr("\"'<>\\;,`#?@&=", c);
}

// The login of the login form: any error the server reports, not only a
// refused password, means the browser is not logged in.
class LoginRun : public q9wLoginPane {
  public:
    LoginRun(q9wView *view, q9wRequest *request) : q9wLoginPane(view, request) {}
    void ErrorBox(const char *text) override
    {
        // The flag is set before the base class handles the text, so LoginForm can rely on it
        // whatever the pane does with the message.
        refused = 1;
        q9wLoginPane::ErrorBox(text);
    }
    // Read by LoginForm once the command has ended, together with the pane's own passwordInvalid
    // and stopped.
    int refused = 0;
};

} // namespace

// Runs the part of an action that must be over before a target can be chosen: reading the form,
// writing state arguments and, for some codes, a round trip to the server. Nothing is sent to the
// browser here. A refusal sets failed, mostly with a message, and the rule of the same code looks
// at it later. Codes without a case need no such step.
q9wRelocate::q9wRelocate(q9wRequest *r, int ac) : q9wView(r), action(ac)
{
    switch (ac) {
    case Ac::SettingsPost:
        SettingsForm();
        return;
    case Ac::ClientChoicePost: {
        // ClientChoice does its own reconnection while it runs; this buffer only has to hold the
        // chosen name for that time.
        StrBuf chosen;
        ClientChoice(chosen);
        return;
    }
    case Ac::SwitchToClient: {
        // An empty name is allowed and means no client: "cl" leaves the state, and the name test
        // is skipped.
        const StrPtr &leaf = request->leafName;
        if (leaf.Length() && !q9wClientRootPane::ValidClientName(leaf)) {
            failed = 1;
            message.Set("Error: Invalid client name.");
            return;
        }
        request->SetStateArg("cl", leaf.Length() ? leaf.Text() : nullptr);
        // In mode 2 the state holds local paths under the client's root, so a change of client has
        // to read the new root and rewrite them. In the other modes the new "cl" is enough.
        if (request->mode == 2)
            ReconnectionTail(leaf.Length() ? &leaf : nullptr, false);
        return;
    }
    case Ac::EditExistingPost: {
        StrBufDict f;
        // Only the presence of one of the two buttons is tested here. RuleOfAction reads the form
        // again to choose between the folder page and the client choice.
        if (!ParseForm(f, "editexistingyes;type:word;;editexistingno;type:word;;") ||
            (!Posted(f, "editexistingyes") && !Posted(f, "editexistingno")))
            failed = 1;
        return;
    }
    case Ac::DiffFormPost:
    case Ac::DiffVsSelectedRevisionPost: {
        std::string path = request->path.Text();
        request->SetStateArg("path", path.c_str());
        // The file's path is already in the state when this refusal happens; DiffForms sees failed
        // and makes no target, so the message can be shown.
        if (ac == Ac::DiffVsSelectedRevisionPost) {
            StrBufDict f;
            if (ParseForm(f) && !Posted(f, "revs")) {
                failed = 1;
                message.Set("Before choosing the \"Diff vs. Selected Revision\" option, you must "
                            "select a revision by clicking its radio button.");
                return;
            }
        }
        if (request->mode == 2)
            ReconnectionTail(nullptr, false);
        return;
    }
    case Ac::PathFieldPost: {
        // PathField settles depot paths, and local paths in mode 2, by itself. Only a local path
        // typed in another mode sets reconnect, because its state can be written only after the
        // server has named the workspace root.
        StrBuf goPath;
        bool reconnect = false;
        PathField(goPath, reconnect);
        if (reconnect)
            ReconnectionTail(nullptr, false, goPath.Text());
        return;
    }
    case Ac::SwitchToWorkspaceView:
        WorkspaceSwitch();
        return;
    case Ac::DepotTreeOfWorkspace:
        WhereMapping();
        return;
    default:
        return;
    }
}

q9wRelocate::~q9wRelocate() = default;

// --- helpers ---------------------------------------------------------

bool q9wRelocate::ParseForm(StrBufDict &fields, const char *definition)
{
    // Without a definition the spec is empty and the callers look the fields up by their posted
    // names. A definition that does not parse ends here, before the post is read.
    Error e;
    Spec spec(definition ? definition : "", "", &e);
    if (e.Test())
        return false;
    return request->ParseFormPost(&spec, &fields) != 0;
}

void q9wRelocate::Target(int ac, const char *object, StrBufDict &args)
{
    // The last call decides: the reset throws an earlier target away. SendRedirect depends on this
    // when it replaces a target it will not send with the default one.
    target.Reset();
    q9wURL::MakeActionURL(target, object, ac, &args, request->unicode);
}

void q9wRelocate::StateOrRemove(const char *name, const StrPtr *value)
{
    // SetStateArg takes terminated text, so the value is copied by its length first. A null
    // pointer removes the argument; an empty value does not, it is stored as empty.
    if (value) {
        std::string keep = Str(value);
        request->SetStateArg(name, keep.c_str());
    } else {
        request->SetStateArg(name, nullptr);
    }
}

void q9wRelocate::DisplayLetter(char letter, bool on)
{
    // "M" is a set of single letters kept as a string. With "co", switching "h" on gives "coh" and
    // switching "o" off gives "c". A letter that already stands as wanted returns without writing,
    // and removing the last letter removes the argument.
    std::string m = Str(request->state.GetVar("M"));
    size_t at = m.find(letter);
    if (on && at == std::string::npos)
        m += letter;
    else if (!on && at != std::string::npos)
        m.erase(at, 1);
    else
        return;
    request->SetStateArg("M", m.empty() ? nullptr : m.c_str());
}

void q9wRelocate::DefaultTarget()
{
    // The fallback of rules that have no better page: the history of the current file, or the
    // folder page when the request names no leaf.
    StrBufDict none;
    if (request->leafName.Length())
        Target(Ac::RevisionHistory, request->leafName.Text(), none);
    else
        Target(Ac::DepotTree, nullptr, none);
}

// --- settings form ---------------------------------------------------

void q9wRelocate::SettingsForm()
{
    StrBufDict f;
    bool parsed = ParseForm(f);
    // After a restore the emptied form still goes through ApplySettingsFields. That is what resets
    // the checkbox settings and "pc", "thc" and the thumbnail boxes, which RestoreSettings does
    // not list: a field that is not posted counts as off or default there.
    if (parsed && Posted(f, "restore")) {
        RestoreSettings();
        f.ClearVars();
    }
    ApplySettingsFields(f);
}

void q9wRelocate::RestoreSettings()
{
    for (const char *name : {"sr", "pt", "dw", "dc", "dl", "rw", "thv", "thz", "mx", "wr", "path",
                             "pat", "is", "cf", "pb", "po", "df", "cdf", "rt"})
        request->SetStateArg(name, nullptr);
    request->SetStateArg("md", "c");
    // With a browser's own user the client in use is written into the state by name, so the
    // restore does not lose it; otherwise the argument is dropped.
    if (request->userFromBrowser) {
        std::string client = Str(&request->api->GetClient());
        request->SetStateArg("cl", client.c_str());
    } else {
        request->SetStateArg("cl", nullptr);
    }
    // The filter forms use the same 2 when no filter is left to save, and 1 when there is
    // something to store. ApplySettingsFields sets 1 only for a posted "defaults", which the
    // cleared form no longer has.
    request->cookieActions[q9wRequest::CookieDefaults] = 2;
}

void q9wRelocate::ApplySettingsFields(StrBufDict &f)
{
    // Trailing blanks go first, then markup, then one leading "@", so "@1234  " is stored as
    // "1234". If neither radio value was posted, "sr" stays as it is.
    if (Is(f, "arclRadio", "on")) {
        std::string at = Field(f, "atVal");
        while (!at.empty() && at.back() == ' ')
            at.pop_back();
        at = MarkupCut(at);
        if (!at.empty() && at[0] == '@')
            at.erase(0, 1);
        request->SetStateArg("sr", at.c_str());
    } else if (Is(f, "arclRadio", "off")) {
        request->SetStateArg("sr", nullptr);
    }

    // A server address is taken only from the operator's list.
    if (StrPtr *port = f.GetVar("Port"))
        if (request->noAuth && *port != request->api->GetPort() && q9wAllowedServers.Allows(*port))
            StateOrRemove("pt", port);

    bool reconnect = false;
    // Has to live until the end of the method: client points into it, and the reconnection that
    // reads it is held back until the other fields are done.
    StrBuf clientName;
    const StrPtr *client = nullptr;
    if (StrPtr *c = f.GetVar("Client")) {
        // For a browser's own user the posted name is taken even when it equals the client in use,
        // so that it is written into the state.
        if (*c != request->api->GetClient() || request->userFromBrowser) {
            std::string name = MarkupCut(Str(c));
            // An empty name passes without the test and is stored as an empty "cl";
            // ReconnectionTail leaves the connection's client alone for it.
            if (!name.empty() && !q9wClientRootPane::ValidClientName(StrRef(name.c_str()))) {
                failed = 1;
                message.Set("Error: Invalid client name.");
            } else {
                request->SetStateArg("cl", name.c_str());
                clientName.Set(name.c_str());
                client = &clientName;
                reconnect = request->mode == 2;
            }
        }
    }

    // Text that is no number reads as 0 and so removes "pc", as do a missing field, a negative
    // number and the default. A posted "200" gives pc=200.
    int limit = atoi(Field(f, "contentLimit").c_str());
    if (Posted(f, "contentLimit") && limit >= 1 && limit != kDefaultPageSize)
        request->SetStateArg("pc", std::to_string(limit).c_str());
    else
        request->SetStateArg("pc", nullptr);
    // A browser does not send an unchecked box, so an absent field here means off and removes the
    // argument. The page cache needs the viewer mode as well.
    request->SetStateArg("pgc", Posted(f, "pageCache") && request->viewerMode ? "y" : nullptr);
    request->SetStateArg("jf", Posted(f, "fixesAlways") ? "y" : nullptr);
    request->SetStateArg("lno", Posted(f, "showLineNo") ? "y" : nullptr);
    // Unlike the boxes above, these fields change the state only when they are posted; a form
    // without them leaves the argument alone.
    if (StrPtr *v = f.GetVar("hideCols"))
        StateOrRemove("hd", v);
    if (StrPtr *v = f.GetVar("browseOnly"))
        StateOrRemove("bo", v);
    DisplayLetter('c', Posted(f, "showQ9Cmds"));
    DisplayLetter('h', Posted(f, "showContentHist"));
    DisplayLetter('o', Posted(f, "oldAnnotate"));
    if (StrPtr *v = f.GetVar("eXperimental"))
        StateOrRemove("X", v);
    if (StrPtr *v = f.GetVar("screenChunks"))
        StateOrRemove("sho", v);
    // Forcing the defaults is taken only together with saving them.
    if (Posted(f, "forceDefaults") && Posted(f, "defaults"))
        StateOrRemove("D", f.GetVar("forceDefaults"));
    DiffSettings(f);
    ThumbSettings(f);

    // PasswordRules sets this and fills the prompt texts. In viewer mode the fields are not looked
    // at, so no change can be asked for.
    bool askChange = false;
    if (!request->viewerMode)
        PasswordRules(f, askChange);
    if (Posted(f, "defaults"))
        request->cookieActions[q9wRequest::CookieDefaults] = 1;
    // A refused client name or password pair stops here, before any contact with the server, and
    // its message stays for the page.
    if (failed)
        return;
    // A new client in mode 2 needs the workspace root read, and a password change can use the same
    // connection. With only the password to change, the second call skips the workspace part, so
    // "cd", "wr" and "path" are left alone.
    if (reconnect)
        ReconnectionTail(client, false, nullptr, askChange);
    else if (askChange)
        ReconnectionTail(nullptr, true, nullptr, true);
}

void q9wRelocate::DiffSettings(StrBufDict &f)
{
    // Two radio groups share the one argument "dw": their values are joined, the first group's in
    // front. "b" with "u" gives "bu", and "none" adds nothing. Only when both groups say "none" is
    // the argument removed; if neither is posted it is not touched.
    bool flag = Posted(f, "diffFlag"), out = Posted(f, "diffOutFlag");
    if (flag || out) {
        std::string dw;
        if (flag && !Is(f, "diffFlag", "none"))
            dw += Field(f, "diffFlag");
        if (out && !Is(f, "diffOutFlag", "none"))
            dw += Field(f, "diffOutFlag");
        bool bothNone = Is(f, "diffFlag", "none") && Is(f, "diffOutFlag", "none");
        request->SetStateArg("dw", bothNone ? nullptr : dw.c_str());
    }
    if (StrPtr *v = f.GetVar("contextLines")) {
        // atoi gives 0 for text without a number, so a 0 counts only when the field is exactly
        // "0". "5" stores dc=5; "abc", a negative number and 15, the default, remove the argument.
        int n = atoi(v->Text());
        if (n == 15 || n < 0 || (n == 0 && *v != "0"))
            request->SetStateArg("dc", nullptr);
        else
            request->SetStateArg("dc", std::to_string(n).c_str());
    }
    // The form's word for the default becomes a null pointer, which StateOrRemove takes as a
    // removal; "resFlag" and "thumbSize" do the same with "none".
    if (StrPtr *v = f.GetVar("diffLiWrap"))
        StateOrRemove("dl", *v == "default" ? nullptr : v);
    if (StrPtr *v = f.GetVar("resFlag"))
        StateOrRemove("rw", *v == "none" ? nullptr : v);
}

void q9wRelocate::ThumbSettings(StrBufDict &f)
{
    // Columns count from 1 to 10. A value out of range is not clamped but dropped like the
    // default.
    int cols = atoi(Field(f, "thumbCols").c_str());
    if (Posted(f, "thumbCols") && cols >= 1 && cols <= 10 && cols != kDefaultThumbColumns)
        request->SetStateArg("thc", std::to_string(cols).c_str());
    else
        request->SetStateArg("thc", nullptr);
    if (StrPtr *v = f.GetVar("thumbSize"))
        StateOrRemove("thz", *v == "none" ? nullptr : v);
    // Pairs of form box and state argument. A new box of the same kind needs only a row, since the
    // loop below sets "y" or removes the argument.
    const char *boxes[][2] = {
        {"thumbMag", "thm"}, {"thumbBorder", "thb"}, {"thumbNoCSS", "thx"}, {"thumbWrap", "thw"}};
    for (auto &b : boxes)
        request->SetStateArg(b[1], Posted(f, b[0]) ? "y" : nullptr);
}

void q9wRelocate::PasswordRules(StrBufDict &f, bool &askChange)
{
    // With old "a" and both new fields empty, a change is asked for with no new password. With new
    // "x" and "x" it is asked for whatever the old one holds; "x" and "y" do not match, and "x" in
    // only one field is reported as not typed twice.
    std::string oldPass = Field(f, "OldPassword");
    std::string new1 = Field(f, "NewPass1"), new2 = Field(f, "NewPass2");
    // The second new password decides first; without it, an empty old
    // password means no change was asked for, whatever the first holds.
    const char *error = nullptr;
    if (!new2.empty()) {
        if (new1 == new2)
            askChange = true;
        else if (!new1.empty())
            error = "Error: New password strings do not match.";
        else
            error = "Error: Must type new password twice.";
    } else if (!oldPass.empty()) {
        if (!new1.empty())
            error = "Error: Must type new password twice.";
        else
            askChange = true;
    }
    if (error) {
        failed = 1;
        message.Set(error);
        return;
    }
    // The prompt texts carry the two passwords to ReconnectionTail, which hands them to
    // ChangePassword; SettingsResult later looks at the second one's length.
    if (askChange) {
        promptText1.Set(oldPass.c_str());
        promptText2.Set(new1.c_str());
    }
}

// --- client choice ---------------------------------------------------

void q9wRelocate::ClientChoice(StrBuf &chosen)
{
    // Finds out which of several controls was used. A non-null createClient means that a new
    // client is to be made, and ClientResult then leads to its form; otherwise the name becomes
    // the state's "cl". The return address is kept first, as ClientResult needs it in both the
    // list and the typed-name case.
    StrBufDict f;
    ParseForm(f);
    choiceReturn.Set(Field(f, "orgurl").c_str());
    if (StrPtr *create = f.GetVar("create")) {
        createName.Set(*create);
        createClient = &createName;
    }
    // A new name posted without any of the other buttons or name fields counts as a press of
    // "create".
    if (Posted(f, "newClient") && !Posted(f, "create") && !Posted(f, "Client") &&
        !Posted(f, "save") && !Posted(f, "cliList") && !Posted(f, "cliListBtn")) {
        createName.Set(*f.GetVar("newClient"));
        createClient = &createName;
    }
    std::string name;
    // The list button outranks the typed client. While a creation is under way the "Client" field
    // is ignored, so that its old value is not taken for the new name.
    if (Posted(f, "cliListBtn"))
        name = Field(f, "cliList");
    else if (!createClient)
        name = Field(f, "Client");
    // Creating with an empty name is called off, which leaves name empty unless the list button
    // supplied one, and the state then stays as it is.
    if (!NonEmpty(f, "newClient"))
        createClient = nullptr;
    else if (createClient)
        name = Field(f, "newClient");

    // Usually the client already in use needs no change. With the option set, the name is written
    // into the state even then.
    bool multiUser = request->options && request->options->GetValue('M', 0, 0);
    if (!name.empty() && (name != Str(&request->api->GetClient()) || multiUser)) {
        if (!q9wClientRootPane::ValidClientName(StrRef(name.c_str()))) {
            failed = 1;
            message.Set("Error: Invalid client name.");
            // Cleared along with the refusal, so nothing later takes the bad name for a client to
            // be created.
            createClient = nullptr;
            return;
        }
        request->SetStateArg("cl", name.c_str());
        chosen.Set(name.c_str());
        // A client that is still to be created has no root to read, so the reconnection is left
        // out for it.
        if (request->mode == 2 && !createClient)
            ReconnectionTail(&chosen, false);
    }
}

// --- path field ------------------------------------------------------

void q9wRelocate::PathField(StrBuf &goPath, bool &reconnect)
{
    // Sorts the typed text by two questions: depot or local path, folder or file. The answers go
    // into "cd", "cdf" and "path", and fileChosen tells RuleOfAction which page to open. A local
    // path outside mode 2 changes no state here; it is handed back through goPath with reconnect
    // set.
    StrBufDict f;
    if (!ParseForm(f)) {
        failed = 1;
        return;
    }
    std::string g = Field(f, "goField");
    // "//depot/a/..." and "//depot/a/" mean the same folder, so the dots go. An empty field means
    // the top of the depot.
    if (g.size() >= 3 && EndsWith(g, "..."))
        g.erase(g.size() - 3);
    if (!NonEmpty(f, "goField"))
        g = "//";
    bool depot = g.size() >= 2 && StartsWith(g, "//");
    // Must run before the leaf is looked for: a date behind the folder may hold "/", and its last
    // part would be taken for a file name.
    if (depot)
        FolderRevision(g);
    const char *leaf = q9wURL::LeafStart(g.c_str(), depot, Ac::RevisionHistory);
    // A folder is a path with nothing after its last "/", or one whose last part still contains
    // "...".
    bool folder = !*leaf || strstr(leaf, "...");
    fileChosen = !folder;

    // A folder goes into "cd" and clears "cdf". For a file "cdf" holds the whole path, and "cd"
    // goes back to the top.
    if (depot) {
        if (folder) {
            request->SetStateArg("cd", g.c_str());
            request->SetStateArg("cdf", nullptr);
        } else {
            request->SetStateArg("cd", "//");
            request->SetStateArg("cdf", g.c_str());
        }
        // A depot path typed in mode 2 leaves that mode: without the change of "md" and the
        // removal of "wr" it would be read as a local path.
        if (request->mode == 2) {
            request->SetStateArg("md", "c");
            request->SetStateArg("wr", nullptr);
        }
        request->SetStateArg("path", g.c_str());
    } else if (request->mode == 2) {
        if (folder) {
            request->SetStateArg("cd", g.c_str());
            request->SetStateArg("cdf", nullptr);
        } else {
            // For a file the folder goes back to the workspace root, if the state knows one; else
            // "cd" keeps its value.
            std::string wr = Str(request->state.GetVar("wr"));
            if (request->state.GetVar("wr"))
                request->SetStateArg("cd", wr.c_str());
            request->SetStateArg("cdf", g.c_str());
        }
        request->SetStateArg("path", g.c_str());
    } else {
        // Nothing is stored yet: SwitchToWorkspace writes the state once it knows the root and has
        // tested the path.
        goPath.Set(g.c_str());
        reconnect = true;
    }
}

void q9wRelocate::FolderRevision(std::string &path)
{
    // The last "..." that ends a folder and has a revision mark behind it
    // (a date's "/" may follow).
    size_t dots = path.rfind("...");
    // In "//depot/a/...@120" the dots must follow a "/" and have "@" or "#" right behind them; the
    // path becomes "//depot/a/" and folderRevision "@120". Reading at dots + 3 is in range even
    // when the dots end the string, since a std::string yields a zero character there.
    if (dots == std::string::npos || dots == 0 || path[dots - 1] != '/' ||
        (path[dots + 3] != '@' && path[dots + 3] != '#'))
        return;
    folderRevision = path.substr(dots + 3);
    path.erase(dots);
}

// --- reconnection ----------------------------------------------------

void q9wRelocate::ReconnectionTail(const StrPtr *client, bool passwordOnly, const char *goPath,
                                   bool changePassword)
{
    // The client is set before connecting because the "info" that follows has to report that
    // client's root. After that come the workspace state and then the password, on one connection,
    // which is closed at the end.
    if (client && client->Length())
        request->api->SetClient(*client);
    if (!Connected())
        return;
    // The member action goes along, since SwitchToWorkspace writes "md" and "path" only for two of
    // the codes. An empty goPath is passed as null and stands for the root itself.
    if (!passwordOnly)
        SwitchToWorkspace(action, goPath && *goPath ? goPath : nullptr);
    if (changePassword) {
        std::string oldPass = promptText1.Text(), newPass = promptText2.Text();
        ChangePassword(oldPass.empty() ? nullptr : oldPass.c_str(),
                       newPass.empty() ? nullptr : newPass.c_str());
    }
    // What the disconnect reports is not looked at: the outcome of the steps is already in failed
    // and message.
    Error d;
    request->Disconnect(&d);
}

bool q9wRelocate::Connected()
{
    Error e;
    request->Connect(&e);
    // Warnings and information still count as connected; only a failure or worse replaces the
    // message and sets failed.
    if (e.GetSeverity() < E_FAILED)
        return true;
    message.Clear();
    e.Fmt(&message, EF_NEWLINE);
    failed = 1;
    return false;
}

namespace {

const char kNotUnderRoot[] = "The path entered is not under workspace root.";

// Whether the local path lies under root (links on its way followed).
bool LocalPathUnderRoot(const char *path, const std::string &root)
{
    // Only absolute paths can be compared, so an empty root, a relative path or a root with a
    // drive letter gives false, which the caller treats as outside.
    if (root.empty() || root[0] != '/' || path[0] != '/')
        return false;
    std::unique_ptr<FileSys> file(FileSys::Create(TypeText));
    file->SetPath(StrRef(path));
    return file->IsUnderRoot(StrRef(root.c_str())) != 0;
}

} // namespace

// Reads the client's root with "info" and makes it the folder of the state. The tests stand before
// the first SetStateArg, so a missing root or a refused path leaves the state as it was.
void q9wRelocate::SwitchToWorkspace(int ac, const char *goPath)
{
    q9wWorkspacePane pane(this, request);
    request->CommandRunner("info", 0, nullptr, &pane);
    request->EndCommand();
    // Without a root there is no local folder to show, and the switch fails.
    if (!pane.root.Length()) {
        failed = 1;
        return;
    }
    std::string root = pane.root.Text();
    // A remote browser reaches files of this host only under the
    // client's root: the path field names no other host path.
    if (ac == Ac::PathFieldPost && goPath && !request->IsLocal() &&
        !LocalPathUnderRoot(goPath, root)) {
        failed = 1;
        message.Set(kNotUnderRoot);
        return;
    }
    request->SetStateArg("wr", root.c_str());
    request->SetStateArg("cd", root.c_str());
    request->SetStateArg("cdf", nullptr);
    if (ac == Ac::SwitchToWorkspaceView || ac == Ac::PathFieldPost) {
        request->SetStateArg("md", "w");
        // A local path is stored with one "/" more in front: root "/home/ws" with goPath
        // "/home/ws/a" gives "//home/ws/a". A root that does not begin with "/" adds none.
        // WhereMapping takes the extra one off again.
        std::string path = root[0] == '/' ? "/" : "";
        path += goPath ? goPath : root;
        request->SetStateArg("path", path.c_str());
    }
}

// A null argument leaves the prompt text as it stands. The result is in the pane: its error
// becomes the message, and otherwise passwordChanged lets SettingsResult mark the address.
void q9wRelocate::ChangePassword(const char *oldPassword, const char *newPassword)
{
    q9wPasswdTestPane pane(this, request);
    if (oldPassword)
        promptText1.Set(oldPassword);
    if (newPassword)
        promptText2.Set(newPassword);
    request->CommandRunner("passwd", 0, nullptr, &pane);
    request->EndCommand();
    if (pane.errorSeen) {
        failed = 1;
        message.Set(pane.errorText);
    } else {
        passwordChanged = 1;
    }
}

// "where" of one path into pane. A path that would read as a flag is not
// asked for: it counts as a failed mapping.
bool q9wRelocate::RunWhere(const std::string &path, q9wWherePane &pane)
{
    if (path.empty() || path[0] == '-')
        return false;
    Error e;
    request->Connect(&e);
    if (e.GetSeverity() >= E_FAILED)
        return false;
    // The path is queued as an argument of the request, which is why the command itself is run
    // with a count of 0.
    request->AddArg(StrRef(path.c_str()));
    request->CommandRunner("where", 0, nullptr, &pane);
    request->EndCommand();
    // An error alone is a failed mapping. When the pane settled on a mapping as well, the mapping
    // counts.
    if (pane.errorSeen && !pane.settled) {
        Q9DEBUG(DT_NET, 1)
        {
            printf("%s\n", pane.errorText.Text());
            fflush(stdout);
        }
        return false;
    }
    return pane.settled != 0;
}

namespace {

// path without a trailing "x", then without a trailing "/" (or "\" when
// backslash is set).
std::string CutMappedX(std::string path, bool backslash)
{
    // The "x" has to go before the separator: "/home/ws/a/x" becomes "/home/ws/a/" and then
    // "/home/ws/a". A text without them comes back unchanged.
    if (EndsWith(path, "x"))
        path.pop_back();
    if (EndsWith(path, "/") || (backslash && EndsWith(path, "\\")))
        path.pop_back();
    return path;
}

} // namespace

void q9wRelocate::WorkspaceSwitch()
{
    // Folders are mapped by way of a file name inside them: for "//depot/a" the server is asked
    // where "//depot/a/x" lies, and CutMappedX takes the "x" off the answer. At the depot's top,
    // or when the mapping fails, go stays empty and the switch ends at the workspace root.
    std::string path = request->path.Text(), go;
    if (path != "//") {
        path += EndsWith(path, "/") ? "x" : "/x";
        q9wWherePane pane(this, request);
        if (RunWhere(path, pane))
            go = CutMappedX(pane.localPath.Text(), true);
    }
    ReconnectionTail(nullptr, false, go.c_str());
}

void q9wRelocate::WhereMapping()
{
    std::string path = request->path.Text();
    path += EndsWith(path, "/") || EndsWith(path, "\\") ? "x" : "/x";
    // The request's path of a workspace page is already the local path;
    // one written with the leading "/" of a workspace address loses it.
    if (StartsWith(path, "//"))
        path.erase(0, 1);
    // The reverse of WorkspaceSwitch: the depot side of the mapping becomes the state's path, and
    // a folder that is not mapped falls back to "//".
    q9wWherePane pane(this, request);
    if (RunWhere(path, pane))
        request->SetStateArg("path", CutMappedX(pane.depotFile.Text(), false).c_str());
    else
        request->SetStateArg("path", "//");
    Error d;
    request->Disconnect(&d);
}

// --- relocation ------------------------------------------------------

bool q9wRelocate::Check() { return Relocate() && SendRedirect(); }

// True means that target holds a redirect to send. False means that the request goes on to its own
// page, with failed and message telling whether something was refused.
bool q9wRelocate::Relocate()
{
    // The codes below the file page's have no rule of their own.
    if (action >= Ac::RevisionHistory && action < Ac::Count)
        return RuleOfAction();
    return DefaultRule();
}

bool q9wRelocate::RuleOfAction()
{
    StrBufDict none;
    switch (action) {
    case Ac::RevisionHistory:
        return FilePageState();
    case Ac::ViewSubmittedChangelists:
    case Ac::FileSubmittedChangelists:
    case Ac::ViewLabels:
    case Ac::ViewClients:
    case Ac::ViewUsers:
    case Ac::ViewBranches:
    case Ac::ViewJobs:
    case Ac::ViewLabelsInPath:
        return SavedListDefaults();
    case Ac::SwitchToWorkspaceView:
    case Ac::DepotTreeOfWorkspace:
        // The constructor has done the switch or the mapping. If it failed, no redirect is made,
        // so that the message is not lost on the way.
        if (failed)
            return false;
        Target(Ac::DepotTree, nullptr, none);
        return true;
    case Ac::ViewChoicePost:
        return ViewMenu();
    case Ac::ChangesFilterPost:
    case Ac::ChooserChangesFilterPost:
        return ChangesFilter();
    case Ac::SettingsPost:
        return SettingsResult();
    case Ac::SwitchToClient:
        Target(Ac::SwitchedToClient, nullptr, none);
        return true;
    case Ac::JobsFilterPost:
        return JobFilter();
    case Ac::ConfirmDeletePost:
        return MultiButton();
    case Ac::ViewAnnotatedFileText:
    case Ac::AnnotatedWithDeletedLines:
    case Ac::AnnotatedWithDetails:
    case Ac::AnnotatedWithDetailsAndDeletedLines:
        // Only an address with both arguments is rewritten, and the new one carries neither, so
        // the redirect does not come back to this rule.
        if (!request->query.GetVar("mu") || !request->query.GetVar("rev1"))
            return false;
        Target(action, request->leafName.Text(), none);
        return true;
    case Ac::FindFilesPost:
        return FilesMatching();
    case Ac::FileFilterPost:
        return FileFilter();
    case Ac::LabelsFilterPost:
    case Ac::BranchesFilterPost:
    case Ac::ClientsFilterPost:
    case Ac::UsersFilterPost:
        return ListFilter();
    case Ac::PathFieldPost: {
        if (failed)
            return false;
        // The folder is listed at the revision typed after it: the page
        // ends each path it sends with it.
        StrBufDict at;
        // The mark chooses the argument and is cut off: "@120" becomes sr=120 and "#3" becomes
        // rev1=3.
        if (!folderRevision.empty())
            Arg(at, folderRevision[0] == '#' ? "rev1" : "sr", folderRevision.substr(1));
        // No object is named, since PathField has already put the path into the state.
        Target(fileChosen ? Ac::RevisionHistory : Ac::DepotTree, nullptr, at);
        return true;
    }
    case Ac::JobFixPost:
        return JobFix();
    case Ac::CommandBarPost:
        return CommandBar();
    case Ac::ClientChoicePost:
        return ClientResult();
    case Ac::DiffFormPost:
    case Ac::DiffVsSelectedRevisionPost:
        return DiffForms();
    case Ac::AnnotateOptionsPost:
        return AnnotateOptions();
    case Ac::EditExistingPost: {
        StrBufDict f;
        if (ParseForm(f, "editexistingyes;type:word;;editexistingno;type:word;;"))
            Target(Posted(f, "editexistingyes") ? Ac::DepotTree : Ac::ChooseClient, nullptr, none);
        return true;
    }
    case Ac::ColumnChooserPost:
        return ColumnChooser();
    case Ac::AnnotateAsSet: {
        std::string m = Str(request->state.GetVar("M"));
        bool o = m.find('o') != std::string::npos, d = m.find('d') != std::string::npos;
        // The letter "o" leaves the details out and "d" adds deleted lines: "od" gives
        // AnnotatedWithDeletedLines, and neither letter gives AnnotatedWithDetails.
        action = o ? (d ? Ac::AnnotatedWithDeletedLines : Ac::ViewAnnotatedFileText)
                   : (d ? Ac::AnnotatedWithDetailsAndDeletedLines : Ac::AnnotatedWithDetails);
        // The annotation is of the revision the page was as of: the
        // query's as-of goes with it as the state's does.
        StrBufDict asOf;
        if (const StrPtr *sr = request->query.GetVar("sr"))
            asOf.SetVar("sr", *sr);
        Target(action, request->leafName.Text(), asOf);
        return true;
    }
    case Ac::LoginPost:
        return LoginForm();
    case Ac::GoToBarPost:
        return GoToBar();
    case Ac::DiffTwoFilesPost:
        return TwoFileDiff();
    case Ac::DiffTwoFiles:
        return TwoFileDiffByUrl();
    case Ac::JobColumnsPost:
        return JobColumns();
    case Ac::FileColumnsPost:
        return FileColumns();
    default:
        return DefaultRule();
    }
}

// The login form: the user logs in with the posted password; the redirect
// carries the sealed login cookie (the ticket the login handed over, never
// the password in a form the browser can read) back to the page the form
// came from. False (the login page again) for a user this server does
// not serve, an empty password, a client name the server cannot take, or
// a login the server refused.
bool q9wRelocate::LoginForm()
{
    StrBufDict f;
    bool parsed = ParseForm(f, "u;type:line;;p;type:line;;c;type:line;;orgurl;type:line;;");
    // The login page that answers a refused post keeps the typed name.
    if (const StrPtr *typed = parsed ? f.GetVar("u") : nullptr)
        request->loginUser.Set(*typed);
    if (!parsed || !NonEmpty(f, "u") || !NonEmpty(f, "p"))
        return LoginRefused();
    // The client name is tested before the server is asked, so a bad name gets its own notice and
    // costs no login.
    std::string client = Field(f, "c");
    if (!client.empty() && !q9wClientRootPane::ValidClientName(StrRef(client.c_str()))) {
        request->loginNotice.Set("Error: Invalid client name.");
        return false;
    }
    // The order matters: the user is taken over first, then the password is set, and "login" runs
    // with both.
    if (!q9wAccess::TakeUser(request, *f.GetVar("u"), request->viewerAuth))
        return LoginRefused();
    request->api->SetPassword(*f.GetVar("p"));
    request->browserSecret = 1;
    LoginRun login(this, request);
    request->CommandRunner("login", 0, nullptr, &login);
    request->EndCommand();
    if (login.passwordInvalid || login.refused || login.stopped)
        return LoginRefused();
    // Reached only after the login went through, so a refused one leaves no login cookie behind.
    request->cookieActions[q9wRequest::CookieLogin] = 1;

    std::string back = Field(f, "orgurl");
    if (!back.empty()) {
        target.Set(back.c_str());
    } else {
        // The client is read from the state before the base is rebuilt, because the saved block
        // replaces the whole state block and its "cl" with it. It is written back below; as the
        // target is relative, that can come after Target.
        if (client.empty())
            client = Str(request->state.GetVar("cl"));
        if (LoadSavedText(request, "Q9WDefaults"))
            RebuildBaseWithSaved();
        StrBufDict none;
        Target(Ac::DepotTree, nullptr, none);
    }
    if (!client.empty())
        request->SetStateArg("cl", client.c_str());
    return true;
}

// The same words for a user this server does not serve and for a wrong
// password, so that the page does not tell which names exist.
bool q9wRelocate::LoginRefused()
{
    request->loginNotice.Set("Error: The user name or password was not accepted.");
    return false;
}

bool q9wRelocate::FilePageState()
{
    // Puts the file into the state and asks for the same query again. The next request then has
    // "cdf", so the rule does not apply twice.
    if (request->state.GetVar("cdf") || failed)
        return false;
    std::string path = request->path.Text();
    request->SetStateArg("cdf", path.c_str());
    request->SetStateArg("path", path.c_str());
    const char *q = strstr(request->url.Text(), "?ac");
    target.Set(q ? q : "");
    return true;
}

bool q9wRelocate::SavedListDefaults()
{
    // Adds the saved filters to a list opened by a plain link. An address with a query of its own
    // is left alone, since the user chose those arguments. The only exceptions are a bare "&mx=25"
    // for jobs and "&mx=50" for changelists, which plain links carry; if the saved text is just
    // that, a redirect would lead to the same address.
    std::string saved = request->defaultsCookie.Text();
    if (saved.empty())
        return false;
    std::string url = request->url.Text();
    size_t ac = url.find("?ac=");
    size_t amp = ac == std::string::npos ? std::string::npos : url.find('&', ac);
    bool hasQ = amp != std::string::npos;
    std::string q = hasQ ? url.substr(amp) : "";

    if (action == Ac::ViewJobs) {
        if (!(hasQ && q == "&mx=25" && q != saved))
            return false;
    } else if (action == Ac::ViewSubmittedChangelists || action == Ac::FileSubmittedChangelists) {
        if (!(hasQ && q == "&mx=50" && q != saved))
            return false;
        // The list belongs to the folder or file of the page it was opened from, so that path is
        // put into a new base address in place of the old one.
        if (action == Ac::FileSubmittedChangelists) {
            StrBuf link;
            bool folder = request->ContextAction() == Ac::DepotTree;
            std::string where = folder ? request->folder.Text() : request->file.Text();
            request->StateLink(link, nullptr, "path", where.c_str());
            request->baseUrl.Set(link);
        }
    } else if (hasQ) {
        return false;
    }

    bool withObject = request->leafName.Length() && action != Ac::ViewSubmittedChangelists &&
                      !(action == Ac::FileSubmittedChangelists);
    // A copy, because the filters of the other lists are dropped only for this address; the saved
    // text keeps all of them.
    StrBuf copy(saved.c_str());
    // The letters name the lists whose filters do not belong here: labels drop "b", "c" and "u"
    // and keep their own.
    const char *drop = "";
    switch (action) {
    case Ac::ViewLabels:
    case Ac::ViewLabelsInPath:
        drop = "bcu";
        break;
    case Ac::ViewClients:
        drop = "blu";
        break;
    case Ac::ViewUsers:
        drop = "bcl";
        break;
    case Ac::ViewBranches:
        drop = "clu";
        break;
    }
    for (const char *k = drop; *k; ++k)
        q9wRequest::DropFilterArg(copy, *k);
    std::string c = copy.Text();
    if (action == Ac::ViewLabelsInPath) {
        // The page code itself already says that labels in the path are listed, so the flag that
        // means only this is taken out. The 6 is the length of "&lfl=2".
        size_t at = c.find("&lfl=2");
        if (at != std::string::npos)
            c.erase(at, 6);
    }
    if (c.empty())
        return false;
    if (action == Ac::ViewLabels) {
        size_t at = c.find("&lfl=");
        // The test works on the digit's character code: "2" (0x32) and "3" (0x33) have bit 2 set,
        // "1" (0x31) does not. Both lead to the list in the path; "&lfl=2" is then dropped, while
        // "&lfl=3" stays for its other bit.
        if (at != std::string::npos && at + 5 < c.size() && (c[at + 5] & 2)) {
            action = Ac::ViewLabelsInPath;
            if (c[at + 5] == '2')
                c.erase(at, 6);
        }
    }
    StrBufDict none;
    Target(action, withObject ? request->leafName.Text() : nullptr, none);
    // The saved text is already a query fragment beginning with "&" and escaped when it was
    // stored, so it is appended as it is.
    target << c.c_str();
    return true;
}

bool q9wRelocate::ViewMenu()
{
    StrBufDict f;
    if (!ParseForm(f, "viewValue;type:word;;"))
        return false;
    // The target is an address taken from the form, not one relative to the base; SendRedirect has
    // a branch of its own that tests it as a whole.
    target.Set(Field(f, "viewValue").c_str());
    return true;
}

bool q9wRelocate::SettingsResult()
{
    if (failed)
        return false;
    StrBufDict args;
    // The mark is set for a new password that is not empty; removing a password gives no "pw".
    if (passwordChanged && promptText2.Length())
        Arg(args, "pw", "1");
    Target(Ac::Settings, fileChosen ? nullptr : request->leafName.Text(), args);
    return true;
}

bool q9wRelocate::ClientResult()
{
    if (failed)
        return false;
    StrBufDict none;
    if (createClient) {
        // The object behind the state block is cut off, since the new client's form belongs to no
        // file: "/@cl=ws@//depot/a" becomes "/@cl=ws@".
        std::string base = request->baseUrl.Text();
        size_t at = base.rfind('@');
        if (at != std::string::npos && at + 1 < base.size() && base[at + 1] == '/') {
            base.erase(at + 1);
            request->baseUrl.Set(base.c_str());
        }
        target.Reset();
        q9wURL::MakeURL(target, nullptr, Ac::CreateClient, &none, request->unicode);
        request->newClient = 1;
        return true;
    }
    // The page the choice was shown for, the login's return: its object,
    // state and query (a "nr" among them) as the login would return to it.
    // The choice asked for by its own address leads to the folder page.
    const char *back = strstr(choiceReturn.Text(), "?ac=");
    if (choiceReturn.Length() && !(back && atoi(back + 4) == Ac::ChooseClient)) {
        target.Set(choiceReturn);
        return true;
    }
    int ac = Ac::DepotTree;
    // Without a return address the page code is taken from the referring address. If that was the
    // client choice itself, the folder page is used, or the user would land on the choice again.
    if (StrPtr *referer = request->web ? request->web->GetVar("referer") : nullptr) {
        if (const char *p = strstr(referer->Text(), "?ac=")) {
            ac = atoi(p + 4);
            if (ac == Ac::ChooseClient)
                ac = Ac::DepotTree;
        }
    }
    Target(ac, request->leafName.Text(), none);
    return true;
}

bool q9wRelocate::MultiButton()
{
    StrBufDict f;
    if (!ParseForm(f, "formActions;type:llist;;"))
        return false;
    struct Button {
        const char *name;
        int ac;
        bool leaf;
    };
    // The form lists its button names in "formActions", and each is looked up here. Only "path"
    // has no leaf, as it leads to a folder.
    static const Button buttons[] = {
        {"job", Ac::ViewJob, true},
        {"label", Ac::ViewLabelSpec, true},
        {"branch", Ac::ViewBranchSpec, true},
        {"file", Ac::RevisionHistory, true},
        {"path", Ac::DepotTree, false},
        {"deleteJob", Ac::RunDeleteJob, true},
        {"deleteLabel", Ac::RunDeleteLabel, true},
        {"deleteBranch", Ac::RunDeleteBranch, true},
        {"revert", Ac::RevertUnchangedFiles, true},
        {"revertFile", Ac::RevertFileCommand, true},
    };
    StrBufDict none;
    // The first listed button that was really pressed decides. One without a row in the table
    // leads to the default page, as does a form in which none was pressed.
    for (int i = 0; StrPtr *name = f.GetVar(StrRef("formActions"), i); ++i) {
        std::string n = Str(name);
        if (!Posted(f, n.c_str()))
            continue;
        for (const Button &b : buttons) {
            if (n == b.name) {
                action = b.ac;
                Target(b.ac, b.leaf ? request->leafName.Text() : nullptr, none);
                return true;
            }
        }
        DefaultTarget();
        return true;
    }
    DefaultTarget();
    return true;
}

bool q9wRelocate::JobFix()
{
    if (!request->postData)
        return false;
    StrBufDict args;
    Arg(args, "jb", request->leafName.Text());
    int ac = Ac::AddJobToPendingChangelist;
    // The raw body is read, not a parsed field: its first byte is the first letter of the first
    // posted name, and "s" means the list of submitted changelists.
    if (request->postData[0] == 's') {
        Arg(args, "mx", "50");
        ac = Ac::AddJobToSubmittedChangelist;
    }
    Target(ac, nullptr, args);
    return true;
}

bool q9wRelocate::DiffForms()
{
    StrBufDict args;
    if (action == Ac::DiffFormPost) {
        // A revision that is no number leaves both out: the page says
        // that its address is invalid.
        int64_t number;
        StrPtr *rev = request->query.GetVar("rev1");
        // The form asks for a revision against the one before it: rev1=4 in the query becomes
        // rev1=3 and rev2=4.
        if (rev && StrTools::DigitsValue(rev->Text(), number)) {
            Arg(args, "rev1", std::to_string(number - 1));
            Arg(args, "rev2", Str(rev));
        }
    } else {
        if (failed)
            return false;
        StrBufDict f;
        if (ParseForm(f) && Posted(f, "revs") && Posted(f, "rev2")) {
            Arg(args, "rev1", Field(f, "revs"));
            Arg(args, "rev2", Field(f, "rev2"));
        }
    }
    Target(Ac::DiffRevisions, request->mode == 2 ? request->leafName.Text() : nullptr, args);
    return true;
}

bool q9wRelocate::GoToBar()
{
    StrBufDict f;
    if (!ParseForm(f, "type;type:word;;q9;type:word;;") || !Posted(f, "type") ||
        !Posted(f, "q9"))
        return false;
    static const struct {
        char type;
        int ac;
        const char *letter;
    } kinds[] = {{'B', Ac::ViewBranchSpec, "b"}, {'C', Ac::ViewClient, "c"},
                 {'J', Ac::ViewJob, "j"},        {'L', Ac::ViewLabelSpec, "l"},
                 {'S', Ac::ViewChangelist, "s"}, {'U', Ac::ViewUser, "u"}};
    // An empty value gives a zero character here, which matches no kind, so the rule ends with
    // false.
    char type = Field(f, "type")[0];
    for (auto &k : kinds) {
        if (k.type != type)
            continue;
        StrBufDict none;
        target.Reset();
        std::string object = Field(f, "q9");
        q9wURL::MakeURL(target, object.c_str(), k.ac, &none, request->unicode);
        // Keeps the chosen kind in the state as a small letter.
        request->SetStateArg("rg", k.letter);
        return true;
    }
    return false;
}

bool q9wRelocate::TwoFileDiff()
{
    StrBufDict f;
    if (!ParseForm(f) || !Posted(f, "File1") || !Posted(f, "File2"))
        return false;
    std::string path = request->path.Text();
    std::string file1 = Field(f, "File1"), file2 = Field(f, "File2");
    StrBufDict args;
    // A side that is the current file is left out, since the address names that file already; only
    // a different file travels as "fil1" or "fil2".
    if (file1 != path)
        Arg(args, "fil1", file1);
    if (file2 != path)
        Arg(args, "fil2", file2);
    bool oneIsCurrent = file1 == path || file2 == path;
    for (int side = 1; side <= 2; ++side) {
        std::string n = std::to_string(side);
        // Both sides use the same field names with the side's number behind them: Rev2 "at" with
        // atVal2 "lab" gives sr2=lab. A choice whose value is empty adds no argument.
        std::string how = Field(f, ("Rev" + n).c_str());
        auto take = [&](const char *arg, const std::string &field) {
            std::string v = Field(f, (field + n).c_str());
            if (!v.empty())
                Arg(args, (arg + n).c_str(), v);
        };
        if (how == "rev") {
            // "#2" is how a revision number is written after a file.
            std::string v = Field(f, ("revVal" + n).c_str());
            if (!v.empty() && v[0] == '#')
                v.erase(0, 1);
            if (!v.empty())
                Arg(args, ("rev" + n).c_str(), v);
        }
        else if (how == "atChange")
            take("sr", "atChangeVal");
        else if (how == "at")
            take("sr", "atVal");
        else if (how == "date")
            take("sr", "dateVal");
        else if (how == "have")
            Arg(args, ("rev" + n).c_str(), "have");
    }
    auto wild = [](const std::string &s) {
        return s.find('*') != std::string::npos || s.find("...") != std::string::npos;
    };
    // Two plain files go to the file comparison. If neither is the current file, the second
    // becomes it in the state, so that the page has a file to stand on.
    if (!wild(file1) && !wild(file2)) {
        if (oneIsCurrent) {
            Target(Ac::DiffTwoFiles, request->leafName.Text(), args);
        } else if (!file2.empty()) {
            request->SetStateArg("cdf", file2.c_str());
            request->SetStateArg("path", file2.c_str());
            Target(Ac::DiffTwoFiles, nullptr, args);
        } else {
            Target(Ac::DiffTwoFiles, request->leafName.Text(), args);
        }
        return true;
    }
    size_t n = 0;
    while (n < file1.size() && n < file2.size() && file1[n] == file2[n] && file1[n] != '*')
        ++n;
    std::string prefix = file1.substr(0, n);
    size_t slash = prefix.rfind('/');
    prefix = slash == std::string::npos ? "//" : prefix.substr(0, slash);
    request->SetStateArg("path", prefix.c_str());
    if (strstr(request->baseUrl.Text(), "&cdf="))
        request->SetStateArg("cdf", nullptr);
    Target(Ac::DiffTwoFoldersPage, nullptr, args);
    return true;
}

bool q9wRelocate::TwoFileDiffByUrl()
{
    // A comparison opened by address alone has no current file, so the second file is made it. The
    // redirected request has "cdf" and passes this rule by.
    if (request->state.GetVar("cdf"))
        return false;
    std::string fil1 = Str(request->query.GetVar("fil1"));
    std::string fil2 = Str(request->query.GetVar("fil2"));
    if (fil1.empty() || fil2.empty())
        return false;
    request->SetStateArg("cdf", fil2.c_str());
    request->SetStateArg("path", fil2.c_str());
    StrBufDict args;
    Arg(args, "fil1", fil1);
    Arg(args, "fil2", fil2);
    for (const char *side : {"1", "2"}) {
        std::string rev = Str(request->query.GetVar((std::string("rev") + side).c_str()));
        std::string sr = Str(request->query.GetVar((std::string("sr") + side).c_str()));
        // A revision number outranks "sr" for the same side, so only one of the two is passed on.
        if (!rev.empty())
            Arg(args, (std::string("rev") + side).c_str(), rev);
        else if (!sr.empty())
            Arg(args, (std::string("sr") + side).c_str(), sr);
    }
    Target(Ac::DiffTwoFiles, nullptr, args);
    return true;
}

bool q9wRelocate::CommandBar()
{
    if (!request->postData)
        return false;
    std::string body = request->postData;
    // The output form has to be looked for before the cut below, which drops everything from
    // "&q9go" on.
    int ac = Ac::UrlCommandText;
    if (body.find("&tagged=tagged") != std::string::npos)
        ac = Ac::UrlCommandTagged;
    else if (body.find("&tagged=xml") != std::string::npos)
        ac = Ac::UrlCommandXml;
    size_t go = body.find("&q9go");
    if (go != std::string::npos)
        body.erase(go);
    // The third character is the "=" of the posted field: "q9=changes+-m" turns into "q9 changes
    // -m" once the "+" signs are replaced.
    if (body.size() >= 3)
        body[2] = ' ';
    // In a form post "+" stands for a blank, and a typed plus is still the escape "%2B" at this
    // point. So blanks are counted and replaced before the escapes are undone. 125 of them pass,
    // and the next one fails.
    int plus = 0;
    for (char &c : body) {
        if (c != '+')
            continue;
        c = ' ';
        if (++plus > kMaxCommandArgs) {
            failed = 1;
            message.Set("Error: Maximum number of Q9 command arguments is 125.");
            return false;
        }
    }
    // A user who types the command name too sends it twice: "q9 q9 info" is brought back to "q9
    // info".
    if (StartsWith(body, "q9 q9"))
        body.erase(0, 3);
    std::string text;
    for (size_t i = 0; i < body.size(); ++i) {
        // Only a result above zero is taken as a byte; other text is copied as it stands. The two
        // extra steps plus the loop's own pass over the three characters of the escape.
        int c = q9wStrBuf::PercentEscape(body.c_str() + i, body.c_str() + body.size());
        if (c > 0) {
            text += (char)c;
            i += 2;
        } else {
            text += body[i];
        }
    }
    // The command as typed, in the escapes the command URL's reader undoes
    // (a revision marker, a "%" or a "+" of a word reaches the server as
    // typed).
    std::string object = q9wUrlCommand::kMarker;
    q9wUrlCommand::WriteText(text.size() > 3 ? text.substr(3) : "", object);
    target.Set(object.c_str());
    target << "?ac=" << ac;
    return true;
}

// --- the default rule ------------------------------------------------

bool q9wRelocate::DefaultRule()
{
    // A command's words are no object path: its revisions, wildcards and
    // folders are arguments.
    if (q9wUrlCommand::InRequest(action, request->url.Text()))
        return false;
    // The order matters: a path with both a wildcard and a revision is a search at that revision,
    // so the wildcard rule goes first. FolderRule comes last and sees only paths that have
    // neither.
    StrBuf t(request->path);
    if (action != Ac::UrlCommandText && action != Ac::UrlCommandTagged &&
        action != Ac::UrlCommandXml && WildcardRule(t))
        return true;
    if (RevisionRule(t))
        return true;
    return FolderRule();
}

bool q9wRelocate::WildcardRule(StrBuf &tb)
{
    std::string t = tb.Text();
    size_t s = t.find('*'), d = t.find("..."), a = t.find('@');
    if (s == std::string::npos && d == std::string::npos)
        return false;
    // npos is the largest value of its type, so the minimum is the position of whichever wildcard
    // is there.
    size_t w = std::min(s, d);
    size_t slash = w ? t.rfind('/', w - 1) : std::string::npos;
    std::string folder = slash == std::string::npos ? t.substr(0, 1) : t.substr(0, slash + 1);
    // A path taken for a folder has a "/" at its end that is not part of the pattern. It is
    // removed after folder was cut, which is why the lengths are tested again below.
    if (FolderPath()) {
        request->SetStateArg("cd", folder.c_str());
        t.pop_back();
    }
    std::string pat = t.size() > folder.size() ? t.substr(folder.size()) : "";
    request->SetStateArg("pat", pat.c_str());
    request->SetStateArg("path", folder.c_str());
    StrBufDict args;
    if (a != std::string::npos)
        Arg(args, "sr", t.substr(std::min(a + 1, t.size())));
    Target(Ac::FilesMatching, nullptr, args);
    return true;
}

bool q9wRelocate::RevisionRule(StrBuf &tb)
{
    std::string t = tb.Text();
    size_t h = t.find('#'), a = t.find('@');
    if (h == std::string::npos && a == std::string::npos)
        return false;
    // "#" decides when both marks occur, and with it the pair of arguments: rev1 and rev2 for
    // numbers, sr and sr2 for "@".
    char mark = h != std::string::npos ? '#' : '@';
    const char *first = mark == '#' ? "rev1" : "sr";
    const char *second = mark == '#' ? "rev2" : "sr2";

    size_t l;
    if (!FolderPath()) {
        l = q9wURL::LeafStart(t.c_str(), 1, Ac::DepotTree) - t.c_str();
    } else {
        // For a folder the last "/" is dropped and the leaf begins after the "/" before the mark,
        // not after the last one, since a date behind "@" may contain "/". "//depot/a/@120/"
        // splits into "//depot/a/" and "@120".
        t.pop_back();
        size_t m = t.find(mark);
        size_t slash = m == std::string::npos || m == 0 ? std::string::npos : t.rfind('/', m - 1);
        l = slash == std::string::npos ? 0 : slash + 1;
        std::string dir = t.substr(0, l);
        request->SetStateArg("cd", dir.c_str());
        request->SetStateArg("path", dir.c_str());
    }
    std::string leaf = t.substr(l);
    StrBufDict args;
    size_t m = leaf.find(mark);
    // The mark stands in an earlier part of the path, not in the leaf, so the file itself is
    // opened by its leaf name.
    if (m == std::string::npos) {
        Target(Ac::ViewFileRevisionText, request->leafName.Text(), args);
        return true;
    }
    size_t k = leaf.find(',', m);
    std::string v1 = leaf.substr(m + 1, k == std::string::npos ? std::string::npos : k - m - 1);
    std::string base = t.substr(0, l);
    // A range leads to a list of changelists: "a.c#2,#5" gives rev1=2 and rev2=5 for the object
    // "a.c". The mark may be repeated before the second value and is dropped there.
    if (k != std::string::npos) {
        std::string v2 = leaf.substr(k + 1);
        if (!v2.empty() && v2[0] == mark)
            v2.erase(0, 1);
        Arg(args, first, v1);
        Arg(args, second, v2);
        request->SetStateArg("path", base.c_str());
    }
    int ac;
    std::string object;
    // With the mark at the start of the leaf, the revision belongs to the folder: a range lists
    // its changelists, and a single "@" value becomes the state's "sr" for the folder page.
    if (m == 0) {
        if (k != std::string::npos) {
            ac = Ac::ViewSubmittedChangelists;
        } else {
            if (mark == '@')
                request->SetStateArg("sr", leaf.substr(1).c_str());
            request->SetStateArg("path", base.c_str());
            ac = Ac::DepotTree;
        }
    } else {
        object = leaf.substr(0, m);
        if (k != std::string::npos) {
            ac = Ac::FileSubmittedChangelists;
        } else {
            // A single revision of a file goes into the state, not into the query as a range does.
            request->SetStateArg(first, leaf.substr(m + 1).c_str());
            request->SetStateArg("path", base.c_str());
            ac = Ac::OpenHeadRevisionInBrowser;
        }
    }
    Target(ac, object.empty() ? nullptr : object.c_str(), args);
    return true;
}

// The object path names a folder: no leaf, or a trailing "/" (a folder
// at a revision has its marker in the last component).
bool q9wRelocate::FolderPath() const
{
    const StrBuf &p = request->path;
    return !request->leafName.Length() || (p.Length() && p[p.Length() - 1] == '/');
}

bool q9wRelocate::FolderRule()
{
    if (action == Ac::UrlCommandText || !request->path.Length() ||
        request->path[request->path.Length() - 1] != '/')
        return false;
    // Chooses the start page from the tabs that are shown: the folder page if "f" is among them,
    // else the page of the first tab, and the settings when that letter has no page or there are
    // no tabs.
    const char *tabs = request->tabs.Text();
    StrBufDict args;
    int ac = Ac::Settings;
    if (strchr(tabs, 'f')) {
        ac = Ac::DepotTree;
    } else {
        switch (tabs[0]) {
        case 'b':
            ac = Ac::ViewBranches;
            break;
        case 'c':
            ac = Ac::ViewClients;
            break;
        case 'j':
            ac = Ac::ViewJobs;
            // The value is the one that SavedListDefaults accepts as a plain link, so saved job
            // filters still apply after this redirect; the 50 for changelists serves the same end.
            Arg(args, "mx", "25");
            break;
        case 'l':
            ac = Ac::ViewLabels;
            break;
        case 'p':
            ac = Ac::PendingChangelists;
            break;
        case 's':
            ac = Ac::ViewSubmittedChangelists;
            Arg(args, "mx", "50");
            break;
        case 'u':
            ac = Ac::ViewUsers;
            break;
        }
    }
    Target(ac, nullptr, args);
    RebuildBaseWithSaved();
    return true;
}

// The saved state block as the base address holds it: the cookie keeps
// it as it stood in a sent address, escaped once more.
std::string q9wRelocate::SavedBlock() const
{
    q9wStrBuf plain;
    plain.UrlDecode(request->defaultsCookie, 0);
    return plain.Text();
}

void q9wRelocate::RebuildBaseWithSaved()
{
    if (!request->defaultsCookie.Length())
        return;
    // Swaps the block between the first two "@" for the saved one: "/@md=c@//depot/" with
    // "@pc=200@" becomes "/@pc=200@//depot/". A base without a full block is left as it is.
    std::string base = request->baseUrl.Text();
    size_t first = base.find('@');
    size_t second = first == std::string::npos ? first : base.find('@', first + 1);
    if (second == std::string::npos)
        return;
    std::string rebuilt = base.substr(0, first) + SavedBlock() + base.substr(second + 1);
    request->baseUrl.Set(rebuilt.c_str());
}

// --- delivery --------------------------------------------------------

bool q9wRelocate::IsOwnTarget(const StrPtr &t, const q9wRequest &r)
{
    // Control characters are refused first, since a line break in the address could end the header
    // it is written into.
    for (int i = 0; i < t.Length(); ++i) {
        unsigned char c = (unsigned char)t[i];
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    const char *p = t.Text();
    // "//" or "/\" at the start would be read by a browser as the name of another host, so only a
    // single "/" counts as a path on this one.
    if (p[0] == '/')
        return p[1] != '/' && p[1] != '\\';
    std::string own = std::string(r.https ? "https://" : "http://") + r.host.Text();
    if (strncmp(p, own.c_str(), own.size()))
        return false;
    // The character after the host must end it. Without this test the host "h" would also admit
    // "h2", and a port could be appended.
    char next = p[own.size()];
    return next == '/' || next == 0;
}

// The base address and the target as the browser will request them
// (q9wRequest::SentAddress): the checks read that form.
std::string q9wRelocate::Located(const std::string &base) const
{
    StrBuf sent;
    request->SentAddress(StrRef((base + target.Text()).c_str()), sent);
    return sent.Text();
}

bool q9wRelocate::SendRedirect()
{
    // The menu's value is a complete address, so the base is not put in front. It is tested as
    // posted and as it will be sent, because the escaping in between can change how it reads. If
    // either test fails, the default page is used and built like the others below.
    if (request->action == Ac::ViewChoicePost) {
        StrBuf sent;
        request->SentAddress(target, sent);
        if (IsOwnTarget(target, *request) && IsOwnTarget(sent, *request)) {
            request->Redirect(sent.Text());
            return true;
        }
        DefaultTarget();
    }
    q9wStrBuf u;
    q9wURL::AppendLink(u, request->baseUrl, request->browserKind == 2 ? 0 : request->unicode);
    std::string loc = u.Text();
    // The object typed in the bar replaces the current path, so the base is cut after its state
    // block and continued with a single "/".
    if (request->action == Ac::GoToBarPost) {
        size_t at = loc.rfind('@');
        if (at != std::string::npos)
            loc = loc.substr(0, at + 1) + "/";
    }
    // The login and the client choice that follows it return to a page
    // relative to the base: that of a spec (below "/") has no second "/".
    bool loginReturn = request->action == Ac::LoginPost ||
                       (request->action == Ac::ClientChoicePost && !createClient);
    // A command's address holds the state and the command: not the folder
    // the bar was on, nor one that the page the login was asked for made
    // of the command's words.
    StrBuf stateBase;
    q9wURL::StateBase(loc.c_str(), stateBase);
    if (request->action == Ac::CommandBarPost || (loginReturn && IsCommand(stateBase, target)))
        loc = stateBase.Text();
    if ((loginReturn || request->action == Ac::GoToBarPost) && EndsWith(loc, "//"))
        loc.pop_back();
    std::string withTarget = Located(loc);
    // A target that would leave this server is dropped, and the base is joined with the default
    // page instead.
    if (!IsOwnTarget(StrRef(withTarget.c_str()), *request)) {
        DefaultTarget();
        withTarget = Located(loc);
    }
    // The login returns only to a page that shows something, also through
    // the client choice. The return is judged as the form holds it, before
    // any escape: a backslash of its path is the "/" a browser would read
    // in it. Its own dot segments are resolved before the base is put in
    // front of it.
    std::string asHeld = loc + (loginReturn ? OwnPathResolved(target) : target.Text());
    if (loginReturn && q9wOrigin::LoginReturn(request, asHeld))
        withTarget = asHeld;
    // The last test before the redirect looks at the client named in the final address. A refused
    // one leads to the client choice with the code in "err"; if the address has no query to
    // replace, the request falls back to its own page.
    if (int code = ClientRefusal(withTarget)) {
        size_t ac = withTarget.find("?ac=");
        if (ac == std::string::npos)
            return false;
        withTarget = withTarget.substr(0, ac) + kActionQuery<Ac::ChooseClient>.text + "&err=" +
                     std::to_string(code);
    }
    request->Redirect(withTarget.c_str());
    return true;
}

int q9wRelocate::ClientRefusal(const std::string &address)
{
    // The rules on clients do not apply in viewer mode, for a browser on this host, or when the
    // configuration admits all clients.
    if (request->viewerMode || request->SecurityOn(Sec::AllClients) || request->IsLocal())
        return 0;
    std::string own = std::string(request->https ? "https://" : "http://") + request->host.Text();
    if (address.compare(0, own.size(), own))
        return 0;
    StrBufDict state, query;
    q9wURL::Parse(StrRef(address.c_str() + own.size()), &state, &query, 0);
    StrPtr *cl = state.GetVar("cl");
    // The client in use is not looked up again, which also saves a command on most redirects.
    if (!cl || *cl == request->api->GetClient())
        return 0;
    std::string name = Str(cl);
    // A name the server cannot take as an argument is never asked for.
    if (!q9wClientRootPane::ValidClientName(*cl)) {
        failed = 1;
        message << "Error: Invalid client name.";
        return 4;
    }
    q9wClientRootPane policy(this, request);
    Error e;
    request->Connect(&e);
    if (e.GetSeverity() < E_FAILED) {
        // The argument list takes writable text, hence the local array and the address of name's
        // own buffer; both outlive the command.
        char dashO[] = "-o";
        char *argv[] = {dashO, &name[0]};
        request->CommandRunner("client", 2, argv, &policy);
        request->EndCommand();
    }
    int code = 0;
    if (policy.violation) {
        failed = 1;
        message << policy.message;
        const char *text = policy.message.Text();
        // The code is read off the wording of the pane's message: 5 for the host, 6 for the root,
        // 4 for other violations. A change of those texts has to be made here too.
        code = strstr(text, " can only be used on host machine ")                        ? 5
               : strstr(text, " only allowed to use a client whose root begins with ") ? 6
                                                                                         : 4;
    }
    // Where clients without an owner are admitted, such a client skips the owner and host tests,
    // and only a violation already found counts.
    if (!policy.owner.Length() && request->SecurityOn(Sec::UnownedClients))
        return code;
    // An empty owner differs from the user as well, so an unowned client is refused here when the
    // setting above is off. The text replaces the one of an earlier violation, and so does the
    // code.
    if (policy.owner != request->api->GetUser()) {
        failed = 1;
        message.Clear();
        message << "Client " << name.c_str() << " may only be used by its owner.";
        return 2;
    }
    // Reached by the user's own clients: one that is not tied to a host is refused unless the
    // setting allows it.
    if (!request->SecurityOn(Sec::HostlessClients) && !policy.host.Length()) {
        failed = 1;
        message.Set("Clients whose host field is not specified can not be used.");
        return 3;
    }
    return code;
}

bool q9wRelocate::CheckCookieState() { return ApplyCookieState() && SendRedirect(); }

bool q9wRelocate::ApplyCookieState()
{
    // A redirect would lose the name and password in the body of the post, so the login goes ahead
    // without the saved state.
    if (request->action == Ac::LoginPost)
        return false;
    std::string saved = SavedBlock();
    if (saved.empty() || saved[0] != '@')
        return false;
    // The mark is taken out of the block, so that "@pc=200&D=1@" is applied as "@pc=200@".
    size_t d = saved.find("&D=1");
    if (d != std::string::npos)
        saved.erase(d, 4);
    std::string base = request->baseUrl.Text();
    size_t at = base.find('@');
    // Everything from the first "@" on is replaced by the saved block; a base without one gets it
    // appended. The path and query come from the request's own address, which becomes the target.
    request->baseUrl.Set((base.substr(0, at) + saved).c_str());
    target.Set(request->url);
    return true;
}

bool q9wRelocate::ForceDefaults()
{
    if (!ApplyForcedDefaults())
        return false;
    // Sent directly, not through SendRedirect: ApplyForcedDefaults has already built the address
    // with its state block.
    request->Redirect(target.Text());
    return true;
}

// Replaces the state by the saved defaults, except for where the user is. It returns true, with
// target set, only if some value really differs; the address it leads to then matches the
// defaults, so the redirect happens once and not in a circle.
bool q9wRelocate::ApplyForcedDefaults()
{
    std::string saved = request->defaultsCookie.Text();
    if (saved.empty() || saved[0] != '@')
        return false;
    std::string b = request->baseUrl.Text();
    size_t d = b.find("&D=1");
    if (d != std::string::npos) {
        b.erase(d, 4);
        request->SetStateArg("D", nullptr);
    }
    size_t slashAt = b.find("/@");
    if (slashAt == std::string::npos)
        return false;

    StrBufDict baseState, baseQuery;
    q9wURL::Parse(StrRef(b.c_str() + slashAt), &baseState, &baseQuery, 0);
    // The names are collected first and removed afterwards, since removing an argument during the
    // walk would shift the indexes VarAt is called with. "md", "cd", "cdf" and "c" stay.
    std::string keepNames;
    for (int i = 0;; ++i) {
        StrRef n, v;
        if (!request->state.VarAt(i, n, v))
            break;
        std::string name(n.Text(), n.Length());
        if (name != "md" && name != "cd" && name != "cdf" && name != "c")
            keepNames += name + '\n';
    }
    for (size_t p = 0; p < keepNames.size();) {
        size_t e = keepNames.find('\n', p);
        request->SetStateArg(keepNames.substr(p, e - p).c_str(), nullptr);
        p = e + 1;
    }

    StrBufDict savedState, savedQuery;
    std::string block = saved;
    // Only the part up to the second "@" is parsed, with a "/" in front, as the state block stands
    // in an address.
    size_t close = block.find('@', 1);
    std::string withPath = "/" + block.substr(0, close == std::string::npos ? block.size()
                                                                            : close + 1);
    q9wURL::Parse(StrRef(withPath.c_str()), &savedState, &savedQuery, 0);
    bool change = false;
    for (int i = 0;; ++i) {
        StrRef n, v;
        if (!savedState.VarAt(i, n, v))
            break;
        std::string name(n.Text(), n.Length());
        // The mode stays the user's own, and a saved "D" would force the defaults again.
        if (name == "md" || name == "D")
            continue;
        std::string value(v.Text(), v.Length());
        StrPtr *old = baseState.GetVar(name.c_str());
        if (!old || Str(old) != value)
            change = true;
        request->SetStateArg(name.c_str(), value.c_str());
    }
    std::string rebuilt = request->baseUrl.Text(), received = request->url.Text();
    auto secondAt = [](const std::string &s) {
        size_t f = s.find('@');
        return f == std::string::npos ? f : s.find('@', f + 1);
    };
    size_t bs = secondAt(rebuilt), us = secondAt(received);
    if (change && bs != std::string::npos && us != std::string::npos) {
        // The new block comes from the rebuilt base and the rest from the received address:
        // "/@pc=200@//depot/" and "/@pc=100@//depot/a" give "/@pc=200@//depot/a". Both parts are
        // cut at the second "@", which the second part supplies.
        target.Set((rebuilt.substr(0, bs) + received.substr(us)).c_str());
        return true;
    }
    // With nothing to change the base goes back to the text it had before the loops, without the
    // "&D=1".
    request->baseUrl.Set(b.c_str());
    return false;
}

// --- saved cookie texts ----------------------------------------------

bool q9wRelocate::WellFormedSavedText(const StrPtr &text, bool stateBlock)
{
    // Accepts two shapes: a state block such as "@a=1&b=2@" and a filter text such as "&a=1&b=2".
    // The cookie comes from the browser and later becomes part of an address, so anything else is
    // refused. A zero byte is looked for because it would hide the text behind it from string
    // functions.
    int n = text.Length();
    if (!n || n > kMaxSavedText || memchr(text.Text(), 0, n))
        return false;
    const char *p = text.Text(), *end = p + n;
    if (stateBlock) {
        if (n < 2 || p[0] != '@' || end[-1] != '@')
            return false;
        ++p;
        --end;
    } else if (p[0] != '&') {
        return false;
    }
    // Items: name "=" value, separated by "&" (the first has no "&"
    // inside a state block).
    bool first = true;
    while (p < end) {
        if (!first || !stateBlock) {
            if (*p != '&')
                return false;
            ++p;
        }
        first = false;
        const char *name = p;
        while (p < end && isalnum((unsigned char)*p))
            ++p;
        // A name has 1 to 16 letters or digits and must be followed by "="; the value may be
        // empty.
        if (p == name || p - name > 16 || p == end || *p != '=')
            return false;
        ++p;
        while (p < end && *p != '&') {
            unsigned char c = (unsigned char)*p;
            if (c == '%') {
                // An escape cut short by the end is refused before its digits are read, so the
                // scan does not run past the text.
                if (end - p < 3 || !IsHex(p[1]) || !IsHex(p[2]))
                    return false;
                p += 3;
                continue;
            }
            if (!SavedValueByte(c) && !(stateBlock && c == '/'))
                return false;
            ++p;
        }
    }
    return true;
}

bool q9wRelocate::LoadSavedText(q9wRequest *request, const char *cookieName)
{
    // The text is stored only after it has passed the test, so a missing or malformed cookie
    // leaves defaultsCookie as it was.
    StrBuf value;
    if (!FindCookie(request, cookieName, value))
        return false;
    bool stateBlock = !strcmp(cookieName, "Q9WDefaults");
    if (stateBlock) {
        // The state block is the text up to the first "@" after its first
        // character.
        const char *close = value.Length() > 1 ? strchr(value.Text() + 1, '@') : nullptr;
        if (close)
            value.TruncateTo((int)(close + 1 - value.Text()));
    }
    if (!WellFormedSavedText(value, stateBlock))
        return false;
    request->defaultsCookie.Set(value);
    return true;
}

// --- filter and display-option forms ---------------------------------

void q9wRelocate::RevisionRange(const StrPtr &range, StrBufDict &args)
{
    // "#2,#5" gives rev1=2 and rev2=5, "100,200" gives sr=100 and sr2=200, and "@100" gives only
    // sr=100. A value without a mark is read as one with "@".
    std::string r(range.Text(), range.Length());
    bool hash = !r.empty() && r[0] == '#';
    const char *first = hash ? "rev1" : "sr", *second = hash ? "rev2" : "sr2";
    char mark = hash ? '#' : '@';
    if (!r.empty() && r[0] == mark)
        r.erase(0, 1);
    size_t comma = r.find(',');
    if (comma != std::string::npos && comma + 1 < r.size()) {
        Arg(args, first, r.substr(0, comma));
        std::string rest = r.substr(comma + 1);
        if (rest[0] == mark)
            rest.erase(0, 1);
        if (!rest.empty())
            Arg(args, second, rest);
        return;
    }
    Arg(args, first, r);
}

// Sets the argument and adds it to the saved filter text, its value
// escaped as a query value (blanks too), so the text stays one query
// fragment.
void q9wRelocate::StoreFilter(StrBufDict &args, const char *name, const StrPtr &value, int &r)
{
    args.ReplaceVar(name, value);
    q9wStrBuf escaped, noBlanks;
    escaped.UrlEncode(value, 0);
    noBlanks.EscapeBlanks(escaped);
    request->defaultsCookie << "&" << name << "=" << noBlanks;
    // The caller uses r as the cookie action, so one stored filter is enough to have the text
    // saved.
    r = 1;
}

bool q9wRelocate::ChangesFilter()
{
    StrBufDict f;
    if (!ParseForm(f, "Max;type:word;;Int;type:word;;UpToVal;type:word;;PatVal;type:word;;"
                      "IsFile;type:word;;User;type:word;;Client;type:word;;AllC;type:word;;"))
        return false;
    int list = Posted(f, "IsFile")                      ? Ac::FileSubmittedChangelists
               : action == Ac::ChooserChangesFilterPost ? Ac::AddJobToSubmittedChangelist
                                                        : Ac::ViewSubmittedChangelists;
    StrBufDict args;
    // The job that the changelists are being chosen for has to survive the filter, or the chooser
    // would no longer know it.
    std::string jb = Str(request->query.GetVar("jb"));
    if (!jb.empty())
        Arg(args, "jb", jb);
    // Becomes the cookie action: 2 as long as the form holds only defaults, 1 once a filter is
    // set. A limit of 50 alone is sent but leaves it at 2.
    int z = 2;
    bool clear = Posted(f, "Clear");
    if (Posted(f, "Int") && !clear) {
        Arg(args, "fl", Field(f, "Int"));
        z = 1;
    }
    if (clear) {
        Arg(args, "mx", "50");
    } else {
        int max = atoi(Field(f, "Max").c_str());
        if (max) {
            Arg(args, "mx", Field(f, "Max"));
            if (max != 50)
                z = 1;
        }
        // The box being off is the filter here: the list is narrowed by "al", and that is worth
        // saving.
        if (!Posted(f, "AllC")) {
            Arg(args, "al", "y");
            z = 1;
        }
        if (NonEmpty(f, "User")) {
            Arg(args, "u", Field(f, "User"));
            z = 1;
        }
        if (NonEmpty(f, "Client")) {
            Arg(args, "cl", Field(f, "Client"));
            z = 1;
        }
    }
    // An empty pattern and "..." both match everything and are treated as no pattern; a "pat"
    // still in the state is then removed.
    if (!clear && NonEmpty(f, "PatVal") && !Is(f, "PatVal", "..."))
        StateOrRemove("pat", f.GetVar("PatVal"));
    else if (request->state.GetVar("pat"))
        request->SetStateArg("pat", nullptr);
    if (!clear && NonEmpty(f, "UpToVal")) {
        RevisionRange(*f.GetVar("UpToVal"), args);
        z = 1;
    }
    Target(list, request->leafName.Text(), args);
    // Without filters there is something to do only if a saved text exists.
    if (z == 2) {
        if (request->defaultsCookie.Length())
            request->cookieActions[q9wRequest::CookieChanges] = 2;
    } else {
        request->cookieActions[q9wRequest::CookieChanges] = 1;
    }
    return true;
}

bool q9wRelocate::JobFilter()
{
    StrBufDict f;
    if (!ParseForm(f, "Max;type:word;;Filter;type:word;;Asc;type:word;;Fp;type:word;;"
                      "Integ;type:word;;Jsf;type:llist;;"))
        return false;
    bool clear = Posted(f, "Clear");
    StrBufDict args;
    if (clear)
        Arg(args, "mx", "25");
    else if (atoi(Field(f, "Max").c_str()))
        Arg(args, "mx", Field(f, "Max"));
    std::string pcl = Str(request->query.GetVar("pcl"));
    if (!pcl.empty())
        Arg(args, "pcl", pcl);
    std::string sr = Str(request->query.GetVar("sr"));
    if (!sr.empty())
        Arg(args, "sr", sr);
    // Only a filter expression or a chosen column makes it 1. The limit and the sort and match
    // options are sent along without counting.
    int z = 2;
    if (NonEmpty(f, "Filter") && !clear) {
        Arg(args, "ft", Field(f, "Filter"));
        z = 1;
    }
    if (!clear) {
        if (Is(f, "Asc", "lo"))
            Arg(args, "jasc", "1");
        if (Posted(f, "Fp"))
            Arg(args, "jfp", "1");
        // This option needs "jfp" too, so it is added when its own box was not checked.
        if (Posted(f, "Integ")) {
            Arg(args, "jin", "1");
            if (!Posted(f, "Fp"))
                Arg(args, "jfp", "1");
        }
    }
    // Several columns can be chosen; each keeps its own index under the one name "jsf".
    for (int i = 0; StrPtr *v = f.GetVar(StrRef("Jsf"), i); ++i) {
        args.SetVar("jsf", i, *v);
        z = 1;
    }
    Target(Ac::ViewJobs, request->leafName.Length() ? request->leafName.Text() : nullptr, args);
    // While jobs are being picked for a changelist, the filter is a passing one and the saved job
    // defaults stay untouched.
    if (pcl.empty())
        request->cookieActions[q9wRequest::CookieJobs] = z;
    return true;
}

void q9wRelocate::PatternState(const std::string &pattern, bool subfolders, StrBufDict &args)
{
    // An empty pattern becomes "*", which lists everything in the folder. The menu filters "po",
    // "cf" and "pb" are dropped because pattern and menu exclude each other.
    request->SetStateArg("pat", pattern.empty() ? "*" : pattern.c_str());
    for (const char *name : {"po", "cf", "pb"})
        request->SetStateArg(name, nullptr);
    // The pattern "*.c@120" stays whole in the state, and sr=120 is added to the query.
    size_t at = pattern.find('@');
    if (at != std::string::npos)
        Arg(args, "sr", pattern.substr(at + 1));
    request->SetStateArg("is", subfolders ? "y" : nullptr);
}

bool q9wRelocate::FilesMatching()
{
    StrBufDict f;
    // Without a posted pattern the request is judged by its path, like one that has no rule of its
    // own.
    if (!ParseForm(f, "Pattern;type:word;;") || !Posted(f, "Pattern"))
        return DefaultRule();
    StrBufDict args;
    PatternState(Field(f, "Pattern"), false, args);
    action = Ac::FilesMatching;
    Target(Ac::FilesMatching, nullptr, args);
    return true;
}

bool q9wRelocate::FileFilter()
{
    StrBufDict f;
    if (!ParseForm(f, "fileFilter;type:word;;filter;type:word;;pattern;type:word;;"
                      "showDeleted;type:word;;showClient;type:word;;incSubfolders;type:word;;"))
        return false;
    bool clear = Posted(f, "Clear");
    StrBufDict args;
    int list;
    bool showDeleted = Posted(f, "showDeleted");
    // Two filters share the form. The menu leads to the folder page and clears the pattern; the
    // pattern leads to the list of matching files. Clear is handled as a menu without a choice.
    if (Is(f, "fileFilter", "menu") || clear) {
        request->SetStateArg("pat", nullptr);
        request->SetStateArg("is", nullptr);
        int choice = atoi(Field(f, "filter").c_str());
        const char *po = nullptr, *cf = nullptr, *pb = nullptr;
        std::string filter = Field(f, "filter");
        // The menu's values are action codes. At most one of the three arguments gets a value and
        // the others are removed below, so an earlier choice does not linger.
        if (clear || choice == Ac::FilesInPathOrOpenedBelow)
            ;
        else if (choice == Ac::FilesInPath)
            po = "h";
        else if (choice == Ac::OpenedFiles)
            cf = "h";
        else
            pb = filter.c_str();
        request->SetStateArg("po", po);
        request->SetStateArg("cf", cf);
        request->SetStateArg("pb", pb);
        list = Ac::DepotTree;
        if (clear) {
            request->SetStateArg("md", request->viewerMode ? "d" : "c");
            showDeleted = false;
        }
    } else {
        list = Ac::FilesMatching;
        if (Posted(f, "pattern")) {
            PatternState(Field(f, "pattern"), Posted(f, "incSubfolders"), args);
        } else {
            request->SetStateArg("pat", nullptr);
            request->SetStateArg("is", nullptr);
        }
    }
    // Without the client box the view goes to "d", except in mode 2, which has to stay because the
    // path is a local one there. Clear has already set "md" itself.
    if (!clear) {
        if (Posted(f, "showClient"))
            request->SetStateArg("md", "c");
        else if (request->mode != 2)
            request->SetStateArg("md", "d");
    }
    // Only the value "s" belongs to this box: unchecking it removes "s" but leaves any other value
    // of "df" alone.
    StrPtr *df = request->state.GetVar("df");
    if (showDeleted && !(df && *df == "s"))
        request->SetStateArg("df", "s");
    else if (!showDeleted && df && *df == "s")
        request->SetStateArg("df", nullptr);
    action = list;
    Target(list, nullptr, args);
    return true;
}

void q9wRelocate::LabelFields(StrBufDict &f, StrBufDict &args, int &r)
{
    bool mine = false;
    if (NonEmpty(f, "low")) {
        // The user's own name is not stored as an owner but as bit 1 of "lfl".
        if (*f.GetVar("low") == request->api->GetUser())
            mine = true;
        else
            StoreFilter(args, "low", *f.GetVar("low"), r);
    }
    bool all = Posted(f, "AllC");
    if (StrPtr *lfl = f.GetVar("lfl")) {
        int c = lfl->Length() ? (unsigned char)(*lfl)[0] : 0;
        // Works on the digit's character: with the box checked "1" becomes "3"; without it "2"
        // becomes "0" and "3" becomes "1". A "0" has no low bits and is not stored at all.
        c = all ? (c | 2) : (c ^ 2);
        if (mine)
            c |= 1;
        if (c & 0xf) {
            char text[2] = {(char)c, 0};
            StoreFilter(args, "lfl", StrRef(text), r);
        }
    } else if (all) {
        StoreFilter(args, "lfl", StrRef(mine ? "3" : "2"), r);
    } else if (mine) {
        StoreFilter(args, "lfl", StrRef("1"), r);
    }
}

void q9wRelocate::ClientFields(StrBufDict &f, StrBufDict &args, int &r)
{
    bool mine = false;
    if (NonEmpty(f, "cow")) {
        if (*f.GetVar("cow") == request->api->GetUser())
            mine = true;
        else
            StoreFilter(args, "cow", *f.GetVar("cow"), r);
    }
    // Bit 2 stands for the "canuse" box and bit 1 for the user's own clients, so both together
    // give "3".
    if (Posted(f, "canuse"))
        StoreFilter(args, "cfl", StrRef(mine ? "3" : "2"), r);
    else if (mine)
        StoreFilter(args, "cfl", StrRef("1"), r);
}

bool q9wRelocate::ListFilter()
{
    struct ListForm {
        int ac;
        int list;
        char letter;
        const char *definition;
    };
    static const ListForm forms[] = {
        {Ac::LabelsFilterPost, Ac::ViewLabels, 'l',
         "AllC;type:word;;lfl;type:word;;lnm;type:word;;low;type:word;;ldu;type:word;;"
         "lda;type:word;;Updated;type:word;;Accessed;type:word;;"},
        {Ac::BranchesFilterPost, Ac::ViewBranches, 'b',
         "bfl;type:word;;bnm;type:word;;bow;type:word;;bdu;type:word;;bda;type:word;;"
         "Updated;type:word;;Accessed;type:word;;"},
        {Ac::ClientsFilterPost, Ac::ViewClients, 'c',
         "cnm;type:word;;cow;type:word;;cdu;type:word;;cda;type:word;;cho;type:word;;"
         "canuse;type:word;;Updated;type:word;;Accessed;type:word;;"},
        {Ac::UsersFilterPost, Ac::ViewUsers, 'u',
         "unm;type:word;;udu;type:word;;uda;type:word;;Updated;type:word;;"
         "Accessed;type:word;;"},
    };
    const ListForm *form = nullptr;
    for (const ListForm &lf : forms)
        if (lf.ac == action)
            form = &lf;
    const char *object = request->leafName.Length() ? request->leafName.Text() : nullptr;
    StrBufDict f;
    if (!form || !ParseForm(f, form->definition))
        return false;
    int list = form->list;
    if (action == Ac::LabelsFilterPost && Posted(f, "AllC"))
        list = Ac::ViewLabelsInPath;
    // The list's old filters have to leave the saved text before StoreFilter appends the new ones,
    // while those of other lists stay. The result also starts r, so the cookie action is set even
    // if no new filter follows.
    int r = q9wRequest::DropFilterArg(request->defaultsCookie, form->letter);
    StrBufDict args;
    // The filters are already gone from the saved text, so only the plain list is left to open.
    // Labels go back to the full list even when the box for the path was checked.
    if (Posted(f, "Clear")) {
        Target(action == Ac::LabelsFilterPost ? Ac::ViewLabels : list, object, args);
    } else {
        auto name = [&](const char *field) {
            if (NonEmpty(f, field))
                StoreFilter(args, field, *f.GetVar(field), r);
        };
        auto date = [&](const char *field, const char *radio) {
            std::string v = DateFilter(Field(f, field), Field(f, radio));
            if (!v.empty())
                StoreFilter(args, field, StrRef(v.c_str()), r);
        };
        switch (action) {
        case Ac::LabelsFilterPost:
            LabelFields(f, args, r);
            name("lnm");
            date("ldu", "Updated");
            date("lda", "Accessed");
            break;
        case Ac::BranchesFilterPost:
            name("bfl");
            name("bnm");
            name("bow");
            date("bdu", "Updated");
            date("bda", "Accessed");
            break;
        case Ac::ClientsFilterPost:
            ClientFields(f, args, r);
            name("cnm");
            date("cdu", "Updated");
            date("cda", "Accessed");
            // Two quote characters typed as the host ask for clients without a host, which is
            // passed on as the word NULL, since an empty field means no filter.
            if (NonEmpty(f, "cho"))
                StoreFilter(args, "cho", Is(f, "cho", "\"\"") ? StrRef("NULL") : *f.GetVar("cho"),
                            r);
            break;
        case Ac::UsersFilterPost:
            name("unm");
            date("udu", "Updated");
            date("uda", "Accessed");
            break;
        }
        Target(list, object, args);
    }
    // Zero means that no filter was there before and none was set, so the cookie needs no change.
    if (r)
        request->cookieActions[q9wRequest::CookieFilters] = r;
    return true;
}

bool q9wRelocate::AnnotateOptions()
{
    StrBufDict f;
    if (!ParseForm(f, "showUser;type:word;;Full;type:word;;"))
        return false;
    // These choices stay in the state's "M". The deleted lines and the details choose the page
    // code as well, so the form leads to one of four codes.
    DisplayLetter('u', Posted(f, "showUser"));
    DisplayLetter('r', Is(f, "showRevNo", "y"));
    bool deleted = Posted(f, "showDelLi");
    DisplayLetter('d', deleted);
    StrBufDict args;
    if (NonEmpty(f, "RevRange"))
        RevisionRange(*f.GetVar("RevRange"), args);
    if (Posted(f, "noDetails"))
        action = deleted ? Ac::AnnotatedWithDeletedLines : Ac::ViewAnnotatedFileText;
    else
        action = deleted ? Ac::AnnotatedWithDetailsAndDeletedLines : Ac::AnnotatedWithDetails;
    Target(action, request->leafName.Text(), args);
    return true;
}

bool q9wRelocate::ColumnChooser()
{
    StrBufDict f;
    if (!ParseForm(f))
        return false;
    bool popup = Posted(f, "javascript");
    if (!Posted(f, "showhidecols")) {
        if (popup) {
            // Cancelled in a pop-up: there is no page to go to. The flag, with false, lets the
            // action's own page close the window.
            closeWindow = 1;
            return false;
        }
        DefaultTarget();
        return true;
    }
    if (request->viewerMode) {
        // Viewer mode has no "your" columns of its own: they follow the "other" boxes, so whatever
        // was posted for them is replaced. The value is copied first because setting a field may
        // move the one it came from.
        for (auto pair : {std::make_pair("shYourChg", "shOtherChg"),
                          std::make_pair("shYourAction", "shOtherAction")}) {
            f.RemoveVar(pair.first);
            if (StrPtr *other = f.GetVar(pair.second)) {
                StrBuf v(*other);
                f.SetVar(pair.first, v);
            }
        }
    }
    // The sum counts what is hidden: a box that was not posted adds its bit. With only "shRev" and
    // "shType" off it is 16384 + 8192 = 24576, and with nothing hidden "hd" is removed.
    // FileColumns works on the same bits.
    static const struct {
        const char *box;
        int bit;
    } boxes[] = {
        {"shRev", 16384},      {"shType", 8192},     {"shNewType", 4096},    {"shOtherOpen", 2048},
        {"shSize", 1024},      {"shChg", 512},       {"shAction", 256},      {"shDate", 128},
        {"shTime", 64},        {"shYourChg", 32},    {"shYourAction", 16},   {"shOtherChg", 8},
        {"shOtherAction", 4},  {"shOtherUser", 2},   {"shOtherClient", 1},
    };
    int hidden = 0;
    for (auto &b : boxes)
        if (!Posted(f, b.box))
            hidden += b.bit;
    request->SetStateArg("hd", hidden ? std::to_string(hidden).c_str() : nullptr);
    StrBufDict none;
    Target(Ac::DepotTree, nullptr, none);
    if (!popup)
        return true;
    // The pop-up cannot be redirected, as the opener has to load the page. SendRedirect is
    // therefore passed over, and the base is joined to the target here.
    reloadOpener = 1;
    q9wStrBuf u;
    q9wURL::AppendLink(u, request->baseUrl, request->browserKind == 2 ? 0 : request->unicode);
    u << target;
    target.Set(u);
    return false;
}

bool q9wRelocate::JobColumns()
{
    std::string b;
    // The list's filters have to survive a change of columns. They are taken from the query of the
    // page the click came from, and from the saved cookie, once tested, if no referring address
    // was sent.
    if (StrPtr *referer = request->web ? request->web->GetVar("referer") : nullptr) {
        std::string ref = Str(referer);
        size_t ac = ref.find("?ac=");
        size_t amp = ac == std::string::npos ? ac : ref.find('&', ac);
        if (amp != std::string::npos)
            b = ref.substr(amp);
    } else {
        StrBuf saved;
        if (FindCookie(request, "Q9WJobsDefs", saved) && WellFormedSavedText(saved, false))
            b = saved.Text();
    }
    for (int i = 0; StrPtr *v = request->query.GetVar(StrRef("jsf"), i); ++i)
        b += "&jsf=" + Str(v);
    if (!b.empty()) {
        std::string show = Str(request->query.GetVar("show"));
        StrPtr *hide = request->query.GetVar("hide");
        if (request->query.GetVar("show")) {
            b += "&jsf=" + show;
        } else if (hide) {
            std::string item = "&jsf=" + Str(hide);
            size_t at = b.find(item);
            if (at != std::string::npos) {
                // The search starts behind the item's own "&" to find where it ends: with "Status"
                // hidden, "&mx=25&jsf=Status&jsf=User" becomes "&mx=25&jsf=User".
                size_t end = b.find('&', at + 1);
                b.erase(at, end == std::string::npos ? std::string::npos : end - at);
            }
        }
    }
    target.Set((kActionQuery<Ac::ViewJobs>.text + b).c_str());
    request->cookieActions[q9wRequest::CookieJobs] = 1;
    return true;
}

bool q9wRelocate::FileColumns()
{
    // "hd" is a sum of bits, one per hidden column. Hiding sets the given bits and showing clears
    // them: 24576 with show=8192 leaves 16384. A missing argument reads as 0, and a result of 0
    // removes it.
    int h = atoi(Str(request->state.GetVar("hd")).c_str());
    if (StrPtr *hide = request->query.GetVar("hide"))
        h |= atoi(hide->Text());
    else if (StrPtr *show = request->query.GetVar("show"))
        h &= ~atoi(show->Text());
    request->SetStateArg("hd", h ? std::to_string(h).c_str() : nullptr);
    StrBufDict none;
    Target(Ac::DepotTree, nullptr, none);
    return true;
}
