// The file page browsed as of a change: the revision specifier given in
// the state (the settings' "as of", or a typed /depot/main/@3/) or in the
// query reaches every command of the page's codes, so that the text, the
// history, the diff and the annotation are of the revision the status
// block names. Each row gives exactly the arguments the model server
// received; one model server and one q9web serve the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/browse/pagetext.h"

namespace {

// //depot/main/README.txt: four revisions, "r1" to "r4", one a change;
// the workspace has revision 1. As of change 3 the file is at #3.
const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "    have //depot/main/README.txt 1\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/main/README.txt content=\"r1\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "    edit //depot/main/README.txt content=\"r2\\n\"\n"
    "change 3 submitted user=alice client=alice-ws time=1704114000 desc=\"three\\n\"\n"
    "    edit //depot/main/README.txt content=\"r3\\n\"\n"
    "change 4 submitted user=alice client=alice-ws time=1704117600 desc=\"four\\n\"\n"
    "    edit //depot/main/README.txt content=\"r4\\n\"\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

const char kStatus[] = "fstat -P -Ol //depot/main/README.txt@3";

struct Code {
    const char *query;                 // "?ac=..." and the page's own arguments
    std::vector<std::string> commands; // after the status probe
};

// From the file page's rule: the status probe, the text ("print -q"),
// the history ("filelog"), the diff of the workspace revision with the
// file as of the revision ("diff2"), and the annotation (with its history
// for 193 and 194) are each of the file "@" the revision specifier, the
// query's or else the state's; a "rev1" names the revision instead. 203
// is relocated to 193 with the revision specifier of either.
const Code kCodes[] = {
    {"?ac=64", {"print -q //depot/main/README.txt@3"}},
    {"?ac=64&rev1=2", {"print -q //depot/main/README.txt#2"}},
    {"?ac=22", {"filelog -l //depot/main/README.txt@3"}},
    {"?ac=67",
     {"diff2 //depot/main/README.txt#have //depot/main/README.txt@3",
      "print -q //depot/main/README.txt#have"}},
    {"?ac=142", {"annotate -q //depot/main/README.txt@3"}},
    {"?ac=143", {"annotate -q -a //depot/main/README.txt@3"}},
    {"?ac=193",
     {"filelog -L //depot/main/README.txt@3", "annotate -q -c //depot/main/README.txt@3"}},
    {"?ac=194",
     {"filelog -L //depot/main/README.txt@3", "annotate -q -a -c //depot/main/README.txt@3"}},
    {"?ac=203",
     {"filelog -L //depot/main/README.txt@3", "annotate -q -c //depot/main/README.txt@3"}},
};

// The text of the print pane: the lines of the file as the page shows them.
std::string PrintedText(const std::string &page)
{
    size_t begin = page.find("BEGIN PRINT PANE");
    size_t end = page.find("END PRINT PANE");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return "";
    return page.substr(begin, end - begin);
}

class AsOfArgs : public ArgTable {};

TEST_F(AsOfArgs, EveryCodeOfTheFilePageIsOfTheRevisionInTheStateOrTheQuery)
{
    ASSERT_TRUE(StartTable(kFixture, kAsAlice));
    for (bool inState : {true, false}) {
        for (const Code &c : kCodes) {
            std::string target = std::string("/@md=d") + (inState ? "&sr=3" : "") +
                                 "@//depot/main/README.txt" + c.query + (inState ? "" : "&sr=3");
            std::string page = Page(target);
            EXPECT_TRUE(Has(page, "as of @3")) << target << "\n" << page;
            std::vector<std::string> commands = {kStatus};
            commands.insert(commands.end(), c.commands.begin(), c.commands.end());
            EndRow(target, commands);
        }
    }
    CheckRows({"fstat", "print", "filelog", "diff2", "annotate"});
}

// The text shown under the heading of revision 3 is revision 3's, also
// when the revision comes from an address typed as /depot/main/@3/ and the
// file page is then asked for with the state that address left.
TEST_F(AsOfArgs, TheTextUnderTheHeadingIsOfThatRevision)
{
    ASSERT_TRUE(StartTable(kFixture, kAsAlice));
    HttpAnswer typed = Fetch("/depot/main/@3/", false);
    ASSERT_EQ(typed.status, 302) << typed.raw;
    ASSERT_NE(typed.Header("location"), nullptr) << typed.raw;
    std::string folder = PathOf(*typed.Header("location"));
    ASSERT_TRUE(Carries(AddressArguments(folder), "sr=3")) << folder;
    size_t object = folder.find("@//depot/main/");
    ASSERT_NE(object, std::string::npos) << folder;
    std::string target = folder.substr(0, object) + "@//depot/main/README.txt?ac=64";

    std::string page = Page(target);
    EXPECT_TRUE(Has(page, "as of @3")) << page;
    std::string text = PrintedText(page);
    EXPECT_TRUE(Has(text, "r3")) << page;
    EXPECT_FALSE(Has(text, "r4")) << page;
    // The typed address keeps the client view ("md=c").
    EndRow(target,
           {"fstat -C -P -Ol //depot/main/README.txt@3", "print -q //depot/main/README.txt@3"});
    CheckRows({"fstat", "print"});
}

} // namespace
