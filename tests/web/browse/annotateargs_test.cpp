// The annotate pages' URL values turned into the arguments of "fstat",
// "filelog" and "annotate", for a local and a remote browser, with and
// without -s h: each row gives exactly the arguments the model server
// received, and the page shows the lines of that answer. The links of
// deleted lines ask the history for the range they name, and the history
// they lead to lists exactly that range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/browse/pagetext.h"

namespace {

// //depot/a/f.txt: "gone <soon>" added in revision 3 and removed in 4;
// "five" added in 5. //depot/b/f.txt: branched from revision 2 of
// //depot/a/f.txt in change 6 and given "bee" in change 7.
const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/...\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/a/f.txt content=\"base\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "    edit //depot/a/f.txt content=\"base\\nkeep\\n\"\n"
    "change 3 submitted user=alice client=alice-ws time=1704114000 desc=\"three\\n\"\n"
    "    edit //depot/a/f.txt content=\"base\\nkeep\\ngone <soon>\\n\"\n"
    "change 4 submitted user=alice client=alice-ws time=1704117600 desc=\"four\\n\"\n"
    "    edit //depot/a/f.txt content=\"base\\nkeep\\n\"\n"
    "change 5 submitted user=alice client=alice-ws time=1704121200 desc=\"five\\n\"\n"
    "    edit //depot/a/f.txt content=\"base\\nkeep\\nfive\\n\"\n"
    "change 6 submitted user=alice client=alice-ws time=1704124800 desc=\"six\\n\"\n"
    "    branch //depot/b/f.txt content=\"base\\nkeep\\n\" from=//depot/a/f.txt#2,#2\n"
    "change 7 submitted user=alice client=alice-ws time=1704128400 desc=\"seven\\n\"\n"
    "    edit //depot/b/f.txt content=\"base\\nkeep\\nbee\\n\"\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

std::string PageOf(const std::string &file, const std::string &state)
{
    return "/@md=d" + state + "&cdf=" + file + "@" + file;
}

struct Value {
    const char *file;
    const char *state; // state arguments ("&M=...") before the object
    const char *query; // "?ac=..." and the query arguments
    // The commands after the status probe, with branching history shown
    // and hidden (-s h, remote browser).
    std::vector<std::string> shown, hidden;
    const char *statusSuffix;
    // Texts of the page, with branching history shown and hidden.
    std::vector<std::string> pageHas, pageHasNot;
    std::vector<std::string> hiddenHas;
};

// From the pages' rules: plain layout "annotate -q" ("-a" with deleted
// lines); the detailed layout first "filelog -L" of the range's top, then
// "annotate -q" ["-a"] "-c"; "-i" (the only history flag passed on) after
// "-L" and after "-c", never for a remote browser under -s h; the range
// "#rev1[,#rev2]", else "@sr[,@sr2]"; the status probe of the page carries
// "@sr", or "@sr2" for the detailed layout when both are given.
const Value kValues[] = {
    {"//depot/a/f.txt",
     "",
     "?ac=142",
     {"annotate -q //depot/a/f.txt"},
     {"annotate -q //depot/a/f.txt"},
     "",
     {">1</a>:base", ">5</a>:five"},
     {"gone &lt;soon&gt;"},
     {}},
    {"//depot/a/f.txt",
     "",
     "?ac=142&rev1=3",
     {"annotate -q //depot/a/f.txt#3"},
     {"annotate -q //depot/a/f.txt#3"},
     "",
     {">3</a>:gone &lt;soon&gt;"},
     {"five"},
     {}},
    {"//depot/a/f.txt",
     "",
     "?ac=142&rev1=1&rev2=3",
     {"annotate -q //depot/a/f.txt#1,#3"},
     {"annotate -q //depot/a/f.txt#1,#3"},
     "",
     {"gone &lt;soon&gt;"},
     {"five"},
     {}},
    {"//depot/a/f.txt",
     "",
     "?ac=142&sr=4",
     {"annotate -q //depot/a/f.txt@4"},
     {"annotate -q //depot/a/f.txt@4"},
     "@4",
     {">2</a>:keep"},
     {"gone &lt;soon&gt;", "five"},
     {}},
    {"//depot/a/f.txt",
     "",
     "?ac=142&sr=1&sr2=3",
     {"annotate -q //depot/a/f.txt@1,@3"},
     {"annotate -q //depot/a/f.txt@1,@3"},
     "@1",
     {"gone &lt;soon&gt;"},
     {"five"},
     {}},
    // A history flag means nothing to the plain layout.
    {"//depot/a/f.txt",
     "",
     "?ac=142&fl=-i",
     {"annotate -q //depot/a/f.txt"},
     {"annotate -q //depot/a/f.txt"},
     "",
     {">5</a>:five"},
     {},
     {}},
    {"//depot/a/f.txt",
     "&M=d",
     "?ac=143",
     {"annotate -q -a //depot/a/f.txt"},
     {"annotate -q -a //depot/a/f.txt"},
     "",
     {":<strike>", "gone &lt;soon&gt;", "ac=22&amp;rev1=4&amp;mx=2\""},
     {},
     {}},
    {"//depot/a/f.txt",
     "&M=u",
     "?ac=193",
     {"filelog -L //depot/a/f.txt", "annotate -q -c //depot/a/f.txt"},
     {"filelog -L //depot/a/f.txt", "annotate -q -c //depot/a/f.txt"},
     "",
     {"id=\"menu_5\"", "showPopup('0','1',-1,'')"},
     {"gone &lt;soon&gt;"},
     {}},
    {"//depot/a/f.txt",
     "&M=u",
     "?ac=193&rev1=2&rev2=3",
     {"filelog -L //depot/a/f.txt#3", "annotate -q -c //depot/a/f.txt#2,#3"},
     {"filelog -L //depot/a/f.txt#3", "annotate -q -c //depot/a/f.txt#2,#3"},
     "",
     {"id=\"menu_3\"", "gone &lt;soon&gt;"},
     {"id=\"menu_4\"", "five"},
     {}},
    {"//depot/a/f.txt",
     "&M=u",
     "?ac=193&sr=2&sr2=4",
     {"filelog -L //depot/a/f.txt@4", "annotate -q -c //depot/a/f.txt@2,@4"},
     {"filelog -L //depot/a/f.txt@4", "annotate -q -c //depot/a/f.txt@2,@4"},
     "@4",
     {"id=\"menu_4\""},
     {"id=\"menu_5\"", "five"},
     {}},
    {"//depot/a/f.txt",
     "&M=ud",
     "?ac=194&rev1=5",
     {"filelog -L //depot/a/f.txt#5", "annotate -q -a -c //depot/a/f.txt#5"},
     {"filelog -L //depot/a/f.txt#5", "annotate -q -a -c //depot/a/f.txt#5"},
     "",
     {"<strike>", "gone &lt;soon&gt;"},
     {},
     {}},
    // Branching history: the branched file's first lines come from the
    // changes of //depot/a/f.txt.
    {"//depot/b/f.txt",
     "&M=u",
     "?ac=193&fl=-i",
     {"filelog -L -i //depot/b/f.txt", "annotate -q -c -i //depot/b/f.txt"},
     {"filelog -L //depot/b/f.txt", "annotate -q -c //depot/b/f.txt"},
     "",
     {"id=\"menu_1\"", "id=\"menu_7\""},
     {},
     {"id=\"menu_6\"", "id=\"menu_7\""}},
    {"//depot/b/f.txt",
     "&M=ud",
     "?ac=194&fl=-i",
     {"filelog -L -i //depot/b/f.txt", "annotate -q -a -c -i //depot/b/f.txt"},
     {"filelog -L //depot/b/f.txt", "annotate -q -a -c //depot/b/f.txt"},
     "",
     {"id=\"menu_1\""},
     {},
     {"id=\"menu_6\""}},
};

// The href of the link whose text is text (its attributes in any order),
// "&amp;" read as "&"; empty when there is none.
std::string LinkTo(const std::string &page, const std::string &text)
{
    size_t end = page.find(">" + text + "</a>");
    size_t open = end == std::string::npos ? end : page.rfind("<a ", end);
    size_t href = open == std::string::npos ? open : page.find("href=\"", open);
    if (href == std::string::npos || href > end)
        return "";
    std::string value = page.substr(href + 6, page.find('"', href + 6) - href - 6);
    for (size_t at; (at = value.find("&amp;")) != std::string::npos;)
        value.replace(at, 5, "&");
    return value;
}

class AnnotateArgs : public ArgTable {};

TEST_F(AnnotateArgs, EveryValueForEveryBrowserWithAndWithoutTheBranchRule)
{
    ASSERT_TRUE(StartTable(kFixture, kAsAlice));
    for (const char *flags : {"", "h"}) {
        if (*flags) {
            ASSERT_TRUE(RestartWeb({"-a", "-u", "alice", "-c", "alice-ws", "-s", flags}));
        }
        for (bool remote : {false, true}) {
            bool hidden = remote && *flags;
            for (const Value &v : kValues) {
                std::string target = PageOf(v.file, v.state) + v.query;
                std::string name = RowName(target, remote, flags);
                std::string page = Page(target, remote);
                if (hidden && !v.hiddenHas.empty()) {
                    for (const std::string &t : v.hiddenHas)
                        EXPECT_TRUE(Has(page, t)) << name << ": " << t << "\n" << page;
                } else {
                    for (const std::string &t : v.pageHas)
                        EXPECT_TRUE(Has(page, t)) << name << ": " << t << "\n" << page;
                }
                for (const std::string &t : v.pageHasNot)
                    EXPECT_FALSE(Has(page, t)) << name << ": " << t << "\n" << page;
                // The branch source's first change is named only when the
                // branch history was asked for and allowed.
                if (v.file == std::string("//depot/b/f.txt")) {
                    EXPECT_EQ(Has(page, "id=\"menu_1\""), !hidden) << name;
                }
                std::vector<std::string> commands = {"fstat -P -Ol " + std::string(v.file) +
                                                     v.statusSuffix};
                const std::vector<std::string> &rest = hidden ? v.hidden : v.shown;
                commands.insert(commands.end(), rest.begin(), rest.end());
                EndRow(name, commands);
            }
        }
    }
    CheckRows({"fstat", "filelog", "annotate"});
}

// The link of a deleted line asks the history for the revision that
// removed it and the count back to the one that added it; the history it
// leads to lists exactly those revisions.
TEST_F(AnnotateArgs, RemovedByLinksLeadToTheRangeTheyName)
{
    ASSERT_TRUE(StartTable(kFixture, kAsAlice));
    struct Link {
        const char *page;
        const char *text; // the link's text on the annotate page
    } links[] = {
        // Plain layout with deleted lines: "3-3" added in 3, last in 3.
        {"/@md=d&M=d&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=143", "3-3"},
        // Detailed layout with revision numbers: the removed-by number.
        {"/@md=d&M=rd&cdf=//depot/a/f.txt@//depot/a/f.txt?ac=194", "  4"},
    };
    for (const Link &l : links) {
        std::string page = Page(l.page);
        std::string href = LinkTo(page, l.text);
        ASSERT_FALSE(href.empty()) << l.page << "\n" << page;
        EXPECT_TRUE(Has(href, "rev1=4&mx=2")) << href;
        EndRow();
        std::string history = Page(PageOf("//depot/a/f.txt", "") + href.substr(href.find('?')));
        EXPECT_EQ(Count(history, "title=\"Open revision in browser\""), 2u) << href << "\n"
                                                                            << history;
        EXPECT_TRUE(Has(history, "alt=\"Diff rev #3 vs. rev #4\"")) << history;
        EXPECT_FALSE(Has(history, "alt=\"Diff rev #1 vs. rev #2\"")) << history;
        EndRow();
    }
    auto got = RowCommands({"filelog"});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], (std::vector<std::string>{"filelog -m 2 -l //depot/a/f.txt#4"}));
    EXPECT_EQ(got[3], (std::vector<std::string>{"filelog -m 2 -l //depot/a/f.txt#4"}));
}

} // namespace
