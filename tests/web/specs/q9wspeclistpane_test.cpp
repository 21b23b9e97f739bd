// The filtered lists of branches, clients, labels and users: the date rule
// as a table, then through the real q9web against the model depot the
// filters of each list, the descriptions, the menus by owner and lock,
// the clients a remote browser may use, the hidden e-mail column, the
// escaping fixture's names as text, the filter forms round-tripping
// through the relocation, and the pages in Chromium.
#include "web/specs/q9wspeclistpane.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "tests/lib/browserrequest.h"
#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wstrbuf.h"

namespace {

TEST(SpecListDates, Rule)
{
    struct Case {
        const char *filter;
        const char *date;
        bool passes;
    } cases[] = {
        {"-2011/02/03", "2011/02/02", true},  {"-2011/02/03", "2011/02/03", false},
        {"2011/02/03", "2011/02/03", true},   {"2011/02/03", "2011/02/04", true},
        {"2011/02/03", "2011/02/02", false},  {"_2011/02", "2011/02/28", true},
        {"_2011/02", "2011/03/01", false},    {"-2011/02", "2011/01/31", true},
        {"-2011/02", "2011/02/01", false},    {"2011/02", "2011/02/01", true},
        {"2011/02", "2011/01/31", false},     {"2011", "2012/05/05", true},
        {"_2011/02/03", "2011/02/03", true},  {"_2011/02/03", "2011/02/04", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9wSpecListPane::DatePasses(c.filter, c.date), c.passes)
            << c.filter << " on " << c.date;
}

TEST(SpecListMenus, NamesStandInTheScriptAsEscapedTwice)
{
    // The menu's name is a script string inside a link inside a script
    // string: escaped as such, a plain name as it is.
    const char *names[] = {"ws0001",   "a b.c-d_e", "it's",      "say \"hi\"", "back\\slash",
                           "<b>&amp;", "100%",      "caf\xC3\xA9", "a\342\200\250b", "tab\there",
                           ""};
    for (const char *name : names) {
        q9wStrBuf inner, kept, outer;
        inner.JsString(StrRef(name));
        q9wHtml::KeepThroughLinkDecoding(kept, inner);
        outer.JsString(kept);
        StrBuf out;
        q9wSpecListPane::MenuScript(out, StrRef(name), 3, "client", -1, 2);
        std::string expected = std::string("<script language=javascript>document.write(\"") +
                               "<span class='muaro'><a href='javascript:showMenu(\\\"" +
                               outer.Text() +
                               "\\\",\\\"m3\\\",\\\"client\\\",-1,\\\"\\\")' title='Menu' "
                               "id='id_m3'>&nbsp;&nbsp;</a></span>\")</script>";
        EXPECT_EQ(std::string(out.Text()), expected) << name;
        if (!strcmp(name, "ws0001")) {
            EXPECT_EQ(std::string(outer.Text()), name);
        }
    }
}

// The row menu of a locked branch or label of another user shows the
// items that only read or use it, and the list menu's separator after the
// group: the bits of those items' places in the menu's group.
TEST(SpecListMenus, LockedMasksAreTheGroupsBits)
{
    BrowserRequest b("GET /@md=d@//depot/?ac=82 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    ASSERT_TRUE(b.Build());
    struct {
        int group;
        std::vector<int> shown;
        int mask;
    } cases[] = {
        {GroupBranch,
         {Ac::ViewBranchSpec, Ac::IntegrateUsingBranchSpec, Ac::CompareBranchedFiles},
         q9wBranchesPane(nullptr, &b.Get()).lockedMask},
        {GroupLabel,
         {Ac::ViewLabelSpec, Ac::UseLabelAsTemplate, Ac::ViewFilesInLabel,
          Ac::ViewFilesInLabelAsText},
         q9wLabelsPane(nullptr, &b.Get()).lockedMask},
    };
    for (auto &c : cases) {
        int bits = 1 << ActionCodeTable[c.group].count;
        for (int code : c.shown) {
            ASSERT_GE(ActionPosition(c.group, code), 0) << code;
            bits |= 1 << ActionPosition(c.group, code);
        }
        EXPECT_EQ(c.mask, bits) << ActionCodeTable[c.group].name;
    }
    EXPECT_EQ(cases[0].mask, BranchMenuMask());
    EXPECT_EQ(cases[1].mask, LabelMenuMask());
}

// A row's menu arrow written from the runs made once for its menu is the
// script MenuScript writes, for plain and escaped names, numbers of every
// width and a text before the arrow, row after row with one writer.
TEST(SpecListMenus, ArrowsFromRunsAreTheScriptMenuScriptWrites)
{
    const char *names[] = {"job000001", "it's", "say \"hi\"", "<b>&amp;", "caf\xC3\xA9",
                           "back\\slash", "", "job000002"};
    const struct {
        const char *menu;
        int mask, spaces;
        const char *before;
    } kinds[] = {{"job", -1, 5, "&nbsp;"}, {"client", 12, 6, ""}, {"x'y", 0, 0, "<i>"}};
    for (const auto &kind : kinds) {
        q9wMenuScript runs;
        runs.Make(kind.menu, kind.mask, kind.spaces, kind.before);
        int number = 0;
        for (const char *name : names) {
            for (int n : {number, number * 1000 + 7}) {
                StrBuf expected, got("kept ");
                q9wSpecListPane::MenuScript(expected, StrRef(name), n, kind.menu, kind.mask,
                                            kind.spaces, kind.before);
                runs.Write(got, StrRef(name), n);
                EXPECT_EQ(std::string(got.Text()), std::string("kept ") + expected.Text())
                    << kind.menu << " " << name << " " << n;
            }
            ++number;
        }
    }
}

// update and access times: 2011/01/31, 2011/02/02, 2011/02/03, 2011/02/04.
const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\" time=1296000000\n"
    "user alice email=alice@example.com name=\"Alice A\" update=1296432000 access=1296604800\n"
    "user admin email=admin@example.com name=Admin update=1296691200 access=1296691200\n"
    "user sysadm email=sys@example.com name=Sys update=1296777600 access=1296777600\n"
    "user Admin2 email=a2@example.com name=A2 update=1296777600 access=1296777600\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice update=1296432000 access=1296604800\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "client build owner=admin host=build1 root=/ws/build update=1296691200 access=1296691200\n"
    "    view //depot/... //build/depot/...\n"
    "client nohost owner=admin host=\"\" root=/ws/nohost update=1296777600 access=1296777600\n"
    "    view //depot/... //nohost/depot/...\n"
    "branch rel-2.0 owner=alice desc=\"Release.\\n\" options=locked update=1296604800 "
    "access=1296604800\n"
    "    view //depot/main/... //depot/rel2/...\n"
    "branch main-rel owner=admin desc=\"Main.\\n\" options=locked update=1296691200 access=0\n"
    "    view //depot/main/... //depot/mr/...\n"
    "branch Rel-1 owner=admin desc=\"Old.\\n\" options=unlocked update=1296777600 "
    "access=1296777600\n"
    "    view //depot/main/... //depot/rel1/...\n"
    "label v1 owner=admin desc=\"First.\\n\" options=locked update=1296604800 access=1296604800\n"
    "    file //depot/main/a.txt 1\n"
    "label v2 owner=alice desc=repeat:500:\"<&>\\xc3\\xa9\" options=locked update=1296691200 "
    "access=1296691200\n"
    "change 1 submitted user=alice client=alice-ws time=1296432000 desc=\"A.\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "    add //depot/other/b.txt content=\"b\\n\"\n";

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A filter description as the page's script writes it: HTML-escaped,
// then "&" as "\x26" inside the script's string.
std::string Note(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '"': out += "\\x26quot;"; break;
        case '/': out += "\\x26#x2F;"; break;
        case '&': out += "\\x26amp;"; break;
        default: out += c;
        }
    }
    return out;
}

// The mask of the row menu of name.
std::string MaskOf(const std::string &page, const std::string &name, const std::string &menu)
{
    size_t at = page.find("showMenu(\\\"" + name + "\\\"");
    if (at == std::string::npos)
        return "none";
    std::string key = "\\\"" + menu + "\\\",";
    size_t m = page.find(key, at);
    if (m == std::string::npos)
        return "none";
    m += key.size();
    return page.substr(m, page.find(',', m) - m);
}

int Rows(const std::string &page)
{
    int n = 0;
    for (size_t at = 0; (at = page.find("<tr valign=\"top\" class=\"list_row", at)) !=
                        std::string::npos;
         ++at)
        ++n;
    return n;
}

class SpecLists : public WebHarness {
  protected:
    bool StartLists(const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> args = {"-a", "-u", "alice", "-c", "alice-ws"};
        args.insert(args.end(), extra.begin(), extra.end());
        return server.StartModel(kFixture) && StartWeb(args);
    }
};

TEST_F(SpecLists, BranchFilters)
{
    ASSERT_TRUE(StartLists());
    struct Case {
        const char *query;
        int rows;
        const char *note;
    } cases[] = {
        {"", 3, nullptr},
        {"&bnm=rel", 2, "(Name contains: \"rel\")"},
        {"&bfl=1", 1, "(Owner: \"alice\")"},
        {"&bow=admin&bdu=-2011/02/04", 1, "(Owner: \"admin\"; Updated  before: 2011/02/04)"},
        {"&bdu=2011/02/03", 2, "(Updated  after: 2011/02/03)"},
        {"&bdu=_2011/02", 3, "(Updated in: 2011/02)"},
        // Never used: the date of time 0.
        {"&bda=2011", 2, nullptr},
        {"&bnm=nothing", 0, nullptr},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Get(std::string("/@md=d@//depot/?ac=82") + c.query);
        EXPECT_EQ(a.status, 200) << c.query;
        EXPECT_EQ(Rows(a.body), c.rows) << c.query;
        if (c.note) {
            EXPECT_TRUE(Has(a.body, Note(c.note))) << c.query << "\n" << Note(c.note);
        }
        EXPECT_EQ(Has(a.body, "No branches found."), c.rows == 0) << c.query;
        EXPECT_TRUE(Has(a.body, "<!-- END BRANCHES PANE -->")) << c.query;
    }
    HttpAnswer all = Get("/@md=d@//depot/?ac=82");
    // A branch of the user or an unlocked one: the whole menu; a locked
    // one of another user: the restricted one. Never used: no date.
    EXPECT_EQ(MaskOf(all.body, "rel-2.0", "branch"), "-1");
    EXPECT_EQ(MaskOf(all.body, "main-rel", "branch"), "228");
    EXPECT_EQ(MaskOf(all.body, "Rel-1", "branch"), "-1");
    EXPECT_TRUE(Has(all.body, "@/main-rel?ac=14\">main-rel</a>"));
    EXPECT_TRUE(Has(all.body, "@/admin?ac=17\">admin</a>"));
}

TEST_F(SpecLists, ClientsUsableHere)
{
    ASSERT_TRUE(StartLists());
    HttpAnswer all = Get("/@md=d@//depot/?ac=80");
    EXPECT_EQ(Rows(all.body), 3);
    // The connection's own client: no object, the whole menu.
    EXPECT_TRUE(Has(all.body, "@/?ac=15\">alice-ws</a>")) << all.body;
    EXPECT_EQ(MaskOf(all.body, "alice-ws", "client"), "-1");
    EXPECT_EQ(MaskOf(all.body, "build", "client"), "29");
    // Usable here: a client of another host is left out.
    HttpAnswer usable = Get("/@md=d@//depot/?ac=80&cfl=2");
    EXPECT_EQ(Rows(usable.body), 2);
    EXPECT_FALSE(Has(usable.body, ">build</a>"));
    EXPECT_TRUE(Has(usable.body, Note("(Exclude unavailable clients)")));
    HttpAnswer nohost = Get("/@md=d@//depot/?ac=80&cho=%22%22");
    EXPECT_EQ(Rows(nohost.body), 2);
    HttpAnswer build = Get("/@md=d@//depot/?ac=80&cho=build1");
    EXPECT_EQ(Rows(build.body), 1);
    EXPECT_TRUE(Has(build.body, Note("(Host: \"build1\")")));
}

TEST_F(SpecLists, LabelsOfThePathAndLongDescriptions)
{
    ASSERT_TRUE(StartLists());
    HttpAnswer all = Get("/@md=d@//depot/main/?ac=77");
    EXPECT_EQ(Rows(all.body), 2);
    EXPECT_EQ(MaskOf(all.body, "v1", "label"), "1252");
    EXPECT_EQ(MaskOf(all.body, "v2", "label"), "-1");
    // 500 times "<&>" and a two-byte letter: the escaped text is cut after
    // 4096 bytes, never inside a reference or a character.
    size_t start = all.body.find("&lt;&amp;&gt;");
    ASSERT_NE(start, std::string::npos);
    size_t end = all.body.find("</td></tr>", start);
    std::string desc = all.body.substr(start, end - start);
    EXPECT_LE(desc.size(), 4096u);
    EXPECT_GT(desc.size(), 4000u);
    EXPECT_EQ(desc.back(), ';') << desc.substr(desc.size() - 20);
    HttpAnswer path = Get("/@md=d@//depot/other/?ac=77&lfl=2");
    EXPECT_TRUE(Has(path.body, Note("(Limit to current path)")));
    EXPECT_TRUE(Has(path.body, "name=\"AllC\" value=\"n\" checked")) << path.body;
    Get("/@md=d&cdf=//depot/main/a.txt@//depot/main/a.txt?ac=127");
    StopAll();
    std::vector<std::vector<std::string>> args;
    for (auto *r : server.Received("user-labels"))
        args.push_back(r->Args());
    EXPECT_EQ(args, (std::vector<std::vector<std::string>>{
                        {}, {"//depot/other/..."}, {"//depot/main/a.txt"}}));
}

TEST_F(SpecLists, UsersAndTheirAddresses)
{
    ASSERT_TRUE(StartLists());
    HttpAnswer all = Get("/@md=d@//depot/?ac=81&unm=adm");
    EXPECT_EQ(Rows(all.body), 2);
    EXPECT_FALSE(Has(all.body, ">Admin2</a>"));
    EXPECT_TRUE(Has(all.body, "<th align=\"left\">E-mail</th>"));
    EXPECT_TRUE(Has(all.body, "href=\"mailto:admin@example.com\">admin@example.com</a>"));
    EXPECT_TRUE(Has(all.body, Note("(Name contains: \"adm\")")));
    HttpAnswer me = Get("/@md=d@//depot/?ac=81&unm=alice");
    EXPECT_TRUE(Has(me.body, "@/?ac=17\">alice</a>")) << me.body;
}

// Rows of plain names (letters, digits, "_", "-", ".") between rows whose
// names need escaping, with times that change from row to row and within
// a row: each row has its own links and dates.
const char kMixedRows[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\" time=1296000000\n"
    "client a.1 owner=u-1 host=\"\" root=/r/1 update=1296432000 access=1296604800\n"
    "    view //depot/... //a.1/depot/...\n"
    "client \"b&2\" owner=\"o'neil\" host=\"\" root=/r/2 update=1296604800 access=1296604800\n"
    "    view //depot/... //ws2/depot/...\n"
    "client c_3 owner=u-1 host=\"\" root=/r/3 update=1296691200 access=1296777600\n"
    "    view //depot/... //c_3/depot/...\n"
    "client \"d%4#\" owner=U.2 host=\"\" root=/r/4 update=1296691200 access=0\n"
    "    view //depot/... //ws4/depot/...\n";

// The rows of a list page, in order, from the first cell to the row's end.
std::vector<std::string> RowTexts(const std::string &page)
{
    std::vector<std::string> rows;
    const std::string start = "<tr valign=\"top\" class=\"list_row";
    for (size_t at = page.find(start); at != std::string::npos;) {
        size_t next = page.find(start, at + 1);
        rows.push_back(page.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return rows;
}

TEST_F(SpecLists, EachRowHasItsOwnLinksAndDates)
{
    ASSERT_TRUE(server.StartModel(kMixedRows));
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    HttpAnswer a = Get("/@md=d@//depot/?ac=80");
    ASSERT_EQ(a.status, 200);
    std::vector<std::string> rows = RowTexts(a.body);
    struct Row {
        const char *name, *owner, *dates;
    } expected[] = {
        {"@/a.1?ac=15\">a.1</a>", "@/u-1?ac=17\">u-1</a>",
         "<td>2011/01/31 </td><td></td><td>2011/02/02 </td>"},
        {"@/b&amp;2?ac=15\">b&amp;2</a>", "@/o'neil?ac=17\">o&#x27;neil</a>",
         "<td>2011/02/02 </td><td></td><td>2011/02/02 </td>"},
        {"@/c_3?ac=15\">c_3</a>", "@/u-1?ac=17\">u-1</a>",
         "<td>2011/02/03 </td><td></td><td>2011/02/04 </td>"},
        {"@/d%25254%2523?ac=15\">d%4#</a>", "@/U.2?ac=17\">U.2</a>",
         "<td>2011/02/03 </td><td></td><td></td>"},
    };
    ASSERT_EQ(rows.size(), std::size(expected)) << a.body;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Every other row is the alternate one, and so is its spacer row.
        EXPECT_EQ(rows[i].rfind(i % 2 ? "<tr valign=\"top\" class=\"list_row alt_row\">\n"
                                      : "<tr valign=\"top\" class=\"list_row\">\n",
                                0),
                  0u)
            << i << ": " << rows[i];
        EXPECT_TRUE(Has(rows[i], i % 2 ? "<tr class=\"alt_row b\">" : "<tr class=\"b\">"))
            << i << ": " << rows[i];
        EXPECT_TRUE(Has(rows[i], expected[i].name)) << i << ": " << rows[i];
        EXPECT_TRUE(Has(rows[i], expected[i].owner)) << i << ": " << rows[i];
        EXPECT_TRUE(Has(rows[i], expected[i].dates)) << i << ": " << rows[i];
    }
}

// Seen from another address of this machine, the browser is remote.
TEST_F(SpecLists, RemoteBrowserRules)
{
    ASSERT_TRUE(StartLists({"-s", "x"}));
    auto remoteGet = [this](const std::string &target) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000002);
        EXPECT_EQ(bind(fd, (sockaddr *)&from, sizeof from), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons((uint16_t)web.Port());
        to.sin_addr.s_addr = htonl(0x7F000001);
        EXPECT_EQ(connect(fd, (sockaddr *)&to, sizeof to), 0);
        std::string raw = "GET " + target + " HTTP/1.0\r\nHost: " + HostPort() + "\r\n\r\n";
        EXPECT_TRUE(WebProcess::SendAll(fd, raw));
        std::string answer = web.ReadAnswer(fd);
        close(fd);
        return answer;
    };
    std::string users = remoteGet("/@md=d@//depot/?ac=81");
    EXPECT_TRUE(Has(users, "<!-- END USERS PANE -->")) << users;
    EXPECT_FALSE(Has(users, "E-mail"));
    EXPECT_FALSE(Has(users, "mailto:"));
    // A local browser sees the addresses.
    EXPECT_TRUE(Has(Get("/@md=d@//depot/?ac=81").body, "mailto:alice@example.com"));
    // A remote browser gets menus only for the clients it may use, and
    // with "usable here" sees only its own.
    std::string clients = remoteGet("/@md=d@//depot/?ac=80");
    EXPECT_EQ(MaskOf(clients, "alice-ws", "client"), "-1");
    EXPECT_EQ(MaskOf(clients, "build", "client"), "none");
    EXPECT_EQ(MaskOf(clients, "nohost", "client"), "none");
    EXPECT_EQ(Rows(remoteGet("/@md=d@//depot/?ac=80&cfl=2")), 0);
}

TEST_F(SpecLists, FilterFormRoundTrips)
{
    ASSERT_TRUE(StartLists());
    HttpAnswer post = Post("/@md=d@//depot/?ac=187",
                           "bnm=rel&bow=&Updated=before&bdu=2011%2F02%2F04&Accessed=after&"
                           "bda=yyyy%2Fmm%2Fdd&Show=Filter",
                           {"Origin: " + Url("")});
    ASSERT_EQ(post.status, 303) << post.raw;
    const std::string *location = post.Header("location");
    ASSERT_NE(location, nullptr);
    EXPECT_TRUE(Has(*location, "?ac=82&bnm=rel&bdu=-2011%2F02%2F04")) << *location;
    std::string target = location->substr(location->find("/@"));
    HttpAnswer list = Get(target);
    EXPECT_EQ(Rows(list.body), 2) << target;
    EXPECT_TRUE(Has(list.body, "name=\"bnm\" value=\"rel\"")) << list.body;
    EXPECT_TRUE(Has(list.body, "value=\"before\" checked id=\"ub4\"")) << list.body;
}

TEST_F(SpecLists, HostileNamesStayText)
{
    ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) +
                                      "/tests/data/depots/escaping.txt"));
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    for (const char *ac : {"82", "80", "77", "81"}) {
        HttpAnswer a = Get(std::string("/@md=d@//depot/?ac=") + ac +
                           "&bnm=%3Cb%3E&cnm=%22&lnm=%3C&unm=%27");
        EXPECT_EQ(a.status, 200) << ac;
        EXPECT_FALSE(Has(a.body, "<script>alert")) << ac;
        EXPECT_FALSE(Has(a.body, "<b>markup")) << ac;
        EXPECT_FALSE(Has(a.body, "<i>italic")) << ac;
    }
    HttpAnswer labels = Get("/@md=d@//depot/?ac=77");
    EXPECT_TRUE(Has(labels.body, ">rel&lt;1&gt;&amp;&quot;x&quot;</a>")) << labels.body;
    HttpAnswer branches = Get("/@md=d@//depot/?ac=82");
    EXPECT_TRUE(Has(branches.body, "Branch &amp; &lt;i&gt;italic&lt;&#x2F;i&gt;."));
}

TEST_F(SpecLists, PagesBuildInTheBrowserWithoutScriptErrors)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartLists());
    for (const char *ac : {"82", "80", "77", "81"}) {
        BrowserPage page = Chromium::DumpDom(Url(std::string("/@md=d@//depot/?ac=") + ac));
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_FALSE(page.ScriptError()) << ac << "\n" << page.ConsoleText();
        EXPECT_TRUE(Has(page.dom, "id=\"showhideBlock\"")) << ac;
    }
}

} // namespace
