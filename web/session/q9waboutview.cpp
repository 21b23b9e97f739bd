/*
 * Builds the Information page as rows of a table nested in another. BeginPane opens both tables
 * and leaves them open, the callbacks of the "info" command add rows, and EndPane closes the
 * tables. Body runs the command with the pane as its receiver and then makes up for whichever of
 * the two calls the run left out; the flags begun and ended tell it and the pane what has
 * happened. The row helpers write their text as it is, so values are escaped before they are
 * passed on.
 */
#include "web/session/q9waboutview.h"

#include <cstring>

#include "support/options.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9woptionspec.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/server/securityletters.h"

namespace {

// The server's "info" fields shown, in this order.
const char *const kInfoFields[][2] = {
    {"userName", "User name:"},
    {"clientName", "Client name:"},
    {"clientHost", "Client host:"},
    {"clientRoot", "Client root:"},
    {"clientAddress", "Client address:"},
    {"serverAddress", "Server address:"},
    {"serverRoot", "Server root:"},
    {"serverDate", "Server date:"},
    {"serverUptime", "Server uptime:"},
    {"serverVersion", "Server version:"},
    {"authServer", "Authorization server:"},
    {"serverLicense", "Server license:"},
    {"proxyVersion", "Proxy version:"},
    {"brokerAddress", "Broker address:"},
    {"brokerVersion", "Broker version:"},
};

// StartupFlags words the letters d, r, J and s itself, so they have no entry here. Case matters: b
// and B are different options. A letter with neither an entry nor its own branch gets a row with
// an empty explanation.
const char *const kOptionTexts[][2] = {
    {"a", "Run without browser authentication"},
    {"b", "Run as browse-only 'Viewer' without authentication"},
    {"B", "Run as browse-only 'Viewer' using authentication"},
    {"c", "Quorvant client"},
    {"C", "Character set"},
    {"g", "Allow only users in this group (-M only)"},
    {"H", "Host name for client use"},
    {"i", "Run for inetd (socket on stdin/stdout)"},
    {"L", "Log http requests to this file"},
    {"l", "Restrict to local host"},
    {"M", "Multiuser"},
    {"m", "Custom MIME type map file"},
    {"p", "Quorvant server port number"},
    {"P", "Password in non-authenticated 'Viewer' mode"},
    {"T", "Show only the indicated tabs"},
    {"u", "Quorvant user"},
    {"U", "User to switch to after dropping root privileges"},
    {"v", "Debug modes"},
    {"w", "Q9Web port number"},
};

// The escaper reads a terminated text: pieces of a value are copied.
void Escaped(q9wHtml &h, const StrPtr &text)
{
    StrBuf whole;
    whole.Set(text);
    q9wStrBuf e;
    e.HtmlEscape(whole, 0, 0);
    h << e;
}

// Both texts are taken as finished HTML. A row has three cells, a spacer, the label and the value,
// which is why Heading and SpacerRow span "3"; a change in the number of cells must be made in all
// three helpers.
void Row(q9wHtml &h, const char *labelHtml, const char *valueHtml)
{
    h.Tr().Td().Img(q9wURL::ClearPixel(), "0", "12", "", 1).TdEnd();
    h.Td("top") << labelHtml;
    h.TdEnd().Td() << valueHtml;
    h.TdEnd().TrEnd();
}

void Heading(q9wHtml &h, const char *text)
{
    h.Tr().Td("top", nullptr, "3").StartTag("b") << text;
    h.EndTag("b").TdEnd().TrEnd();
}

void SpacerRow(q9wHtml &h)
{
    h.Tr().Td(nullptr, nullptr, "3").Img(q9wURL::ClearPixel(), "5", "1", "", 1).TdEnd().TrEnd();
}

} // namespace

q9wAboutPane::q9wAboutPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

q9wAboutPane::~q9wAboutPane() = default;

void q9wAboutPane::BeginPane()
{
    // Set before anything is written, so that Body does not open the tables a second time.
    begun = 1;
    q9wHtml h;
    h.Comment("BEGIN ABOUT CONTENT");
    h.Tr().Td().Span("title") << "Information:";
    h.SpanEnd().TdEnd().TrEnd();
    h.Tr().Td().Img(q9wURL::GrayPixel(), "1", "100%", "", 1).TdEnd().TrEnd();
    // This cell and the inner table opened in it stay open across calls. Each later Row lands in
    // the inner table until EndPane closes both.
    h.Tr().Td().Table("0", "100%", "8", "1");
    h.Tr(nullptr, nullptr, "#FFFFFF").Td().Table("0", nullptr, "2", "0", "#FFFFFF");
    Heading(h, "Application:");

    StrBuf version;
    version << "Q9Web/" << q9wHtml::kRelease << "/" << q9wHtml::kPlatform << "/" << q9wHtml::kBuild;
    Row(h, "Q9Web version:", version.Text());
    // The options pointer may be null, which counts as single user.
    StrBuf mode(request->viewerMode ? "Viewer (disabled sync/edit/add/delete etc.); "
                                    : "Standard (enabled sync/edit/add/delete etc.); ");
    mode << (request->options && request->options->GetValue('M', 0, 0) ? "multi user"
                                                                       : "single user");
    Row(h, "Q9Web mode:", mode.Text());
    q9wStrBuf agent;
    agent.HtmlEscape(request->userAgent, request->unicode, 0);
    Row(h, "Browser version:", agent.Text());
    SpacerRow(h);
    Heading(h, "Server:");
    Send(h);
}

// The loop runs over the fixed list and not over the record, so the list sets the order and a
// field outside it is not shown. A record holding only serverVersion and userName gives two rows,
// userName first.
void q9wAboutPane::StatRecord(StrBufDict *record)
{
    if (!record)
        return;
    q9wHtml h;
    for (auto &field : kInfoFields) {
        StrPtr *value = record->GetVar(field[0]);
        if (!value)
            continue;
        q9wStrBuf escaped;
        escaped.HtmlEscape(*value, request->unicode, 0);
        Row(h, field[1], escaped.Text());
    }
    Send(h);
}

// Splits the line at its first colon, which stays with the label; later colons belong to the
// value. "Server root: /a:b" has its colon at index 11, so the label is the first 12 characters
// and the value is " /a:b". A line without a colon becomes a label with an empty value.
void q9wAboutPane::InfoLine(const char *text, int)
{
    const char *colon = strchr(text, ':');
    StrRef label(text, colon ? (int)(colon + 1 - text) : (int)strlen(text));
    StrRef value(colon ? colon + 1 : "");
    q9wStrBuf l, v;
    l.HtmlEscape(label, request->unicode, 0);
    v.HtmlEscape(value, request->unicode, 0);
    q9wHtml h;
    Row(h, l.Text(), v.Text());
    Send(h);
}

void q9wAboutPane::EndPane()
{
    // Body calls this after the command whether or not the run already did, so a second call must
    // not write the closing tags again.
    if (ended)
        return;
    ended = 1;
    q9wHtml h;
    SpacerRow(h);
    // The null test comes first because StartupFlags takes the options by reference.
    if (request->options && (request->IsLocal() || request->SecurityOn(Sec::ShowFlags))) {
        Heading(h, "Startup Flags:");
        StartupFlags(*request->options, h);
    }
    // Undoes BeginPane from the inside out: the inner table with its cell and row, then the outer
    // table with its cell and row.
    h.TableEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
    h.Comment("END ABOUT CONTENT");
    Send(h);
}

void q9wAboutPane::StartupFlags(Options &options, q9wHtml &h)
{
    // The walk starts at the second character of the specification. The characters ':' and '+' in
    // it are marks on a letter and not options, so they are passed over.
    for (const char *p = q9wOptionSpec + 1; *p; ++p) {
        char letter = *p;
        if (letter == ':' || letter == '+')
            continue;
        StrPtr *value = options.GetValue(letter, 0, 0);
        if (!value)
            continue;
        char flag[2] = {letter, 0};
        q9wHtml label, text;
        label << "-" << flag << " ";
        // The mask has a fixed width, so it does not give away the length of the password either.
        // For J only the first character goes beside the letter; the rest appears in the
        // explanation, so a value of "xabc" gives "-J x" and "abc" in quotes. A value of "true" is
        // left out and the letter stands alone.
        if (letter == 'P')
            label << "********";
        else if (letter == 'J')
            Escaped(label, StrRef(value->Text(), value->Length() ? 1 : 0));
        else if (*value != "true")
            Escaped(label, *value);

        if (letter == 'd') {
            text << "Default file filter ";
            Escaped(text, *value);
        } else if (letter == 'r') {
            text << "Only allow clients whose roots begin with ";
            Escaped(text, *value);
        } else if (letter == 'J') {
            text << "\"";
            Escaped(text, StrRef(value->Length() ? value->Text() + 1 : ""));
            text << "\"";
        } else if (letter == 's') {
            SecurityLetters(*value, text);
        } else {
            for (auto &o : kOptionTexts)
                if (o[0][0] == letter)
                    text << o[1];
        }
        Row(h, label.Text(), text.Text());
    }
}

void q9wAboutPane::SecurityLetters(const StrPtr &letters, q9wHtml &h)
{
    for (int i = 0; i < letters.Length(); ++i) {
        char c = letters[i];
        const SecurityLetter *row = FindSecurityLetter(c);
        // A known letter is followed by a break only when another letter comes after it.
        bool more = i + 1 < letters.Length();
        if (row) {
            h.Extend(row->letter);
            h << " = " << row->AboutMeaning();
            if (more)
                h << "<br>";
            continue;
        }
        h << "<font color=\"#FF0000\">";
        // The letter comes from the command line and may be a character such as "<", so it is
        // escaped; the letter of a known row comes from the program's own table.
        Escaped(h, StrRef(&c, 1));
        h << " = ignored - invalid flag</font><br>";
    }
}

q9wAboutView::q9wAboutView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Information");
    windowTitle.Set("Information");
}

q9wAboutView::~q9wAboutView() = default;

void q9wAboutView::Body()
{
    q9wAboutPane pane(this, request);
    request->CommandRunner("info", 0, nullptr, &pane);
    request->EndCommand();
    // The application rows and the closing stand whatever the command did.
    if (!pane.begun)
        pane.BeginPane();
    pane.EndPane();
}

int q9wAboutView::UpdatePane() { return 1; }

void q9wAboutView::MenuPane() { WriteMenuBar("serverinfo"); }
