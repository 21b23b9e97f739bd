// The page head's script block and style sheet: whole golden variants for
// three kinds of page, then a table of what each browser, action code,
// state argument and Q9WStates value adds or leaves out.
#include "web/framework/q9wpagehead.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/browserrequest.h"
#include "tests/lib/storedcopy.h"
#include "tests/lib/textdiff.h"
#include "web/framework/q9whtml.h"

namespace {

// The User-Agent text picks the browser variant. MSIE 6.0 and MSIE 7.0 must stay distinct: 6 gets
// the msie6hack script and hover rules on links, 7 gets neither, and both get the 3px tab border.
const char kMozilla[] = "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0";
const char kMsie6[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
const char kMsie7[] = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)";

// The defaults let a case name just its URL: a Mozilla browser, no stored states, and scripts left
// on. The constructor order matters, since the tables fill these values by position.
struct HeadRequest {
    HeadRequest(std::string u, std::string a = kMozilla, std::string s = "", int n = 0)
        : url(std::move(u)), agent(std::move(a)), states(std::move(s)), noScript(n)
    {
    }
    std::string url;
    std::string agent;
    std::string states; // Q9WStates; empty: none
    int noScript;
};

// Runs one request through HeadScriptAndStyle and returns the text it wrote. A request that cannot
// be built gives an empty string, so a case that expects fragments reports them as missing.
std::string Head(const HeadRequest &r)
{
    BrowserRequest b("GET " + r.url + " HTTP/1.0\r\nUser-Agent: " + r.agent + "\r\n\r\n");
    if (!b.Build())
        return "";
    // The state value is put straight on the built request instead of going through a Cookie
    // header. It has to be there before the head is written, because the show and hide rules
    // depend on it.
    b->statesCookie.Set(r.states.c_str());
    q9wHtml h;
    h.HeadScriptAndStyle(&b.Get(), r.noScript);
    return h.Text();
}

// Compares whole heads, so a change in order or spacing shows up here even when each fragment in
// VariantTable is still found.
TEST(PageHead, GoldenVariants)
{
    struct Case {
        const char *golden;
        HeadRequest request;
    } cases[] = {
        {"pagehead-folder.txt", {"/@md=d@//depot/?ac=83"}},
        {"pagehead-diff-msie6.txt", {"/@md=d&cdf=//depot/a.c@//depot/a.c?ac=19", kMsie6}},
        {"pagehead-history-noscript.txt", {"/@thx=1@//depot/a.c?ac=22", kMozilla, "256"}},
        {"pagehead-cached-visited.txt", {"/@pgc=y@//depot/?ac=83"}},
        {"pagehead-diff-msie7.txt", {"/@md=d@//depot/a.c?ac=207", kMsie7}},
        {"pagehead-popup.txt", {"/@md=d@//depot/?ac=193"}},
        {"pagehead-settings.txt", {"/@md=d@//?ac=79", kMsie6}},
        {"pagehead-annotate.txt", {"/@md=d@//depot/a.c?ac=209"}},
        {"pagehead-thumbnails.txt", {"/@thw=1&thz=s&thb=1&pgc=y@//depot/?ac=30"}},
        {"pagehead-jobs-closed.txt", {"/@md=d@//?ac=107", kMozilla, "257"}},
        {"pagehead-file-context.txt", {"/@md=d&cdf=//depot/a.c@//depot/a.c?ac=5"}},
    };
    for (const Case &c : cases) {
        std::string got = Head(c.request);
        // Check answers with an empty string when the text equals its stored copy; anything else
        // is printed as the failure.
        EXPECT_EQ(StoredCopy::Check(got, std::string("web/") + c.golden), "") << c.golden;
    }
}

// Each row varies a few inputs and names the fragments that must appear and those that must not.
// The absent list matters as much as the present one, since it catches a rule leaking into another
// browser or page.
TEST(PageHead, VariantTable)
{
    // The rule is shared with the pgc=y row. The value must be exactly y: pgc=yes keeps the
    // ordinary #0000CC colour.
    const char *visitedCached = "A:visited { color: #861C8B;";
    // The thumbnail widths follow from the image size: 160 gives 162, and a border adds 2 more, as
    // in 82 against 84. The expected minwidth is columns times (width + 10): 4 * (162 + 10) = 688,
    // 4 * (84 + 10) = 376 and, with thc=2, 2 * (122 + 10) = 264. Without thc there are four
    // columns.
    struct Case {
        const char *what;
        // The states argument is a sum of bits written in decimal. On the ac=107 page 1 closes the
        // first block and 256 closes block 9, so 257 closes both, while 2 leaves the first block
        // open.
        HeadRequest request;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"no popup menus with thx: what a page calls and the style stay",
         {"/@thx=1&thw=1@//depot/?ac=83"},
         {"<script", "function setmushow(show) {", "function formFieldClear(field, text) {",
          "function validateFilelogForm() {", "  <Style type=\"text/css\"><!--\n",
          "  A.tab:hover {", "  --></Style>\n"},
         {"showMenu", "hideMenu", "runcmd", "function showhi(", "check4ESC", "div.menu",
          "DIV.thumb"}},
        {"a diff page with thx keeps its next and previous keys",
         {"/@thx=1@//depot/a.c?ac=19"},
         {"function set_mDif(i) {", "function showchunk(chk) {",
          "document.onkeypress = check4np;\n", "function pageTop(e) {"},
         {"showMenu", "check4ESC"}},
        {"no script when asked", {"/@md=d@//depot/?ac=83", kMozilla, "", 1}, {"A.tab"},
         {"<script", "div.menu"}},
        {"the script", {"/@md=d@//depot/?ac=83"},
         {"function showMenu(filename, id, menu, show, arg) {", "document.onkeyup = check4ESC;",
          "function validateFilelogForm() {", "  div.menu ul {"},
         {"var selfil;", "msie6hack", "showPopup", "check4np", "var nDif"}},
        {"pgc=y colours visited links", {"/@pgc=y@//depot/?ac=83"},
         {visitedCached, "A.nav_link:visited { color: #861C8B;", "A.path:visited { color: #861C8B;",
          "A.remote:visited { color: #861C8B;", "A.file:visited { color: #861C8B;",
          "A.fixed:visited { color: #861C8B;"},
         {}},
        {"pgc=yes does not", {"/@pgc=yes@//depot/?ac=83"}, {"A:visited { color: #0000CC;"},
         {"#861C8B"}},
        {"thumbnails at the default size", {"/@thw=1@//depot/?ac=83"},
         {"DIV.thumb { background-color: #ffffff; width: 162px;", "P.img { margin-top: 0px; "
          "margin-bottom: 0px; height: 160px; }", "IMG.minwidth { width: 688px; }"},
         {}},
        {"small thumbnails with a border, four columns", {"/@thw=1&thz=s&thb=1@//depot/?ac=30"},
         {"width: 84px;", "IMG.minwidth { width: 376px; }"}, {}},
        {"small thumbnails, four columns", {"/@thw=1&thz=s@//depot/?ac=83"},
         {"width: 82px;", "IMG.minwidth { width: 368px; }"}, {}},
        {"any other size is middle", {"/@thw=1&thz=x&thc=2@//depot/?ac=83"},
         {"width: 122px;", "IMG.minwidth { width: 264px; }"}, {}},
        {"middle with a border", {"/@thw=1&thz=m&thb=1@//depot/?ac=83"}, {"width: 124px;"}, {}},
        {"thumbnails only on folder listings", {"/@thw=1@//depot/a.c?ac=22"}, {},
         {"DIV.thumb"}},
        {"old Internet Explorer", {"/@md=d@//depot/?ac=83", kMsie6},
         {"var selfil;", "function msie6hack(mtop) {", "\tmsie6hack(top);",
          "  .tabs a:hover {", "  .mu a:hover {", "border-right: 3px"},
         {"  .mu div:hover {"}},
        {"Internet Explorer 7", {"/@md=d@//depot/a.c?ac=19", kMsie7},
         {"border-right: 3px", "table.f td { font-family: courier,"},
         {"selfil", "msie6hack", "  .tabs a:hover {", ".mu a:hover"}},
        {"other browsers: courier new, 1px tab border", {"/@md=d@//depot/a.c?ac=19"},
         {"table.f td { font-family: \"courier new\",", "border-right: 1px"}, {"courier,"}},
        {"popup pages", {"/@md=d@//depot/?ac=193"}, {"function showPopup(id, menu, show, arg) {"},
         {}},
        {"diff pages", {"/@md=d@//depot/a.c?ac=207"},
         {"var nDif=0;\nvar mDif=0;\n", "function check4np(e) {",
          "document.onkeypress = check4np;\n", "  td.rx { background-color: #FFD0D0; }"},
         {"showPopup", "rev_history"}},
        {"settings page", {"/@md=d@//?ac=79"}, {"  TD.radio_box {"}, {"td.rx"}},
        {"annotation colours", {"/@md=d@//depot/a.c?ac=209"},
         {"  .d, table.f td.d { background-color: #E7E7E7; }"}, {"td.rx", "TD.radio_box"}},
        {"revision history", {"/@md=d@//depot/a.c?ac=22"}, {"  table.rev_history {"},
         {"td.rx"}},
        {"jobs block closed by bit 1", {"/@md=d@//?ac=107", kMozilla, "1"},
         {"  div#showhideBlock { display: none; }\n  div#hideBlockIcon { display: none; }\n"
          "  div#showBlockIcon { display: inline; }\n",
          "  div#showhideBlock9 { display: block; }\n"},
         {}},
        {"command-log block closed by bit 256", {"/@md=d@//?ac=107", kMozilla, "257"},
         {"  div#showhideBlock { display: none; }", "  div#showhideBlock9 { display: none; }\n"
          "  div#hideBlockIcon9 { display: none; }\n  div#showBlockIcon9 { display: inline; }\n"},
         {}},
        {"another list's bit leaves the jobs block open", {"/@md=d@//?ac=107", kMozilla, "2"},
         {"  div#showhideBlock { display: block; }"}, {}},
        {"a file context opens three inline parts",
         {"/@md=d&cdf=//depot/a.c@//depot/a.c?ac=5"},
         {"  div#showhideInline1 { display: inline; }\n"
          "  div#showhideInline2 { display: inline; }\n"
          "  div#showhideInline3 { display: inline; }\n"
          "  div#showhideInline4 { display: none; }\n"},
         {}},
        {"no file context, no inline parts", {"/@md=d@//depot/?ac=5"}, {},
         {"showhideInline"}},
    };
    for (const Case &c : cases) {
        std::string head = Head(c.request);
        // The search ignores position and count, so a present fragment may stand anywhere in the
        // head.
        for (const std::string &p : c.present)
            EXPECT_NE(head.find(p), std::string::npos) << c.what << ": missing " << p;
        for (const std::string &a : c.absent)
            EXPECT_EQ(head.find(a), std::string::npos) << c.what << ": holds " << a;
    }
}

// Calls ShowHideStyle directly, without a request, to fix how ids are formed and which parts start
// hidden.
TEST(PageHead, ShowHideRules)
{
    struct Case {
        // Block 0 adds no suffix to the ids; another block number is appended. Part and block
        // numbers are joined without a separator, so showhideInline212 is part 2 of block 12. With
        // closed set, the first nOpen parts are hidden and the next nClosed are shown: 1 and 2
        // hide part 1 and show parts 2 and 3.
        int closed, nOpen, nClosed, block;
        const char *out;
    } cases[] = {
        {0, 0, 0, 0,
         "  div#showhideBlock { display: block; }\n  div#hideBlockIcon { display: inline; }\n"
         "  div#showBlockIcon { display: none; }\n"},
        {1, 1, 2, 12,
         "  div#showhideBlock12 { display: none; }\n  div#hideBlockIcon12 { display: none; }\n"
         "  div#showBlockIcon12 { display: inline; }\n"
         "  div#showhideInline112 { display: none; }\n"
         "  div#showhideInline212 { display: inline; }\n"
         "  div#showhideInline312 { display: inline; }\n"},
    };
    for (const Case &c : cases) {
        q9wHtml h;
        h.ShowHideStyle(c.closed, c.nOpen, c.nClosed, c.block);
        EXPECT_EQ(std::string(h.Text()), c.out);
    }
}

// Pins the complete set, so a page newly treated as a diff page fails here as surely as one that
// is dropped.
TEST(PageHead, OnlyTheSevenDiffPages)
{
    std::vector<int> diff;
    // The range starts below zero and runs past the largest expected code, 207, to show that
    // values outside the list are refused. Counting upwards also gives the sorted order that the
    // comparison needs.
    for (int ac = -5; ac < 260; ++ac)
        if (q9wPageHead::IsDiffPage(ac))
            diff.push_back(ac);
    EXPECT_EQ(diff, (std::vector<int>{19, 66, 67, 68, 185, 190, 207}));
}

} // namespace
