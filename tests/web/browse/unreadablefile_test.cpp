// A workspace file that cannot be read, through the workspace file view
// (172, 173) and the download (197): the answer is an error page with an
// error status that names the file, never a "200 OK" whose body a
// browser would show or save as the file's content. A file that is not
// there is 404, and so is a symbolic link that leads nowhere; one that
// is there but cannot be read (no read permission, a folder, a symbolic
// link to a file outside the workspace) is 403.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"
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
           "    add //depot/main/nope.html content=\"<p>n</p>\\n\"\n"
           "    add //depot/main/locked.txt content=\"l\\n\"\n"
           "    add //depot/main/outlink.txt content=\"o\\n\"\n"
           "    add //depot/main/dangling.txt content=\"d\\n\"\n";
}

// The path as the error page writes it: HTML-escaped, "/" among it.
std::string Escaped(const std::string &path)
{
    std::string out;
    for (char c : path)
        out += c == '/' ? std::string("&#x2F;") : std::string(1, c);
    return out;
}

class UnreadableFile : public WebHarness {
  protected:
    void SetUp() override
    {
        // nope.txt and nope.html are in the depot but not on disk;
        // locked.txt is on disk, readable by nobody; outlink.txt is a
        // link to a file outside the workspace, dangling.txt a link to
        // nothing.
        ASSERT_TRUE(tree.Make({"ws", "ws/main", "ws/main/sub", "outside"},
                              {{"ws/main/a.txt", "a\n"},
                               {"ws/main/locked.txt", "l\n"},
                               {"outside/secret.txt", "secret\n"}}));
        root = tree.top + "/ws";
        ASSERT_EQ(chmod((root + "/main/locked.txt").c_str(), 0), 0);
        ASSERT_EQ(symlink((tree.top + "/outside/secret.txt").c_str(),
                          (root + "/main/outlink.txt").c_str()),
                  0);
        ASSERT_EQ(symlink((tree.top + "/outside/gone.txt").c_str(),
                          (root + "/main/dangling.txt").c_str()),
                  0);
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(root), &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
    ScratchTree tree;
    std::string root;
};

TEST_F(UnreadableFile, AnswersAnErrorPageWithAnErrorStatus)
{
    const struct {
        std::string target;
        int status;
        std::string shown; // the path the page names
    } cases[] = {
        {"/@md=d@//depot/main/nope.txt?ac=173", 404, "//depot/main/nope.txt"},
        {"/@md=d@//depot/main/nope.html?ac=173", 404, "//depot/main/nope.html"},
        {"/main/nope.txt?ac=172", 404, "//main/nope.txt"},
        {"/@md=d@//depot/main/nope.txt?ac=197", 404, "//depot/main/nope.txt"},
        {"/@md=w@/" + root + "/main/nope.txt?ac=197", 404, root + "/main/nope.txt"},
        {"/@md=d@//depot/main/locked.txt?ac=197", 403, "//depot/main/locked.txt"},
        {"/main/locked.txt?ac=172", 403, "//main/locked.txt"},
        {"/@md=w@/" + root + "/main/sub?ac=197", 403, root + "/main/sub"},
        {"/@md=d@//depot/main/outlink.txt?ac=197", 403, "//depot/main/outlink.txt"},
        {"/@md=w@/" + root + "/main/outlink.txt?ac=197", 403, root + "/main/outlink.txt"},
        {"/main/outlink.txt?ac=172", 403, "//main/outlink.txt"},
        {"/@md=d@//depot/main/outlink.txt?ac=173", 403, "//depot/main/outlink.txt"},
        {"/@md=d@//depot/main/dangling.txt?ac=197", 404, "//depot/main/dangling.txt"},
        {"/@md=w@/" + root + "/main/dangling.txt?ac=197", 404, root + "/main/dangling.txt"},
        {"/main/dangling.txt?ac=172", 404, "//main/dangling.txt"},
        {"/@md=d@//depot/main/dangling.txt?ac=173", 404, "//depot/main/dangling.txt"},
    };
    for (const auto &c : cases) {
        HttpAnswer a = Page(c.target);
        EXPECT_EQ(a.status, c.status) << c.target << "\n" << a.raw;
        const std::string *type = a.Header("content-type");
        ASSERT_NE(type, nullptr) << c.target << "\n" << a.raw;
        EXPECT_EQ(type->compare(0, 9, "text/html"), 0) << c.target << "\n" << a.raw;
        // Not offered as a file to save.
        EXPECT_EQ(a.Header("content-disposition"), nullptr) << c.target << "\n" << a.raw;
        EXPECT_TRUE(Has(a.body, "<!-- BEGIN ERROR CONTENT -->")) << c.target << "\n" << a.body;
        EXPECT_TRUE(Has(a.body, "Unable to read file: " + Escaped(c.shown)))
            << c.target << "\n" << a.body;
        EXPECT_TRUE(Has(a.body, "</Html>")) << c.target;
        EXPECT_FALSE(Has(a.body, "secret")) << c.target << "\n" << a.body;
    }
}

// A file that can be read next to them is still sent as it stands.
TEST_F(UnreadableFile, ReadableFileIsSent)
{
    HttpAnswer a = Page("/@md=d@//depot/main/a.txt?ac=197");
    EXPECT_EQ(a.status, 200) << a.raw;
    ASSERT_NE(a.Header("content-disposition"), nullptr) << a.raw;
    EXPECT_EQ(a.body, "a\n");
    a = Page("/main/a.txt?ac=172");
    EXPECT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(a.body, "a\n");
}

} // namespace
