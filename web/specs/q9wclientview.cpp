/*
 * Draws a client spec as a page or as an edit form, on top of the general spec pane. The two views
 * differ in the edit flag they give q9wClientPane and in the name they pass to RunSpec.
 * RenderField sends a field to the edit or the show variant, and a result of 1 means the row has
 * been written, while 0 leaves it to the caller. The option words, their labels and the proposed
 * root are shared by the drawing methods and by PostedControls, which must count the same controls
 * that the form shows.
 */
#include "web/specs/q9wclientview.h"

#include <cstring>

#include "client/clientapi.h"
#include "support/strtools.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/web822.h"

namespace {

// The client options as the display page words them.
const char *const kShowText[7] = {
    "Unopened files writable on client",         "Client spec write-protected",
    "Data compression between client/server",    "Sync deletes empty client directories",
    "Mod time set to depot submission time",     "Sync overwrites writable unopened files",
    "No CR/LF translation between depot/client",
};

bool ClientNameOk(const StrPtr &name) { return q9wClientRootPane::ValidClientName(name); }

} // namespace

// The index ties this table to optText and kShowText, so all three must keep the same order.
// "nocrlf" has to stay last, because OptionsBoxes leaves it out by stopping at six.
const char *const q9wClientPane::option[7] = {"allwrite", "locked",  "compress", "rmdir",
                                              "modtime",  "clobber", "nocrlf"};
const char *const q9wClientPane::optText[7] = {
    "Unopened files writable on client <I>(allwrite)</I>",
    "Client spec write-protected <I>(locked)</I>",
    "Compression between client/server <I>(compress)</I>",
    "Sync deletes empty client directories <I>(rmdir)</I>",
    "Mod time set to depot submit time <I>(modtime)</I>",
    "Sync overwrites writable unopened files <I>(clobber)</I>",
    "No CR/LF translation on client <I>(nocrlf)</I>",
};

q9wClientPane::q9wClientPane(q9wView *v, q9wRequest *r, int edit) : q9wNamedSpecPane(v, r, edit) {}

// Decides whether Owner, Root and AltRoots may be edited: for a local browser, or when the
// EditRootsAndOwner setting is on.
bool q9wClientPane::MayChangePlace()
{
    return request->IsLocal() || request->SecurityOn(Sec::EditRootsAndOwner);
}

int q9wClientPane::IsHiddenField(const char *) { return 0; }

int q9wClientPane::IsReadOnlyField(const char *tag)
{
    if (MayChangePlace())
        return 0;
    return !strcmp(tag, "Owner") || !strcmp(tag, "Root") || !strcmp(tag, "AltRoots");
}

int q9wClientPane::RenderField(const char *tag, StrBufDict *values, int, SpecField *)
{
    return specEditable ? RenderEditField(tag, values) : RenderShowField(tag, values);
}

// A slash anywhere in the prefix selects "/", otherwise "\" is used. "/home/" and "ws" give
// "/home/ws", and "C:\work" and "ws" give "C:\work\ws". An empty prefix would give "\ws", so
// callers test its length first.
void q9wClientPane::NewClientRoot(const StrPtr &prefix, const StrPtr &client, StrBuf &out)
{
    char separator = strchr(prefix.Text(), '/') ? '/' : '\\';
    out.Set(prefix);
    if (!prefix.Length() || prefix.Text()[prefix.Length() - 1] != separator)
        out.Extend(separator);
    out.Append(client.Text(), client.Length());
}

void q9wClientPane::OptionsBoxes(StrBufDict *values)
{
    const StrPtr *value = values ? values->GetVar("Options") : nullptr;
    StrBuf store;
    char *words[7];
    // words points into store, which must therefore live as long as the words are used. A missing
    // Options value gives no words and leaves the boxes unticked.
    int count = StrTools::SplitWordsQuoted(&store, value ? value->Text() : "", words, 7);
    // The line-end box appears just when the spec itself has such a word. strstr finds both "crlf"
    // and "nocrlf", so either setting brings up the seventh box.
    int crlf = 0;
    for (int i = 0; i < count; ++i)
        if (strstr(words[i], "crlf"))
            crlf = 1;
    q9wHtml h;
    OpenEditRow(h, "Options:", "top", nullptr);
    h.Table("0", "100%").Tr();
    for (int n = 0; n < (crlf ? 7 : 6); ++n) {
        int ticked = 0;
        // Whole words are compared, so "noallwrite" does not tick the "allwrite" box.
        for (int i = 0; i < count; ++i)
            if (!strcmp(words[i], option[n]))
                ticked = 1;
        char id[2] = {(char)('0' + n), 0};
        h.Td("top").CheckBox("Options", option[n], ticked, nullptr, id);
        h.TextWithLink(optText[n], id);
        h.TdEnd();
        // Two boxes go in a row, and a new row starts after n = 1, 3 and 5. The last row, holding
        // the seventh box or nothing, is closed below the loop.
        if (n % 2 == 1)
            h.TrEnd().Tr();
    }
    h.TrEnd().TableEnd();
    CloseEditRow(h);
    Send(h);
}

void q9wClientPane::PostedControls(StrBufDict *, Web822FormSize &form)
{
    // All seven words are added, whatever is ticked or shown, so the size is enough for the
    // fullest form.
    for (const char *word : option)
        form.Add(StrRef("Options"), StrRef(word));
    // This is the condition under which RenderEditField proposes a root. The two must change
    // together.
    if (request->clientRootPrefix.Length() && request->newClient) {
        StrBuf root;
        NewClientRoot(request->clientRootPrefix, request->api->GetClient(), root);
        form.Add(StrRef("Root"), root);
    }
}

int q9wClientPane::RenderEditField(const char *tag, StrBufDict *values)
{
    if (!strcmp(tag, "Options")) {
        OptionsBoxes(values);
        return 1;
    }
    if (!strcmp(tag, "View")) {
        StrBuf lines;
        ListLines(values, "View", lines);
        q9wHtml h;
        OpenEditRow(h, "View:", "top", nullptr);
        h.TextArea("View", 6, fieldWidth) << lines;
        h.TextAreaEnd();
        CloseEditRow(h);
        Send(h);
        return 1;
    }
    if (!strcmp(tag, "Root") && request->clientRootPrefix.Length() && request->newClient) {
        StrBuf root, value;
        NewClientRoot(request->clientRootPrefix, request->api->GetClient(), root);
        Escaped(root, value);
        q9wHtml h;
        OpenEditRow(h, "Root:", "top", nullptr);
        // Without the right to edit roots the user sees the root as plain text, and the hidden
        // input makes sure it is still posted.
        if (request->SecurityOn(Sec::EditRootsAndOwner))
            h.TextInput("Root", value.Text(), fieldWidth);
        else {
            h << value;
            h.HiddenInput("Root", value.Text());
        }
        CloseEditRow(h);
        Send(h);
        return 1;
    }
    return 0;
}

int q9wClientPane::RenderShowField(const char *tag, StrBufDict *values)
{
    if (!strcmp(tag, "Description"))
        return DescriptionRow(values);
    if (strcmp(tag, "Options"))
        return 0;
    const StrPtr *value = values ? values->GetVar("Options") : nullptr;
    q9wHtml h;
    OpenShowRow(h, "Options:");
    const char *p = value ? value->Text() : "";
    // Takes the words one at a time. In "allwrite nocrlf" the first is 8 long and matches entry 0,
    // then p steps over the blank and the 6 letters of "nocrlf" match entry 6. Comparing lengths
    // first keeps a word from matching by its beginning alone. Words outside the table, such as
    // "noallwrite", print nothing, and a double blank is passed over as an empty word.
    while (*p) {
        const char *blank = strchr(p, ' ');
        int length = blank ? (int)(blank - p) : (int)strlen(p);
        for (int n = 0; n < 7; ++n)
            if ((int)strlen(option[n]) == length && !strncmp(p, option[n], length)) {
                h << kShowText[n];
                h.Br();
            }
        p += length;
        if (*p)
            ++p;
    }
    h.TdEnd().TrEnd();
    Send(h);
    return 1;
}

void q9wClientPane::NameExists(StrBufDict *)
{
    q9wHtml h;
    h.Br();
    // The record may be absent or lack the name, in which case the question is asked without a
    // link.
    const StrPtr *client = firstRecord ? firstRecord->GetVar("Client") : nullptr;
    if (client) {
        StrBuf url, name;
        SpecPageUrl(*client, Ac::ViewClient, url);
        Escaped(*client, name);
        h.Anchor(url.Text()) << name;
        h.AnchorEnd() << " is the name of an existing client.";
    } else {
        h << "You have entered the name of an existing client.";
    }
    h.Br() << "Do you want to switch to this client?";
    h.Br().Br();
    h.SubmitButton("editexistingyes", "Yes");
    // With scripting, "No" goes back to the filled-in form in the browser's history. Without it, a
    // submit button sends "editexistingno" to the server instead.
    h << "<script language=\"JavaScript\">\n"
      << "document.write('<input type=\"button\" name=\"editexistingno\" value=\"No\" "
         "onClick=\"history.go(-1)\">');\n"
      << "</script>\n<noscript>";
    h.SubmitButton("editexistingno", "No");
    h << "</noscript>\n";
    Send(h);
}

void q9wClientPane::FormAction(StrBuf *out)
{
    // A code of 0 means that none was set, and the form then posts to SaveClient.
    FormUrl(formActionCode ? formActionCode : Ac::SaveClient, nullptr, 0, out);
}

void q9wClientPane::SetFormActionCode(int ac) { formActionCode = ac; }

void q9wClientPane::EndPane()
{
    const StrBuf &leaf = request->leafName;
    const StrPtr &own = request->api->GetClient();
    int action = request->action;
    q9wHtml h;
    if (nameExists) {
        // The question stands alone: no title row opened a frame.
        h.FormEnd().Comment("END SPEC PANE");
        Send(h);
        return;
    }
    // The base class ends the edit form and the page of the user's own client. The cases below do
    // not call it, so they close the title's frame themselves.
    if (specEditable || (action == Ac::ViewClient && (!leaf.Length() || leaf == own))) {
        q9wSpecPane::EndPane();
        return;
    }
    if (action == Ac::SwitchedToClient) {
        StrBuf name;
        Escaped(own, name);
        h.Tr().Td(nullptr, nullptr, "2") << "Switched to client " << name << ".";
        h.TdEnd().TrEnd();
    } else if (leaf.Length() && !(leaf == own) &&
               (request->IsLocal() || !request->SecurityOn(Sec::NoClientSwitch)) && !stopped &&
               !errorShown) {
        // The switch link is offered for a client other than the current one, if the browser is
        // local or switching is not turned off, and if the spec was shown without a stop or an
        // error.
        StrBuf url, name;
        SpecPageUrl(leaf, Ac::SwitchToClient, url);
        Escaped(leaf, name);
        h.Tr().Td(nullptr, nullptr, "2") << "Switch to client ";
        h.Anchor(url.Text()) << name;
        h.AnchorEnd().TdEnd().TrEnd();
    }
    // The frame the title row opened.
    if (titleFrame)
        for (int i = 0; i < 2; ++i)
            h.TableEnd().TdEnd().TrEnd();
    h.Comment("END SPEC PANE");
    Send(h);
}

// --- the pages ---------------------------------------------------------------

q9wClientView::q9wClientView(q9wRequest *r, int) : q9wSpecPageView(r, "Client ", "client") {}

void q9wClientView::Body()
{
    q9wClientPane pane(this, request, 0);
    RunSpec("client", pane, request->leafName, 1, "Invalid client name.");
}

q9wClientEditView::q9wClientEditView(q9wRequest *r)
    : q9wSpecPageView(r, "Edit Client Spec ", "editclient")
{
}

void q9wClientEditView::Body()
{
    q9wClientPane pane(this, request, 1);
    // A remote browser edits the client of its own connection only.
    StrBuf name;
    // For a remote browser the name stays empty, even if the address names a client.
    if (request->IsLocal())
        name.Set(request->leafName);
    RunSpec("client", pane, name, 1, "Invalid client name.", ClientNameOk);
}
