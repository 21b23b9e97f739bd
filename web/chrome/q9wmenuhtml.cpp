#include "web/chrome/q9wmenuhtml.h"

#include <cstring>

#include "support/markcuts.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

bool q9wMenuHtml::Allows(int actionCode) const
{
    if (h.usualMenus || (h.request && !h.request->viewerMode && !h.request->revSpec.Length()))
        return true;
    return IsBrowseOnlyAction((unsigned)actionCode);
}

bool q9wMenuHtml::HidesIcons() const
{
    if (!h.request || !h.request->macBrowser)
        return false;
    StrPtr *x = h.request->state.GetVar("X");
    return !x || !strchr(x->Text(), 'I');
}

q9wHtml &q9wMenuHtml::Open(const char *id)
{
    h.separatorPending = 0;
    h.Div(id, "mu", "display:none");
    h.Extend('\n');
    h.Table(nullptr, "10").Tr().Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  1);
    return h;
}

q9wHtml &q9wMenuHtml::Start(q9wRequest *r, const char *id)
{
    h.request = r;
    return Open(id);
}

q9wHtml &q9wMenuHtml::End()
{
    h.TdEnd().TrEnd().TableEnd().DivEnd();
    h.Extend('\n');
    return h;
}

void q9wMenuHtml::WriteRowButton(StrBuf &out, const RowButton &b)
{
    int spaces = b.spaces;
    if (b.form == RowButton::kInline) {
        out.AppendLiteral("<script language=javascript>document.write(\"");
        out << b.before;
        out.AppendLiteral("<span class='muaro'><a href='javascript:showMenu(\\\"");
        AppendJsString(out, b.object);
        out.AppendLiteral("\\\",\\\"");
        AppendJsString(out, b.id);
        out.AppendLiteral("\\\",\\\"");
        AppendJsString(out, StrRef(b.menu));
        out.AppendLiteral("\\\",");
        out << b.mask;
        out.AppendLiteral(",\\\"");
        AppendJsString(out, b.extra);
        out.AppendLiteral("\\\")'");
        if (b.onClick.Length()) {
            out.AppendLiteral(" onClick='");
            AppendJsString(out, b.onClick);
            out.Extend('\'');
        }
        out.AppendLiteral(" title='Menu' id='id_");
        AppendJsString(out, b.id);
        out.AppendLiteral("'>");
        while (spaces-- > 0)
            out.AppendLiteral("&nbsp;");
        out.AppendLiteral("</a></span>\")</script>");
        return;
    }
    // Each piece of the markup through the escaper, as the pieces' texts.
    auto markup = [&out](const char *html) { AppendJsString(out, StrRef(html)); };
    out.AppendLiteral("<script language=javascript>\ndocument.write(\"");
    markup(b.before);
    markup("<span class='muaro'><a title='Menu' href='javascript:showMenu(&quot;");
    AppendJsString(out, b.object);
    markup("&quot;,&quot;");
    AppendJsString(out, b.id);
    markup("&quot;,&quot;");
    AppendJsString(out, StrRef(b.menu));
    markup("&quot;,");
    out << b.mask;
    markup(",&quot;");
    AppendJsString(out, b.extra);
    markup("&quot;)'");
    if (b.onClick.Length()) {
        markup(" onClick='");
        AppendJsString(out, b.onClick);
        markup("'");
    }
    markup(" id='id_");
    AppendJsString(out, b.id);
    markup("'>");
    while (spaces-- > 0)
        markup("&nbsp;");
    markup("</a></span>");
    out.AppendLiteral("\");\n</script>\n");
}

bool q9wMenuHtml::RowButtonPieces(const RowButton &marked,
                                  std::initializer_list<const char *> marks,
                                  std::vector<StrBuf> &pieces)
{
    pieces.clear();
    StrBuf bytes;
    WriteRowButton(bytes, marked);
    MarkCuts cuts;
    cuts.Make(bytes, marks.begin(), (int)marks.size());
    if (!cuts.MarksAre(marks.begin(), marks.begin(), (int)marks.size()))
        return false;
    for (const MarkCuts::Cut &cut : cuts.Cuts()) {
        pieces.emplace_back();
        pieces.back().Set(cuts.Run(cut));
    }
    return true;
}

void q9wMenuHtml::PendingSeparator()
{
    if (!h.separatorPending)
        return;
    static constexpr auto kLine =
        JoinTexts("<img src=\"", IconAddressOf("/grayPixelIcon"),
                  "\" height=\"1\" width=\"100%\" border=\"0\" alt=\"\" title=\"\" vspace=\"2\" "
                  "hspace=\"0\"><br>\n");
    h.AppendLiteral(kLine.text);
    h.separatorPending = 0;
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
    kSizedText
};

static_assert(kSizedText < q9wRequest::kScratchTexts, "a request text for each scratch text");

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
    q9wHtml::AppendIcon(out, kClearIcon, sizeof kClearIcon - 1, height, width, nullptr, "top",
                        nullptr, 0);
}

// What an item icon's tag holds after its name and before its id: the
// tag of an icon with an empty name and no id without its start
// ("<img src=\"") and its end (">").
void MakeItemIconMiddle(StrBuf &out, int height, int width)
{
    static const char kStart[] = "<img src=\"";
    StrBuf tag;
    q9wHtml::AppendIcon(tag, "", 0, height, width, nullptr, "top", nullptr, 0);
    out.Append(tag.Text() + sizeof kStart - 1, tag.Length() - (int)sizeof kStart);
}

// A menu item's icon: aligned to the top, with no text, with the id
// idAttribute (escaped for an attribute) and suffix when given.
void AppendItemIcon(StrBuf &out, const char *icon, int iconLength, int height, int width,
                    const StrPtr *idAttribute, char suffix, StrBuf &spare)
{
    static SizedText middles[2];
    out << "<img src=\"";
    q9wHtml::AppendIconName(out, icon, iconLength);
    out << OncePerSize(middles, height, width, spare, MakeItemIconMiddle);
    if (idAttribute) {
        out << " id=\"" << *idAttribute;
        if (suffix)
            out.Extend(suffix);
        out.Extend('"');
    }
    out.Extend('>');
}

void AppendClearItemIcon(StrBuf &out, int height, int width, StrBuf &spare)
{
    static SizedText tags[2];
    out << OncePerSize(tags, height, width, spare, MakeClearItemIcon);
}


} // namespace

struct q9wMenuHtml::ItemId {
    const StrBuf &text;
    bool plain;             // the same text in every form
    const StrPtr *attribute; // escaped for an attribute
};

q9wMenuHtml::ItemId q9wMenuHtml::MenuItemId(const char *menu, int number)
{
    StrBuf &id = h.Scratch(kIdText);
    id << "id_mu" << menu;
    id << number;
    if (IsPlainName(menu)) // the rest of the id is plain
        return {id, true, &id};
    StrBuf &attribute = h.Scratch(kIdFormText);
    AppendHtmlAttribute(attribute, id);
    return {id, false, &attribute};
}

void q9wMenuHtml::ItemOpen(const ItemId &id, const char *icon)
{
    h << "<div id=\"" << *id.attribute;
    if (icon) {
        // The id as a script string inside the handlers' attributes.
        const StrPtr *script = id.attribute;
        if (!id.plain) {
            StrBuf &js = h.Scratch(kJsText), &escaped = h.Scratch(kLinkText);
            AppendJsString(js, id.text);
            AppendHtmlAttribute(escaped, js);
            script = &escaped;
        }
        h << "\" style=\"display:none\" onmouseover=\"showhi('" << *script
              << "')\" onmouseout=\"hidehi('" << *script << "')\">";
    } else {
        h << "\" style=\"display:none\">";
    }
    PendingSeparator();
}

void q9wMenuHtml::ItemLink(const StrPtr &code, const ItemId &id, const char *icon, int height,
                               int width, int withIcons, const char *label, int ellipsis)
{
    h << "<a href=\"javascript:";
    if (strchr(code.Text(), '%')) {
        StrBuf &link = h.Scratch(kLinkText);
        q9wHtml::KeepThroughLinkDecoding(link, code);
        AppendHtmlAttribute(h, link);
    } else {
        AppendHtmlAttribute(h, code);
    }
    h << "\">";
    return ItemContent(id, icon, height, width, withIcons, label, ellipsis);
}

void q9wMenuHtml::ItemContent(const ItemId &id, const char *icon, int height, int width,
                                  int withIcons, const char *label, int ellipsis)
{
    if (withIcons && icon) {
        // The plain icon, then its highlighted form: the name cut before
        // its first "Icon", with "highlightedIcon" appended.
        int length = (int)strlen(icon);
        AppendItemIcon(h, icon, length, height, width, id.attribute, 'p', h.Scratch(kSizedText));
        const char *cut = strstr(icon, "Icon");
        StrBuf &highlighted = h.Scratch(kJsText);
        highlighted.Append(icon, cut ? (int)(cut - icon) : length);
        highlighted << "highlightedIcon";
        AppendItemIcon(h, highlighted.Text(), highlighted.Length(), height, width, id.attribute,
                       'h', h.Scratch(kSizedText));
    } else if (withIcons) {
        AppendClearItemIcon(h, height, width, h.Scratch(kSizedText));
    }
    h << "<nobr>" << label;
    if (ellipsis)
        h << "...";
    if (h.request && h.request->browserKind == 2 && h.request->browserVersion < 7)
        h.Img(q9wURL::ClearPixel(), "17", "100%", "", 1);
    // The link's end (AnchorEnd) and a line break (Br).
    h << (h.compact ? "</nobr></a><br>\n" : "</nobr></a>\n<br>\n");
}

q9wHtml &q9wMenuHtml::Item(const char *menu, int actionCode, const char *label, int itemNumber,
                           const char *icon, const char *formName, const char *validator)
{
    if (!Allows(actionCode))
        return h;
    ItemId id = MenuItemId(menu, itemNumber);
    ItemOpen(id, icon);
    if (label && !formName) {
        // The call of a number holds nothing to escape.
        h << "<a href=\"javascript:runcmd(";
        h << actionCode;
        h << ")\">";
        ItemContent(id, icon, 17, 21, !HidesIcons(), label, 0);
    } else if (label) {
        StrBuf &code = h.Scratch(kCodeText);
        if (validator)
            code << "if (" << validator << "()) document." << formName << ".submit();";
        else
            code << "document." << formName << ".submit();";
        ItemLink(code, id, icon, 17, 21, !HidesIcons(), label, 0);
    }
    return h.DivEnd();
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

q9wHtml &q9wMenuHtml::UrlItem(const char *menu, int bitIndex, int actionCode, const char *url,
                              const char *label, int ellipsis, const char *icon, int iconMayHide,
                              int mode)
{
    if (!Allows(actionCode) || bitIndex < 0 || bitIndex > 30)
        return h;
    ItemId id = MenuItemId(menu, 1 << bitIndex);
    ItemOpen(id, icon);
    if (label) {
        StrBuf &first = h.Scratch(kFirstText), &second = h.Scratch(kSecondText);
        const char *target = url ? url : "";
        q9wStrBuf escaped;
        if (strchr(target, ' ')) {
            escaped.EscapeBlanks(StrRef(target));
            target = escaped.Text();
        }
        SplitMenuUrl(target, mode, first, second);
        StrBuf &code = h.Scratch(kCodeText);
        code << (mode == 0 ? "runurl('" : "runuXc('");
        AppendJsString(code, first);
        if (mode != 0) {
            code << "','";
            AppendJsString(code, second);
        }
        code << "')";
        ItemLink(code, id, icon, 12, 8, !(iconMayHide && HidesIcons()), label, ellipsis);
    }
    h.DivEnd();
    h.Extend('\n');
    return h;
}

q9wHtml &q9wMenuHtml::UrlItemForm(const char *menu, int bitIndex, int actionCode,
                                  const StrPtr &urlForm, const char *label, int ellipsis,
                                  const char *icon, int iconMayHide)
{
    if (!Allows(actionCode) || bitIndex < 0 || bitIndex > 30)
        return h;
    ItemId id = MenuItemId(menu, 1 << bitIndex);
    ItemOpen(id, icon);
    if (label) {
        // As MenuItemLink writes the call of runurl.
        h << "<a href=\"javascript:runurl('" << urlForm << "')\">";
        ItemContent(id, icon, 12, 8, !(iconMayHide && HidesIcons()), label, ellipsis);
    }
    h.DivEnd();
    h.Extend('\n');
    return h;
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

void q9wMenuHtml::AppendMenuUrl(StrBuf &out, const StrPtr &url)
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
