#include "web/framework/q9whtml.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sys/timer.h"
#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9wpagehead.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

const char q9wHtml::kRelease[] = "2012.1";
const char q9wHtml::kPlatform[] = "FREEBSD70X86";
const char q9wHtml::kBuild[] = "538104";
const char q9wHtml::kPageCharset[] = "utf-8";

namespace {

const char *const kSettingsCookies[] = {"Defaults", "JobsDefs", "ChgsDefs", "States", "Filters"};
const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void AppendTwoDigits(StrBuf &out, int v)
{
    out.Extend((char)('0' + v / 10 % 10));
    out.Extend((char)('0' + v % 10));
}

void AppendHeaderValue(StrBuf &out, const char *text)
{
    q9wStrBuf clean;
    clean.HeaderValue(StrRef(text));
    out << clean;
}

} // namespace

q9wHtml::~q9wHtml() = default;

// HTTP head.

q9wHtml &q9wHtml::StatusLine(int code)
{
    *this << "HTTP/1.0 " << code << " OK\r\n";
    return *this;
}

q9wHtml &q9wHtml::StatusLine(int code, const char *reason)
{
    *this << "HTTP/1.0 " << code << " " << reason << "\r\n";
    return *this;
}

q9wHtml &q9wHtml::AuthenticateHead()
{
    *this << "HTTP/1.0 401 Authenticate\r\n"
          << "WWW-Authenticate: Basic realm=\"Q9Web\"\r\n";
    return *this;
}

q9wHtml &q9wHtml::ServerHeader()
{
    *this << "Server: Q9Web/" << kRelease << "/" << kPlatform << "/" << kBuild << "\r\n";
    return *this;
}

q9wHtml &q9wHtml::CacheControl(int seconds)
{
    *this << "Cache-Control: max-age=" << seconds << "\r\n";
    return *this;
}

q9wHtml &q9wHtml::ContentType(const char *type, int endHead, const char *charset)
{
    *this << "Content-Type: ";
    AppendHeaderValue(*this, type);
    if (charset) {
        *this << "; charset=";
        AppendHeaderValue(*this, charset);
    }
    *this << " \r\n";
    if (endHead)
        *this << "\r\n";
    return *this;
}

q9wHtml &q9wHtml::ContentLength(int length)
{
    *this << "Content-Length: " << length << "\r\n\r\n";
    return *this;
}

q9wHtml &q9wHtml::RedirectHead(const char *url)
{
    *this << "Content-Length: 0\r\nlocation: ";
    AppendHeaderValue(*this, url);
    *this << "\r\n\r\n";
    return *this;
}

q9wHtml &q9wHtml::PageGuardHeaders()
{
    *this << "X-Frame-Options: SAMEORIGIN\r\n"
          << "X-Content-Type-Options: nosniff\r\n";
    return *this;
}

bool q9wHtml::IsSettingsCookie(const char *name)
{
    for (const char *known : kSettingsCookies)
        if (!strcmp(name, known))
            return true;
    return false;
}

void q9wHtml::CookieDate(int64_t t, StrBuf &out)
{
    time_t when = (time_t)t;
    struct tm gmt;
    if (!gmtime_r(&when, &gmt))
        gmtime_r(&(when = 0), &gmt);
    out << kDays[gmt.tm_wday] << ", ";
    AppendTwoDigits(out, gmt.tm_mday);
    out << " " << kMonths[gmt.tm_mon] << " " << (int64_t)gmt.tm_year + 1900 << " ";
    AppendTwoDigits(out, gmt.tm_hour);
    out << ":";
    AppendTwoDigits(out, gmt.tm_min);
    out << ":";
    AppendTwoDigits(out, gmt.tm_sec);
}

q9wHtml &q9wHtml::SetCookie(const char *name, const char *value, int remove, int endHead,
                            int noExpiry, int https)
{
    q9wStrBuf cookieName, cookieValue;
    cookieName.CookieValue(StrRef(name));
    cookieValue.CookieValue(StrRef(value));
    *this << "Set-Cookie: Q9W" << cookieName << "=" << cookieValue;
    bool settings = IsSettingsCookie(name);
    if (remove) {
        *this << "; expires=Fri, 1-Dec-1999 23:59:59 GMT; path=/";
    } else if (noExpiry) {
        *this << "; path=/";
    } else {
        MicroTime now;
        MicroTime::Now(now);
        *this << "; expires=";
        CookieDate(now.seconds + (settings ? kSettingsCookieLife : kLoginCookieLife), *this);
        *this << " GMT; path=/";
    }
    if (!settings) {
        *this << "; HttpOnly; SameSite=Lax";
        if (https)
            *this << "; Secure";
    }
    *this << " \r\n";
    if (endHead)
        *this << "\r\n";
    return *this;
}

q9wHtml &q9wHtml::AttrText(const char *name, int nameLength, const char *value, int link)
{
    // " name=\"" in one step.
    char *at = Alloc(nameLength + 3);
    *at = ' ';
    memcpy(at + 1, name, (size_t)nameLength);
    memcpy(at + 1 + nameLength, "=\"", 2);
    if (link)
        AppendHtmlLinkAttribute(*this, value);
    else
        AppendHtmlAttribute(*this, value);
    Extend('"');
    return *this;
}

q9wHtml &q9wHtml::NamedAttr(const char *name, const char *value)
{
    return value ? AttrText(name, (int)strlen(name), value) : *this;
}

template <size_t N> q9wHtml &q9wHtml::Attr(const char (&name)[N], int value)
{
    Extend(' ');
    Append(name, (int)N - 1);
    *this << "=\"" << value << "\"";
    return *this;
}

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
    if (charset) {
        StrBuf content("text/html; charset=");
        content << charset;
        *this << "\n<meta";
        Attr("http-equiv", "content-type").Attr("content", content.Text());
        *this << " />\n";
    }
    return *this;
}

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
    if (https && !strncmp(url, "http:", 5))
        value << "https" << (url + 4);
    else
        value << url;
    size_t len = strlen(url);
    if (url[0] != '/' && (len == 0 || url[len - 1] != '/'))
        value << "/";
    *this << "  <Base";
    LinkAttr("href", value.Text());
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::HeadEnd(const char *host)
{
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

q9wHtml &q9wHtml::Table(const char *border, const char *width, const char *cellpadding,
                        const char *cellspacing, const char *bgcolor, const char *cls)
{
    *this << "<Table";
    Attr("Border", border).Attr("Width", width).Attr("Cellpadding", cellpadding);
    Attr("Cellspacing", cellspacing).Attr("Bgcolor", bgcolor).Attr("class", cls);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::TableEnd()
{
    *this << "</Table>\n";
    return *this;
}

q9wHtml &q9wHtml::Tr(const char *valign, const char *align, const char *bgcolor, const char *cls)
{
    *this << "<tr";
    Attr("valign", valign).Attr("align", align).Attr("bgcolor", bgcolor).Attr("class", cls);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::TrEnd()
{
    *this << "</tr>\n";
    return *this;
}

q9wHtml &q9wHtml::Cell(const char *element, const char *valign, const char *align,
                       const char *colspan, const char *rowspan, const char *bgcolor,
                       const char *width, const char *height, int nowrap, const char *cls,
                       const char *style)
{
    Extend('<');
    Append(element, 2); // "td" or "th"
    Attr("valign", valign).Attr("align", align).Attr("colspan", colspan);
    Attr("rowspan", rowspan).Attr("bgcolor", bgcolor).Attr("width", width);
    Attr("height", height);
    if (nowrap)
        *this << " nowrap";
    Attr("class", cls).Attr("style", style);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::Td(const char *valign, const char *align, const char *colspan,
                     const char *rowspan, const char *bgcolor, const char *width,
                     const char *height, int nowrap, const char *cls, const char *style)
{
    return Cell("td", valign, align, colspan, rowspan, bgcolor, width, height, nowrap, cls, style);
}

q9wHtml &q9wHtml::TdEnd()
{
    *this << "</td>\n";
    return *this;
}

q9wHtml &q9wHtml::Th(const char *valign, const char *align, const char *colspan,
                     const char *rowspan, const char *bgcolor, const char *width,
                     const char *height, int nowrap, const char *cls, const char *style)
{
    return Cell("th", valign, align, colspan, rowspan, bgcolor, width, height, nowrap, cls, style);
}

q9wHtml &q9wHtml::ThEnd()
{
    *this << "</th>\n";
    return *this;
}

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

q9wHtml &q9wHtml::ClearPixel(const char *height, const char *width)
{
    struct Made {
        // The texts the tag was made for, first looked for where they lay
        // (a row's call gives the same literals each time).
        const char *heightAt, *widthAt;
        std::string height, width;
        StrBuf tag;
    };
    static std::vector<Made> made;
    for (const Made &m : made) {
        if (m.heightAt == height && m.widthAt == width && !strcmp(m.height.c_str(), height) &&
            !strcmp(m.width.c_str(), width)) {
            *this << m.tag;
            return *this;
        }
    }
    for (const Made &m : made) {
        if (m.height == height && m.width == width) {
            *this << m.tag;
            return *this;
        }
    }
    q9wHtml tag;
    tag.Img("/clearpixelIcon?ac=20", height, width, "", 1);
    *this << tag;
    if (made.size() < 16)
        made.push_back(Made{height, width, height, width, StrBuf(tag)});
    return *this;
}

q9wHtml &q9wHtml::Img(const char *src, const char *height, const char *width, const char *alt,
                      int border0, const char *vspace, const char *hspace, const char *align,
                      const char *cls, const char *id)
{
    *this << "<img";
    // An address with a blank in it is not one address to every browser.
    if (src && strchr(src, ' ')) {
        q9wStrBuf address;
        address.EscapeBlanks(StrRef(src));
        LinkAttr("src", address.Text());
    } else {
        LinkAttr("src", src);
    }
    Attr("height", height).Attr("width", width);
    if (border0)
        Attr("border", "0");
    Attr("alt", alt ? alt : "").Attr("title", alt ? alt : "");
    Attr("vspace", vspace).Attr("hspace", hspace).Attr("align", align);
    Attr("class", cls).Attr("id", id);
    *this << ">";
    return *this;
}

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

q9wHtml &q9wHtml::TextWithLink(const char *text, const char *labelFor, const char *tag,
                               const char *size, const char *color)
{
    const char *linkEnd = strstr(text, "</a>");
    if (!linkEnd)
        return Text(text, tag, size, color, labelFor);
    const char *linkStart = strstr(text, "<a ");
    if (!linkStart)
        return Text(text, tag, size, color, nullptr);
    // The end of the last "</a>".
    for (const char *next = linkEnd; next; next = strstr(next + 4, "</a>"))
        linkEnd = next;
    linkEnd += 4;
    if (!strncmp(text, "<img", 4))
        linkStart = text;
    if (linkEnd < linkStart) // a stray "</a>" before the link
        return Text(text, tag, size, color, nullptr);
    int own = compact;
    StrBuf prefix, link, suffix;
    prefix.Set(text, (int)(linkStart - text));
    link.Set(linkStart, (int)(linkEnd - linkStart));
    suffix.Set(linkEnd);
    if (prefix.Length()) {
        compact = 1;
        Text(prefix.Text(), tag, size, color, labelFor);
    }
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
    if (size)
        Attr("size ", size);
    if (multiple)
        *this << " multiple";
    Attr("onChange", onChange).Attr("onFocus", onFocus).Attr("id ", id);
    *this << ">\n";
    return *this;
}

q9wHtml &q9wHtml::SelectEnd() { return EndTag("Select"); }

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
    return Input("radio", name, value, checked, 0, id ? id : value, onClick);
}

q9wHtml &q9wHtml::CheckBox(const char *name, const char *value, int checked, const char *onClick,
                           const char *id)
{
    return Input("checkbox", name, value, checked, 0, id ? id : name, onClick);
}

// Composite writers.

q9wHtml &q9wHtml::LoginFields(const char *action, const char *user)
{
    Form(action, "l").Table(nullptr, nullptr, "5", "0");
    Tr().Td().Text("User name:").TdEnd();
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

q9wHtml &q9wHtml::LoginButtons(const char *url)
{
    Tr().Td().TdEnd();
    Td().SubmitButton("Submit", "Log In").TdEnd().TrEnd();
    if (!strstr(url, "?ac=168") && !strstr(url, "?ac=202") && !strstr(url, "?ac=0")) {
        q9wStrBuf escaped;
        escaped.HtmlEscape(StrRef(url), 0, 0);
        HiddenInput("orgurl", escaped.Text());
    }
    return TableEnd().FormEnd();
}

q9wHtml &q9wHtml::SelectAllScript(const char *formName, const char *fieldName, int checked)
{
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
          << "document.write('<\\/td><\\/tr><tr><td><img src=\"/clearpixelIcon?ac=20\" "
             "height=\"2\" width=\"1\" border=\"0\" alt=\"\"><\\/td>');\n"
          << "</script>\n";
    return *this;
}

// Drop-down menus.

namespace {

// text followed by count "&nbsp;" entities, after one blank and separated
// by single blanks.
void Padded(StrBuf &out, const char *text, int count)
{
    out << text;
    for (int i = 0; i < count; ++i)
        out << " &nbsp;";
}

} // namespace

void q9wHtml::KeepThroughLinkDecoding(StrBuf &out, const StrPtr &code)
{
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

bool q9wHtml::MenuAllows(int actionCode) const
{
    if (usualMenus || (request && !request->viewerMode && !request->revSpec.Length()))
        return true;
    return IsBrowseOnlyAction((unsigned)actionCode);
}

bool q9wHtml::MenuHidesIcons() const
{
    if (!request || !request->macBrowser)
        return false;
    StrPtr *x = request->state.GetVar("X");
    return !x || !strchr(x->Text(), 'I');
}

q9wHtml &q9wHtml::MenuOpen(const char *id)
{
    separatorPending = 0;
    Div(id, "mu", "display:none");
    Extend('\n');
    Table(nullptr, "10").Tr().Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    return *this;
}

q9wHtml &q9wHtml::MenuStart(q9wRequest *r, const char *id)
{
    request = r;
    return MenuOpen(id);
}

q9wHtml &q9wHtml::MenuEnd()
{
    TdEnd().TrEnd().TableEnd().DivEnd();
    Extend('\n');
    return *this;
}

q9wHtml &q9wHtml::PendingSeparator()
{
    if (!separatorPending)
        return *this;
    static const char kLine[] = "<img src=\"/grayPixelIcon?ac=20\" height=\"1\" width=\"100%\" "
                                "border=\"0\" alt=\"\" title=\"\" vspace=\"2\" hspace=\"0\"><br>\n";
    Append(kLine, sizeof kLine - 1);
    separatorPending = 0;
    return *this;
}

namespace {

enum {
    kIdText,
    kCodeText,
    kLinkText,
    kJsText,
    kFirstText,
    kSecondText,
    kIdFormText,
    kLabelText,
    kSizedText
};

// Scratch texts kept from call to call: a page's menus have dozens of
// items.
StrBuf &Scratch(int which)
{
    static StrBuf texts[kSizedText + 1];
    StrBuf &t = texts[which];
    t.Reset();
    return t;
}

// Whether text holds only ASCII letters, digits and underscores: it is
// then the same escaped for an attribute and for a script string.
bool IsPlainName(const char *text)
{
    for (const char *p = text; *p; ++p) {
        char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_';
        if (!plain)
            return false;
    }
    return true;
}

// The name of a built-in icon in an image's address: its blanks escaped
// (an address with a blank is not one address to every browser), escaped
// for an attribute.
void AppendIconName(StrBuf &out, const char *icon, int iconLength)
{
    StrRef name(icon, iconLength);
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
void AppendIcon(StrBuf &out, const char *icon, int iconLength, int height, int width,
                const char *alt, const char *align, const StrPtr *idAttribute, char suffix)
{
    out << "<img src=\"";
    AppendIconName(out, icon, iconLength);
    out << "?ac=20\" height=\"";
    out << height;
    out << "\" width=\"";
    out << width;
    if (alt && *alt) {
        out << "\" border=\"0\" alt=\"";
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
        out << *idAttribute;
        if (suffix)
            out.Extend(suffix);
        out.Extend('"');
    }
    out.Extend('>');
}

// A text that depends only on the size of a menu item's icon.
struct SizedText {
    int height = -1, width = -1;
    StrBuf text;
};

// The text that make writes for an icon size: made once for each of the
// two sizes that items have (a third size is made anew into spare).
const StrBuf &OncePerSize(SizedText (&made)[2], int height, int width, StrBuf &spare,
                          void (*make)(StrBuf &, int, int))
{
    for (SizedText &m : made) {
        if (m.height < 0) {
            make(m.text, height, width);
            m.height = height;
            m.width = width;
        }
        if (m.height == height && m.width == width)
            return m.text;
    }
    spare.Clear();
    make(spare, height, width);
    return spare;
}

const char kClearIcon[] = "/clearpixelIcon";

// The clear pixel of a menu item without an icon: aligned to the top.
void MakeClearItemIcon(StrBuf &out, int height, int width)
{
    AppendIcon(out, kClearIcon, sizeof kClearIcon - 1, height, width, nullptr, "top", nullptr, 0);
}

// What an item icon's tag holds after its name and before its id: the
// tag of an icon with an empty name and no id without its start
// ("<img src=\"") and its end (">").
void MakeItemIconMiddle(StrBuf &out, int height, int width)
{
    static const char kStart[] = "<img src=\"";
    StrBuf tag;
    AppendIcon(tag, "", 0, height, width, nullptr, "top", nullptr, 0);
    out.Append(tag.Text() + sizeof kStart - 1, tag.Length() - (int)sizeof kStart);
}

// A menu item's icon: aligned to the top, with no text, with the id
// idAttribute (escaped for an attribute) and suffix when given.
void AppendItemIcon(StrBuf &out, const char *icon, int iconLength, int height, int width,
                    const StrPtr *idAttribute, char suffix)
{
    static SizedText middles[2];
    out << "<img src=\"";
    AppendIconName(out, icon, iconLength);
    out << OncePerSize(middles, height, width, Scratch(kSizedText), MakeItemIconMiddle);
    if (idAttribute) {
        out << " id=\"" << *idAttribute;
        if (suffix)
            out.Extend(suffix);
        out.Extend('"');
    }
    out.Extend('>');
}

void AppendClearItemIcon(StrBuf &out, int height, int width)
{
    static SizedText tags[2];
    out << OncePerSize(tags, height, width, Scratch(kSizedText), MakeClearItemIcon);
}

} // namespace

q9wHtml &q9wHtml::IconImg(const char *icon, int height, int width, const char *alt,
                          const char *align, const char *id)
{
    int length = (int)strlen(icon);
    if (!id) {
        AppendIcon(*this, icon, length, height, width, alt, align, nullptr, 0);
        return *this;
    }
    StrBuf idAttribute;
    AppendHtmlAttribute(idAttribute, id);
    AppendIcon(*this, icon, length, height, width, alt, align, &idAttribute, 0);
    return *this;
}

struct q9wHtml::ItemId {
    const StrBuf &text;
    bool plain;             // the same text in every form
    const StrPtr *attribute; // escaped for an attribute
};

q9wHtml::ItemId q9wHtml::MenuItemId(const char *menu, int number)
{
    StrBuf &id = Scratch(kIdText);
    id << "id_mu" << menu;
    id << number;
    if (IsPlainName(menu)) // the rest of the id is plain
        return {id, true, &id};
    StrBuf &attribute = Scratch(kIdFormText);
    AppendHtmlAttribute(attribute, id);
    return {id, false, &attribute};
}

q9wHtml &q9wHtml::MenuItemOpen(const ItemId &id, const char *icon)
{
    *this << "<div id=\"" << *id.attribute;
    if (icon) {
        // The id as a script string inside the handlers' attributes.
        const StrPtr *script = id.attribute;
        if (!id.plain) {
            StrBuf &js = Scratch(kJsText), &escaped = Scratch(kLinkText);
            AppendJsString(js, id.text);
            AppendHtmlAttribute(escaped, js);
            script = &escaped;
        }
        *this << "\" style=\"display:none\" onmouseover=\"showhi('" << *script
              << "')\" onmouseout=\"hidehi('" << *script << "')\">";
    } else {
        *this << "\" style=\"display:none\">";
    }
    return PendingSeparator();
}

q9wHtml &q9wHtml::MenuItemLink(const StrPtr &code, const ItemId &id, const char *icon, int height,
                               int width, int withIcons, const char *label, int ellipsis)
{
    *this << "<a href=\"javascript:";
    if (strchr(code.Text(), '%')) {
        StrBuf &link = Scratch(kLinkText);
        KeepThroughLinkDecoding(link, code);
        AppendHtmlAttribute(*this, link);
    } else {
        AppendHtmlAttribute(*this, code);
    }
    *this << "\">";
    return MenuItemContent(id, icon, height, width, withIcons, label, ellipsis);
}

q9wHtml &q9wHtml::MenuItemContent(const ItemId &id, const char *icon, int height, int width,
                                  int withIcons, const char *label, int ellipsis)
{
    if (withIcons && icon) {
        // The plain icon, then its highlighted form: the name cut before
        // its first "Icon", with "highlightedIcon" appended.
        int length = (int)strlen(icon);
        AppendItemIcon(*this, icon, length, height, width, id.attribute, 'p');
        const char *cut = strstr(icon, "Icon");
        StrBuf &highlighted = Scratch(kJsText);
        highlighted.Append(icon, cut ? (int)(cut - icon) : length);
        highlighted << "highlightedIcon";
        AppendItemIcon(*this, highlighted.Text(), highlighted.Length(), height, width, id.attribute,
                       'h');
    } else if (withIcons) {
        AppendClearItemIcon(*this, height, width);
    }
    *this << "<nobr>" << label;
    if (ellipsis)
        *this << "...";
    if (request && request->browserKind == 2 && request->browserVersion < 7)
        Img("/clearpixelIcon?ac=20", "17", "100%", "", 1);
    // The link's end (AnchorEnd) and a line break (Br).
    *this << (compact ? "</nobr></a><br>\n" : "</nobr></a>\n<br>\n");
    return *this;
}

q9wHtml &q9wHtml::MenuItem(const char *menu, int actionCode, const char *label, int itemNumber,
                           const char *icon, const char *formName, const char *validator)
{
    if (!MenuAllows(actionCode))
        return *this;
    ItemId id = MenuItemId(menu, itemNumber);
    MenuItemOpen(id, icon);
    if (label && !formName) {
        // The call of a number holds nothing to escape.
        *this << "<a href=\"javascript:runcmd(";
        *this << actionCode;
        *this << ")\">";
        MenuItemContent(id, icon, 17, 21, !MenuHidesIcons(), label, 0);
    } else if (label) {
        StrBuf &code = Scratch(kCodeText);
        if (validator)
            code << "if (" << validator << "()) document." << formName << ".submit();";
        else
            code << "document." << formName << ".submit();";
        MenuItemLink(code, id, icon, 17, 21, !MenuHidesIcons(), label, 0);
    }
    return DivEnd();
}

// The url of a menu item without one pair of surrounding double quotes,
// cut for mode 1 into the part up to its state block (with a "/") and
// the query after it.
static void SplitMenuUrl(const char *url, int mode, StrBuf &first, StrBuf &second)
{
    const char *start = url ? url : "";
    int length = (int)strlen(start);
    if (*start == '"') {
        ++start;
        --length;
    }
    if (length > 0 && start[length - 1] == '"')
        --length;
    first.Set(start, length);
    second.Clear();
    if (mode != 1)
        return;
    StrBuf whole(first);
    const char *t = whole.Text();
    const char *at1 = strchr(t, '@');
    const char *at2 = at1 ? strchr(at1 + 1, '@') : nullptr;
    if (!at2)
        return;
    first.Set(t, (int)(at2 + 1 - t));
    first << "/";
    const char *q = strlen(at2) >= 3 ? strchr(at2 + 3, '?') : nullptr;
    if (q)
        second.Set(q);
}

q9wHtml &q9wHtml::UrlMenuItem(const char *menu, int bitIndex, int actionCode, const char *url,
                              const char *label, int ellipsis, const char *icon, int iconMayHide,
                              int mode)
{
    if (!MenuAllows(actionCode) || bitIndex < 0 || bitIndex > 30)
        return *this;
    ItemId id = MenuItemId(menu, 1 << bitIndex);
    MenuItemOpen(id, icon);
    if (label) {
        StrBuf &first = Scratch(kFirstText), &second = Scratch(kSecondText);
        const char *target = url ? url : "";
        if (strchr(target, ' ')) {
            static q9wStrBuf escaped;
            escaped.Reset();
            escaped.EscapeBlanks(StrRef(target));
            target = escaped.Text();
        }
        SplitMenuUrl(target, mode, first, second);
        StrBuf &code = Scratch(kCodeText);
        code << (mode == 0 ? "runurl('" : "runuXc('");
        AppendJsString(code, first);
        if (mode != 0) {
            code << "','";
            AppendJsString(code, second);
        }
        code << "')";
        MenuItemLink(code, id, icon, 12, 8, !(iconMayHide && MenuHidesIcons()), label, ellipsis);
    }
    DivEnd();
    Extend('\n');
    return *this;
}

q9wHtml &q9wHtml::UrlMenuItemForm(const char *menu, int bitIndex, int actionCode,
                                  const StrPtr &urlForm, const char *label, int ellipsis,
                                  const char *icon, int iconMayHide)
{
    if (!MenuAllows(actionCode) || bitIndex < 0 || bitIndex > 30)
        return *this;
    ItemId id = MenuItemId(menu, 1 << bitIndex);
    MenuItemOpen(id, icon);
    if (label) {
        // As MenuItemLink writes the call of runurl.
        *this << "<a href=\"javascript:runurl('" << urlForm << "')\">";
        MenuItemContent(id, icon, 12, 8, !(iconMayHide && MenuHidesIcons()), label, ellipsis);
    }
    DivEnd();
    Extend('\n');
    return *this;
}

namespace {

// A byte that a menu item's link holds as it is: the blank becomes an
// escaped "%20", "%" is kept through the link's decoding, the script
// string's specials and the control bytes are escaped; high bytes stand
// as they are in a url that is UTF-8.
constexpr bool PlainInMenuUrlByte(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7f)
        return false;
    switch (c) {
    case '%':
    case '\'':
    case '"':
    case '\\':
    case '<':
    case '>':
    case '&':
        return false;
    default:
        return true;
    }
}

// PlainInMenuUrlByte of every byte, looked up in one step.
struct MenuUrlPlainBytes {
    bool plain[256] = {};
    constexpr MenuUrlPlainBytes()
    {
        for (int c = 0; c < 256; ++c)
            plain[c] = PlainInMenuUrlByte((unsigned char)c);
    }
};

constexpr MenuUrlPlainBytes menuUrlPlainBytes;

inline bool PlainInMenuUrl(unsigned char c) { return menuUrlPlainBytes.plain[c]; }

} // namespace

void q9wHtml::AppendMenuUrl(StrBuf &out, const StrPtr &url)
{
    static const char kHex[] = "0123456789ABCDEF";
    int utf8 = -1;
    for (const char *p = url.Text();; ++p) {
        const char *run = p;
        while (PlainInMenuUrl((unsigned char)*p))
            ++p;
        if (p > run)
            out.Append(run, (int)(p - run));
        unsigned char c = (unsigned char)*p;
        if (!c)
            return;
        if (c == ' ') {
            out.Append("%2520", 5);
        } else if (c == '%') {
            out.Append("%25", 3);
        } else if (c >= 0x80) {
            if (utf8 < 0)
                utf8 = IsUtf8Text(url.Text());
            unsigned char next = (unsigned char)p[1], last = next ? (unsigned char)p[2] : 0;
            if (!utf8) {
                // The script string's escape of the byte's windows-1252
                // character.
                unsigned code = Windows1252Char(c);
                char escape[6] = {'\\', 'u', kHex[code >> 12], kHex[code >> 8 & 15],
                                  kHex[code >> 4 & 15], kHex[code & 15]};
                out.Append(escape, 6);
            } else if (c == 0xE2 && next == 0x80 && (last == 0xA8 || last == 0xA9)) {
                out.Append(last == 0xA8 ? "\\u2028" : "\\u2029", 6);
                p += 2;
            } else {
                out.Extend((char)c);
            }
        } else {
            char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
            out.Append(escape, 4);
        }
    }
}

// The built-in menus.

namespace {

// One item of a built-in menu: a separator (no label) when pending is
// set; a label padded with pad "&nbsp;" entities.
struct MenuRow {
    int pending;
    int number;
    int actionCode;
    const char *label;
    const char *icon;
    int pad;
    const char *form;
    const char *validator;
};

const MenuRow kRevisionMenu[] = {
    {0, 1, 98, "Open Revision in Browser&nbsp;", nullptr, 0, nullptr, nullptr},
    {0, 2, 64, "View Revision Text", "/showtext17Icon", 0, nullptr, nullptr},
    {1, 4, 0, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 8, 185, "Diff vs. Previous Revision", "/rundiffprev17Icon", 0, nullptr, nullptr},
    {0, 16, 191, "Diff vs. Selected Revision", nullptr, 0, "filelogForm", "validateFilelogForm"},
    {0, 32, 190, "Diff vs. Workspace File", nullptr, 0, nullptr, nullptr},
    {1, 64, 192, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 128, 192, "Sync to this Revision", nullptr, 0, nullptr, nullptr},
};

// When a row of the file menu is written.
enum FileRowWhen {
    Always,
    Bit,         // its bit is in the mask
    FolderBit,   // in folder context (83) and its bit is in the mask
    FileBit,     // in file context and its bit is in the mask
    DiffSeparator // the separator before the diffs, by context
};

struct FileMenuRow {
    FileRowWhen when;
    int bit;
    MenuRow row;
};

const FileMenuRow kFileMenu[] = {
    {Bit, 1, {0, 1, 22, "Revision History", "/showfilelog17Icon", 0, nullptr, nullptr}},
    {Always, 0, {1, 5, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 2, {0, 2, 173, "Open Workspace File in Browser", nullptr, 0, nullptr, nullptr}},
    {Bit, 4, {0, 4, 98, "Open Head Rev in Browser", nullptr, 0, nullptr, nullptr}},
    {Bit, 16, {1, 17, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 8, {0, 8, 1, "Sync to Head Revision", "/runsync17Icon", 0, nullptr, nullptr}},
    {Bit, 16, {0, 16, 44, "Sync...", nullptr, 10, nullptr, nullptr}},
    {Bit, 32, {0, 32, 49, "Remove from Workspace", nullptr, 0, nullptr, nullptr}},
    {Bit, 64, {1, 68, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 64,
     {0, 64, 25, "Open for Edit in Default Changelist", "/runedit17Icon", 0, nullptr, nullptr}},
    {Bit, 64, {0, 65, 46, "Open for Edit...", nullptr, 0, nullptr, nullptr}},
    {Bit, 128, {1, 130, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 128,
     {0, 129, 196, "Open for Add in Default Changelist", "/runadd17Icon", 0, nullptr, nullptr}},
    {Bit, 128, {0, 128, 105, "Open for Add...", nullptr, 0, nullptr, nullptr}},
    {Bit, 64,
     {0, 66, 26, "Open for Delete in Default Changelist", "/rundelete17Icon", 0, nullptr,
      nullptr}},
    {Bit, 64, {0, 67, 47, "Open for Delete...", nullptr, 0, nullptr, nullptr}},
    {Bit, 256, {1, 258, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 256, {0, 257, 54, "Revert if Unchanged", "/runrevert17Icon", 0, nullptr, nullptr}},
    {Bit, 256, {0, 256, 145, "Revert...", nullptr, 9, nullptr, nullptr}},
    {Bit, 1024, {1, 1025, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 1024, {0, 1024, 65, "View Workspace File Text", nullptr, 0, nullptr, nullptr}},
    {Bit, 512, {0, 512, 64, "View Head Revision Text", "/showtext17Icon", 0, nullptr, nullptr}},
    {Bit, 512, {0, 513, 203, "View Annotated File Text", nullptr, 0, nullptr, nullptr}},
    {DiffSeparator, 0, {1, 0, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {FolderBit, 16384,
     {0, 16384, 66, "Diff Synced Rev vs. Workspace File&nbsp;", nullptr, 0, nullptr, nullptr}},
    // Outside the folder context the diffs get a separator of their own,
    // numbered after the group's last item so that it never shadows one.
    {FileBit, 16384, {1, 16386, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {FileBit, 16384,
     {0, 16384, 66, "Diff Synced Rev vs. Workspace File&nbsp;", nullptr, 0, nullptr, nullptr}},
    {Bit, 32768,
     {0, 32768, 68, "Diff Head Rev vs. Workspace File&nbsp;", nullptr, 0, nullptr, nullptr}},
    {FolderBit, 65536,
     {0, 65536, 185, "Diff Previous Rev vs. Head Rev", "/rundiffprev17Icon", 0, nullptr,
      nullptr}},
    {Bit, 16384, {0, 16385, 67, "Diff Synced Rev vs. Head Rev", nullptr, 0, nullptr, nullptr}},
    {Bit, 4, {0, 6, 205, "Diff Two Depot Files...", nullptr, 6, nullptr, nullptr}},
    {Bit, 2048, {1, 2049, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 2048,
     {0, 2048, 70, "Edit Workspace File in Default Editor", "/launchedit17Icon", 0, nullptr,
      nullptr}},
    {Bit, 4096, {0, 4096, 175, "Edit Workspace File in Q9Web", nullptr, 0, nullptr, nullptr}},
    {Bit, 262144, {1, 262145, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 262144, {0, 262144, 50, "Integrate...", nullptr, 0, nullptr, nullptr}},
    {Bit, 2097152, {0, 2097152, 51, "Resolve...", "/runresolve17Icon", 0, nullptr, nullptr}},
    {Bit, 131072, {0, 131072, 48, "Change Filetype...", nullptr, 0, nullptr, nullptr}},
    {Bit, 524288, {0, 524288, 52, "Lock", "/runlockIcon", 10, nullptr, nullptr}},
    {Bit, 1048576, {0, 1048576, 53, "Unlock", "/rununlockIcon", 10, nullptr, nullptr}},
    {Bit, 8192, {1, 8194, 22, nullptr, nullptr, 0, nullptr, nullptr}},
    {Bit, 8192, {0, 8193, 197, "Download File from Workspace", nullptr, 0, nullptr, nullptr}},
    {Bit, 8192, {0, 8192, 177, "Upload File to Workspace", nullptr, 0, nullptr, nullptr}},
};

// The path menu; the rows after the first two only outside viewer mode.
// Row 0's icon is chosen by the browse mode.
const MenuRow kPathMenu[] = {
    {0, 1, 83, "Display Tree View", nullptr, 0, nullptr, nullptr},
    {0, 2, 208, "Diff Two Folders...", nullptr, 0, nullptr, nullptr},
    {1, 10, 83, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 9, 1, "Sync to Head Revisions", "/runsync17Icon", 0, nullptr, nullptr},
    {0, 8, 31, "Sync...", nullptr, 10, nullptr, nullptr},
    {0, 16, 37, "Remove from Workspace...", nullptr, 0, nullptr, nullptr},
    {1, 65, 83, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 64, 33, "Open for Edit...", nullptr, 0, nullptr, nullptr},
    {0, 128, 34, "Open for Add...", nullptr, 0, nullptr, nullptr},
    {0, 512, 35, "Open for Delete...", nullptr, 0, nullptr, nullptr},
    {0, 1025, 4, "Revert Unchanged Files", "/runrevert17Icon", 0, nullptr, nullptr},
    {0, 1024, 42, "Revert...", nullptr, 0, nullptr, nullptr},
    {1, 4097, 83, nullptr, nullptr, 0, nullptr, nullptr},
    {0, 4096, 38, "Integrate...", nullptr, 0, nullptr, nullptr},
    {0, 8192, 39, "Resolve...", "/runresolve17Icon", 0, nullptr, nullptr},
    {0, 2048, 36, "Change Filetype...", nullptr, 0, nullptr, nullptr},
    {0, 16384, 40, "Lock...", "/runlockIcon", 10, nullptr, nullptr},
    {0, 32768, 41, "Unlock...", "/rununlockIcon", 10, nullptr, nullptr},
};

void WriteRow(q9wHtml &h, const char *menu, const MenuRow &row, const char *icon)
{
    if (row.pending)
        h.separatorPending = 1;
    const char *label = row.label;
    if (label && row.pad) {
        StrBuf &padded = Scratch(kLabelText);
        Padded(padded, label, row.pad);
        label = padded.Text();
    }
    h.MenuItem(menu, row.actionCode, label, row.number, icon, row.form, row.validator);
}

bool StateIsOneOf(q9wRequest *request, const char *name, const char *const *values, int count)
{
    StrPtr *value = request ? request->state.GetVar(name) : nullptr;
    if (!value)
        return false;
    for (int i = 0; i < count; ++i)
        if (!strcmp(value->Text(), values[i]))
            return true;
    return false;
}

// The list pages whose folder context shows no diffs in the File menu.
const char *const kListPages[] = {"56", "58", "59", "60"};

// Whether a row of the File menu is shown, by the menu's mask and the
// page's context; the separator before the diffs takes its number there.
bool FileMenuRowShown(const FileMenuRow &f, int showMask, int ctx, q9wRequest *request,
                      MenuRow *row)
{
    bool bit = (showMask & f.bit) != 0;
    switch (f.when) {
    case Always:
        return true;
    case Bit:
        return bit;
    case FolderBit:
        return ctx == 83 && bit;
    case FileBit:
        return ctx != 83 && bit;
    case DiffSeparator:
        if (ctx == 83) {
            row->number = 65537;
            return (showMask & 65536) && !StateIsOneOf(request, "pb", kListPages, 4);
        }
        row->number = 32769;
        return (showMask & 32768) != 0;
    }
    return false;
}

} // namespace

q9wHtml &q9wHtml::RevisionMenu()
{
    MenuOpen("menu_revhist");
    for (const MenuRow &row : kRevisionMenu)
        WriteRow(*this, "revhist", row, row.icon);
    return MenuEnd();
}

q9wHtml &q9wHtml::FileMenu(int showMask)
{
    if (!showMask)
        return *this;
    int ctx = request ? request->ContextAction() : 83;
    MenuOpen("menu_file");
    for (const FileMenuRow &f : kFileMenu) {
        MenuRow row = f.row;
        if (FileMenuRowShown(f, showMask, ctx, request, &row))
            WriteRow(*this, "file", row, row.icon);
    }
    return MenuEnd();
}

q9wHtml &q9wHtml::PathMenu()
{
    MenuOpen("menu_path");
    int rows = request && request->viewerMode ? 2 : (int)(sizeof kPathMenu / sizeof kPathMenu[0]);
    const char *treeIcon =
        request && request->mode == 2 ? "/workspacetree17Icon" : "/depottree17Icon";
    for (int i = 0; i < rows; ++i)
        WriteRow(*this, "path", kPathMenu[i], i == 0 ? treeIcon : kPathMenu[i].icon);
    return MenuEnd();
}

// The built-in menus as a request with the usual settings has them: every
// item allowed, icons shown, a browser that is not an old one; for the
// folder menus also the depot tree and no list page. They are the same
// for every such request, so they are written once per process.
namespace {

void WriteUsualRevisionMenu(q9wHtml &h)
{
    h.usualMenus = 1;
    h.RevisionMenu();
}

void WriteUsualFolderMenus(q9wHtml &h)
{
    h.usualMenus = 1;
    h.PathMenu();
    h.FileMenu(-1);
}

q9wFixedHtml usualRevisionMenu(WriteUsualRevisionMenu);
q9wFixedHtml usualFolderMenus(WriteUsualFolderMenus);

// The file menu of a file, row by row: each row ends with its own item
// (a separator row writes its line in its own item), so the menu of a
// mask is its start, the rows the mask shows and its end.
const int kFileMenuRows = sizeof kFileMenu / sizeof kFileMenu[0];
// Where the start, each row and the end begin, and the end's end.
int usualFileMenuAt[kFileMenuRows + 3];

void WriteUsualFileMenuRows(q9wHtml &h)
{
    h.usualMenus = 1;
    usualFileMenuAt[0] = h.Length();
    h.MenuStart(nullptr, "menu_file");
    for (int i = 0; i < kFileMenuRows; ++i) {
        usualFileMenuAt[i + 1] = h.Length();
        MenuRow row = kFileMenu[i].row;
        if (kFileMenu[i].when == DiffSeparator)
            row.number = 32769;
        WriteRow(h, "file", row, row.icon);
    }
    usualFileMenuAt[kFileMenuRows + 1] = h.Length();
    h.MenuEnd();
    usualFileMenuAt[kFileMenuRows + 2] = h.Length();
}

q9wFixedHtml usualFileMenuRows(WriteUsualFileMenuRows);

} // namespace

bool q9wHtml::UsualFileMenu(int showMask)
{
    if (!showMask || compact || !request || request->ContextAction() == 83 ||
        !UsualMenuSettings(request))
        return false;
    const StrBuf &rows = usualFileMenuRows.Text();
    auto piece = [&](int i) {
        Append(rows.Text() + usualFileMenuAt[i], usualFileMenuAt[i + 1] - usualFileMenuAt[i]);
    };
    piece(0);
    for (int i = 0; i < kFileMenuRows; ++i) {
        MenuRow row = kFileMenu[i].row;
        if (FileMenuRowShown(kFileMenu[i], showMask, 0, request, &row))
            piece(i + 1);
    }
    piece(kFileMenuRows + 1);
    separatorPending = 0;
    return true;
}

bool q9wHtml::UsualMenuSettings(q9wRequest *r)
{
    q9wHtml probe;
    probe.request = r;
    return !r->viewerMode && !r->revSpec.Length() && !probe.MenuHidesIcons() &&
           !(r->browserKind == 2 && r->browserVersion < 7);
}

const StrBuf *q9wHtml::UsualRevisionMenu(q9wRequest *r)
{
    return UsualMenuSettings(r) ? &usualRevisionMenu.Text() : nullptr;
}

const StrBuf *q9wHtml::UsualFolderMenus(q9wRequest *r)
{
    bool usual = UsualMenuSettings(r) && r->mode != 2 && r->ContextAction() == 83 &&
                 !StateIsOneOf(r, "pb", kListPages, 4);
    return usual ? &usualFolderMenus.Text() : nullptr;
}

q9wHtml &q9wHtml::ActionsMenuButton(int size, int withIcon)
{
    static const char kClose[] = "' border='0' alt='' align=absmiddle title=''>";
    *this << "-1,\\\"\\\")' id='id_a1' title ='Menu'><nobr>";
    if (withIcon)
        *this << "<img src='q9Icon?ac=20' height='" << size << "' width='" << size << kClose;
    else
        *this << "Actions";
    *this << "<img src='/clearpixelIcon?ac=20' height='25' width='2' border='0' alt='' "
             "align=absmiddle title=''>";
    *this << "<img src='/menuarrowtoolbarIcon?ac=20' height='" << size << "' width='"
          << size * 15 / 25 << kClose;
    *this << "</nobr></a></td><td valign='middle' align='right' width='3'>"
             "<img src='/grayPixelIcon?ac=20' height='18' width='1' border='0' alt='' title='' "
             "vspace='0' hspace='0'>";
    *this << "\")\n";
    return *this;
}
