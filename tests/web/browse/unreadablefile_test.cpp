// A workspace file that cannot be read: the answer names it in the type
// its head sends. A text/plain answer carries the path as it stands; an
// answer whose type a browser reads as markup carries it HTML-escaped;
// a download carries it as it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/browse/scratchtree.h"

namespace {

std::string Fixture(const std::string &root)
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=\"" +
           root +
           "\" desc=\"w\\n\" update=1704103200 access=1704103200\n"
           "    view //depot/main/... //alice-ws/main/...\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/main/a.txt content=\"a\\n\"\n"
           "    add //depot/main/nope.txt content=\"n\\n\"\n"
           "    add //depot/main/nope.html content=\"<p>n</p>\\n\"\n";
}

class UnreadableFile : public WebHarness {
  protected:
    void SetUp() override
    {
        // The files nope.txt and nope.html are in the depot but not on
        // disk.
        ASSERT_TRUE(tree.Make({"ws", "ws/main"}, {{"ws/main/a.txt", "a\n"}}));
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(tree.top + "/ws"), &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
    static std::string Type(const HttpAnswer &a)
    {
        const std::string *t = a.Header("content-type");
        return t ? *t : "(none)";
    }
    ScratchTree tree;
};

TEST_F(UnreadableFile, PlainTextNamesThePathAsItStands)
{
    HttpAnswer a = Page("/@md=d@//depot/main/nope.txt?ac=173");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(Type(a).compare(0, 10, "text/plain"), 0) << a.raw;
    EXPECT_EQ(a.body, "Unable to read file: //depot/main/nope.txt") << a.raw;
    a = Page("/main/nope.txt?ac=172");
    EXPECT_EQ(Type(a).compare(0, 10, "text/plain"), 0) << a.raw;
    EXPECT_EQ(a.body, "Unable to read file: //main/nope.txt") << a.raw;
}

TEST_F(UnreadableFile, MarkupNamesThePathEscaped)
{
    HttpAnswer a = Page("/@md=d@//depot/main/nope.html?ac=173");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(Type(a).compare(0, 9, "text/html"), 0) << a.raw;
    ASSERT_NE(a.Header("content-security-policy"), nullptr) << a.raw;
    EXPECT_EQ(a.body, "Unable to read file: &#x2F;&#x2F;depot&#x2F;main&#x2F;nope.html") << a.raw;
}

TEST_F(UnreadableFile, DownloadNamesThePathAsItStands)
{
    HttpAnswer a = Page("/@md=d@//depot/main/nope.txt?ac=197");
    ASSERT_EQ(a.status, 200) << a.raw;
    ASSERT_NE(a.Header("content-disposition"), nullptr) << a.raw;
    EXPECT_EQ(a.body, "Unable to read file: //depot/main/nope.txt") << a.raw;
}

} // namespace
