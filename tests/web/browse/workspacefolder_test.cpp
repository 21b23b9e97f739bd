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

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/operations/workspacetree.h"

namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

void WriteFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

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
        {"an unknown client",
         ws.Root(),
         ws.Root() + "/depot/main/",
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

// The filters of changed and missing files ask the client about each
// workspace file (client-CheckFile); the answers come from the files under
// the client's root. a.txt is opened and unchanged; b.txt is not opened:
// changed, then missing.
TEST_F(WorkspaceFolder, ChangedAndMissingFileFiltersAnswer)
{
    ASSERT_FALSE(ws.top.empty());
    std::string why;
    ASSERT_TRUE(server.StartModel(Fixture(ws.Root()), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    WriteFile(ws.Root() + "/depot/main/b.txt", "changed\n");
    const struct {
        const char *code;
        bool removeB;
        const char *listed;
        const char *notListed;
    } cases[] = {
        {"58", false, "No files found.", ">b.txt</a>"}, // none missing yet
        {"59", false, ">a.txt</a>", ">b.txt</a>"},      // opened, unchanged
        {"60", false, ">b.txt</a>", ">a.txt</a>"},      // not opened, changed
        {"58", true, ">b.txt</a>", ">a.txt</a>"},       // not opened, missing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        if (c.removeB)
            remove((ws.Root() + "/depot/main/b.txt").c_str());
        HttpAnswer a = Get(std::string("/@md=c@//depot/main/?ac=") + c.code,
                           {"Referer: http://" + HostPort() + "/"});
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, c.listed)) << a.body;
        EXPECT_FALSE(Has(a.body, c.notListed)) << a.body;
        EXPECT_FALSE(Has(a.body, "did not answer")) << a.body;
        EXPECT_LE(Count(a.body, "No files found."), 1u) << a.body;
        EXPECT_EQ(Count(a.body, "END FILE PANE"), 1u) << a.body;
    }
    StopAll();
    EXPECT_EQ(server.Received("user-diff").size(), 4u);
    EXPECT_EQ(server.Received("dm-Checked").size(), 4u);
}

// A browser on another machine is told where the workspace files are; the
// browser on this host is not.
TEST_F(WorkspaceFolder, RemoteBrowserIsToldWhereTheFilesAre)
{
    ASSERT_FALSE(ws.top.empty());
    std::string why;
    ASSERT_TRUE(server.StartModel(Fixture(ws.Root()), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    const char note[] = "&nbsp; <span class=\"remote\"><nobr>(workspace files are located on "
                        "remote machine \"";
    std::string target = "/@md=w@/" + ws.Root() + "/depot/main/?ac=83";
    HttpAnswer remote = GetFrom("127.0.0.2", target);
    ASSERT_EQ(remote.status, 200) << remote.raw;
    EXPECT_TRUE(Has(remote.body, "Remote Workspace Tree:")) << remote.body;
    EXPECT_EQ(Count(remote.body, note), 1u) << remote.body;
    HttpAnswer local = Get(target);
    ASSERT_EQ(local.status, 200) << local.raw;
    EXPECT_FALSE(Has(local.body, "remote machine")) << local.body;
    HttpAnswer depot = GetFrom("127.0.0.2", "/@md=c@//depot/main/?ac=83");
    EXPECT_FALSE(Has(depot.body, "remote machine")) << depot.body;
}

// The path field switches to workspace mode with a local path; for a
// remote browser only with one under the client's root.
TEST_F(WorkspaceFolder, PathFieldKeepsRemoteBrowsersUnderTheRoot)
{
    ASSERT_FALSE(ws.top.empty());
    std::string why;
    ASSERT_TRUE(server.StartModel(Fixture(ws.Root()), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    std::vector<std::string> sameOrigin = {"Referer: http://" + HostPort() + "/"};
    auto post = [&](const std::string &peer, const std::string &path) {
        std::string body = "goField=" + path;
        return peer.empty() ? Post("/@md=c@//depot/?ac=152", body, sameOrigin)
                            : PostFrom(peer, "/@md=c@//depot/?ac=152", body, sameOrigin);
    };
    const char refusal[] = "The path entered is not under workspace root.";
    for (const std::string &outside : {std::string("/etc/passwd"), ws.top + "/outside/secret.txt",
                                       ws.Root() + "/depot/../../outside/secret.txt"}) {
        SCOPED_TRACE(outside);
        HttpAnswer a = post("127.0.0.2", outside);
        EXPECT_EQ(a.status, 200) << a.raw;
        EXPECT_EQ(a.Header("location"), nullptr) << a.raw;
        EXPECT_TRUE(Has(a.body, refusal)) << a.body;
    }
    if (ws.symlinkOk) {
        HttpAnswer a = post("127.0.0.2", ws.Root() + "/depot/main/out/secret.txt");
        EXPECT_TRUE(Has(a.body, refusal)) << a.body;
    }
    // Under the root, and any path for the browser on this host.
    for (const std::string &peer : {std::string("127.0.0.2"), std::string()}) {
        SCOPED_TRACE(peer.empty() ? "local" : peer);
        HttpAnswer a = post(peer, ws.Root() + "/depot/main/a.txt");
        EXPECT_EQ(a.status, 303) << a.raw;
        ASSERT_NE(a.Header("location"), nullptr) << a.raw;
        EXPECT_TRUE(Has(*a.Header("location"), "md=w")) << *a.Header("location");
    }
    HttpAnswer local = post("", "/etc/passwd");
    EXPECT_EQ(local.status, 303) << local.raw;
    EXPECT_FALSE(Has(local.body, refusal)) << local.body;
}

// For a browser on another host, the file page of a path that leads out
// of the root through a linked folder reads the same whether or not the
// host file exists; the browser on this host sees the workspace link of
// a file under the root.
TEST_F(WorkspaceFolder, FilePageThroughLinkDoesNotTellWhetherTheHostFileExists)
{
    ASSERT_FALSE(ws.top.empty());
    if (!ws.symlinkOk)
        GTEST_SKIP() << "symbolic links are not available";
    std::string why;
    ASSERT_TRUE(server.StartModel(Fixture(ws.Root()), &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    // The file page first sets the workspace state with a redirect.
    auto follow = [&](const std::string &peer, const std::string &target) {
        HttpAnswer a = peer.empty() ? Get(target) : GetFrom(peer, target);
        if (a.status == 302 && a.Header("location")) {
            std::string to = *a.Header("location");
            size_t path = to.find('/', to.find("//") + 2);
            a = peer.empty() ? Get(to.substr(path)) : GetFrom(peer, to.substr(path));
        }
        EXPECT_EQ(a.status, 200) << a.raw;
        return a;
    };
    auto page = [&](const std::string &folder, const std::string &leaf) {
        HttpAnswer a = follow("127.0.0.2", "/@md=w&wr=" + ws.Root() + "/@/" + ws.Root() +
                                               "/depot/main/" + folder + "/" + leaf + "?ac=22");
        std::string body = a.body;
        for (size_t at; (at = body.find(leaf)) != std::string::npos;)
            body.replace(at, leaf.size(), "LEAF");
        // The state block's three check letters follow the file name.
        for (size_t at = 0; (at = body.find("c=", at)) != std::string::npos; at += 2)
            if (at + 5 < body.size() && body[at + 5] == '@')
                body.erase(at + 2, 3);
        return body;
    };
    // A link that leads out of the root, and one that stays below it.
    ASSERT_EQ(
        symlink((ws.Root() + "/depot/main/sub").c_str(), (ws.Root() + "/depot/main/in").c_str()),
        0);
    WriteFile(ws.Root() + "/depot/main/sub/s.txt", "s\n");
    for (const auto &[folder, leaf] :
         {std::pair<std::string, std::string>{"out", "secret.txt"}, {"in", "s.txt"}}) {
        SCOPED_TRACE(folder);
        std::string existing = page(folder, leaf);
        std::string missing = page(folder, "absent.txt");
        EXPECT_FALSE(Has(existing, "Open workspace file in browser")) << existing;
        EXPECT_TRUE(Has(existing, "The path entered could not be found.")) << existing;
        EXPECT_EQ(existing, missing);
    }
    HttpAnswer inside =
        follow("", "/@md=w&wr=" + ws.Root() + "/@/" + ws.Root() + "/depot/main/local.txt?ac=22");
    EXPECT_TRUE(Has(inside.body, "Open workspace file in browser")) << inside.body;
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

// --- the workspace tree in client syntax -------------------------------------

// The folder page of a client-syntax folder (the "Workspace Tree" links)
// lists depot files: each row's menu names the row's own file, below the
// client folder, whether the client folder is longer than the depot
// folder (//alice-ws/main/ for //depot/main/) or shorter (//alice-ws/f/
// for //depot/deep/folder/). Pairs of names where one ends the other
// (abcnotes.txt, notes.txt) show a menu that names the wrong one.
const char kTreeFiles[] =
    "    view //depot/deep/folder/... //alice-ws/f/...\n"
    "    have //depot/main/abcnotes.txt 1\n"
    "    have //depot/main/notes.txt 1\n"
    "    have //depot/main/README.txt 1\n"
    "    have //depot/deep/folder/abcdefghinotes.txt 1\n"
    "    have //depot/deep/folder/notes.txt 1\n"
    "    have //depot/main/sub/abcnotes.txt 1\n"
    "    have //depot/main/sub/notes.txt 1\n"
    "    open //depot/main/sub/abcnotes.txt edit\n"
    "    open //depot/main/sub/notes.txt edit\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Start.\\n\"\n"
    "    add //depot/main/sub/abcnotes.txt content=\"sub abc\\n\"\n"
    "    add //depot/main/sub/notes.txt content=\"sub notes\\n\"\n"
    "    add //depot/main/abcnotes.txt content=\"abc\\n\"\n"
    "    add //depot/main/notes.txt content=\"notes\\n\"\n"
    "    add //depot/main/README.txt content=\"readme\\n\"\n"
    "    add //depot/deep/folder/abcdefghinotes.txt content=\"deep abc\\n\"\n"
    "    add //depot/deep/folder/notes.txt content=\"deep notes\\n\"\n";

class ClientSyntaxTree : public WorkspaceTree {
  protected:
    // The page of a client folder as its "Workspace Tree" link opens it.
    static std::string Folder(const std::string &clientFolder)
    {
        return "/@md=c&cd=//&cl=alice-ws@" + clientFolder;
    }
    // The file names the rows' menus name, in their order.
    static std::vector<std::string> MenuNames(const std::string &page)
    {
        std::vector<std::string> out;
        const std::string open = "javascript:showMenu(\\\"";
        for (size_t at = 0; (at = page.find(open, at)) != std::string::npos;) {
            at += open.size();
            size_t end = page.find("\\\"", at);
            // The file menu's buttons, not the toolbar's.
            std::string arguments = page.substr(end, page.find(')', end) - end);
            if (Has(arguments, "\\\"file\\\""))
                out.push_back(page.substr(at, end - at));
        }
        return out;
    }
    // The name the menu of a file's row names; the row is the one whose
    // name links to the file below the folder.
    static std::string RowMenuName(const std::string &page, const std::string &file)
    {
        size_t row = page.find("<a href=\"" + file + "?ac=22\">");
        if (row == std::string::npos)
            return "";
        std::vector<std::string> names = MenuNames(page.substr(row));
        return names.empty() ? "" : names[0];
    }
};

TEST_F(ClientSyntaxTree, EachRowsMenuNamesItsOwnFileAndRemovesIt)
{
    ASSERT_TRUE(StartOn(kTreeFiles));
    struct Listing {
        const char *folder; // client syntax
        std::vector<std::string> names;
        const char *removed; // through its row's menu
    } listings[] = {
        {"//alice-ws/main/",
         {"abcnotes.txt", "notes.txt", "README.txt", "sub%252Fabcnotes.txt", "sub%252Fnotes.txt"},
         "abcnotes.txt"},
        {"//alice-ws/f/", {"abcdefghinotes.txt", "notes.txt"}, "abcdefghinotes.txt"},
    };
    for (const Listing &l : listings) {
        SCOPED_TRACE(l.folder);
        HttpAnswer page = Page(Folder(l.folder) + "?ac=83");
        ASSERT_EQ(page.status, 200) << page.raw;
        std::vector<std::string> names = MenuNames(page.body);
        std::vector<std::string> expected = l.names;
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << page.body;
        // "Remove from Workspace" of the row: the menu's link, relative
        // to the folder page (the browser decodes the script link once).
        std::string menuName = RowMenuName(page.body, l.removed);
        ASSERT_FALSE(menuName.empty()) << page.body;
        HttpAnswer removed = Page(Folder(l.folder) + PercentDecoded(menuName) + "?ac=49");
        ASSERT_EQ(removed.status, 200) << removed.raw;
        std::string status = Pane(removed.body, "STATUS");
        EXPECT_TRUE(Has(status, Shown(std::string("Sync ") + l.folder + l.removed + "#none")))
            << removed.body;
        EXPECT_FALSE(Has(status, "color=\"red\"")) << status;
    }
    EXPECT_FALSE(Exists(Local("main/abcnotes.txt")));
    EXPECT_EQ(Read(Local("main/notes.txt")), "notes\n");
    EXPECT_EQ(Read(Local("main/README.txt")), "readme\n");
    EXPECT_FALSE(Exists(Local("f/abcdefghinotes.txt")));
    EXPECT_EQ(Read(Local("f/notes.txt")), "deep notes\n");
    StopAll();
    EXPECT_TRUE(StateLines("have //depot/main/abcnotes.txt").empty()) << server.ModelState();
    EXPECT_TRUE(StateLines("have //depot/deep/folder/abcdefghinotes.txt").empty())
        << server.ModelState();
    for (const char *kept : {"have //depot/main/notes.txt 1", "have //depot/main/README.txt 1",
                             "have //depot/deep/folder/notes.txt 1"})
        EXPECT_EQ(StateLines(kept).size(), 1u) << kept << "\n" << server.ModelState();
}

// The listing of a client folder holds the files opened in its
// subfolders: their rows name them below the folder (sub/abcnotes.txt),
// in their links and their menus, and a row's menu reverts its own file.
TEST_F(ClientSyntaxTree, SubfolderRowsNameTheirOwnFiles)
{
    ASSERT_TRUE(StartOn(kTreeFiles));
    const std::string folder = Folder("//alice-ws/main/");
    HttpAnswer page = Page(folder + "?ac=83");
    ASSERT_EQ(page.status, 200) << page.raw;
    EXPECT_EQ(RowMenuName(page.body, "sub/abcnotes.txt"), "sub%252Fabcnotes.txt") << page.body;
    EXPECT_EQ(RowMenuName(page.body, "sub/notes.txt"), "sub%252Fnotes.txt") << page.body;
    // "Revert if Unchanged" from the menu of sub/abcnotes.txt's row.
    std::string menuName = RowMenuName(page.body, "sub/abcnotes.txt");
    ASSERT_FALSE(menuName.empty()) << page.body;
    HttpAnswer reverted = Page(folder + PercentDecoded(menuName) + "?ac=54");
    ASSERT_EQ(reverted.status, 200) << reverted.raw;
    std::string status = Pane(reverted.body, "STATUS");
    EXPECT_TRUE(Has(status, "abcnotes.txt")) << reverted.body;
    EXPECT_FALSE(Has(status, "color=\"red\"")) << status;
    EXPECT_EQ(Read(Local("main/sub/abcnotes.txt")), "sub abc\n");
    EXPECT_FALSE(Writable(Local("main/sub/abcnotes.txt")));
    EXPECT_TRUE(Writable(Local("main/sub/notes.txt")));
    StopAll();
    EXPECT_TRUE(StateLines("open //depot/main/sub/abcnotes.txt").empty()) << server.ModelState();
    EXPECT_EQ(StateLines("open //depot/main/sub/notes.txt").size(), 1u) << server.ModelState();
}

} // namespace
