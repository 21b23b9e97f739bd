// The RSS 2.0 feed of the latest submitted changelists under a path
// (action 164), and the writers every feed of this server shares.
//
// q9wRSSView writes the whole response itself: the HTTP head, the channel
// and one item per changelist, each with its short description as the
// title and the "describe -s" of the changelist as HTML inside the item's
// description (q9wRSSChangeDetailPane). The reviews feed of a user writes
// its document through WriteChangesFeed as well.
//
// Every feed is well-formed XML whatever the server or the browser sends:
// texts go through FeedText, which leaves out what XML 1.0 cannot carry
// (control bytes, the non-characters U+FFFE and U+FFFF, lone surrogates)
// and escapes the rest, non-ASCII as numeric references; a server error
// becomes an item that says so instead of an HTML box.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wview.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

class ChangesHelper;
class q9wStrBuf;
class q9wRequest;

// Decides which of the fetcher's changelists a feed lists.
class q9wFeedFilter {
  public:
    virtual ~q9wFeedFilter() = default;
    virtual bool Listed(StrBufDict *record) = 0;
};

// AbsoluteLink of the links of a feed's items. FeedText writes a text of
// printable ASCII, tabs and line ends byte by byte: such a link is written
// after its scheme and host in their feed form, made at the first item,
// when they are such a text too.
class q9wFeedLinks {
  public:
    void Write(q9wRequest *request, const StrPtr &url, StrBuf &out);

  private:
    StrBuf host;
    int made = 0, plain = 0;
};

// The texts a changelist's description is written in
// (q9wRSSChangeDetailPane): the description, a piece of it, a text's HTML,
// and a file link's object and address. The feed keeps them from item to
// item, as a pane is made for each item.
struct q9wFeedDetailTexts {
    StrBuf out, object, url;
    q9wStrBuf piece, html;
};

class q9wRSSView : public q9wView {
  public:
    // The most items a feed lists; a larger "mx" is cut to it.
    static const int kMaxItems = 500;
    static const char kGenerator[];

    explicit q9wRSSView(q9wRequest *request);

    void Display() override;
    // The whole response over the fetcher's changelists (those the filter
    // lists, when one is given). pattern, max and describeFlag may be
    // null; describeFlag counts only when it is "-i".
    void WriteChangesFeed(ChangesHelper *changes, const char *pattern, const char *max,
                          const char *describeFlag, const char *title,
                          q9wFeedFilter *filter = nullptr);

    // --- shared by the feeds ---
    // The HTTP head, the XML declaration, the rss start tag, "<channel>"
    // and the channel's title line.
    static void FeedStart(q9wRequest *request, const StrPtr &title, StrBuf &out);
    // The channel's link, description and generator lines.
    static void ChannelEnd(const StrPtr &link, const char *description, StrBuf &out);
    // text as XML character data (see above). With links, web addresses
    // become anchors (for HTML that is escaped once more afterwards).
    static void FeedText(StrBuf &out, const StrPtr &text, int links = 0, int keepHigh = 0);
    // "http://" or "https://", the request's host, and the link, escaped.
    static void AbsoluteLink(q9wRequest *request, const StrPtr &link, StrBuf &out);
    // A link of a feed as XML character data: the address as the URL
    // builders made it (path-escaped, high bytes escaped too), with every
    // blank as %20 as well, which a feed reader may end an address at.
    // Every <link> of the feeds is written through it.
    static void LinkText(StrBuf &out, const StrPtr &link);
    // t in Greenwich time with English names: "Thu, 01 Jan 1970 00:00:00".
    static void FeedDate(int64_t t, StrBuf &out);
    // The server's time text as seconds since 1970 (a local date text
    // too); 0 without one or for a text that is no date.
    static int64_t TimeOf(const StrPtr *text);
    // One item that reports a failure of the server.
    static void ErrorItem(const char *text, StrBuf &out);
    // The item of a notice the pages write as HTML (the page-limit
    // warning): its words only.
    static void NoticeItem(const char *html, StrBuf &out);
    // The count that "mx" asks a feed for: a whole number, at least 1
    // and at most kMaxItems; -1 when the text is missing or no whole
    // number (the feed then takes its default).
    static int FeedCount(const StrPtr *text);

  private:
    // The order in which the fetcher's records are written: as they came,
    // or for a feed over several paths newest first with every changelist
    // once.
    void ItemOrder(ChangesHelper *changes, int severalPaths, std::vector<int> &order);
    void WriteItem(StrBufDict *record, const char *describeFlag, int first);
    // The state link that the items' file links are made from (made at
    // the first).
    StrBuf fileLinkBase;
    std::unique_ptr<q9wLinkState> fileLinkState;
    // The state link of no object that the items' links begin with (made
    // at the first).
    StrBuf itemLink;
    int itemLinkMade = 0;
    q9wFeedLinks itemLinks;
    // An item's number, date, text, object and link (kept from item to
    // item).
    StrBuf itemNumber, itemDate, itemOut, itemObject, itemUrl;
    q9wFeedDetailTexts detailTexts;
    void ChannelLink(const char *pattern, const char *max, StrBuf &out);
};

// The feed form (what q9wRSSView::FeedText writes) of HTML made by one
// of the HTML escapers, written at once for a text of printable ASCII,
// tabs and line ends: FeedText writes such a text byte by byte, and the
// escapers write each such byte alone, so that the feed form of a piece
// of HTML of these bytes is its parts' feed forms one after another.
// Each writer appends the text's feed form to out and returns true, or
// returns false, with out as it was, when the text holds another byte.
class q9wFeedForm {
  public:
    // text that is HTML as it is.
    static bool Html(StrBuf &out, const StrPtr &html);
    // text as HtmlEscape (AppendHtmlEscaped) writes it.
    static bool Text(StrBuf &out, const StrPtr &text);
    // text as HtmlEscapeLinks writes it, into html first (a scratch text
    // the caller keeps from text to text).
    static bool LinkedText(StrBuf &out, const StrPtr &text, int keepHigh, q9wStrBuf &html);
    // Fixed markup: FeedText of it.
    static void Markup(StrBuf &out, const char *html);
};

// The HTML description of one changelist from "describe -s", written as
// character data of the item's description.
class q9wRSSChangeDetailPane : public q9wPane {
  public:
    // texts: where the pane writes (kept by the feed from item to item).
    q9wRSSChangeDetailPane(q9wView *view, q9wRequest *request, q9wFeedDetailTexts &texts);

    // A describe record is read where the connection keeps it, without a
    // copy (one that holds a spec goes the pane's usual way).
    void OutputFstatInfo(StrDict *record) override;
    void StatRecord(StrBufDict *record) override;
    void HandleError(Error *e) override;
    void InfoLine(const char *text, int level) override;
    void TextOutput(const char *text) override;
    void ErrorBox(const char *text, int escape) override;

    // Where the view keeps the state link of the file links, and that
    // link read once.
    StrBuf *fileLinkBase = nullptr;
    q9wLinkState *fileLinkState = nullptr;

  private:
    void Describe(StrDict &record);
    // The description of a record whose shown fields are printable ASCII,
    // tabs and line ends, written straight in its feed form (what FeedText
    // makes of the HTML that WholeHtml writes); false, with out cut back,
    // when a field holds another byte.
    bool PlainDescription(StrDict &record, StrBuf &out);
    // The description's HTML, which FeedText then writes as character data.
    void WholeHtml(StrDict &record, q9wStrBuf &html);
    void FileLine(StrDict &record, int i, q9wStrBuf &html);
    // The address of a file line's link to the file's history.
    const StrBuf &FileURL(const StrPtr &file);

    q9wFeedDetailTexts &texts;
};
