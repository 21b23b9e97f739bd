// q9wMarkup: the writers below the page framework. The lines of an
// HTTP/1.0 answer's head, and the few plain HTML elements (tables, cells,
// images) that the request writes itself, each appending one piece and
// returning the writer so that calls chain. The page framework's HTML
// writer (q9wHtml) is made of these and adds the rest of a page; a head
// or element written by either is the same code, so its bytes never
// differ.
//
// Head lines end with CR LF. Every value goes through
// q9wStrBuf::HeaderValue, so no CR or LF from a caller reaches a line;
// cookie values also go through q9wStrBuf::CookieValue. Attribute values
// are always written in double quotes through q9wStrBuf::HtmlAttribute,
// and addresses (href, src) through q9wStrBuf::HtmlLinkAttribute; an
// optional attribute whose value is null is left out.
//
// W is the writer that the calls return (q9wMarkupWriter here, q9wHtml in
// the framework).
#pragma once

#include <cstdint>
#include <cstring>

#include "support/strbuf.h"
#include "sys/timer.h"
#include "web/server/q9wstrbuf.h"

// What every writer shares, whatever it returns.
class q9wMarkupBase : public StrBuf {
  public:
    // The release texts of the Server line and of the version that the
    // command runner gives the server.
    static const char kRelease[];
    static const char kPlatform[];
    static const char kBuild[];
    // The character set of every HTML page, declared in its HTTP head and
    // in its HTML head: a browser posts the page's forms in it, so that
    // typed text reaches the server as typed.
    static const char kPageCharset[];
    // Lifetimes of the cookies, in seconds: the settings cookies and the
    // login cookie.
    static const int64_t kSettingsCookieLife = 315705600;
    static const int64_t kLoginCookieLife = 604800;

    // The cookie date of t (seconds since 1970, 64-bit) in Greenwich
    // time: "Thu, 01 Jan 1970 00:00:00".
    static void CookieDate(int64_t t, StrBuf &out);
    // True for the names of the settings cookies.
    static bool IsSettingsCookie(const char *name);
    // out += text as a head value.
    static void AppendHeaderValue(StrBuf &out, const char *text);
};

template <class W> class q9wMarkup : public q9wMarkupBase {
  public:
    // HTTP head. The status line's reason phrase is always "OK".
    W &StatusLine(int code)
    {
        *this << "HTTP/1.0 " << code << " OK\r\n";
        return Self();
    }
    // The status line with its own reason phrase.
    W &StatusLine(int code, const char *reason)
    {
        *this << "HTTP/1.0 " << code << " " << reason << "\r\n";
        return Self();
    }
    // The 401 status line and the Basic challenge for the realm "Q9Web".
    W &AuthenticateHead()
    {
        *this << "HTTP/1.0 401 Authenticate\r\n"
              << "WWW-Authenticate: Basic realm=\"Q9Web\"\r\n";
        return Self();
    }
    W &ServerHeader()
    {
        *this << "Server: Q9Web/" << kRelease << "/" << kPlatform << "/" << kBuild << "\r\n";
        return Self();
    }
    W &CacheControl(int seconds)
    {
        *this << "Cache-Control: max-age=" << seconds << "\r\n";
        return Self();
    }
    // charset may be null; endHead adds the empty line that ends the head.
    W &ContentType(const char *type, int endHead, const char *charset)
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
        return Self();
    }
    // Ends the head.
    W &ContentLength(int64_t length)
    {
        *this << "Content-Length: " << length << "\r\n\r\n";
        return Self();
    }
    // "Content-Length: 0" and the location; ends the head.
    W &RedirectHead(const char *url)
    {
        *this << "Content-Length: 0\r\nlocation: ";
        AppendHeaderValue(*this, url);
        *this << "\r\n\r\n";
        return Self();
    }
    // A cookie "Q9W" + name. remove: expired in 1999 (wins over
    // noExpiry); noExpiry: kept until the browser closes; otherwise the
    // settings cookies (Defaults, JobsDefs, ChgsDefs, States, Filters)
    // live kSettingsCookieLife seconds and every other name, the login
    // cookie, kLoginCookieLife. The login cookie is sent HttpOnly and
    // SameSite=Lax, and Secure when https is set.
    W &SetCookie(const char *name, const char *value, int remove, int endHead, int noExpiry,
                 int https = 0)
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
        return Self();
    }
    // The two head lines of every HTML page: it may be framed only by
    // pages of its own origin, and its type is never sniffed.
    W &PageGuardHeaders()
    {
        *this << "X-Frame-Options: SAMEORIGIN\r\n"
              << "X-Content-Type-Options: nosniff\r\n";
        return Self();
    }

    // Tables.
    W &Table(const char *border = nullptr, const char *width = nullptr,
             const char *cellpadding = nullptr, const char *cellspacing = nullptr,
             const char *bgcolor = nullptr, const char *cls = nullptr)
    {
        *this << "<Table";
        Attr("Border", border).Attr("Width", width).Attr("Cellpadding", cellpadding);
        Attr("Cellspacing", cellspacing).Attr("Bgcolor", bgcolor).Attr("class", cls);
        *this << ">\n";
        return Self();
    }
    W &TableEnd()
    {
        *this << "</Table>\n";
        return Self();
    }
    W &Tr(const char *valign = nullptr, const char *align = nullptr,
          const char *bgcolor = nullptr, const char *cls = nullptr)
    {
        *this << "<tr";
        Attr("valign", valign).Attr("align", align).Attr("bgcolor", bgcolor).Attr("class", cls);
        *this << ">\n";
        return Self();
    }
    W &TrEnd()
    {
        *this << "</tr>\n";
        return Self();
    }
    W &Td(const char *valign = nullptr, const char *align = nullptr,
          const char *colspan = nullptr, const char *rowspan = nullptr,
          const char *bgcolor = nullptr, const char *width = nullptr,
          const char *height = nullptr, int nowrap = 0, const char *cls = nullptr,
          const char *style = nullptr)
    {
        return Cell("td", valign, align, colspan, rowspan, bgcolor, width, height, nowrap, cls,
                    style);
    }
    W &TdEnd()
    {
        *this << "</td>\n";
        return Self();
    }
    W &Th(const char *valign = nullptr, const char *align = nullptr,
          const char *colspan = nullptr, const char *rowspan = nullptr,
          const char *bgcolor = nullptr, const char *width = nullptr,
          const char *height = nullptr, int nowrap = 0, const char *cls = nullptr,
          const char *style = nullptr)
    {
        return Cell("th", valign, align, colspan, rowspan, bgcolor, width, height, nowrap, cls,
                    style);
    }
    W &ThEnd()
    {
        *this << "</th>\n";
        return Self();
    }

    // height and width are optional; alt null writes the empty text.
    W &Img(const char *src, const char *height, const char *width, const char *alt, int border0,
           const char *vspace = nullptr, const char *hspace = nullptr,
           const char *align = nullptr, const char *cls = nullptr, const char *id = nullptr)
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
        return Self();
    }

  protected:
    W &Self() { return static_cast<W &>(*this); }
    // " name=" and the value in double quotes, when value is given. The
    // names are literals, appended without measuring them.
    template <size_t N> W &Attr(const char (&name)[N], const char *value)
    {
        if (value)
            AttrText(name, (int)N - 1, value);
        return Self();
    }
    template <size_t N> W &Attr(const char (&name)[N], int value)
    {
        Extend(' ');
        AppendLiteral(name);
        *this << "=\"" << value << "\"";
        return Self();
    }
    // The same for an address (q9wStrBuf::HtmlLinkAttribute).
    template <size_t N> W &LinkAttr(const char (&name)[N], const char *value)
    {
        if (value)
            AttrText(name, (int)N - 1, value, 1);
        return Self();
    }
    // The same for a name chosen by the caller.
    W &NamedAttr(const char *name, const char *value)
    {
        return value ? AttrText(name, (int)strlen(name), value) : Self();
    }
    W &AttrText(const char *name, int nameLength, const char *value, int link = 0)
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
        return Self();
    }
    // A table cell: element is "td" or "th".
    W &Cell(const char *element, const char *valign, const char *align, const char *colspan,
            const char *rowspan, const char *bgcolor, const char *width, const char *height,
            int nowrap, const char *cls, const char *style)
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
        return Self();
    }
};

// The writer of the request's own heads and elements.
class q9wMarkupWriter : public q9wMarkup<q9wMarkupWriter> {};
