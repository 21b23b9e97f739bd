#include "web/chrome/q9winfopane.h"

#include "client/clientapi.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpagehead.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// Page sections (the state's "sho") that the bar reads.
const int kShowTool = 16;
const int kShowPath = 64;
const int kShowInfo = 128;
const int kShowLogo = 256;

const char kFocusScript[] = "document.getElementById('nextprev').checked=false";
const char kBlurScript[] = "document.getElementById('nextprev').checked=true";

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
    request->ActionLink(out, object.Text(), 152, nullptr);
}

void q9wInfoPane::StatRecord(StrBufDict *)
{
    int show = request->show;
    if (!(show & (kShowLogo | kShowInfo)))
        return;
    StrBuf target;
    FormAction(target);

    q9wHtml h;
    h.Comment("BEGIN INFO PANE");
    h.Table("0", "100%", "0", "1").Tr().Td();
    h.Table("0", "100%", "0", "1", (show & kShowTool) ? "#7F7F7F" : "#FFFFFF").Tr();
    bool bars = !request->hideRecent || !request->hideCommandBar || !request->hideGoBar;
    h.Td(nullptr, nullptr, bars ? "5" : nullptr);
    h.Table("0", "100%", "0", "0", nullptr, "fHeader").Tr();

    const char *logo = request->userFromBrowser ? "/logomultiIcon"
                       : request->viewerMode    ? "/logoviewerIcon"
                                                : "/logoproIcon";
    StrBuf logoUrl;
    q9wURL::MakeURL(logoUrl, logo, 20, nullptr, request->unicode);
    h.Td("middle", nullptr, nullptr, "2", nullptr, nullptr, nullptr, 0, "logo");
    h.Img(logoUrl.Text(), "46", "114", "", 1, "0");
    h.TdEnd();

    if (!(show & kShowInfo)) {
        h.TrEnd().TableEnd();
        h.Comment("END INFO PANE");
        request->WriteOrCapture(h);
        return;
    }
    ConnectionFacts(h);
    PathRow(h, target);
    h.TableEnd();
    h.Comment("END INFO PANE");
    request->WriteOrCapture(h);
}

void q9wInfoPane::ConnectionFacts(q9wHtml &h)
{
    ClientApi *api = request->api;
    // The column chooser shows the facts without links.
    bool links = request->action != 199;
    StrBuf root, top, object;
    request->StateLink(root, nullptr, "path", "//");
    request->StateLink(top, nullptr, "path", nullptr);

    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "statusLabel");
    h << "Server:";
    h.TdEnd();
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%");
    h.Table("0", nullptr, nullptr, "0").Tr();
    FactCell(h, api->GetPort(), root.Text(), links ? 151 : 0);

    if (!request->viewerMode) {
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "statusLabel");
        h << "User:";
        h.TdEnd();
        object.Set(top);
        object << api->GetUser();
        FactCell(h, api->GetUser(), object.Text(), links ? 76 : 0);
    }

    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "statusLabel");
    h << "Client:";
    h.TdEnd();
    object.Set(top);
    object << api->GetClient();
    FactCell(h, api->GetClient(), object.Text(), links && !request->viewerMode ? 75 : 0);

    h.TrEnd().TableEnd().TdEnd().TrEnd();
}

void q9wInfoPane::FactCell(q9wHtml &h, const StrPtr &value, const char *object, int ac)
{
    q9wStrBuf text;
    text.HtmlEscape(value, request->unicode, 0);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "connectionField");
    if (ac) {
        StrBuf url;
        q9wURL::MakeURL(url, object, ac, nullptr, request->unicode);
        h.Anchor(url.Text(), nullptr, "status");
        h << text;
        h.AnchorEnd();
    } else {
        h << text;
    }
    h.TdEnd();
}

void q9wInfoPane::PathRow(q9wHtml &h, const StrBuf &target)
{
    h.Tr();
    if (!(request->show & kShowPath)) {
        h.Td() << "&nbsp;";
        h.TdEnd().TrEnd();
        return;
    }
    const StrBuf &current = request->ContextAction() == 83 ? request->folder : request->file;
    q9wStrBuf value;
    value.HtmlEscape(current, request->unicode, 0);
    bool diffPage = q9wPageHead::IsDiffPage(request->action);

    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "statusPath");
    h << "Path:";
    h.TdEnd();
    h.Form(target.Text());
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, "pathField");
    h.TextInput("goField", value.Text(), 92, nullptr, nullptr, diffPage ? kFocusScript : nullptr,
                diffPage ? kBlurScript : nullptr);
    h << "&nbsp;";
    h.SubmitButton("Go", "Go");
    h.TdEnd();
    h.FormEnd();
    h.TrEnd();
}
