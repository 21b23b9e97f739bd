// The default changelist page through the real q9web against the model
// depot: the command it runs, the files of one user only, the header
// once, links into the depot view, nothing shown for errors, no pane
// without "arg", and hostile paths as text.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/specs/pendingdepot.h"

namespace {

// bob has a file open in the default changelist of ws too, and a path
// with markup.
const char kBobOnWs[] = "client bobs owner=bob host=\"\" root=bobs update=1704103200 "
                        "access=1704103200\n"
                        "    view //depot/... //bobs/depot/...\n";

class DefaultPage : public WebHarness {
  protected:
    bool StartDefault()
    {
        std::string extra = kBobOnWs;
        return server.StartModel(PendingDepot(33, extra)) &&
               StartWeb({"-a", "-u", "alice", "-c", "ws"});
    }
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
};

TEST_F(DefaultPage, CommandAndRows)
{
    ASSERT_TRUE(StartDefault());
    std::string b = Page("/@md=d@//depot/?ac=181&arg=ws").body;
    EXPECT_TRUE(Has(b, "<Title>Q9Web - Default Changelist Detail - ")) << b;
    EXPECT_TRUE(Has(b, "<!-- BEGIN DESCRIBE PANE -->"));
    EXPECT_TRUE(Has(b, "<span class=\"title\">Changelist:</span>"));
    EXPECT_EQ(Count(b, "<b>Change:</b>"), 1u) << b;
    EXPECT_TRUE(Has(b, "Default"));
    EXPECT_TRUE(Has(b, "<b>Client:</b>"));
    EXPECT_TRUE(Has(b, "<b>User:</b>"));
    EXPECT_EQ(Count(b, "<b>Files:</b>"), 1u);
    // Only the default changelist's file, linked to its history in the
    // depot view.
    EXPECT_TRUE(Has(b, "md=d&amp;cd=//") || Has(b, "cd=%2F%2F")) << b;
    EXPECT_TRUE(Has(b, "depot/a/d.c?ac=22\">&#x2F;&#x2F;depot&#x2F;a&#x2F;d.c</a>#none add")) << b;
    EXPECT_FALSE(Has(b, "x.c"));
    EXPECT_TRUE(Has(b, "<!-- END DESCRIBE PANE -->"));
    // user@client: only that user's files.
    std::string bobs = Page("/@md=d@//depot/?ac=181&arg=bob@ws").body;
    EXPECT_FALSE(Has(bobs, "<b>Change:</b>")) << bobs;
    EXPECT_FALSE(Has(bobs, "d.c"));
    EXPECT_TRUE(Has(bobs, "<!-- END DESCRIBE PANE -->"));
    EXPECT_EQ(CommandArgs("opened"),
              (std::vector<std::string>{"-C ws -c default", "-C ws -c default"}));
}

TEST_F(DefaultPage, WorkspaceModeLinksToTheDepotView)
{
    ASSERT_TRUE(StartDefault());
    std::string b = Page("/@md=w@//ws/?ac=181&arg=alice@ws").body;
    EXPECT_TRUE(Has(b, "md=d")) << b;
    EXPECT_TRUE(Has(b, "?ac=22\">&#x2F;&#x2F;depot&#x2F;a&#x2F;d.c</a>")) << b;
}

TEST_F(DefaultPage, ErrorsAndNoArgumentShowNothing)
{
    ASSERT_TRUE(StartDefault());
    std::string unknown = Page("/@md=d@//depot/?ac=181&arg=nosuchclient").body;
    EXPECT_TRUE(Has(unknown, "<!-- END DESCRIBE PANE -->")) << unknown;
    EXPECT_FALSE(Has(unknown, "nosuchclient - ")) << unknown;
    EXPECT_FALSE(Has(unknown, "doesn't exist"));
    EXPECT_FALSE(Has(unknown, "<b>Change:</b>"));
    std::string none = Page("/@md=d@//depot/?ac=181").body;
    EXPECT_FALSE(Has(none, "BEGIN DESCRIBE PANE")) << none;
    EXPECT_EQ(CommandArgs("opened"), (std::vector<std::string>{"-C nosuchclient -c default"}));
}

TEST_F(DefaultPage, HostilePathIsText)
{
    std::string extra = "client \"h<&>\" owner=alice host=\"\" root=h update=1704103200 "
                        "access=1704103200\n"
                        "    view //depot/... \"//h<&>/depot/...\"\n"
                        "    open \"//depot/<script>&\\\"'.c\" add\n";
    ASSERT_TRUE(server.StartModel(PendingDepot(33, extra)) &&
                StartWeb({"-a", "-u", "alice", "-c", "ws"}));
    std::string b = Page("/@md=d@//depot/?ac=181&arg=alice@h%3C%26%3E").body;
    EXPECT_FALSE(Has(b, "<script>&")) << b;
    EXPECT_TRUE(Has(b, "&lt;script&gt;&amp;&quot;&#x27;.c</a>")) << b;
    EXPECT_TRUE(Has(b, "h&lt;&amp;&gt;"));
}

} // namespace
