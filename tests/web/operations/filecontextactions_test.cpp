// The file page's one-click commands (URL actions in the context of one
// file) through the real q9web against the model depot and a workspace on
// disk: each changes the workspace file as the server asked (its bytes,
// whether it is there, its write bits) and the server's have list and
// opened files agree with the disk afterwards; no page holds a refusal of
// the workspace file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/operations/workspacetree.h"

namespace {

// The client's files and the depot's changes.
const char kFixture[] =
    "    have //depot/sync1.txt 1\n"
    "    have //depot/sync24.txt 1\n"
    "    have //depot/edit.txt 1\n"
    "    have //depot/delete.txt 1\n"
    "    have //depot/revert29.txt 1\n"
    "    open //depot/revert29.txt edit\n"
    "    have //depot/remove.txt 1\n"
    "    have //depot/unchanged.txt 1\n"
    "    open //depot/unchanged.txt edit\n"
    "    have //depot/revert55.txt 1\n"
    "    open //depot/revert55.txt edit\n"
    "    have //depot/row/remove.txt 1\n"
    "    have //depot/row/unchanged.txt 1\n"
    "    open //depot/row/unchanged.txt edit\n"
    "    have //depot/row/lock.txt 1\n"
    "    open //depot/row/lock.txt edit\n"
    "    have //depot/row/unlock.txt 1\n"
    "    open //depot/row/unlock.txt edit locked=yes\n"
    "    have //depot/linked/x.txt 1\n"
    "    open //depot/linked/x.txt edit\n"
    "    have //depot/linked/y.txt 1\n"
    "    open //depot/linked/y.txt edit\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Start.\\n\"\n"
    "    add //depot/sync1.txt content=\"one\\n\"\n"
    "    add //depot/sync24.txt content=\"one 24\\n\"\n"
    "    add //depot/edit.txt content=\"edit\\n\"\n"
    "    add //depot/delete.txt content=\"delete\\n\"\n"
    "    add //depot/revert29.txt content=\"kept 29\\n\"\n"
    "    add //depot/remove.txt content=\"remove\\n\"\n"
    "    add //depot/unchanged.txt content=\"same\\n\"\n"
    "    add //depot/revert55.txt content=\"kept 55\\n\"\n"
    "    add //depot/row/remove.txt content=\"r\\n\"\n"
    "    add //depot/row/unchanged.txt content=\"u\\n\"\n"
    "    add //depot/row/lock.txt content=\"l\\n\"\n"
    "    add //depot/row/unlock.txt content=\"n\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"Two.\\n\"\n"
    "    edit //depot/sync1.txt content=\"two\\n\"\n"
    "    edit //depot/sync24.txt content=\"two 24\\n\"\n"
    "    add //depot/linked/x.txt content=\"x\\n\"\n"
    "    add //depot/linked/y.txt content=\"y\\n\"\n";

struct Action {
    int ac;
    const char *file;
    const char *bytes; // the file's bytes afterwards; null: not there
    bool writable;
    const char *stateHas; // a line of the depot's state afterwards
    const char *stateNot; // a line it no longer holds
};

const Action kActions[] = {
    {1, "sync1.txt", "two\n", false, "have //depot/sync1.txt 2", nullptr},
    {24, "sync24.txt", "two 24\n", false, "have //depot/sync24.txt 2", nullptr},
    {25, "edit.txt", "edit\n", true, "open //depot/edit.txt edit", nullptr},
    {26, "delete.txt", nullptr, false, "open //depot/delete.txt delete", nullptr},
    {29, "revert29.txt", "kept 29\n", false, "have //depot/revert29.txt 1",
     "open //depot/revert29.txt"},
    {49, "remove.txt", nullptr, false, nullptr, "have //depot/remove.txt"},
    {54, "unchanged.txt", "same\n", false, "have //depot/unchanged.txt 1",
     "open //depot/unchanged.txt"},
    {55, "revert55.txt", "kept 55\n", false, "have //depot/revert55.txt 1",
     "open //depot/revert55.txt"},
    {196, "new.txt", "brand new\n", true, "open //depot/new.txt add", nullptr},
};

class FileContextActions : public WorkspaceTree {
  protected:
    void Prepare() override
    {
        // Two opened files changed in the workspace, and a file the depot
        // does not have yet.
        Write(Local("revert29.txt"), "changed 29\n");
        Write(Local("revert55.txt"), "changed 55\n");
        Write(Local("new.txt"), "brand new\n");
        // A folder of the workspace moved outside it, a link in its place.
        outside = top + "/outside";
        rename(Local("linked").c_str(), outside.c_str());
        symlink(outside.c_str(), Local("linked").c_str());
        Write(outside + "/x.txt", "outside x\n");
        Write(outside + "/y.txt", "outside y\n");
    }
    std::string outside;
};

TEST_F(FileContextActions, EachCommandChangesTheWorkspaceFileAsTheServerAsked)
{
    ASSERT_TRUE(StartOn(kFixture));
    for (const Action &a : kActions) {
        SCOPED_TRACE("ac " + std::to_string(a.ac) + " " + a.file);
        std::string depot = std::string("//depot/") + a.file;
        HttpAnswer page = Page("/@md=d&cdf=" + depot + "@" + depot + "?ac=" + std::to_string(a.ac));
        ASSERT_EQ(page.status, 200) << page.raw;
        std::string status = Pane(page.body, "STATUS");
        ASSERT_FALSE(status.empty()) << page.body;
        EXPECT_TRUE(Has(status, Shown(depot))) << status;
        EXPECT_FALSE(Has(page.body, "not inside permitted filesystem path")) << status;
        EXPECT_FALSE(Has(status, "color=\"red\"")) << status;

        std::string local = Local(a.file);
        if (a.bytes) {
            EXPECT_EQ(Read(local), a.bytes);
            EXPECT_EQ(Writable(local), a.writable);
        } else {
            EXPECT_FALSE(Exists(local));
        }
    }
    StopAll();
    for (const Action &a : kActions) {
        SCOPED_TRACE("ac " + std::to_string(a.ac) + " " + a.file);
        if (a.stateHas) {
            std::vector<std::string> lines = StateLines(a.stateHas);
            EXPECT_EQ(lines.size(), 1u) << server.ModelState();
        }
        if (a.stateNot) {
            EXPECT_TRUE(StateLines(a.stateNot).empty()) << server.ModelState();
        }
    }
}

// The menu's one-file commands on a folder's file row (the folder page's
// state, no current file) run as they do on the file page: the workspace
// file and the server's state change as the command says.
TEST_F(FileContextActions, FromAFolderRowTheMenusOneFileCommandsRun)
{
    ASSERT_TRUE(StartOn(kFixture));
    struct Row {
        int ac;
        const char *file;
        const char *shown; // the command the page shows
    } rows[] = {
        {49, "remove.txt", "Sync //depot/row/remove.txt#none"},
        {54, "unchanged.txt", "Revert -a //depot/row/unchanged.txt"},
        {52, "lock.txt", "Lock //depot/row/lock.txt"},
        {53, "unlock.txt", "Unlock //depot/row/unlock.txt"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.ac);
        HttpAnswer page = Page("/@md=d&cd=//depot/row/@//depot/row/" + std::string(r.file) +
                               "?ac=" + std::to_string(r.ac));
        ASSERT_EQ(page.status, 200) << page.raw;
        std::string status = Pane(page.body, "STATUS");
        EXPECT_TRUE(Has(status, Shown(r.shown))) << status;
        EXPECT_FALSE(Has(status, "color=\"red\"")) << status;
    }
    EXPECT_FALSE(Exists(Local("row/remove.txt")));
    EXPECT_EQ(Read(Local("row/unchanged.txt")), "u\n");
    EXPECT_FALSE(Writable(Local("row/unchanged.txt")));
    StopAll();
    EXPECT_TRUE(StateLines("have //depot/row/remove.txt").empty()) << server.ModelState();
    EXPECT_TRUE(StateLines("open //depot/row/unchanged.txt").empty()) << server.ModelState();
    std::vector<std::string> locked = StateLines("open //depot/row/lock.txt");
    ASSERT_EQ(locked.size(), 1u) << server.ModelState();
    EXPECT_TRUE(Has(locked[0], "locked=yes")) << locked[0];
    std::vector<std::string> unlocked = StateLines("open //depot/row/unlock.txt");
    ASSERT_EQ(unlocked.size(), 1u) << server.ModelState();
    EXPECT_FALSE(Has(unlocked[0], "locked=yes")) << unlocked[0];
    // No other file was synced.
    EXPECT_EQ(CommandArgs("sync"), std::vector<std::string>{"//depot/row/remove.txt#none"});
}

// A revert that would write through the linked folder is refused, and
// the refusal names the root it was checked against.
TEST_F(FileContextActions, ARefusedWriteNamesTheWorkspaceRoot)
{
    ASSERT_TRUE(StartOn(kFixture));
    for (const auto &[ac, name] : {std::pair<int, std::string>{29, "x.txt"}, {55, "y.txt"}}) {
        SCOPED_TRACE(ac);
        std::string depot = "//depot/linked/" + name;
        HttpAnswer page = Page("/@md=d&cdf=" + depot + "@" + depot + "?ac=" + std::to_string(ac));
        ASSERT_EQ(page.status, 200) << page.raw;
        std::string status = Pane(page.body, "STATUS");
        EXPECT_TRUE(Has(status, "File " + Shown(Local("linked/" + name)) +
                                    " is not inside permitted filesystem path " +
                                    Shown(top + "/alice") + "\n"))
            << status;
    }
    EXPECT_EQ(Read(outside + "/x.txt"), "outside x\n");
    EXPECT_EQ(Read(outside + "/y.txt"), "outside y\n");
}

// The removals against the workspace's guard: a file the workspace has and
// has not opened, changed and writable, stays with its bytes when a
// command would remove it (the client keeps it under the workspace's
// noclobber option), the page says so in the status, and the server keeps
// it in the have list; the read-only file beside it goes.
const char kGuardedFixture[] =
    "    have //depot/guard/delete.txt 1\n"
    "    have //depot/guard/remove.txt 1\n"
    "    have //depot/guard/row.txt 1\n"
    "    have //depot/guard/plain.txt 1\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Start.\\n\"\n"
    "    add //depot/guard/delete.txt content=\"delete\\n\"\n"
    "    add //depot/guard/remove.txt content=\"remove\\n\"\n"
    "    add //depot/guard/row.txt content=\"row\\n\"\n"
    "    add //depot/guard/plain.txt content=\"plain\\n\"\n";

class GuardedRemovals : public WorkspaceTree {
  protected:
    void Prepare() override
    {
        for (const char *name : {"delete.txt", "remove.txt", "row.txt"}) {
            std::string path = Local(std::string("guard/") + name);
            Write(path, std::string("mine: ") + name + "\n");
            chmod(path.c_str(), 0644);
        }
    }
};

TEST_F(GuardedRemovals, AWritableChangedFileIsKept)
{
    ASSERT_TRUE(StartOn(kGuardedFixture));
    struct Row {
        int ac;
        const char *file;
        bool fromFolder;      // the folder row's menu instead of the file page
        const char *stateHas; // a line of the depot's state afterwards
    } rows[] = {
        {26, "delete.txt", false, "open //depot/guard/delete.txt delete"},
        {49, "remove.txt", false, "have //depot/guard/remove.txt 1"},
        {49, "row.txt", true, "have //depot/guard/row.txt 1"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("ac " + std::to_string(r.ac) + " " + r.file);
        std::string depot = std::string("//depot/guard/") + r.file;
        std::string state = r.fromFolder ? "/@md=d&cd=//depot/guard/@" : "/@md=d&cdf=" + depot + "@";
        HttpAnswer page = Page(state + depot + "?ac=" + std::to_string(r.ac));
        ASSERT_EQ(page.status, 200) << page.raw;
        std::string status = Pane(page.body, "STATUS");
        std::string local = Local(std::string("guard/") + r.file);
        EXPECT_TRUE(Has(status, "<Font color=\"red\">\nCan&#x27;t clobber writable file " +
                                    Shown(local)))
            << status;
        EXPECT_EQ(Read(local), std::string("mine: ") + r.file + "\n");
        EXPECT_TRUE(Writable(local));
    }
    HttpAnswer plain = Page("/@md=d&cdf=//depot/guard/plain.txt@//depot/guard/plain.txt?ac=49");
    ASSERT_EQ(plain.status, 200) << plain.raw;
    EXPECT_FALSE(Has(Pane(plain.body, "STATUS"), "color=\"red\"")) << plain.body;
    EXPECT_FALSE(Exists(Local("guard/plain.txt")));
    StopAll();
    for (const Row &r : rows) {
        SCOPED_TRACE("ac " + std::to_string(r.ac) + " " + r.file);
        EXPECT_EQ(StateLines(r.stateHas).size(), 1u) << server.ModelState();
    }
    EXPECT_TRUE(StateLines("have //depot/guard/plain.txt").empty()) << server.ModelState();
}

} // namespace
