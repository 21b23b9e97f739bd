// The file and folder buttons and their Display and Diffs option menus,
// against the test server for the protocol level: the buttons by context,
// viewer mode and revision state, the up button at the client root, the
// history toggle, the level limits, the current choices of the menus and
// the links that change them, and the walk of every menu item.
#include "web/chrome/q9wmenuhtml.h"
#include "web/chrome/menubuttons.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "tests/web/chrome/menufixture.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/securityletters.h"

using menutest::Captured;
using menutest::Count;
using menutest::ItemNumbers;
using menutest::Request;

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The html of one menu item.
std::string Item(const std::string &page, const std::string &menu, long number)
{
    // The closing quote is part of the search, so item 1 of "Diffs" looks for id_muDiffs1 followed
    // by a quote and does not stop at id_muDiffs16 or id_muDiffs16384.
    std::string id = "id=\"id_mu" + menu + std::to_string(number) + "\"";
    size_t at = page.find(id);
    // A missing item gives an empty string, which fails any check that expects text in it, and
    // keeps substr from being called with npos, which would throw.
    if (at == std::string::npos)
        return "";
    // The piece starts at the id, not at the tag's opening bracket, so anything written before the
    // id is left out. Without a closing div it runs to the end of the page.
    return page.substr(at, page.find("</div>", at) - at);
}

// Starts one test server per protocol level before each test, so a test can compare what the same
// request shows at different levels.
class MenuButtons : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (int level : {13, 16, 19, 33}) {
            servers[level].reset(new TestServer(Q9_SOURCE_DIR));
            // The server is in the map before it starts, so TearDown calls Stop on it even when
            // this assertion fails and the test body is skipped.
            ASSERT_TRUE(servers[level]->Start(menutest::LevelScenario(level)));
        }
    }
    void TearDown() override
    {
        for (auto &s : servers)
            EXPECT_TRUE(s.second->Stop());
    }
    // The level must be one that SetUp started: at() throws for others. The request gets a plain
    // pointer while the map keeps ownership, so it must not be used after TearDown.
    std::unique_ptr<BrowserRequest> At(int level, const std::string &url,
                                       const menutest::Options &o = menutest::Options())
    {
        return Request(url, servers.at(level).get(), o);
    }
    std::map<int, std::unique_ptr<TestServer>> servers;
};

// The number after "ac=" is repeated by the tests as the context argument of the writers: 83 goes
// with the folder address, 22 with the file address. Keep the two in step when adding a case.
const char kFolder[] = "/@md=d&cd=//depot/src/@//depot/src/?ac=83";
const char kFile[] = "/@md=d&cd=//depot/src/&cdf=//depot/src/a.c@//depot/src/a.c?ac=22";

TEST_F(MenuButtons, ButtonsByContextAndMode)
{
    const std::vector<std::string> folderOps = {"Display workspace tree", "Sync to head revisions",
                                                "Open for edit in default changelist",
                                                "Submit default changelist",
                                                "Revert unchanged files"};
    const std::vector<std::string> fileOps = {"Sync to head revision", "Diff synced revision",
                                              "Edit workspace file in default editor",
                                              "Submit default changelist", "Revert if unchanged"};
    struct Case {
        const char *what;
        std::string url;
        int context, viewer;
        // Whether the buttons that act on files are expected. Viewer mode and a folder shown at a
        // revision (sr=7) take them away, while the navigation and display buttons checked first
        // stay.
        bool ops;
    } cases[] = {
        {"folder", kFolder, 83, 0, true},
        {"folder, viewer mode", kFolder, 83, 1, false},
        {"folder at a revision", "/@md=d&cd=//depot/src/&sr=7@//depot/src/?ac=83", 83, 0, false},
        {"file", kFile, 22, 0, true},
        {"file, viewer mode", kFile, 22, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        menutest::Options o;
        o.viewerMode = c.viewer;
        auto b = At(33, c.url, o);
        WriteActionButtons(&b->Get(), c.context);
        std::string page = Captured(*b);
        EXPECT_TRUE(Has(page, c.context == 83 ? "title=\"Up one level\""
                                              : "title=\"Display tree view\""));
        // The title is left unclosed on purpose, so one search counts three display buttons whose
        // tooltips share this beginning.
        EXPECT_EQ(Count(page, c.context == 83 ? "title=\"Display depot tree" :
                                                "title=\"Display revision history"),
                  3u);
        // Each name is matched as the beginning of a tooltip, so text after it does not matter.
        // The comparison with ops also makes a button that shows up in viewer mode fail.
        for (const std::string &op : c.context == 83 ? folderOps : fileOps)
            EXPECT_EQ(Has(page, "title=\"" + op), c.ops) << op;
        if (c.context == 22) {
            EXPECT_TRUE(Has(page, "title=\"Show branching history\""));
            EXPECT_TRUE(Has(page, "title=\"View head revision text\""));
            EXPECT_EQ(Has(page, "id=\"menu_Diffs\""), c.ops);
        } else if (c.ops) {
            EXPECT_TRUE(Has(page, "onClick=\"return confirm('WARNING: You are about to open all "
                                  "files in this folder and its subfolders for edit."));
            // The edit link covers the subfolders through "...", which is what the confirmation
            // warns of. The closing quote keeps ac=1 from matching a longer number such as ac=10.
            EXPECT_TRUE(Has(page, "@//depot/src/...?ac=1\""));
        }
    }
}

TEST_F(MenuButtons, NoDisplayChoicesUpToLevelNineteen)
{
    // Level 19 is the last one expected to lack the choices, so the pair tests both sides of
    // "above 19".
    for (int level : {19, 33}) {
        auto b = At(level, kFolder);
        WriteActionButtons(&b->Get(), 83);
        std::string page = Captured(*b);
        EXPECT_EQ(Has(page, "Display depot tree list"), level > 19);
        EXPECT_EQ(Has(page, "menu_Thumbs"), level > 19);
    }
    // With no server there is no protocol level to go by, and the menu is expected to be left out
    // as at the low levels.
    auto none = Request(kFolder, nullptr);
    WriteActionButtons(&none->Get(), 83);
    EXPECT_FALSE(Has(Captured(*none), "menu_Thumbs"));
}

TEST_F(MenuButtons, UpButtonStopsAtTheClientRoot)
{
    struct Case {
        const char *folder, *target;
    } cases[] = {
        {"/home/u/ws/", "@//home/u/ws?ac=83\""},
        {"/home/u/ws/src/", "@//home/u/ws/?ac=83\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        std::string url = std::string("/@md=w&cd=") + c.folder + "@" + c.folder + "?ac=83";
        auto b = At(19, url);
        // The root is set by hand before the buttons are written, without a trailing slash. From
        // the root folder itself the link must still name the root, not /home/u; from src/ it goes
        // one level up.
        b->Get().clientRoot.Set("/home/u/ws");
        WriteActionButtons(&b->Get(), 83);
        std::string page = Captured(*b);
        size_t up = page.find("title=\"Up one level\"");
        ASSERT_NE(up, std::string::npos);
        size_t href = page.rfind("href=\"", up);
        // The link precedes the title in its tag, hence the backward search. Adding 6 skips the
        // name, the equals sign and the opening quote; the final 1 keeps the closing quote, which
        // the targets end with.
        EXPECT_EQ(page.substr(href, page.find('"', href + 6) - href + 1).find(c.target) !=
                      std::string::npos,
                  true)
            << page.substr(href, 200);
        EXPECT_TRUE(Has(page, "title=\"Display depot tree\""));
    }
}

TEST_F(MenuButtons, HistoryToggle)
{
    struct Case {
        const char *what;
        std::string url;
        const char *from;
        int secFlags;
        const char *tooltip; // null: no toggle
        const char *link;
    } cases[] = {
        {"branching", kFile, "127.0.0.1", 0, "Show branching history", "fl=-i"},
        {"content", "/@md=d&M=h&cdf=//depot/src/a.c@//depot/src/a.c?ac=22", "127.0.0.1", 0,
         "Show content history", "fl=-h"},
        {"shown", std::string(kFile) + "&fl=-i", "127.0.0.1", 0, "Hide branching history",
         "a.c?ac=22\""},
        {"remote, flag h", kFile, "127.0.0.2", Sec::NoBranchHistory, nullptr, nullptr},
        {"remote, no flag", kFile, "127.0.0.2", 0, "Show branching history", "fl=-i"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        menutest::Options o;
        o.from = c.from;
        o.secFlags = c.secFlags;
        auto b = At(19, c.url, o);
        WriteActionButtons(&b->Get(), 22);
        std::string page = Captured(*b);
        // The search is case-sensitive. The toggle's tooltips spell "history" in lower case and do
        // not trip it.
        EXPECT_EQ(Has(page, "History"), false);
        if (!c.tooltip) {
            EXPECT_FALSE(Has(page, "branchHist")) << page;
            continue;
        }
        size_t at = page.find(std::string("title=\"") + c.tooltip + "\"");
        ASSERT_NE(at, std::string::npos) << page;
        size_t href = page.rfind("href=\"", at);
        std::string link = page.substr(href, page.find('"', href + 6) - href + 1);
        EXPECT_TRUE(Has(link, c.link)) << link;
    }
}

TEST_F(MenuButtons, DiffsMenuChoices)
{
    // The value bu carries two choices at once, so items 16 and 16384 are both marked. Item 32
    // must change only the second letter, giving bs, and item 8192 must drop only the first,
    // giving u.
    auto b = At(33, "/@md=d&dw=bu&cdf=//depot/src/a.c@//depot/src/a.c?ac=22");
    WriteDiffsMenu(&b->Get());
    std::string page = Captured(*b);
    menutest::ExpectAllReachable(page, "Diffs");
    EXPECT_TRUE(Has(Item(page, "Diffs", 16), "/bulletIcon")) << Item(page, "Diffs", 16);
    EXPECT_FALSE(Has(Item(page, "Diffs", 1), "/bulletIcon"));
    // The ampersand appears as \x26 because the link sits in a script string. Having it on both
    // sides pins the whole value of dw.
    EXPECT_TRUE(Has(Item(page, "Diffs", 32), "\\x26dw=bs\\x26")) << Item(page, "Diffs", 32);
    EXPECT_TRUE(Has(Item(page, "Diffs", 8192), "dw=u\\x26")) << Item(page, "Diffs", 8192);
    EXPECT_TRUE(Has(Item(page, "Diffs", 16384), "/bulletIcon"));
    EXPECT_TRUE(Has(Item(page, "Diffs", 16384), "Ignore Whitespace Changes"));
    EXPECT_TRUE(Has(Item(page, "Diffs", 65536), "Ignore Line Endings"));
    // Wrap ignoring tabs is current without "dl".
    EXPECT_TRUE(Has(Item(page, "Diffs", 512), "/bulletIcon"));

    // This browser gets no Context Lines entry, and the later items move down two doublings:
    // wrapping without tabs goes from 512 to 128, and line endings from 65536 to 16384.
    auto ie = At(33, "/@md=d&dw=bu&cdf=//depot/src/a.c@//depot/src/a.c?ac=22",
                 [] {
                     menutest::Options o;
                     o.headers = {"User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"};
                     return o;
                 }());
    WriteDiffsMenu(&ie->Get());
    std::string old = Captured(*ie);
    menutest::ExpectAllReachable(old, "Diffs");
    EXPECT_FALSE(Has(old, "Context Lines"));
    EXPECT_TRUE(Has(Item(old, "Diffs", 128), "Wrap Lines Ignoring Tabs"));
    EXPECT_TRUE(Has(Item(old, "Diffs", 16384), "Ignore Line Endings"));
}

TEST_F(MenuButtons, DiffsMenuByLevel)
{
    for (int level : {13, 16, 33}) {
        SCOPED_TRACE(level);
        auto b = At(level, kFile);
        WriteDiffsMenu(&b->Get());
        std::string page = Captured(*b);
        EXPECT_EQ(Has(page, "menu_Diffs"), level > 13);
        EXPECT_EQ(Has(page, "Ignore Line Endings"), level > 16);
    }
    // The state thx=1 suppresses the menu completely, even at a level that supports it.
    auto off = At(33, "/@md=d&thx=1&cdf=//depot/src/a.c@//depot/src/a.c?ac=22");
    WriteDiffsMenu(&off->Get());
    EXPECT_EQ(Captured(*off), "");
}

TEST_F(MenuButtons, ContextLineEntries)
{
    // Without dc, 15 is current. A value not in the list, such as 12, is shown by marking Other; 5
    // marks both its own entry and Other, while 95 marks only itself.
    struct Case {
        const char *dc;
        std::vector<std::string> current;
        bool other;
    } cases[] = {
        {nullptr, {"15"}, false},
        {"12", {"Other"}, true},
        {"95", {"95"}, false},
        {"5", {"5", "Other"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dc ? c.dc : "(none)");
        std::string state = c.dc ? std::string("&dc=") + c.dc : "";
        auto b = At(33, "/@md=d" + state + "&cdf=//depot/src/a.c@//depot/src/a.c?ac=22");
        WriteDiffsMenu(&b->Get());
        std::string page = Captured(*b);
        std::vector<std::string> bullets;
        for (size_t at = page.find("<li class=\"bullet\">"); at != std::string::npos;
             at = page.find("<li class=\"bullet\">", at + 1)) {
            // The entry's text lies between the end of its link tag and the closing tag. Its
            // padding of &nbsp; (6 characters each) is removed so that only the label is compared.
            size_t text = page.find('>', page.find("<a ", at)) + 1;
            std::string entry = page.substr(text, page.find("</a>", text) - text);
            size_t nb;
            while ((nb = entry.find("&nbsp;")) != std::string::npos)
                entry.erase(nb, 6);
            bullets.push_back(entry);
        }
        EXPECT_EQ(bullets, c.current);
        EXPECT_EQ(Has(page, ">Other</a>"), c.other);
        // Ten fixed entries, and an eleventh when Other is present.
        EXPECT_EQ(Count(page, "  <li"), 10u + (c.other ? 1 : 0));
    }
}

TEST_F(MenuButtons, DisplayMenuChoices)
{
    auto b = At(33, "/@md=d&rt=s&thz=m&thw=y&cd=//depot/src/@//depot/src/?ac=83");
    WriteDisplayMenu(&b->Get(), 83);
    std::string page = Captured(*b);
    menutest::ExpectAllReachable(page, "Thumbs");
    EXPECT_TRUE(Has(page, "/thumbnails_icon_onIcon"));
    EXPECT_TRUE(Has(page, "/list_icon_offIcon"));
    EXPECT_TRUE(Has(Item(page, "Thumbs", 2), "/bulletIcon"));
    EXPECT_FALSE(Has(Item(page, "Thumbs", 1), "/bulletIcon"));
    EXPECT_TRUE(Has(Item(page, "Thumbs", 16), "Columns (Minimum No.)"));
    // Autowrap is set: its item removes it, and carries the check mark.
    std::string autowrap = Item(page, "Thumbs", 32);
    EXPECT_TRUE(Has(autowrap, "/checkmarkIcon")) << autowrap;
    EXPECT_FALSE(Has(autowrap, "thw=")) << autowrap;
    EXPECT_TRUE(Has(Item(page, "Thumbs", 128), "thm=y"));
    // The column entries: 4 is current and written as no "thc".
    EXPECT_EQ(Count(page, "<li class=\"bullet\">"), 1u);
    // The column entries are ordinary links, so their ampersands are HTML entities, not the \x26
    // of the script links.
    EXPECT_TRUE(Has(page, "&amp;thc=10&amp;"));

    // Here thx=1 removes only the menu; the three display buttons remain.
    auto off = At(33, "/@md=d&thx=1&cd=//depot/src/@//depot/src/?ac=83");
    WriteDisplayMenu(&off->Get(), 83);
    EXPECT_FALSE(Has(Captured(*off), "menu_Thumbs"));
    EXPECT_EQ(Count(Captured(*off), "title=\"Display depot tree"), 3u);
}

// A menu item's link in the steps that make it: blanks escaped, in a
// script string, kept through the link's decoding, in an attribute.
void MenuUrlInSteps(StrBuf &out, const StrPtr &url)
{
    q9wStrBuf blanks;
    const StrPtr *target = &url;
    if (strchr(url.Text(), ' ')) {
        blanks.EscapeBlanks(url);
        target = &blanks;
    }
    // A browser undoes the layers from the outside in: attribute entities, then the link's percent
    // escapes, then the script string. They must therefore be applied in the reverse order.
    StrBuf js, kept;
    AppendJsString(js, *target);
    q9wHtml::KeepThroughLinkDecoding(kept, js);
    AppendHtmlAttribute(out, kept);
}

} // namespace

// A menu item's link written in one pass is what its steps write, for
// every byte and the script's line separators.
TEST(MenuItemUrl, IsWhatTheItemAddressEscaperWrites)
{
    // The cut texts end inside the three-byte separators E2 80 A8 and E2 80 A9, where looking
    // ahead meets the end of the string. The euro sign shares only their first byte and must not
    // be taken for one.
    std::vector<std::string> texts = {
        "",
        "/@md=d&cd=//depot/&c=Ab3@//depot/a b.c?ac=22",
        "/@md=d@//depot/100%25 done/it's \"x\"\\<y>&z?ac=19&rev1=1",
        "\"quoted\"",
        "line\nfeed\ttab\rreturn\x01\x1f\x7f",
        "sep\xE2\x80\xA8para\xE2\x80\xA9",
        "cut\xE2\x80",
        "cut\xE2",
        "\xE2\x82\xAC euro \xC3\xA9",
        "%%  %20",
    };
    // Zero is left out because the text is passed as a C string and would end there. The letters
    // around each byte show whether its neighbours survive.
    for (int c = 1; c < 256; ++c)
        texts.push_back(std::string("a") + (char)c + "b");
    for (const std::string &text : texts) {
        // The output starts with text already in it, so the test also fails if AppendMenuUrl
        // overwrites instead of appending.
        StrBuf expected, written("kept");
        MenuUrlInSteps(expected, StrRef(text.c_str()));
        q9wMenuHtml::AppendMenuUrl(written, StrRef(text.c_str()));
        EXPECT_EQ(std::string(written.Text()), "kept" + std::string(expected.Text())) << text;
    }
}
