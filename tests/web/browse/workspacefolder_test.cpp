// The workspace folder page (md=w) through the real q9web against the
// model depot: a folder under the client's root lists its subfolders and
// its files with their status; a folder outside the root, one reached
// through a symbolic link that leads out, one named with "..", and any
// folder of a client without a usable root are refused without a file
// command. Then a workspace folder in headless Chromium.
#include <gtest/gtest.h>

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// A scratch tree:
//   ws/depot/main/{a.txt, b.txt, local.txt, sub/, out -> ../../../outside}
//   outside/{secret.txt, inner/deep.txt}
class Workspace {
  public:
    Workspace()
    {
        char pattern[] = "/tmp/q9w-ws-XXXXXX";
        const char *made = mkdtemp(pattern);
        top = made ? made : "";
        // q9web reads the tree as the unprivileged user it runs as.
        chmod(top.c_str(), 0755);
        for (const char *dir : {"/ws", "/ws/depot", "/ws/depot/main", "/ws/depot/main/sub",
                                "/outside", "/outside/inner"})
            mkdir((top + dir).c_str(), 0755);
        WriteFile(top + "/ws/depot/main/a.txt", "a\n");
        WriteFile(top + "/ws/depot/main/b.txt", "b\n");
        WriteFile(top + "/ws/depot/main/local.txt", "l\n");
        WriteFile(top + "/outside/secret.txt", "s\n");
        WriteFile(top + "/outside/inner/deep.txt", "s\n");
        symlinkOk = symlink((top + "/outside").c_str(), (top + "/ws/depot/main/out").c_str()) == 0;
    }
    ~Workspace()
    {
        if (!top.empty())
            nftw(top.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string Root() const { return top + "/ws"; }

    std::string top;
    bool symlinkOk = false;
};

std::string Fixture(const std::string &root)
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=\"" +
           root +
           "\" desc=\"w\\n\" update=1704103200 access=1704103200\n"
           "    view //depot/... //alice-ws/depot/...\n"
           "    have //depot/main/a.txt 1\n"
           "    have //depot/main/b.txt 1\n"
           "    open //depot/main/a.txt edit\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/main/a.txt content=\"a\\n\"\n"
           "    add //depot/main/b.txt content=\"b\\n\"\n"
           "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
           "    edit //depot/main/b.txt content=\"b2\\n\"\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

class WorkspaceFolder : public WebHarness {
  protected:
    // The page of the folder for a client whose root is root.
    std::string Page(const std::string &root, const std::string &folder,
                     const std::vector<std::string> &args = kAsAlice)
    {
        std::string why;
        EXPECT_TRUE(server.StartModel(Fixture(root), &why)) << why;
        EXPECT_TRUE(StartWeb(args));
        HttpAnswer a = Get("/@md=w@/" + folder + "?ac=83");
        EXPECT_EQ(a.status, 200) << a.raw;
        StopAll();
        return a.body;
    }
    Workspace ws;
};

TEST_F(WorkspaceFolder, FolderUnderTheRootListsFoldersAndFiles)
{
    ASSERT_FALSE(ws.top.empty());
    std::string page = Page(ws.Root(), ws.Root() + "/depot/main/");
    EXPECT_TRUE(Has(page, "Workspace Tree:")) << page;
    // Folders first, sorted; the link through the symbolic link is a
    // folder row too (its own page is refused, below).
    size_t out = page.find(">out&#x2F;</a>");
    size_t sub = page.find(">sub&#x2F;</a>");
    size_t a = page.find(">a.txt</a>");
    size_t b = page.find(">b.txt</a>");
    ASSERT_NE(sub, std::string::npos) << page;
    ASSERT_NE(a, std::string::npos) << page;
    ASSERT_NE(b, std::string::npos) << page;
    if (ws.symlinkOk) {
        EXPECT_LT(out, sub) << page;
    }
    EXPECT_LT(sub, a);
    EXPECT_LT(a, b);
    EXPECT_TRUE(Has(page, "alt=\"Opened for edit\"")) << page;
    EXPECT_TRUE(Has(page, "alt=\"Needs sync\"")) << page;
    EXPECT_FALSE(Has(page, "secret.txt")) << page;
    EXPECT_FALSE(Has(page, "not under workspace root")) << page;
    EXPECT_EQ(Count(page, "END FILE PANE"), 1u) << page;

    // "fstat -W" of the files opened below, then one "fstat" over the
    // folder's own files, limited to the client; the folders are not
    // among its arguments.
    auto fstats = server.Received("user-fstat");
    ASSERT_EQ(fstats.size(), 2u);
    std::vector<std::string> args;
    for (const auto &var : fstats[1]->vars)
        if (var.first.empty())
            args.push_back(var.second);
    std::vector<std::string> expected = {"-C", ws.Root() + "/depot/main/a.txt",
                                         ws.Root() + "/depot/main/b.txt",
                                         ws.Root() + "/depot/main/local.txt"};
    EXPECT_EQ(args, expected);
    EXPECT_EQ(server.Received("user-client").size(), 1u);
}

struct Refused {
    const char *name;
    // The client's root (relative to the scratch tree; "" for none) and
    // the folder asked for.
    std::string root;
    std::string folder;
    std::vector<std::string> args;
};

TEST_F(WorkspaceFolder, FoldersOutsideTheRootAreRefused)
{
    ASSERT_FALSE(ws.top.empty());
    std::vector<Refused> cases = {
        {"outside the root", ws.Root(), ws.top + "/outside/", kAsAlice},
        {"a sibling sharing the root's name as a prefix", ws.Root() + "/depot/ma",
         ws.Root() + "/depot/main/", kAsAlice},
        {"through a symbolic link that leads out", ws.Root(), ws.Root() + "/depot/main/out/",
         kAsAlice},
        {"below the link", ws.Root(), ws.Root() + "/depot/main/out/inner/", kAsAlice},
        {"stepping up with ..", ws.Root(), ws.Root() + "/depot/../../outside/", kAsAlice},
        {"an empty root", "", ws.Root() + "/depot/main/", kAsAlice},
        {"a null root", "null", ws.Root() + "/depot/main/", kAsAlice},
        {"a relative root", "ws", ws.Root() + "/depot/main/", kAsAlice},
        {"an unknown client", ws.Root(), ws.Root() + "/depot/main/",
         {"-a", "-u", "alice", "-c", "nobody-ws"}},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        if (!ws.symlinkOk && Has(c.name, "link"))
            continue;
        std::string page = Page(c.root, c.folder, c.args);
        EXPECT_TRUE(Has(page, "The path entered is not under workspace root.")) << page;
        EXPECT_FALSE(Has(page, "secret.txt")) << page;
        EXPECT_FALSE(Has(page, "deep.txt")) << page;
        EXPECT_FALSE(Has(page, ">a.txt<")) << page;
        EXPECT_EQ(Count(page, "END FILE PANE"), 1u) << page;
        EXPECT_EQ(server.Received("user-fstat").size(), 0u);
    }
}

class WorkspaceFolderInChromium : public WebHarness {
  protected:
    void SetUp() override
    {
        if (Chromium::Binary().empty())
            GTEST_SKIP() << "chromium is not installed";
    }
    Workspace ws;
};

TEST_F(WorkspaceFolderInChromium, BuildsWithNoScriptError)
{
    ASSERT_FALSE(ws.top.empty());
    std::string why;
    ASSERT_TRUE(server.StartModel(Fixture(ws.Root()), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    BrowserPage page = Chromium::DumpDom(Url("/@md=w@/" + ws.Root() + "/depot/main/?ac=83"));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_TRUE(Has(page.dom, ">a.txt</a>")) << page.dom;
    EXPECT_TRUE(Has(page.dom, ">sub/</a>")) << page.dom;
    EXPECT_TRUE(Has(page.dom, "END FILE PANE")) << page.dom;
}

} // namespace
