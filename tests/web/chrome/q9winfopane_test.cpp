// The header bar over a real browser connection: its parts by the page
// sections, the mode and the login, its links and its path form, and
// server and request texts that hold markup and quotes.
#include "web/chrome/q9winfopane.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/browserrequest.h"
#include "tests/lib/storedcopy.h"
#include "web/server/q9wrequest.h"

namespace {

struct Connection {
    int viewerMode = 0;
    int userFromBrowser = 0;
    const char *user = "alice";
    const char *client = "ws";
    const char *port = "vcs:4000";
};

std::string Bar(const std::string &url, const Connection &s = Connection())
{
    BrowserRequest b("GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    b.modes.viewerMode = s.viewerMode;
    b.api.SetPort(s.port);
    b.api.SetUser(s.user);
    b.api.SetClient(s.client);
    if (!b.Build())
        return "";
    b->userFromBrowser = s.userFromBrowser;
    q9wInfoPane(nullptr, &b.Get()).StatRecord(nullptr);
    return b.Answer();
}

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A path as the HTML escaper writes it: every "/" as a reference.
std::string Escaped(const std::string &path)
{
    std::string out;
    for (char c : path)
        out += c == '/' ? std::string("&#x2F;") : std::string(1, c);
    return out;
}

TEST(InfoPane, PartsBySectionsModeAndLogin)
{
    struct Case {
        const char *url;
        int viewerMode;
        int userFromBrowser;
        bool bar;
        const char *logo;
        bool server, user, userLink, clientLink, path;
        const char *value = "//depot/"; // the path field's value
    } cases[] = {
        {"/@sho=titlebody@//depot/?ac=83", 0, 0, false, nullptr, false, false, false, false,
         false},
        {"/@sho=logo@//depot/?ac=83", 0, 0, true, "/logoproIcon", false, false, false, false,
         false},
        {"/@sho=logoinfo@//depot/?ac=83", 0, 0, true, "/logoproIcon", true, true, true, true,
         false},
        {"/@ra=s@//depot/?ac=83", 0, 0, true, "/logoproIcon", true, true, true, true, true},
        {"/@ra=s@//depot/?ac=83", 1, 0, true, "/logoviewerIcon", true, false, false, false, true},
        {"/@ra=s@//depot/?ac=83", 0, 1, true, "/logomultiIcon", true, true, true, true, true},
        {"/@ra=s@//depot/?ac=83", 1, 1, true, "/logomultiIcon", true, false, false, false, true},
        // The column chooser: the facts are shown without links.
        {"/@ra=s@//depot/?ac=199", 0, 0, true, "/logoproIcon", true, true, false, false, true, "//"},
    };
    for (const Case &c : cases) {
        Connection s;
        s.viewerMode = c.viewerMode;
        s.userFromBrowser = c.userFromBrowser;
        std::string bar = Bar(c.url, s);
        SCOPED_TRACE(std::string(c.url) + " viewer " + std::to_string(c.viewerMode) +
                     " multi " + std::to_string(c.userFromBrowser));
        EXPECT_EQ(Has(bar, "<!-- BEGIN INFO PANE -->"), c.bar) << bar;
        if (!c.bar) {
            EXPECT_EQ(bar, "");
            continue;
        }
        EXPECT_TRUE(Has(bar, "<!-- END INFO PANE -->"));
        EXPECT_TRUE(Has(bar, std::string("<img src=\"") + c.logo +
                                 "?ac=20\" height=\"46\" width=\"114\" border=\"0\""))
            << bar;
        EXPECT_EQ(Has(bar, "Server:</td>"), c.server);
        EXPECT_EQ(Has(bar, "vcs:4000</"), c.server);
        EXPECT_EQ(Has(bar, "User:</td>"), c.user);
        EXPECT_EQ(Has(bar, "alice?ac=76\" class=\"status\">alice</a>"), c.userLink) << bar;
        EXPECT_EQ(Has(bar, "ws?ac=75\" class=\"status\">ws</a>"), c.clientLink) << bar;
        EXPECT_EQ(Has(bar, "Client:</td>"), c.server);
        EXPECT_EQ(Has(bar, "ac=151\" class=\"status\">vcs:4000</a>"),
                  c.server && std::string(c.url).find("ac=199") == std::string::npos);
        EXPECT_EQ(Has(bar, "Path:</td>"), c.path);
        EXPECT_EQ(Has(bar, "name=\"goField\" value=\"" + Escaped(c.value) + "\" size=\"92\""),
                  c.path)
            << bar;
    }
}

// The header cell spans the bars that stand below it, and the frame
// stays open for the chrome that follows.
TEST(InfoPane, FrameAndSpan)
{
    struct Case {
        const char *url;
        bool span;
        const char *bgcolor;
    } cases[] = {
        {"/@md=d@//depot/?ac=83", false, "#7F7F7F"},
        {"/@ra=s@//depot/?ac=83", true, "#7F7F7F"},
        {"/@rc=s@//depot/?ac=83", true, "#7F7F7F"},
        {"/@rg=b@//depot/?ac=83", true, "#7F7F7F"},
        {"/@ra=y@//depot/?ac=83", false, "#7F7F7F"},
        {"/@sho=logopath@//depot/?ac=83", false, "#FFFFFF"},
    };
    for (const Case &c : cases) {
        std::string bar = Bar(c.url);
        SCOPED_TRACE(c.url);
        std::string frame = std::string("<Table Border=\"0\" Width=\"100%\" Cellpadding=\"0\" "
                                        "Cellspacing=\"1\" Bgcolor=\"") +
                            c.bgcolor + "\">\n<tr>\n<td" + (c.span ? " colspan=\"5\"" : "") +
                            ">\n<Table Border=\"0\" Width=\"100%\" Cellpadding=\"0\" "
                            "Cellspacing=\"0\" class=\"fHeader\">";
        EXPECT_TRUE(Has(bar, frame)) << bar;
        // Two frame tables and the header table open; only the header
        // table is closed.
        size_t opened = 0, closed = 0;
        for (size_t at = 0; (at = bar.find("<Table", at)) != std::string::npos; ++at)
            ++opened;
        for (size_t at = 0; (at = bar.find("</Table>", at)) != std::string::npos; ++at)
            ++closed;
        EXPECT_EQ(opened - closed, 2u) << bar;
    }
}

TEST(InfoPane, PathFormByModeAndPage)
{
    struct Case {
        const char *url;
        const char *action; // the form's target
        const char *value;  // the path field's value
        bool diffScripts;
    } cases[] = {
        {"/@md=d@//depot/main/?ac=83", "?ac=152", "//depot/main/", false},
        {"/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=22", "a.c?ac=152", "//depot/main/a.c", false},
        {"/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=19", "a.c?ac=152", "//depot/main/a.c", true},
        {"/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=207", "a.c?ac=152", "//depot/main/a.c", true},
    };
    for (const Case &c : cases) {
        std::string bar = Bar(c.url);
        SCOPED_TRACE(c.url);
        EXPECT_TRUE(Has(bar, std::string("action=\"") + c.action + "\"")) << bar;
        EXPECT_TRUE(Has(bar, "value=\"" + Escaped(c.value) + "\" size=\"92\"")) << bar;
        EXPECT_EQ(Has(bar, "onFocus=\"document.getElementById('nextprev').checked=false\" "
                           "onBlur=\"document.getElementById('nextprev').checked=true\""),
                  c.diffScripts);
        EXPECT_TRUE(Has(bar, "<Input type=\"submit\" name=\"Go\" value=\"Go\">")) << bar;
    }
    // In workspace mode the form posts to the whole path of the page.
    std::string ws = Bar("/@md=w@/home/ann/ws/?ac=83");
    EXPECT_TRUE(Has(ws, "/home/ann/ws/?ac=152\"")) << ws;
    EXPECT_TRUE(Has(ws, "@md=w")) << ws;
}

// Texts from the server and the request never become markup: they stand
// as text, and links carry them escaped.
TEST(InfoPane, HostileTextsStayText)
{
    Connection s;
    s.user = "a<b>\"u'";
    s.client = "c&<i>\"";
    s.port = "x\"><script>alert(1)</script>:4000";
    std::string bar = Bar("/@md=d@//depot/%3Cb%3Ex%22y'z%3C/b%3E/?ac=83", s);
    EXPECT_FALSE(Has(bar, "<b>")) << bar;
    EXPECT_FALSE(Has(bar, "<i>")) << bar;
    EXPECT_FALSE(Has(bar, "<script>")) << bar;
    EXPECT_TRUE(Has(bar, ">a&lt;b&gt;&quot;u&#x27;</a>")) << bar;
    EXPECT_TRUE(Has(bar, ">c&amp;&lt;i&gt;&quot;</a>")) << bar;
    EXPECT_TRUE(Has(bar, ">x&quot;&gt;&lt;script&gt;alert(1)&lt;&#x2F;script&gt;:4000</a>"))
        << bar;
    EXPECT_TRUE(Has(bar, "value=\"" + Escaped("//depot/&lt;b&gt;x&quot;y&#x27;z&lt;/b&gt;/") +
                             "\"")) << bar;
    // The links carry the names escaped, so no quote ends an attribute.
    EXPECT_TRUE(Has(bar, "a%3Cb%3E%22u'?ac=76\"")) << bar;
    EXPECT_TRUE(Has(bar, "c&amp;%3Ci%3E%22?ac=75\"")) << bar;
}

// The whole bar, byte for byte, in the states that change it: the
// sections, the mode and the login, the column chooser, a file, a diff
// page, the workspace view and hostile texts (tests/data/web/infopane/).
TEST(InfoPane, EveryStateIsItsStoredCopy)
{
    Connection viewer, multi, hostile;
    viewer.viewerMode = 1;
    multi.userFromBrowser = 1;
    hostile.user = "a<b>\"u'";
    hostile.client = "c&<i>\"";
    hostile.port = "x\"><script>alert(1)</script>:4000";
    const struct {
        const char *name;
        const char *url;
        Connection connection;
    } cases[] = {
        {"folder", "/@md=d@//depot/main/?ac=83", Connection()},
        {"folder-viewer", "/@md=d&ra=s@//depot/main/?ac=83", viewer},
        {"folder-cached-viewer", "/@md=d&pgc=y@//depot/main/?ac=83", viewer},
        {"folder-multiuser", "/@md=d&rc=s@//depot/main/?ac=83", multi},
        {"column-chooser", "/@md=d@//depot/main/?ac=199", Connection()},
        {"logo-only", "/@sho=logo@//depot/main/?ac=83", Connection()},
        {"logo-and-info", "/@sho=logoinfo@//depot/main/?ac=83", Connection()},
        {"no-toolbar", "/@sho=logoinfopath@//depot/main/?ac=83", Connection()},
        {"file", "/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=22", Connection()},
        {"diff", "/@md=d&cdf=//depot/main/a.c@//depot/main/a.c?ac=19", Connection()},
        {"workspace", "/@md=w&rg=s@/home/ann/ws/src/?ac=83", Connection()},
        {"hostile", "/@md=d@//depot/%3Cb%3Ex%22y'z%3C/b%3E/?ac=83", hostile},
    };
    for (const auto &c : cases) {
        std::string bar = StoredCopy::Normalized(Bar(c.url, c.connection));
        EXPECT_EQ(StoredCopy::Check(bar, std::string("web/infopane/") + c.name + ".html"), "")
            << c.url;
    }
}

} // namespace
