// The text writer of every page: each writer appends one piece of HTML
// and returns the writer, so calls chain. The writer is a StrBuf, so raw
// text can be appended too, and its length reset to reuse it.
//
// Texts between tags are written as given: callers pass text already
// escaped (q9wStrBuf::HtmlEscape) and URLs already built (q9wURL).
// Attribute values are always written in double quotes through
// q9wStrBuf::HtmlAttribute, and addresses (href, src, action) through
// q9wStrBuf::HtmlLinkAttribute; an optional attribute whose value is null
// is left out. HTML lines end with LF.
//
// The HTTP head writers, tables, cells and images are q9wMarkup's (the
// layer below, whose writer the request uses for its own heads), so that
// each piece has one writer.
#pragma once

#include <cstdint>
#include <memory>

#include "support/strbuf.h"
#include "web/server/q9wmarkup.h"

class q9wRequest;

class q9wHtml : public q9wMarkup<q9wHtml> {
  public:
    explicit q9wHtml(int compact = 0) : compact(compact) {}
    q9wHtml(const q9wHtml &) = delete;
    q9wHtml &operator=(const q9wHtml &) = delete;
    virtual ~q9wHtml();

    // The request whose state the menu writers (q9wMenuHtml) consult;
    // null unless set.
    q9wRequest *request = nullptr;
    // 1: fonts, link ends and texts are written without a line end.
    int compact;
    // A popup-menu separator waits for the next menu item.
    int separatorPending = 0;
    // 1: the menus are written as for a request with the usual settings
    // (every item allowed), whatever request is set.
    int usualMenus = 0;

    // Document frame.
    q9wHtml &HtmlStart(const char *charset = nullptr);
    q9wHtml &Title(const char *text);
    q9wHtml &RssLink(const char *title, const char *href);
    q9wHtml &Base(const char *url, int https);
    q9wHtml &HeadEnd(const char *host = nullptr);
    // A META element that loads url after the given seconds.
    q9wHtml &MetaRefresh(int seconds, const char *url);
    q9wHtml &BodyStart(const char *bgcolor, const char *link, const char *vlink,
                       const char *leftmargin, const char *topmargin, const char *marginwidth,
                       const char *marginheight, const char *eventName = nullptr,
                       const char *eventCode = nullptr);
    q9wHtml &HtmlEnd();
    // The page head's script block (unless noScript, or the state holds
    // "thx") and its style sheet, chosen by the request's action code,
    // browser, state arguments and Q9WStates cookie.
    q9wHtml &HeadScriptAndStyle(q9wRequest *request, int noScript);
    // The display rules of one collapsible page block (see q9wPageHead).
    q9wHtml &ShowHideStyle(int closed, int nOpen, int nClosed, int block);
    q9wHtml &Comment(const char *text);
    q9wHtml &H1(const char *text);

    // Blocks and inline elements.
    q9wHtml &Div(const char *id = nullptr, const char *cls = nullptr, const char *style = nullptr);
    q9wHtml &DivEnd();
    q9wHtml &Span(const char *cls = nullptr, const char *style = nullptr, const char *id = nullptr);
    q9wHtml &SpanEnd();
    q9wHtml &Font(const char *size = nullptr, const char *color = nullptr,
                  const char *cls = nullptr);
    q9wHtml &FontEnd();
    q9wHtml &StartTag(const char *name);
    q9wHtml &EndTag(const char *name);
    q9wHtml &Pre(const char *cls = nullptr, const char *name = nullptr);
    q9wHtml &PreEnd();
    q9wHtml &P();
    q9wHtml &Br();
    q9wHtml &Hr(const char *width = nullptr, const char *size = nullptr);
    q9wHtml &Nobr();
    q9wHtml &NobrEnd();
    q9wHtml &Dl();
    q9wHtml &DlEnd();
    q9wHtml &Dt();
    q9wHtml &Dd();

    // Links, images and text.
    q9wHtml &Anchor(const char *href, const char *name = nullptr, const char *cls = nullptr,
                    const char *onmouseover = nullptr, const char *title = nullptr,
                    const char *id = nullptr, const char *attrName = nullptr,
                    const char *attrValue = nullptr);
    q9wHtml &AnchorEnd();
    // Img of the clear pixel (q9wURL::ClearPixel) of the size, with
    // the empty alt text and border 0; a list's rows use a few sizes, whose
    // tags are made once per process.
    q9wHtml &ClearPixel(const char *height, const char *width);
    // The text, optionally inside a tag, a font and a label. (Text() with
    // no argument is still the writer's own text.)
    using StrBuf::Text;
    q9wHtml &Text(const char *text, const char *tag = nullptr, const char *size = nullptr,
                  const char *color = nullptr, const char *labelFor = nullptr);
    // A text that may hold a link: the label applies to the parts around
    // the link only.
    q9wHtml &TextWithLink(const char *text, const char *labelFor, const char *tag = nullptr,
                          const char *size = nullptr, const char *color = nullptr);

    // Forms.
    // acceptCharset: the character set the form is posted in, when it
    // must not be the page's.
    q9wHtml &Form(const char *action, const char *name = nullptr,
                  const char *acceptCharset = nullptr);
    q9wHtml &FormEnd();
    q9wHtml &Select(const char *name, int size, int multiple, const char *onChange = nullptr,
                    const char *onFocus = nullptr, const char *id = nullptr);
    q9wHtml &SelectEnd();
    q9wHtml &Option(int selected, const char *value);
    q9wHtml &TextArea(const char *name, int rows, int cols, const char *onClick = nullptr);
    q9wHtml &TextAreaEnd();
    q9wHtml &Input(const char *type, const char *name, const char *value, int checked = 0,
                   int size = 0, const char *id = nullptr, const char *onClick = nullptr,
                   const char *onFocus = nullptr, const char *onBlur = nullptr,
                   const char *autocomplete = nullptr);
    q9wHtml &TextInput(const char *name, const char *value, int size, const char *id = nullptr,
                       const char *onClick = nullptr, const char *onFocus = nullptr,
                       const char *onBlur = nullptr, const char *autocomplete = nullptr);
    q9wHtml &PasswordInput(const char *name, const char *value, int size);
    q9wHtml &HiddenInput(const char *name, const char *value);
    q9wHtml &SubmitButton(const char *name, const char *value);
    q9wHtml &ResetButton(const char *value);
    q9wHtml &RadioButton(const char *name, const char *value, int checked,
                         const char *onClick = nullptr, const char *id = nullptr);
    q9wHtml &CheckBox(const char *name, const char *value, int checked,
                      const char *onClick = nullptr, const char *id = nullptr);

    // Composite writers.
    // Opens the login form "l" with its table and the user and password
    // rows (the user field holds user, escaped by the caller, when given);
    // the table and the form stay open.
    q9wHtml &LoginFields(const char *action, const char *user = nullptr);
    // The log-in button row and the page to return to ("orgurl"); closes
    // the table and the form.
    q9wHtml &LoginButtons(const char *url);
    // The hidden field of the page a login returns to ("orgurl"): none
    // for a return to the login itself or to a logout.
    q9wHtml &ReturnField(const char *url);
    // The "select all files" check box of a file list and its script.
    q9wHtml &SelectAllScript(const char *formName, const char *fieldName, int checked);

    // Appends code with every "%" as "%25": the browser percent-decodes
    // a "javascript:" link before it runs it.
    static void KeepThroughLinkDecoding(StrBuf &out, const StrPtr &code);
    // The image element of a built-in icon (at q9wURL::IconAddress), as
    // q9wURL::IconTag writes it with no border: alt and title from alt
    // (empty when null), then align and id when given.
    q9wHtml &IconImg(const char *icon, int height, int width, const char *alt,
                     const char *align = nullptr, const char *id = nullptr);
    // The same for an icon name of iconLength bytes, with the id
    // idAttribute (already escaped for an attribute) followed by suffix
    // (when not 0), when given.
    static void AppendIcon(StrBuf &out, const char *icon, int iconLength, int height, int width,
                           const char *alt, const char *align, const StrPtr *idAttribute,
                           char suffix);
    // The name of a built-in icon in an image's address: its blanks
    // escaped (an address with a blank is not one address to every
    // browser), escaped for an attribute.
    static void AppendIconName(StrBuf &out, const char *icon, int iconLength);

    // Scratch text k (below q9wRequest::kScratchTexts), emptied: the
    // request's, or this writer's own without a request.
    StrBuf &Scratch(int k);

  private:
    std::unique_ptr<StrBuf[]> ownScratch;
    q9wHtml &Newline();
};
