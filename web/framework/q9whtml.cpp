/*
 * Appends HTML to a text buffer through small methods that return the object, so that a page
 * fragment can be written as one chain of calls. Opening and closing tags are separate calls and
 * the methods here keep no record of open elements, so the caller's order decides whether the page
 * nests properly. Element text is mostly written as markup, which leaves escaping to the caller.
 * Larger writers, such as the login form, the select-all script and the text with a link, are
 * built from the small ones, and repeated spacer images come from a table shared by the whole
 * process.
 */
#include "web/framework/q9whtml.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "support/memotable.h"
#include "web/framework/q9wpagehead.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The spacer row under the select-all box.
constexpr auto kSelectAllSpacer =
    JoinTexts("document.write('<\\/td><\\/tr><tr><td><img src=\"", IconAddressOf("/clearpixelIcon"),
              "\" height=\"2\" width=\"1\" border=\"0\" alt=\"\"><\\/td>');\n");
// What follows an icon's name in its image element.
constexpr auto kIconQueryThenHeight = JoinTexts(kActionQuery<Ac::Icon>, "\" height=\"");

} // namespace

q9wHtml::~q9wHtml() = default;

// Compact output leaves out the line break, which a browser would show as a blank between inline
// elements. Methods that write the break as part of their own text, such as StartTag, ignore the
// setting.
q9wHtml &q9wHtml::Newline()
{
    if (!compact)
        Extend('\n');
    return *this;
}

// Document frame.

q9wHtml &q9wHtml::HtmlStart(const char *charset)
{
    *this << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
          << "\"http://www.w3.org/TR/REC-html40/loose.dtd\">\n"
          << "<Html>\n<Head>\n";
    // Without a charset no content type is declared in the page itself.
    if (charset) {
        StrBuf content("text/html; charset=");
        content << charset;
        *this << "\n<meta";
        Attr("http-equiv", "content-type").Attr("content", content.Text());
        *this << " />\n";
    }
    return *this;
}

// Takes plain text and escapes it, unlike H1 and Text, which write theirs as markup.
q9wHtml &q9wHtml::Title(const char *text)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), 0, 0);
    *this << "<Title>" << escaped << "</Title>\n";
    return *this;
}

q9wHtml &q9wHtml::RssLink(const char *title, const char *href)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(title), 0, 0);
    *this << "  <link";
    Attr("rel", "alternate").Attr("type", "application/rss+xml");
    Attr("title", escaped.Text()).LinkAttr("href", href);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::Base(const char *url, int https)
{
    StrBuf value;
    // Skipping four characters drops "http" and keeps the colon and everything after it.
    if (https && !strncmp(url, "http:", 5))
        value << "https" << (url + 4);
    else
        value << url;
    size_t len = strlen(url);
    // The empty address is tested before its last character is read; it becomes "/".
    if (url[0] != '/' && (len == 0 || url[len - 1] != '/'))
        value << "/";
    *this << "  <Base";
    LinkAttr("href", value.Text());
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::HeadEnd(const char *host)
{
    // The icon link is optional, but the viewport line and the end of the head are written in
    // either case, so this call has to come after everything meant for the head.
    if (host) {
        StrBuf icon("http://");
        icon << host << "/favicon.ico";
        *this << "<link";
        Attr("rel", "shortcut icon").LinkAttr("href", icon.Text()).Attr("type", "image/x-icon");
        *this << ">\n";
    }
    *this << "<meta";
    Attr("name", "viewport").Attr("content", "width=760, initial-scale=0.4, minimum-scale=0.4");
    *this << " />\n</Head>\n";
    return *this;
}

q9wHtml &q9wHtml::MetaRefresh(int seconds, const char *url)
{
    StrBuf content;
    // Gives the form the refresh header expects, such as "5; URL=/home".
    content << seconds << "; URL=" << url;
    *this << "<META";
    Attr("http-equiv", "Refresh").Attr("content", content.Text());
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::BodyStart(const char *bgcolor, const char *link, const char *vlink,
                            const char *leftmargin, const char *topmargin, const char *marginwidth,
                            const char *marginheight, const char *eventName, const char *eventCode)
{
    *this << "<Body";
    Attr("bgcolor", bgcolor).Attr("link", link).Attr("vlink", vlink);
    Attr("leftmargin", leftmargin).Attr("topmargin", topmargin);
    Attr("marginwidth", marginwidth).Attr("marginheight", marginheight);
    // An event needs both its name and its code; with one of them missing the attribute is left
    // out.
    if (eventName && eventCode)
        NamedAttr(eventName, eventCode);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::HtmlEnd()
{
    *this << "</Body>\n</Html>\n";
    return *this;
}

q9wHtml &q9wHtml::HeadScriptAndStyle(q9wRequest *request, int noScript)
{
    q9wPageHead::Write(*this, request, noScript);
    return *this;
}

q9wHtml &q9wHtml::ShowHideStyle(int closed, int nOpen, int nClosed, int block)
{
    q9wPageHead::ShowHide(*this, closed, nOpen, nClosed, block);
    return *this;
}

// The text is not escaped, so it must not contain the mark that ends a comment; what follows would
// then show up on the page.
q9wHtml &q9wHtml::Comment(const char *text)
{
    *this << "<!-- " << text << " -->\n";
    return *this;
}

q9wHtml &q9wHtml::H1(const char *text)
{
    *this << "<h1>" << text << "</h1>\n";
    return *this;
}

// Tables.

// Blocks and inline elements.

q9wHtml &q9wHtml::Div(const char *id, const char *cls, const char *style)
{
    *this << "<div";
    Attr("id", id).Attr("class", cls).Attr("style", style);
    *this << ">";
    return *this;
}

q9wHtml &q9wHtml::DivEnd()
{
    *this << "</div>";
    return *this;
}

q9wHtml &q9wHtml::Span(const char *cls, const char *style, const char *id)
{
    *this << "<span";
    Attr("class", cls).Attr("style", style).Attr("id", id);
    *this << ">";
    return *this;
}

q9wHtml &q9wHtml::SpanEnd()
{
    *this << "</span>";
    return *this;
}

q9wHtml &q9wHtml::Font(const char *size, const char *color, const char *cls)
{
    *this << "<font";
    Attr("size", size).Attr("color", color).Attr("class", cls);
    *this << ">";
    return Newline();
}

q9wHtml &q9wHtml::FontEnd()
{
    *this << "</font>";
    return Newline();
}

// The name is written as given and followed by a line break even in compact output, so Br, P and
// the list tags always end their line.
q9wHtml &q9wHtml::StartTag(const char *name)
{
    *this << "<" << name << ">\n";
    return *this;
}

q9wHtml &q9wHtml::EndTag(const char *name)
{
    *this << "</" << name << ">\n";
    return *this;
}

q9wHtml &q9wHtml::Pre(const char *cls, const char *name)
{
    *this << "<pre";
    Attr("class", cls).Attr("name", name);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::PreEnd() { return EndTag("pre"); }
q9wHtml &q9wHtml::P() { return StartTag("p"); }
q9wHtml &q9wHtml::Br() { return StartTag("br"); }

q9wHtml &q9wHtml::Hr(const char *width, const char *size)
{
    *this << "<hr";
    Attr("width", width).Attr("size", size);
    *this << ">\n";
    return *this;
}

// Written without StartTag, because the line break it adds could show as a blank before the text.
q9wHtml &q9wHtml::Nobr()
{
    *this << "<nobr>";
    return *this;
}

q9wHtml &q9wHtml::NobrEnd() { return EndTag("nobr"); }

q9wHtml &q9wHtml::Dl() { return StartTag("dl"); }
q9wHtml &q9wHtml::DlEnd() { return EndTag("dl"); }
q9wHtml &q9wHtml::Dt() { return StartTag("dt"); }
q9wHtml &q9wHtml::Dd() { return StartTag("dd"); }

// Links, images and text.

q9wHtml &q9wHtml::Anchor(const char *href, const char *name, const char *cls,
                         const char *onmouseover, const char *title, const char *id,
                         const char *attrName, const char *attrValue)
{
    *this << "<a";
    LinkAttr("href", href).Attr("name", name).Attr("class", cls);
    Attr("onmouseover", onmouseover).Attr("title", title).Attr("id", id);
    // The extra attribute is for names that have no parameter of their own, and it takes both name
    // and value to be written.
    if (attrName && attrValue)
        NamedAttr(attrName, attrValue);
    *this << ">";
    return *this;
}

q9wHtml &q9wHtml::AnchorEnd()
{
    *this << "</a>";
    return Newline();
}

// Writes the transparent spacer image and remembers the finished tag for each pair of sizes, since
// pages repeat a few sizes many times. Both texts must be given, because they are compared as
// strings.
q9wHtml &q9wHtml::ClearPixel(const char *height, const char *width)
{
    struct Made {
        // The texts the tag was made for, first looked for where they lay
        // (a row's call gives the same literals each time).
        const char *heightAt, *widthAt;
        // Copies of the sizes, since an address alone proves nothing: other text may lie there by
        // the time of a later call.
        std::string height, width;
        StrBuf tag;
    };
    static MemoTable<Made, 16> made;
    // The quick pass: equal addresses are the cheap first test, and the contents are compared only
    // for an entry that passes it.
    const Made *kept = made.Find([&](const Made &m) {
        return m.heightAt == height && m.widthAt == width && !strcmp(m.height.c_str(), height) &&
               !strcmp(m.width.c_str(), width);
    });
    // The second pass finds the same sizes at other addresses, for instance a literal "10" from
    // another source file, so one pair is not stored twice.
    if (!kept)
        kept = made.Find([&](const Made &m) { return m.height == height && m.width == width; });
    if (kept) {
        *this << kept->tag;
        return *this;
    }
    // Built in an object of its own, so that the tag can be stored apart from the page it is first
    // written to.
    q9wHtml tag;
    tag.Img(q9wURL::ClearPixel(), height, width, "", 1);
    *this << tag;
    // Entries are never replaced here. Once the table is full, a new pair of sizes is still
    // written correctly but made again on each call.
    if (!made.Full())
        made.Keep(std::unique_ptr<Made>(new Made{height, width, height, width, StrBuf(tag)}));
    return *this;
}

// Nests from the outside in: the tag, then the font element when a size or color is given, then
// the label, and closes them in reverse. The text goes out as markup, so plain text has to be
// escaped before the call.
q9wHtml &q9wHtml::Text(const char *text, const char *tag, const char *size, const char *color,
                       const char *labelFor)
{
    bool font = size || color;
    if (tag)
        *this << "<" << tag << ">";
    if (font) {
        *this << "<Font";
        Attr("size", size).Attr("color", color);
        *this << ">";
        Newline();
    }
    if (labelFor) {
        *this << "<label";
        Attr("for", labelFor);
        *this << ">" << text << "</label>";
    } else {
        *this << text;
    }
    Newline();
    if (font) {
        *this << "</Font>";
        Newline();
    }
    if (tag) {
        *this << "</" << tag << ">";
        Newline();
    }
    return *this;
}

// Splits the text into what stands before the link, the link and what stands after it, so that the
// label covers only the outer parts and a click on the link does not act on the labelled field.
// "See", a link and "now" thus become three calls of Text, with the label on the first and the
// last.
q9wHtml &q9wHtml::TextWithLink(const char *text, const char *labelFor, const char *tag,
                               const char *size, const char *color)
{
    const char *linkEnd = strstr(text, "</a>");
    if (!linkEnd)
        return Text(text, tag, size, color, labelFor);
    const char *linkStart = strstr(text, "<a ");
    // A closing tag without a recognisable start gives no place to split, so the whole text is
    // written without a label.
    if (!linkStart)
        return Text(text, tag, size, color, nullptr);
    // The end of the last "</a>".
    for (const char *next = linkEnd; next; next = strstr(next + 4, "</a>"))
        linkEnd = next;
    // Moves past the four characters of the closing tag, so that the tag belongs to the link part.
    // With several links everything from the first to the last one counts as one link.
    linkEnd += 4;
    // A leading image is taken into the link part, so that it stays outside the label too.
    if (!strncmp(text, "<img", 4))
        linkStart = text;
    // The link part would otherwise get a negative length.
    if (linkEnd < linkStart) // a stray "</a>" before the link
        return Text(text, tag, size, color, nullptr);
    // The caller's setting is put aside, because the parts are joined in compact mode to keep line
    // breaks, and so blanks, from appearing between them.
    int own = compact;
    StrBuf prefix, link, suffix;
    prefix.Set(text, (int)(linkStart - text));
    link.Set(linkStart, (int)(linkEnd - linkStart));
    suffix.Set(linkEnd);
    if (prefix.Length()) {
        compact = 1;
        Text(prefix.Text(), tag, size, color, labelFor);
    }
    // The last part written uses the caller's own setting: the link when nothing follows it, else
    // the text after it.
    compact = suffix.Length() ? 1 : own;
    Text(link.Text(), tag, size, color, nullptr);
    compact = own;
    if (suffix.Length())
        Text(suffix.Text(), tag, size, color, labelFor);
    return *this;
}

// Forms.

q9wHtml &q9wHtml::Form(const char *action, const char *name, const char *acceptCharset)
{
    *this << "<Form";
    // Without an action the form gets neither method nor encoding nor address.
    if (action) {
        Attr("method", "POST").Attr("enctype", "application/x-www-form-urlencoded");
        LinkAttr("action", action);
    }
    Attr("name", name).Attr("accept-charset", acceptCharset);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::FormEnd() { return EndTag("Form"); }

q9wHtml &q9wHtml::Select(const char *name, int size, int multiple, const char *onChange,
                         const char *onFocus, const char *id)
{
    *this << "<Select";
    Attr("name", name);
    // Size 0 stands for "not given" and leaves the browser's default.
    if (size)
        Attr("size ", size);
    if (multiple)
        *this << " multiple";
    Attr("onChange", onChange).Attr("onFocus", onFocus).Attr("id ", id);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::SelectEnd() { return EndTag("Select"); }

// Writes the opening tag only. The caption follows as text, and HTML lets the end tag of an option
// be omitted.
q9wHtml &q9wHtml::Option(int selected, const char *value)
{
    *this << "<Option";
    if (selected)
        *this << " selected";
    Attr("value", value);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::TextArea(const char *name, int rows, int cols, const char *onClick)
{
    *this << "<TextArea";
    Attr("name", name).Attr("rows", rows).Attr("cols", cols).Attr("onClick", onClick);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::TextAreaEnd() { return EndTag("TextArea"); }

// The one writer behind the text, password, hidden, button, radio and checkbox methods, so a
// change here reaches all of them. A size of 0 is left out.
q9wHtml &q9wHtml::Input(const char *type, const char *name, const char *value, int checked,
                        int size, const char *id, const char *onClick, const char *onFocus,
                        const char *onBlur, const char *autocomplete)
{
    *this << "<Input";
    Attr("type", type).Attr("name", name).Attr("value", value);
    if (size)
        Attr("size", size);
    if (checked)
        *this << " checked";
    Attr("id", id).Attr("onClick", onClick).Attr("onFocus", onFocus).Attr("onBlur", onBlur);
    Attr("autocomplete", autocomplete);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::TextInput(const char *name, const char *value, int size, const char *id,
                            const char *onClick, const char *onFocus, const char *onBlur,
                            const char *autocomplete)
{
    return Input("text", name, value, 0, size, id, onClick, onFocus, onBlur, autocomplete);
}

q9wHtml &q9wHtml::PasswordInput(const char *name, const char *value, int size)
{
    // Asks the browser not to fill in or remember the password.
    return Input("password", name, value, 0, size, nullptr, nullptr, nullptr, nullptr, "off");
}

q9wHtml &q9wHtml::HiddenInput(const char *name, const char *value)
{
    return Input("hidden", name, value);
}

q9wHtml &q9wHtml::SubmitButton(const char *name, const char *value)
{
    return Input("submit", name, value);
}

q9wHtml &q9wHtml::ResetButton(const char *value) { return Input("reset", nullptr, value); }

q9wHtml &q9wHtml::RadioButton(const char *name, const char *value, int checked, const char *onClick,
                              const char *id)
{
    // The buttons of a group share their name, so the id falls back to the value, which tells them
    // apart and gives a label something to point at.
    return Input("radio", name, value, checked, 0, id ? id : value, onClick);
}

q9wHtml &q9wHtml::CheckBox(const char *name, const char *value, int checked, const char *onClick,
                           const char *id)
{
    // A checkbox falls back to its name as id. Boxes that share one name need ids passed in, as an
    // id has to be unique on the page.
    return Input("checkbox", name, value, checked, 0, id ? id : name, onClick);
}

// Composite writers.

q9wHtml &q9wHtml::LoginFields(const char *action, const char *user)
{
    // The form and table opened here stay open until LoginButtons closes them, so the two are
    // called in this order and further rows can go in between.
    Form(action, "l").Table(nullptr, nullptr, "5", "0");
    Tr().Td().Text("User name:").TdEnd();
    // The id "user" is the one the script below looks up, and the script has to follow the field
    // because it runs as soon as it is read.
    Td().TextInput("u", user, 25, "user", nullptr, nullptr, nullptr, "off");
    *this << "<script";
    Attr("language", "JavaScript").Attr("type", "text/javascript");
    *this << ">\nif(document.getElementById) document.getElementById('user').focus();\n"
          << "</script>\n";
    TdEnd().TrEnd();
    Tr().Td().Text("Password:&nbsp;").TdEnd();
    Td().PasswordInput("p", nullptr, 25).TdEnd().TrEnd();
    return *this;
}

// Finishes what LoginFields opened. The address must not be null, as ReturnField searches it.
q9wHtml &q9wHtml::LoginButtons(const char *url)
{
    Tr().Td().TdEnd();
    Td().SubmitButton("Submit", "Log In").TdEnd().TrEnd();
    // Comes before the form is closed, since a hidden field outside the form would not be posted.
    ReturnField(url);
    return TableEnd().FormEnd();
}

// Stores the address in the hidden field "orgurl", except when one of these three action queries
// occurs anywhere in it; then no field is written at all.
q9wHtml &q9wHtml::ReturnField(const char *url)
{
    if (!strstr(url, kActionQuery<Ac::StartLogout>.text) &&
        !strstr(url, kActionQuery<Ac::LoginPost>.text) &&
        !strstr(url, kActionQuery<Ac::ObjectUrl>.text)) {
        q9wStrBuf escaped;
        escaped.HtmlEscape(StrRef(url), 0, 0);
        HiddenInput("orgurl", escaped.Text());
    }
    return *this;
}

// The box is produced by script, so a browser without scripting shows none. The script opens the
// cell, defines CA, writes the box and ends with a spacer row that it leaves open for the caller
// to close. CA copies the state of "allbox" to the other checkboxes of the form and does nothing
// when called with 1. The checked argument sets only the box itself.
q9wHtml &q9wHtml::SelectAllScript(const char *formName, const char *fieldName, int checked)
{
    // Both names land inside quoted script strings, so they are encoded for script and not for
    // HTML.
    q9wStrBuf form, field;
    form.JsString(StrRef(formName));
    if (fieldName)
        field.JsString(StrRef(fieldName));
    *this << "<script language=javascript>\n"
          << "document.write('<td colspan=\"3\">');\n"
          << "function CA(isO,noHL){\n"
          << "\tvar f=document.forms['" << form << "'];\n"
          << "\tfor(var i=0;i<f.elements.length;i++){\n"
          << "\t\tvar e=f.elements[i];\n"
          << "\t\tif(e.type=='checkbox'&&e.name!='allbox'&&";
    // With a field name only the boxes of that name follow; without one, all checkboxes of the
    // form do except "ByPath".
    if (fieldName)
        *this << "e.name=='" << field << "'";
    else
        *this << "e.name!='ByPath'";
    *this << "&&isO!=1)\n"
          << "\t\t\te.checked=f.elements['allbox'].checked;\n"
          << "\t}\n"
          << "}\n"
          << "document.write('<input type=\"checkbox\" name=\"allbox\" id=\"allbox\" "
             "value=\"checked\""
          << (checked ? " checked" : "")
          << " onClick=\"CA(0)\" title=\"Select or de-select all files\">"
             "&nbsp;<label for=\"allbox\">select all files</label>');\n"
          << kSelectAllSpacer.text
          << "</script>\n";
    return *this;
}

// Scripts inside links.

void q9wHtml::KeepThroughLinkDecoding(StrBuf &out, const StrPtr &code)
{
    // Browsers percent-decode a script address before they run it. Writing each percent sign as
    // "%25" makes the code come out unchanged: "a%b" is stored as "a%25b" and runs as "a%b".
    for (const char *p = code.Text();;) {
        size_t run = strcspn(p, "%");
        out.Append(p, (int)run);
        p += run;
        if (!*p)
            break;
        out << "%25";
        ++p;
    }
}

// The name of a built-in icon in an image's address: its blanks escaped
// (an address with a blank is not one address to every browser), escaped
// for an attribute.
void q9wHtml::AppendIconName(StrBuf &out, const char *icon, int iconLength)
{
    StrRef name(icon, iconLength);
    // Most of the work is skipped for a name without blanks, which needs no second buffer.
    if (memchr(icon, ' ', iconLength)) {
        q9wStrBuf address;
        address.EscapeBlanks(name);
        AppendHtmlAttribute(out, address);
    } else {
        AppendHtmlAttribute(out, name);
    }
}

// The image element of a built-in icon as q9wHtml::Img writes it with no
// border: alt and title from alt (empty when null), then align and the id
// idAttribute (already escaped for an attribute) followed by suffix (when
// not 0), when given.
void q9wHtml::AppendIcon(StrBuf &out, const char *icon, int iconLength, int height, int width,
                        const char *alt, const char *align, const StrPtr *idAttribute,
                        char suffix)
{
    out << "<img src=\"";
    AppendIconName(out, icon, iconLength);
    out << kIconQueryThenHeight.text;
    out << height;
    out << "\" width=\"";
    out << width;
    // A null and an empty alt text are treated alike; both attributes are still written, empty.
    if (alt && *alt) {
        out << "\" border=\"0\" alt=\"";
        // Remembered as an offset and not as a pointer, because appending may move the buffer. It
        // marks the escaped text, which is reused for the title without escaping it again.
        int from = out.Length();
        AppendHtmlAttribute(out, alt);
        int escaped = out.Length() - from;
        out << "\" title=\"";
        out.Append(out.Text() + from, escaped); // the alt text once more
        out.Extend('"');
    } else {
        out << "\" border=\"0\" alt=\"\" title=\"\"";
    }
    if (align) {
        out << " align=\"";
        AppendHtmlAttribute(out, StrRef(align));
        out.Extend('"');
    }
    if (idAttribute) {
        out << " id=\"";
        // Written without escaping, so the caller must have done that. A suffix is added inside
        // the quotes: "row" with 'a' gives "rowa".
        out << *idAttribute;
        if (suffix)
            out.Extend(suffix);
        out.Extend('"');
    }
    out.Extend('>');
}

q9wHtml &q9wHtml::IconImg(const char *icon, int height, int width, const char *alt,
                          const char *align, const char *id)
{
    int length = (int)strlen(icon);
    if (!id) {
        AppendIcon(*this, icon, length, height, width, alt, align, nullptr, 0);
        return *this;
    }
    StrBuf idAttribute;
    // AppendIcon expects an escaped id, so it is prepared here; without an id the buffer is not
    // needed at all.
    AppendHtmlAttribute(idAttribute, id);
    AppendIcon(*this, icon, length, height, width, alt, align, &idAttribute, 0);
    return *this;
}

// Lends out a reusable text, emptied first on the path shown here. A second call with the same k
// hands out the same text, so two uses that overlap need different numbers, and k must be below
// kScratchTexts.
StrBuf &q9wHtml::Scratch(int k)
{
    // With a request its texts are used, which are shared by whoever works on that request.
    if (request)
        return request->Scratch(k);
    // Allocated on first need, so that the many short-lived objects that never ask for one pay
    // nothing.
    if (!ownScratch)
        ownScratch.reset(new StrBuf[q9wRequest::kScratchTexts]);
    ownScratch[k].Reset();
    return ownScratch[k];
}
