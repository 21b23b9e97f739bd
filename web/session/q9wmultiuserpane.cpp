/*
 * Writes the page on which a user picks, names or creates a client. The view first learns the
 * server level if it is unknown, then runs the clients command into the pane, which filters the
 * records and gathers the accepted ones in clientList without writing them. A final call of
 * StatRecord with null then writes the forms, the list included, and closes the pane. The flags
 * begun, listStarted and formWritten keep the pieces in order, and local relaxes several rules for
 * a browser on the same machine.
 */
#include "web/session/q9wmultiuserpane.h"

#include <cstring>

#include "client/clientapi.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/session/q9wauthview.h"

namespace {

// Copies the chosen list entry into the text field Client, so the form posts one field whether the
// name was typed or picked.
const char kOnChange[] = "document.enterForm.Client.value = "
                         "document.enterForm.cliList.options[document.enterForm.cliList."
                         "selectedIndex].value;";
// Fills the field only while it is empty, so that moving to the list does not overwrite a typed
// name.
const char kOnFocus[] = "if (document.enterForm.Client.value == '') "
                        "document.enterForm.Client.value = "
                        "document.enterForm.cliList.options[document.enterForm.cliList."
                        "selectedIndex].value;";
const char kFocusClient[] = "<script language=\"JavaScript\" type=\"text/javascript\">if"
                            "(document.getElementById) "
                            "document.getElementById('client').focus();</script>";
// Begins in the middle of a sentence: EndPane writes the opening words and the host name just
// before it.
const char kRemoteNotes[] =
    "') and not on your local machine.<p>To edit files:<ul><li>Open the file for edit (a "
    "writable copy of the file will now exist on the computer running Q9Web)<li>Download the "
    "file from the Q9Web computer to your local machine<li>Edit file on your computer</ul><p>To "
    "submit edits made to file:<ul><li>Upload file back to workspace on the computer running "
    "Q9Web<li>Submit file</ul><p>To add files:<ul><li>Upload file to workspace on the computer "
    "running Q9Web<li>Open the file for add<li>Submit file</ul>";

// Gives 0 while the level is unknown, which the callers treat like an old server: Body adds no
// "-u", and Offered compares the owner itself.
int Level(q9wRequest *request)
{
    const StrPtr *server2 = request->api->GetProtocol("server2");
    return server2 ? server2->Atoi() : 0;
}

} // namespace

// Tells whether a name may be given to a new client. "my-client" passes; "-x", "a..b", "a/b" and
// "a b" do not. A NUL inside the name would hide the rest from strstr, but the loop refuses it as
// a control character.
bool q9wMultiUserPane::IsNewClientName(const StrPtr &name)
{
    if (!name.Length() || name[0] == '-' || strstr(name.Text(), ".."))
        return false;
    for (const char *p = name.Text(); p < name.End(); ++p)
        if (*p == '/' || *p == '\\' || (unsigned char)*p <= ' ' || *p == 0x7f)
            return false;
    return true;
}

q9wMultiUserPane::q9wMultiUserPane(q9wView *v, q9wRequest *r)
    : q9wProbePane(v, r), local(r->IsLocal())
{
}

// Opens the pane's table and title once; ErrorBox and WriteForm call it again without effect.
// EndPane closes the table.
void q9wMultiUserPane::BeginPane()
{
    if (begun)
        return;
    begun = 1;
    StrBuf action;
    request->ActionLink(action, request->leafName.Text(), Ac::ClientChoicePost, nullptr);
    if (StrPtr *mu = request->query.GetVar("mu")) {
        q9wStrBuf value;
        value.UrlEncode(*mu, request->unicode);
        action << "&mu=" << value;
    }
    q9wHtml h;
    h.Comment("BEGIN SPEC PANE");
    // The pane's table stands in a row of the page, which EndPane closes.
    h.Tr().Td().Table("0", "100%", "0", "0").Tr().Td();
    // The form of the title stands in the title's cell.
    h.Form(action.Text(), "spec");
    // Bit 8 of show controls the title and the line under it. The surrounding form is written
    // either way, so the tags stay balanced.
    if (request->show & 8) {
        h.Span("title") << "Choose Client:";
        h.SpanEnd().Br();
        h.Img(q9wURL::GrayPixel(), "1", "100%", nullptr, 0, "3");
    }
    h.FormEnd().TdEnd().TrEnd();
    request->WriteOrCapture(h);
}

// Decides whether a listed client appears in the choice. The record has to pass each test, and a
// missing field counts as an empty one.
bool q9wMultiUserPane::Offered(StrDict *record)
{
    StrPtr *host = record->GetVar("Host");
    StrPtr *owner = record->GetVar("Owner");
    StrPtr *root = record->GetVar("Root");
    if (!local && !request->SecurityOn(Sec::HostlessClients) && !(host && host->Length()))
        return false;
    // Holds for local browsers too: a client bound to another host is not listed. One with an
    // empty Host gets past this test and was judged by the one above.
    if (host && host->Length() && *host != request->api->GetHost())
        return false;
    // Up to level 21 Body lists the clients of all users, so the owner is compared here. From 22
    // on the server has already filtered them by "-u".
    if (Level(request) <= 21 && !(owner && *owner == request->api->GetUser()))
        return false;
    const StrPtr &prefix = request->clientRootPrefix;
    if (!local && prefix.Length() && !(root && q9wClientRootPane::PathUnder(*root, prefix)))
        return false;
    return true;
}

// Has two uses: with a record it adds one client to the list, and with null it writes the forms.
// The null call has to come last, since the list is complete only then.
void q9wMultiUserPane::StatRecord(StrDict *record)
{
    if (request->probeCache.passwordNeeded)
        return;
    if (!record) {
        WriteForm();
        return;
    }
    StrPtr *name = record->GetVar("client");
    if (!name || !Offered(record))
        return;
    // The list is opened by the first client that is accepted, so listStarted also tells WriteForm
    // whether there is a list to show at all.
    if (!listStarted) {
        StrBuf onChange(kOnChange);
        if (request->browserKind == 1)
            onChange << "document.enterForm.Client.focus();";
        clientList.Select("cliList", 0, 0, onChange.Text(), kOnFocus);
    }
    q9wStrBuf escaped;
    escaped.HtmlEscape(*name, request->unicode, 0);
    // The first argument is 1 for the first client and 0 for later ones, so listStarted may be set
    // only after this line.
    clientList.Option(!listStarted, escaped.Text()) << escaped << "\n";
    listStarted = 1;
}

void q9wMultiUserPane::ErrorBox(const char *text)
{
    BeginPane();
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), request->unicode, 0);
    q9wHtml h;
    h.Tr().Td();
    h.Font(nullptr, "#FF0000") << escaped;
    h.FontEnd().TdEnd().TrEnd();
    request->WriteOrCapture(h);
}

void q9wMultiUserPane::Explanation(q9wHtml &h)
{
    // A message from the caller takes precedence over the err code of the URL. A leading "<p>" is
    // cut off, so "<p>No such client" continues the current line.
    if (message.Length()) {
        const char *text = message.Text();
        if (!strncmp(text, "<p>", 3))
            text += 3;
        h.Font(nullptr, "#FF0000") << text;
        h.FontEnd();
        return;
    }
    int unicode = request->unicode;
    q9wStrBuf user, client, host, prefix;
    user.HtmlEscape(request->api->GetUser(), unicode, 0);
    client.HtmlEscape(request->api->GetClient(), unicode, 0);
    host.HtmlEscape(request->api->GetHost(), unicode, 0);
    prefix.HtmlEscape(request->clientRootPrefix, unicode, 0);
    StrPtr *err = request->query.GetVar("err");
    // Only a single character counts: "3" gives 3, while "12" or a missing err gives 0. Another
    // character, such as "x" with 72, matches no case and also ends in the default text.
    int code = err && err->Length() == 1 ? err->Text()[0] - '0' : 0;
    q9wHtml text;
    switch (code) {
    case 1:
        text << "Client '" << client << "' does not exist";
        break;
    case 2:
        text << "Only clients owned by '" << user << "' can be used.";
        break;
    case 3:
        text << "Clients whose host field is not specified can not be used.";
        break;
    case 4:
        text << "Invalid client";
        break;
    case 5:
        text << "Client '" << client << "' can not be used on '" << host << "'";
        break;
    case 6:
        text << "You are only allowed to use a client whose root begins with " << prefix;
        break;
    default:
        // The one text that is no error: it goes straight to the page and returns before the red
        // font is applied.
        h << "You have successfully logged in as user \"" << user
          << "\". Before proceeding you need to choose a client.";
        return;
    }
    h.Font(nullptr, "#FF0000") << text;
    h.FontEnd();
}

// Writes the selection form and, where allowed, the forms for creating a client and for browsing
// without one, then closes the pane through EndPane.
void q9wMultiUserPane::WriteForm()
{
    BeginPane();
    q9wHtml h;
    h.Tr().Td().Dl();
    // A remote browser that may not switch clients gets none of the forms; the list markup around
    // them is still opened and closed.
    if (local || !request->SecurityOn(Sec::NoClientSwitch)) {
        Explanation(h);
        StrBuf post;
        request->ActionLink(post, request->leafName.Text(), Ac::ClientChoicePost, nullptr);
        h << "<p><ul>";
        h << "<li><b>Select an existing client:</b>";
        // Each form holds its whole table.
        h.Br().Form(post.Text(), "enterForm");
        h.Table("0", nullptr, "2", "0");
        h.Tr().Td();
        // With a list on the page the label depends on scripting: with scripts the list fills the
        // field, without them the name has to be typed or chosen with a button of its own.
        if (listStarted)
            h << "<script language=\"JavaScript\" type=\"text/javascript\">"
                 "document.write('Client name: ');</script><noscript>Enter client name:"
                 "</noscript>";
        else
            h << "Enter client name: ";
        h.TdEnd().Td();
        h.TextInput("Client", nullptr, 32, "client");
        h << kFocusClient;
        h.SubmitButton("save", "Select");
        h.TdEnd().TrEnd();
        // The list gets a last entry without a name, whose 63 non-breaking spaces keep the box
        // wide even when the client names are short.
        if (listStarted) {
            clientList.Option(0, nullptr);
            for (int i = 0; i < 63; ++i)
                clientList << "&nbsp;";
            clientList << "\n";
            clientList.SelectEnd();
            h.Tr().Td() << "<noscript>Or choose client from list:</noscript>";
            h.TdEnd().Td() << clientList;
            h << "<noscript>";
            h.SubmitButton("cliListBtn", "Select");
            h << "</noscript>";
            h.TdEnd().TrEnd();
        }
        // The note appears only where Offered also leaves out clients without a host, namely for a
        // remote browser with HostlessClients off.
        if (!local && !request->SecurityOn(Sec::HostlessClients) &&
            !request->SecurityOn(Sec::AllClients)) {
            q9wStrBuf host;
            host.HtmlEscape(request->api->GetHost(), request->unicode, 0);
            // The received address, in the form a browser requests as it
            // stands (its escapes kept as they are).
            StrBuf notes;
            AppendAddress(notes, request->url);
            notes << "#remote";
            h.Tr(nullptr, nullptr, nullptr, "remote").Td();
            h << "Note: only clients that are associated with host machine '" << host
              << "'can be used.<br>";
            h.Anchor(notes.Text()) << "See notes below on working remotely.";
            h.AnchorEnd().TdEnd().TrEnd();
        }
        h.TableEnd();
        // After a login the choice goes on to the page the login was to
        // return to, as the login would have.
        StrBuf back;
        q9wAuthView::ReturnUrl(request, back);
        h.ReturnField(back.Text()).FormEnd();
        if (local || request->SecurityOn(Sec::CreateClients)) {
            h << "<p><li><b>Create a new client:</b>";
            h.Br().Form(post.Text(), "create");
            h.Table("0", nullptr, "2", "0");
            h.Tr().Td() << "New client name:";
            h.TdEnd().Td();
            h.TextInput("newClient", nullptr, 32);
            h.SubmitButton("create", "Create");
            h.Br() << "(name must not contain spaces)";
            h.TdEnd().TrEnd().TableEnd().FormEnd();
        }
        if (request->options && request->options->GetValue('M', 0, 0)) {
            // These calls change the state of the request itself, so they come before StateURL
            // builds the address and after the addresses of the other forms have been taken.
            request->SetStateArg("md", "d");
            request->SetStateArg("cl", nullptr);
            request->SetStateArg("bo", "1");
            StrBuf browse;
            request->StateURL(browse, nullptr, "path", "//");
            q9wURL::AppendQuery(browse, Ac::DepotTree, nullptr, 0);
            h << "<p><li><b>Skip client selection, I only want to browse the depot:</b>";
            h.Br().Form(browse.Text());
            h.Table("0", nullptr, "2", "0");
            h.Tr().Td() << "A client is not needed if you are not making changes to the depot";
            h.Br();
            h.SubmitButton("Browse Depot", "Browse Depot");
            h.TdEnd().TrEnd().TableEnd().FormEnd();
        }
        h << "</ul>";
    }
    h.DlEnd().TdEnd().TrEnd();
    request->WriteOrCapture(h);
    // Has to be set before the call below, because EndPane does nothing until the form is written.
    formWritten = 1;
    EndPane();
}

// A call that comes before the form, such as one at the end of a command, has no effect; otherwise
// the table would be closed too early. The notes on remote work follow as a row of their own,
// outside the pane's table.
void q9wMultiUserPane::EndPane()
{
    if (!formWritten)
        return;
    q9wHtml h;
    h.TableEnd().TdEnd().TrEnd();
    if (!local) {
        q9wStrBuf host;
        host.HtmlEscape(request->api->GetHost(), request->unicode, 0);
        h.Tr().Td();
        h.Table("0", "100%", "1", "0", "#D1D5DA").Tr().Td();
        h.Table("0", "100%", "15", "0", "#F1F5FA").Tr().Td();
        h << "<a name=\"remote\"></a><b>Working remotely:</b><p>All workspace files are stored on "
             "the computer that is running the Q9Web application ('"
          << host << kRemoteNotes;
        h.TdEnd().TrEnd().TableEnd().TdEnd().TrEnd().TableEnd();
        h.TdEnd().TrEnd();
    }
    h.Comment("END MULTIUSER PANE");
    request->WriteOrCapture(h);
}

// --- the page --------------------------------------------------------------

q9wClientChoiceView::q9wClientChoiceView(q9wRequest *r, const StrPtr *text) : q9wView(r)
{
    if (text)
        message.Set(*text);
    heading.Set("Choose Client");
    windowTitle.Set("Choose Client");
}

void q9wClientChoiceView::Body()
{
    // The level decides below whether "-u" is used, so it has to be known before the clients
    // command. An info run fetches it when the connection has none yet.
    if (!request->api->GetProtocol("server2")) {
        q9wPasswdTestPane info(this, request);
        request->CommandRunner("info", 0, nullptr, &info);
        request->EndCommand();
    }
    q9wMultiUserPane pane(this, request);
    pane.BeginPane();
    // At level 22 the command becomes "clients -u" with the user's name; at 21 it is plain
    // "clients", and Offered sorts out the owners.
    if (Level(request) > 21) {
        request->AddArg(StrRef("-u"));
        request->AddArg(request->api->GetUser());
    }
    request->CommandRunner("clients", 0, nullptr, &pane);
    request->EndCommand();
    // The message is read only while the form is written, so it is enough to set it just before
    // the null record that starts this.
    pane.message.Set(message);
    pane.StatRecord(nullptr);
}
