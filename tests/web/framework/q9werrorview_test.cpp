// The error page: its message escaped (or kept when it is markup the
// system built), the normal frame and the bare variant, the help topic,
// and no recent-activity bar.
#include "web/framework/q9werrorview.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "tests/lib/browserrequest.h"
#include "tests/lib/httpanswer.h"

namespace {

// The Host value matters to the tests: "web:8080" comes back in the page title. The empty line at
// the end closes the request head.
std::unique_ptr<BrowserRequest> Browser(const std::string &url)
{
    std::unique_ptr<BrowserRequest> b(
        new BrowserRequest("GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n"));
    return b;
}

// Builds the request, checks the view's error flag and heading, reads the help topic if asked,
// then displays the page and returns the whole answer. A request that cannot be built gives an
// empty string.
std::string Show(const std::string &url, const StrBuf &message, int bare,
                 const char *topic = nullptr,
                 q9wErrorView::MessageKind kind = q9wErrorView::MessageText,
                 std::string *helpTopic = nullptr)
{
    auto b = Browser(url);
    if (!b->Build())
        return "";
    // The view gets the address of the message, so the message must outlive Display. Callers may
    // pass a temporary, since it lives until the full call expression ends.
    q9wErrorView view(&b->Get(), &message, bare, topic, nullptr, kind);
    EXPECT_EQ(view.isError, 1);
    EXPECT_EQ(std::string(view.heading.Text()), "Error");
    if (helpTopic)
        *helpTopic = view.HelpTopic().Text();
    view.Display();
    return b->Answer();
}

// Slashes and single quotes become numeric entities too, not only angle brackets, ampersands and
// double quotes.
TEST(ErrorView, MessageIsEscaped)
{
    struct Case {
        const char *message;
        const char *shown;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;&#x2F;script&gt;"},
        {"//depot/a \"b\" & 'c'", "&#x2F;&#x2F;depot&#x2F;a &quot;b&quot; &amp; &#x27;c&#x27;"},
        {"Path '<img src=x onerror=alert(1)>' not found.",
         "Path &#x27;&lt;img src=x onerror=alert(1)&gt;&#x27; not found."},
    };
    for (const Case &c : cases) {
        std::string page = Show("/@md=d@//depot/?ac=98", StrBuf(c.message), 0);
        EXPECT_NE(page.find(std::string("<!-- BEGIN ERROR CONTENT -->\n<tr>\n<td>\n"
                                        "<Table Border=\"0\" Width=\"100%\" Cellpadding=\"0\" "
                                        "Cellspacing=\"0\">\n<tr>\n<td colspan=\"3\">\n"
                                        "<Font color=\"red\">\n") +
                            c.shown + "\n</Font>\n<!-- END ERROR CONTENT -->\n"),
                  std::string::npos)
            << page;
        // Searches the whole page, not just the error box. Each message holds characters that
        // escaping changes, so the raw form can only appear if some writer skipped the escaping.
        EXPECT_EQ(page.find(c.message), std::string::npos) << c.message;
    }
}

TEST(ErrorView, MarkupTheSystemBuiltIsKept)
{
    // The same position in the page as in the escaped case, but MessageHtml lets the tags through
    // unchanged, so this kind is meant for text that holds no outside input.
    std::string page = Show("/@md=d@//depot/?ac=98", StrBuf("Unable<br>to <b>save</b>"), 0,
                            nullptr, q9wErrorView::MessageHtml);
    EXPECT_NE(page.find("<Font color=\"red\">\nUnable<br>to <b>save</b>\n</Font>"),
              std::string::npos)
        << page;
}

TEST(ErrorView, FramedAndBare)
{
    // Cellspacing 1 tells the header frame from the table around the error text, which has the
    // same attributes with Cellspacing 0.
    const std::string frame = "<Table Border=\"0\" Width=\"100%\" Cellpadding=\"0\" Cellspacing=\"1\">";
    for (int bare : {0, 1}) {
        SCOPED_TRACE(bare);
        std::string page = Show("/@md=d&ra=s@//depot/?ac=83", StrBuf("No such file."), bare);
        HttpAnswer a = HttpAnswer::Parse(page);
        EXPECT_EQ(a.status, 200);
        EXPECT_NE(a.Header("x-frame-options"), nullptr);
        // Head, body start, spacer and closing tags whatever the variant.
        EXPECT_NE(page.find("<Title>Q9Web - Error - web:8080</Title>"), std::string::npos);
        EXPECT_NE(page.find("<Style type=\"text/css\">"), std::string::npos);
        EXPECT_NE(page.find("<Body bgcolor=\"#ffffff\""), std::string::npos);
        EXPECT_NE(page.find("height=\"5\" width=\"0\""), std::string::npos);
        EXPECT_NE(page.find("No such file."), std::string::npos);
        // Rebuilds the exact tail of the page: table end, nine line breaks, body and document end.
        // Both variants must finish with it, so the footer of the normal frame has to come
        // earlier.
        std::string end = "</Table>\n";
        for (int i = 0; i < 9; ++i)
            end += "<br>\n";
        end += "</Body>\n</Html>\n";
        EXPECT_EQ(page.substr(page.size() - end.size()), end);
        // The header frame and the footer only in the normal frame.
        EXPECT_EQ(page.find(frame) != std::string::npos, bare == 0);
        EXPECT_EQ(page.find("class=\"copyright\"") != std::string::npos, bare == 0);
        // Never the recent-activity bar, whatever "ra" says.
        EXPECT_EQ(page.find("UPDATE PANE"), std::string::npos);
    }
}

TEST(ErrorView, HelpTopic)
{
    std::string topic;
    // A null topic falls back to "roadmap"; a topic that is given is returned as it is.
    Show("/x?ac=98", StrBuf("x"), 0, nullptr, q9wErrorView::MessageText, &topic);
    EXPECT_EQ(topic, "roadmap");
    Show("/x?ac=98", StrBuf("x"), 0, "browseonly", q9wErrorView::MessageText, &topic);
    EXPECT_EQ(topic, "browseonly");
}

} // namespace
