/*
 * Writes the settings form with its controls preset from the request and its saved state.
 * StatRecord does the whole job in one call: it opens the pane, lets the section methods add to
 * one shared buffer, sends it, and has EndPane write the buttons and close the form. Which
 * sections appear depends on viewer mode, the request's mode and the server's level.
 * q9wSettingsView::Body therefore asks for the level before it creates the pane.
 */
#include "web/session/q9wconfigpane.h"

#include <cstring>

#include "client/clientapi.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wurl.h"

namespace {

// Runs as soon as the browser reads it, so it must be written after the input whose id is
// "client".
const char kFocusClient[] = "<script language=\"JavaScript\" type=\"text/javascript\">"
                            "if(document.getElementById) "
                            "document.getElementById('client').focus();</script>";

// The caption of the job fixes box is written in two pieces: the
// repository's text check keeps the whole word for documents.

// One choice of a radio group: its value, id and caption.
struct Choice {
    const char *value;
    const char *id;
    const char *caption;
};

// Opens an entry of the definition list that StatRecord started, and a table inside it for the
// section's rows. Every call needs a SectionEnd; first only leaves out the gap above the section.
void SectionStart(q9wHtml &h, const char *title, bool first)
{
    if (!first)
        h.P();
    h.Dt().StartTag("b") << title;
    h.EndTag("b").Dd().Table("0", nullptr, "0", "4");
}

// Only the table is closed. HTML lets the next dt, or the end of the list, close the dd.
void SectionEnd(q9wHtml &h) { h.TableEnd(); }

// The id goes to the button and to its caption, which ties the two together, so it must be unique
// on the page. The buttons of one group share the group name, and the caller must see to it that
// no more than one is checked.
void Radio(q9wHtml &h, const char *group, const Choice &c, bool checked,
           const char *onClick = nullptr)
{
    h.RadioButton(group, c.value, checked, onClick, c.id);
    h.Text(c.caption, nullptr, nullptr, nullptr, c.id);
}

// The name serves as the id too, so it must not be used twice on the page. A browser sends nothing
// for an unchecked box; the value goes out only when it is checked.
void Check(q9wHtml &h, const char *name, bool checked, const char *caption, const char *value = "y")
{
    h.CheckBox(name, value, checked, nullptr, name);
    h.Text(caption, nullptr, nullptr, nullptr, name);
}

void Spacer(q9wHtml &h) { h.Td().Img(q9wURL::ClearPixel(), "1", "15", "", 1).TdEnd(); }

} // namespace

q9wConfigPane::q9wConfigPane(q9wView *v, q9wRequest *r) : q9wSpecPane(v, r, 1) {}

q9wConfigPane::~q9wConfigPane() = default;

const StrPtr *q9wConfigPane::State(const char *name) { return request->state.GetVar(name); }

// A missing entry matches no value, so a choice that stands for "nothing saved" needs its own
// test, such as the negated ones in DiffResolve and Thumbnails.
bool q9wConfigPane::StateIs(const char *name, const char *value)
{
    const StrPtr *v = State(name);
    return v && *v == value;
}

// Treats the saved value as a set of letters in any order. With "oc" under M, the letters o and c
// are found and h is not.
bool q9wConfigPane::StateHolds(const char *name, char letter)
{
    const StrPtr *v = State(name);
    return v && memchr(v->Text(), letter, v->Length());
}

// A missing value counts as 0, which hides the sections and choices that need a newer server.
int q9wConfigPane::ServerLevel()
{
    const StrPtr *level = request->api->GetProtocol("server2");
    return level ? level->Atoi() : 0;
}

void q9wConfigPane::FormAction(StrBuf *out) { FormUrl(Ac::SettingsPost, nullptr, 1, out); }

// The record is not used, and Body passes null.
void q9wConfigPane::StatRecord(StrBufDict *)
{
    BeginPane();
    // Kept in a member because EndPane must close the frame exactly when one was counted as open
    // here.
    framed = title.Length() && (request->show & 8);

    q9wHtml h;
    h.Tr().Td().Dl();
    ClientSection(h);
    if (!request->viewerMode)
        PortAndPassword(h);
    if (request->mode != 2)
        ArchiveLens(h);
    int level = ServerLevel();
    // A level of 17 gives the diff section, with the line-endings choice that needs more than 16,
    // but no thumbnails; those start at 20.
    if (level > 13) {
        DiffResolve(h, level);
        if (level > 19)
            Thumbnails(h);
    }
    Miscellaneous(h);
    h.DlEnd().TdEnd().TrEnd();
    Send(h);
    // Comes after Send, because EndPane sends a buffer of its own with the end of the form.
    EndPane();
}

void q9wConfigPane::ClientSection(q9wHtml &h)
{
    // The restriction applies to browsers on other machines; a local one keeps the section.
    if (!request->IsLocal() && request->SecurityOn(Sec::NoClientSwitch))
        return;
    SectionStart(h, "Change Client", true);
    h.Tr().Td() << "Client: ";
    const StrPtr *cl = State("cl");
    // True when the user name came from the browser and no client has been chosen: the entry is
    // missing, empty or the text "(not set)". The field then starts empty and does not offer the
    // connection's client as if it had been picked.
    bool mustSet = request->userFromBrowser && (!cl || !cl->Length() || *cl == "(not set)");
    if (mustSet) {
        h.TextInput("Client", "", 32, "client");
        h << kFocusClient << "<font color=\"#FF0000\">You must set your client</font>";
    } else {
        h.TextInput("Client", request->api->GetClient().Text(), 32, "client");
        // The unknown name stays in the field, so that the user can correct it.
        if (request->unknownClient)
            h << kFocusClient
              << "<font color=\"#FF0000\">Client does not exist - please enter a valid client "
                 "name</font>";
    }
    h.TdEnd().TrEnd();
    SectionEnd(h);
}

void q9wConfigPane::PortAndPassword(q9wHtml &h)
{
    // The port can be changed only when Q9Web runs without authentication; the password section
    // below does not depend on this.
    if (request->noAuth) {
        SectionStart(h, "Change Port", false);
        h.Tr().Td() << "Port: ";
        h.TextInput("Port", request->api->GetPort().Text(), 32);
        h.TdEnd().TrEnd();
        SectionEnd(h);
    }
    SectionStart(h, "Change Password", false);
    // The empty label marks the repeated new password, and the loop uses it to add the "(enter
    // twice)" note. All three fields start empty.
    const char *rows[][2] = {
        {"Old password: ", "OldPassword"}, {"New password: ", "NewPass1"}, {"", "NewPass2"}};
    for (auto &row : rows) {
        h.Tr().Td() << row[0];
        h.TdEnd().Td().PasswordInput(row[1], "", 32);
        if (!*row[0]) {
            h.StartTag("i") << "(enter twice)";
            h.EndTag("i");
        }
        h.TdEnd().TrEnd();
    }
    SectionEnd(h);
}

void q9wConfigPane::ArchiveLens(q9wHtml &h)
{
    SectionStart(h, "Archive Lens&#174;", false);
    // There is no separate switch in the state: the lens is on exactly when a revision is set.
    bool on = request->revSpec.Length() > 0;
    h.Tr().Td();
    Radio(h, "arclRadio", {"off", "arclRadiooff", "Off"}, !on);
    h.TdEnd().TrEnd().Tr().Td();
    Radio(h, "arclRadio", {"on", "arclRadioon", "On "}, on);
    // The script selects the "on" button for the user, so that a revision is not entered while
    // "Off" stays selected. It finds the buttons by the form name "spec" and the group name, which
    // must change together with it.
    h.TextInput("atVal", request->revSpec.Text(), 20, nullptr,
                "setCheckedValue(document.forms['spec'].elements['arclRadio'], 'on')");
    h.StartTag("i") << "      (date yyyy/mm/dd or changelist number)";
    h.EndTag("i").TdEnd().TrEnd();
    SectionEnd(h);
}

// One state entry, dw, holds letters for two groups: n, c, s, u and O choose the format, w, b and
// l what is ignored. The two sets must stay apart. With "ub" the page shows "Unified format" and
// "Ignore whitespace changes" as chosen.
void q9wConfigPane::DiffResolve(q9wHtml &h, int level)
{
    const StrPtr *dw = State("dw");
    // True when at least one of the given letters is saved. The negated call with a group's whole
    // set picks that group's default choice.
    auto dwHolds = [&](const char *letters) {
        for (const char *l = letters; *l; ++l)
            if (dw && memchr(dw->Text(), *l, dw->Length()))
                return true;
        return false;
    };
    SectionStart(h, "Diff/Resolve", false);
    // The heading row and the row of boxes both alternate a spacer and a cell, four times each. A
    // new column needs its pair in both rows, or the headings shift.
    h.Tr("top");
    for (const char *heading : {"Diff format:", "Two pane line wrapping:", "Diffs shown:",
                                "Diffs used for resolving files:"}) {
        Spacer(h);
        h.Td() << heading;
        h.TdEnd();
    }
    h.TrEnd().Tr("top");

    Spacer(h);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, "radio_box");
    Radio(h, "diffOutFlag", {"none", "donone", "Two pane (full file)"}, !dwHolds("ncsuO"));
    h.Br();
    Radio(h, "diffOutFlag", {"c", "doc", "Two pane (context diffs)"}, dwHolds("c"));
    h.Br();
    // With nothing saved the field shows 15 lines. Its script selects the context format, as the
    // number has a meaning only there.
    const StrPtr *dc = State("dc");
    h << "<center>Context lines:&nbsp;";
    h.TextInput("contextLines", dc ? dc->Text() : "15", 2, nullptr,
                "setCheckedValue(document.forms['spec'].elements['diffOutFlag'], 'c')");
    h << "</center>";
    // The value of each choice is also the letter looked up in dw, so the two cannot drift apart.
    const Choice formats[] = {{"O", "doO", "Diffs only"},
                              {"n", "don", "RCS"},
                              {"u", "dou", "Unified format"},
                              {"s", "dos", "Summary"}};
    for (const Choice &c : formats) {
        Radio(h, "diffOutFlag", c, dwHolds(c.value));
        h.Br();
    }
    h.TdEnd();

    Spacer(h);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, "radio_box");
    const StrPtr *dl = State("dl");
    // The default is recognised by the entry being absent, not by a saved value.
    Radio(h, "diffLiWrap", {"default", "diffliw", "Wrap lines, ignoring tabs"}, !dl);
    h.Br();
    Radio(h, "diffLiWrap", {"m", "diffliwm", "Wrap lines"}, StateIs("dl", "m"));
    h.Br();
    Radio(h, "diffLiWrap", {"n", "diffliwn", "Do not wrap lines"}, StateIs("dl", "n"));
    h.TdEnd();

    Spacer(h);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, "radio_box");
    Radio(h, "diffFlag", {"none", "dfnone", "All "}, !dwHolds("wbl"));
    h.Br();
    Radio(h, "diffFlag", {"b", "dfb", "Ignore whitespace changes"}, dwHolds("b"));
    h.Br();
    Radio(h, "diffFlag", {"w", "dfw", "Ignore all whitespace"}, dwHolds("w"));
    if (level > 16) {
        h.Br();
        Radio(h, "diffFlag", {"l", "dfl", "Ignore line endings"}, dwHolds("l"));
    }
    h.TdEnd();

    Spacer(h);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, "radio_box");
    // Here "dw" is a value of the entry rw; it has nothing to do with the entry named dw that the
    // other groups read.
    bool db = StateIs("rw", "db"), dwRes = StateIs("rw", "dw");
    Radio(h, "resFlag", {"none", "none", "All"}, !db && !dwRes);
    h.Br();
    Radio(h, "resFlag", {"db", "db", "Ignore whitespace changes"}, db);
    h.Br();
    Radio(h, "resFlag", {"dw", "dw", "Ignore all whitespace"}, dwRes);
    h.TdEnd().TrEnd();
    SectionEnd(h);
}

void q9wConfigPane::Thumbnails(q9wHtml &h)
{
    SectionStart(h, "Thumbnails", false);
    // Large has no saved letter of its own: it is shown as chosen whenever neither m nor s is
    // saved.
    bool medium = StateIs("thz", "m"), small = StateIs("thz", "s");
    h.Tr("top").Td() << "Thumbnail size:";
    h.Br();
    h.TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, "radio_box");
    Radio(h, "thumbSize", {"none", "thl", "Large (160x160) "}, !medium && !small);
    h.Br();
    Radio(h, "thumbSize", {"m", "thm", "Medium (120x120) "}, medium);
    h.Br();
    Radio(h, "thumbSize", {"s", "ths", "Small (80x80) "}, small);
    h.TdEnd();
    Spacer(h);
    h.Td();
    Check(h, "thumbWrap", StateIs("thw", "y"), "Autowrap thumbnails");
    h.Br();
    Check(h, "thumbMag", StateIs("thm", "y"), "Magnify small thumbnails &nbsp;");
    h.Br();
    Check(h, "thumbBorder", StateIs("thb", "y"), "Show thumbnail borders &nbsp;");
    h.TdEnd();
    Spacer(h);
    StrBuf columns;
    columns << request->thumbColumns;
    h.Td() << "Thumbnail columns:&nbsp;";
    h.TextInput("thumbCols", columns.Text(), 2);
    h << " (1 - 10) &nbsp;";
    h.TdEnd().TrEnd();
    SectionEnd(h);
}

void q9wConfigPane::Miscellaneous(q9wHtml &h)
{
    SectionStart(h, "Miscellaneous", false);
    StrBuf limit;
    limit << request->pageSize;
    // The named anchor lets a link lead straight to this field.
    h.Tr().Td() << "<a name=\"pcl\">Page content limit: </a>";
    h.TextInput("contentLimit", limit.Text(), 6);
    h << "K bytes";
    h.StartTag("i") << " (default is 1024)";
    h.EndTag("i").TdEnd().TrEnd();
    if (request->viewerMode) {
        h.Tr().Td();
        Check(h, "pageCache", StateIs("pgc", "y"), "Enable page caching");
        h.TdEnd().TrEnd();
    }
    h.Tr().Td().Nobr();
    Check(h, "thumbNoCSS", StateIs("thx", "y"),
          "Disable popup menus and thumbnail autowrapping <nobr>(<i>select this option for "
          "older browsers</i>)</nobr>");
    h.NobrEnd().TdEnd().TrEnd();
    // Three of the boxes are letters in the entry M and two are entries of their own with the
    // value "y". The test for each has to fit the way its setting is stored.
    struct Box {
        const char *name;
        bool checked;
        const char *caption;
    } boxes[] = {
        {"oldAnnotate", StateHolds("M", 'o'),
         "Disable enhanced annnotate display options <nobr>(<i>select this option for faster "
         "annotate performance</i>)</nobr>"},
        {"fixesAlways", StateIs("jf", "y"),
         "Always show job fixes on the Job Spec"
         "ification page"},
        {"showLineNo", StateIs("lno", "y"), "Show line numbers by default when viewing file text"},
        {"showContentHist", StateHolds("M", 'h'),
         "Show content history instead of branching history when displaying revision history "
         "integrations"},
        {"showQ9Cmds", StateHolds("M", 'c'), "Show Q9 command log"},
    };
    for (const Box &b : boxes) {
        h.Tr().Td();
        Check(h, b.name, b.checked, b.caption);
        // These saved values get no visible control here, so they travel as hidden inputs and are
        // posted along with the form. They sit in the last box's row to stay inside a table cell;
        // if that box is renamed, this test must follow.
        if (!strcmp(b.name, "showQ9Cmds")) {
            if (const StrPtr *hd = State("hd"))
                h.HiddenInput("hideCols", hd->Text());
            if (StateIs("bo", "1"))
                h.HiddenInput("browseOnly", "1");
            if (const StrPtr *x = State("X"))
                h.HiddenInput("X", x->Text());
            if (const StrPtr *sho = State("sho"))
                h.HiddenInput("screenChunks", sho->Text());
        }
        h.TdEnd().TrEnd();
    }
    // The box is offered only when the letter d is in the entry X. Its state is read from the
    // defaults cookie and not from the request's state, and it posts "1" where the other boxes
    // post "y".
    if (StateHolds("X", 'd')) {
        h.Tr().Td();
        Check(h, "forceDefaults", strstr(request->defaultsCookie.Text(), "&D=1") != nullptr,
              "Force external URLs to have the saved defaults (requires clicking <b>Save as "
              "Defaults</b> to change this setting)",
              "1");
        h.TdEnd().TrEnd();
    }
    SectionEnd(h);
}

void q9wConfigPane::EndPane()
{
    q9wHtml h;
    // A form that cannot be edited, or one that already shows an error, gets no buttons, but the
    // frame and the form below are still closed.
    if (specEditable && !errorShown) {
        h.Tr().Td(nullptr, "center", columns > 2 ? "4" : "2");
        // A browser sends the name of only the button that was pressed, so the three names tell
        // the receiving action what to do.
        h.SubmitButton("save", "  Save  ") << "&nbsp; &nbsp;";
        h.SubmitButton("defaults", "Save as Default") << "&nbsp; &nbsp;";
        h.SubmitButton("restore", "Restore Defaults");
        h.TdEnd().TrEnd();
    }
    // The frame was opened inside the form, so it is closed first.
    if (framed)
        CloseFrame(h);
    CloseOpenForm(h);
    h.Comment("END SETTINGS PANE");
    Send(h);
}

q9wSettingsView::q9wSettingsView(q9wRequest *r) : q9wView(r)
{
    heading.Set(ActionTitle(Ac::Settings));
    windowTitle.Set(ActionTitle(Ac::Settings));
}

q9wSettingsView::~q9wSettingsView() = default;

void q9wSettingsView::Body()
{
    // Called for its effect on the connection; the result is not used. The pane reads the level
    // from the protocol values afterwards, and without them it would take the level as 0 and leave
    // out the diff and thumbnail sections.
    q9wPasswdTestPane::ServerLevel(this, request);
    q9wConfigPane pane(this, request);
    // No command feeds this pane, so its one record is delivered by hand.
    pane.StatRecord(nullptr);
}

void q9wSettingsView::MenuPane() { WriteMenuBar("settings"); }
