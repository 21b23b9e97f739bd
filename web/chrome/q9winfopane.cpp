/*
 * Builds the page header by joining fixed pieces of markup with the few parts that depend on the
 * request. StatRecord drives it: it picks the frame, cell and logo, then lets ConnectionFacts and
 * PathRow append to the same q9wHtml, which goes out through WriteOrCapture at the end. Many
 * pieces open tags that a later piece closes, so they fit together only in the order StatRecord
 * and its helpers write them. The section bits in request->show decide how far the bar goes:
 * nothing, the logo alone, or the logo with the facts and the path row.
 */
#include "web/chrome/q9winfopane.h"

#include "client/clientapi.h"
#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpagehead.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// Page sections (the state's "sho") that the bar reads.
const int kShowTool = 16;
// These are single bits, tested one by one. With show 256 the bar ends after the logo; with 208
// (16 + 64 + 128) it has the toolbar's frame, the logo, the facts and the path form.
const int kShowPath = 64;
const int kShowInfo = 128;
const int kShowLogo = 256;

// PathRow gives these to the path field on diff pages and null on others.
const char kFocusScript[] = "document.getElementById('nextprev').checked=false";
const char kBlurScript[] = "document.getElementById('nextprev').checked=true";

// The bar's pieces that no request changes (see q9wFixedHtml), in the
// order they stand.
q9wFixedHtml barStart([](q9wHtml &h) {
    h.Comment("BEGIN INFO PANE");
    h.Table("0", "100%", "0", "1").Tr().Td();
});
// The frame under the toolbar's colour, or under white without a toolbar.
q9wFixedHtml toolFrame([](q9wHtml &h) { h.Table("0", "100%", "0", "1", "#7F7F7F").Tr(); });
// Opens the same tags as toolFrame, so whatever closes the frame need not know which of the two
// was written.
q9wFixedHtml plainFrame([](q9wHtml &h) { h.Table("0", "100%", "0", "1", "#FFFFFF").Tr(); });
// The header cell spans the bars below it.
q9wFixedHtml barsCell([](q9wHtml &h) { h.Td(nullptr, nullptr, "5"); });
q9wFixedHtml plainCell([](q9wHtml &h) { h.Td(); });
// Leaves the table, its row and the logo's cell open. WriteLogo closes the cell; the row goes on
// with the facts or is ended by logoOnlyEnd.
q9wFixedHtml headerStart([](q9wHtml &h) {
    h.Table("0", "100%", "0", "0", nullptr, "fHeader").Tr();
    h.Td("middle", nullptr, nullptr, "2", nullptr, nullptr, nullptr, 0, "logo");
});

// Runs while a fixed piece is made, with no request at hand, so the url is built with 0 where
// FactCell passes request->unicode.
void WriteLogo(q9wHtml &h, const char *logo)
{
    StrBuf url;
    q9wURL::MakeURL(url, logo, Ac::Icon, nullptr, 0);
    h.Img(url.Text(), "46", "114", "", 1, "0");
    h.TdEnd();
}

q9wFixedHtml multiUserLogo([](q9wHtml &h) { WriteLogo(h, "/logomultiIcon"); });
q9wFixedHtml viewerLogo([](q9wHtml &h) { WriteLogo(h, "/logoviewerIcon"); });
q9wFixedHtml proLogo([](q9wHtml &h) { WriteLogo(h, "/logoproIcon"); });

// Stands in for the facts and the path row: it ends only what headerStart opened and leaves the
// frame around it open.
q9wFixedHtml logoOnlyEnd([](q9wHtml &h) {
    h.TrEnd().TableEnd();
    h.Comment("END INFO PANE");
});

void WriteLabel(q9wHtml &h, const char *label)
{
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "statusLabel");
    h << label;
    h.TdEnd();
}

// After its label this opens a wide cell with a table of its own, whose single row takes the
// server's value and then the user and client cells. factsEnd closes all of it.
q9wFixedHtml serverLabel([](q9wHtml &h) {
    WriteLabel(h, "Server:");
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
    h.Table("0", nullptr, nullptr, "0").Tr();
});
q9wFixedHtml userLabel([](q9wHtml &h) { WriteLabel(h, "User:"); });
q9wFixedHtml clientLabel([](q9wHtml &h) { WriteLabel(h, "Client:"); });
q9wFixedHtml factStart([](q9wHtml &h) {
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "connectionField");
});
q9wFixedHtml linkedFactEnd([](q9wHtml &h) { h.AnchorEnd().TdEnd(); });
q9wFixedHtml factEnd([](q9wHtml &h) { h.TdEnd(); });
// Closes from the inside out: the facts' row and table, the cell around them from serverLabel, and
// last the header row that headerStart began.
q9wFixedHtml factsEnd([](q9wHtml &h) { h.TrEnd().TableEnd().TdEnd().TrEnd(); });

// Keeps a second row in the header table when the path section is off.
q9wFixedHtml noPathRow([](q9wHtml &h) {
    h.Tr();
    h.Td() << "&nbsp;";
    h.TdEnd().TrEnd();
});
q9wFixedHtml pathLabel([](q9wHtml &h) {
    h.Tr();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "statusPath");
    h << "Path:";
    h.TdEnd();
});
q9wFixedHtml pathCell([](q9wHtml &h) {
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "pathField");
});
// The form was opened after the path cell, so it has to end before that cell does.
q9wFixedHtml pathEnd([](q9wHtml &h) {
    h << "&nbsp;";
    h.SubmitButton("Go", "Go");
    h.FormEnd();
    h.TdEnd();
    h.TrEnd();
});
q9wFixedHtml barEnd([](q9wHtml &h) {
    h.TableEnd();
    h.Comment("END INFO PANE");
});

} // namespace

q9wInfoPane::q9wInfoPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

q9wInfoPane::~q9wInfoPane() = default;

void q9wInfoPane::FormAction(StrBuf &out)
{
    StrBuf object;
    if (request->mode == 2)
        request->StateLink(object, nullptr, "path", request->path.Text());
    else
        object.Set(request->leafName);
    out.Clear();
    request->ActionLink(out, object.Text(), Ac::PathFieldPost, nullptr);
}

void q9wInfoPane::StatRecord(StrBufDict *)
{
    int show = request->show;
    // Either bit is enough to go on, and the logo is written in both cases; kShowInfo alone does
    // not leave it out.
    if (!(show & (kShowLogo | kShowInfo)))
        return;
    StrBuf target;
    FormAction(target);

    q9wHtml h;
    h.Reserve(2048);
    h << barStart.Text() << ((show & kShowTool) ? toolFrame : plainFrame).Text();
    // One bar that is not hidden is enough for the spanning cell. With hideRecent and
    // hideCommandBar set but hideGoBar clear, barsCell is still chosen.
    bool bars = !request->hideRecent || !request->hideCommandBar || !request->hideGoBar;
    h << (bars ? barsCell : plainCell).Text() << headerStart.Text();
    // The order of the tests matters: userFromBrowser wins even when viewerMode is set too.
    h << (request->userFromBrowser ? multiUserLogo
          : request->viewerMode    ? viewerLogo
                                   : proLogo)
             .Text();

    if (!(show & kShowInfo)) {
        h << logoOnlyEnd.Text();
        request->WriteOrCapture(h);
        return;
    }
    ConnectionFacts(h);
    PathRow(h, target);
    h << barEnd.Text();
    request->WriteOrCapture(h);
}

void q9wInfoPane::ConnectionFacts(q9wHtml &h)
{
    ClientApi *api = request->api;
    // The column chooser shows the facts without links.
    bool links = request->action != Ac::HideListviewColumns;
    StrBuf root, top, object;
    q9wStateLinks stateLinks(request);
    // root is the link object for the server's fact. top is the base to which the user's or
    // client's name is appended.
    stateLinks.Path(root, {{"path", "//"}});
    stateLinks.Path(top, {{"path", nullptr}});

    h << serverLabel.Text();
    FactCell(h, api->GetPort(), root.Text(), links ? Ac::About : 0);

    // Viewer mode leaves out the user's label and cell, while the client below is still shown, but
    // as plain text.
    if (!request->viewerMode) {
        h << userLabel.Text();
        object.Set(top);
        object << api->GetUser();
        FactCell(h, api->GetUser(), object.Text(), links ? Ac::EditUser : 0);
    }

    h << clientLabel.Text();
    // object may still hold the user's name, so it starts again from top. For user "ann" and
    // client "ws" it is top + "ann" and then top + "ws", not both names in a row.
    object.Set(top);
    object << api->GetClient();
    FactCell(h, api->GetClient(), object.Text(),
             links && !request->viewerMode ? Ac::EditClient : 0);

    h << factsEnd.Text();
}

// Both branches start with factStart and must end the cell themselves; the linked one ends its
// anchor first. An action of 0 means no link, and object is then not read.
void q9wInfoPane::FactCell(q9wHtml &h, const StrPtr &value, const char *object, int ac)
{
    h << factStart.Text();
    if (ac) {
        StrBuf url;
        q9wURL::MakeURL(url, object, ac, nullptr, request->unicode);
        h.Anchor(url.Text(), nullptr, "status");
        AppendHtmlEscaped(h, value, request->unicode, 0);
        h << linkedFactEnd.Text();
    } else {
        AppendHtmlEscaped(h, value, request->unicode, 0);
        h << factEnd.Text();
    }
}

void q9wInfoPane::PathRow(q9wHtml &h, const StrBuf &target)
{
    if (!(request->show & kShowPath)) {
        h << noPathRow.Text();
        return;
    }
    // The field starts with the folder in the depot tree's context and with the file in any other.
    const StrBuf &current =
        request->ContextAction() == Ac::DepotTree ? request->folder : request->file;
    q9wStrBuf value;
    value.HtmlEscape(current, request->unicode, 0);
    bool diffPage = q9wPageHead::IsDiffPage(request->action);

    // The form stands inside the cell: a form between the cells of a row
    // is closed by the browser at once, before its field.
    h << pathLabel.Text();
    h << pathCell.Text();
    h.Form(target.Text());
    h.TextInput("goField", value.Text(), 92, nullptr, nullptr, diffPage ? kFocusScript : nullptr,
                diffPage ? kBlurScript : nullptr);
    h << pathEnd.Text();
}
