// The file-transfer calls, driven by the test server over a real socket:
// files written into a workspace, replaced only at a commit with the right
// digest, read back, deleted, moved and changed; paths outside the
// workspace roots and the credential files refused.
#include "client/handlers/clientfile.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "client/client.h"
#include "sys/files/fileiobinary.h"
#include "sys/files/fileos.h"
#include "tests/client/clienttest.h"
#include "tests/lib/fifowatch.h"
#include "tests/lib/testserver.h"

using namespace clienttest;

namespace {

// Adds the quotes and escapes nothing. The text must hold no quote of its own, and a newline for
// the scenario is passed as backslash and n, as the symbolic link test does.
std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// Names in a directory, sorted.
std::set<std::string> Entries(const std::string &path)
{
    // The unique_ptrs free both the FileSys and the array that ScanDir returns. When the scan
    // gives no list the result is an empty set, so "empty" and "could not be read" look alike to
    // the caller.
    std::set<std::string> names;
    Error e;
    std::unique_ptr<FileSys> d(FileSys::Create(TypeBinary));
    d->SetPath(StrRef(path.c_str()));
    std::unique_ptr<StrBufArray> list(d->ScanDir(&e));
    for (int i = 0; list && i < list->Count(); ++i)
        names.insert(list->Get(i)->Text());
    return names;
}

// Uses lstat, so a link answers for itself and not for its target. A missing file gives -1, which
// has all bits set, so it cannot pass a check such as (Mode & 0222) == 0 by accident.
int Mode(const std::string &path)
{
    struct stat st = {};
    return lstat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

// Also lstat: a link whose target is missing still exists, which matters where a test asks whether
// a link was removed.
bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Writes down the output as RecordingUser does, runs a check when an info
// line "check" arrives, and records the diffs it is shown.
class FileUser : public RecordingUser {
  public:
    // Runs inside Client::Run, between two calls of the scenario, so a test can look at the
    // workspace in the middle of a transfer.
    std::function<void()> onCheck;
    std::vector<std::string> diffs;
    // When set, it supplies the file objects in place of the normal ones; left empty,
    // RecordingUser's choice applies.
    std::function<FileSys *(int)> makeFile;

    int OutputInfoStatus(char level, const char *text) override
    {
        if (!strcmp(text, "check") && onCheck)
            onCheck();
        return RecordingUser::OutputInfoStatus(level, text);
    }
    void Diff(FileSys *f1, FileSys *f2, int, char *flags, Error *) override
    {
        // Records "content|path|flags". The content of the first file is read right here because
        // that file is a temporary copy and is gone once the command has ended; of the second the
        // path is enough.
        diffs.push_back(ReadFile(f1->Path()->Text()) + "|" + f2->Path()->Text() + "|" + flags);
    }
    FileSys *NewFile(int type) override
    {
        return makeFile ? makeFile(type) : RecordingUser::NewFile(type);
    }
};

// A file class that cannot write through a temporary file.
class InPlaceFile : public FileIOBinary {
  public:
    int WritesViaTemp() override { return 0; }
};

// Fixture for one workspace directory under a temporary one. Run makes a new server and client for
// every scenario, so a test may call it in a loop. Both stay alive after it returns, and tests
// then read the server's record and the client's error count from the latest run.
class FileCalls : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir dir;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<Client> client;
    std::string ws;

    void SetUp() override
    {
        env.Set("HOME", dir.path);
        env.Set("TEMP", dir.path);
        // The credential files are named inside the temporary directory but outside the workspace.
        // Tests that want them within the workspace set the variables again before Run creates the
        // client.
        env.Set("Q9TICKETS", dir.Path("tickets"));
        env.Set("Q9TRUST", dir.Path("trust"));
        ws = dir.Path("ws");
        ASSERT_EQ(mkdir(ws.c_str(), 0755), 0);
    }

    std::string W(const std::string &name) const { return ws + "/" + name; }

    // Serves one command of the scenario to ui, with the workspace as the
    // client's root unless another is given.
    void Run(const std::string &scenario, ClientUser *ui, const std::string &root = "-")
    {
        // Replaces the server of an earlier run together with its record of messages, so Answers
        // speaks of the last run only.
        server.reset(new TestServer(Q9_SOURCE_DIR));
        ASSERT_TRUE(server->Start(scenario));
        client.reset(new Client);
        client->SetPort(server->Address().c_str());
        client->SetUser("tester");
        // The default "-" stands for the workspace. An empty string cannot serve as that default,
        // because the refusal test passes it on purpose to get a client without a root.
        if (root != "-")
            client->SetClientPath(root.c_str());
        else
            client->SetClientPath(ws.c_str());
        Error e;
        client->Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        client->Run("sync", ui);
        client->Release(&e);
        ASSERT_TRUE(server->Stop());
    }

    // The steps of the one command, "sync".
    void Sync(const std::string &steps, ClientUser *ui, const std::string &root = "-")
    {
        Run("command sync\n" + steps, ui, root);
    }

    // The client-Ack of a handle, and the answer it must get.
    static std::string Ack(const std::string &handle, bool confirmed)
    {
        // One step that asks how the handle fared. The error of a handle is cleared by the asking,
        // so two of these in a row after a failure are expected to give dm-No and then dm-Ok.
        return "    send client-Ack handle=" + handle + " confirm=dm-Ok decline=dm-No\n" +
               "    expect " + (confirmed ? "dm-Ok" : "dm-No") + "\n";
    }

    int Answers(const std::string &func) { return (int)server->Received(func).size(); }
};

} // namespace

// --- file types ---------------------------------------------------------------

TEST(DecodeFileType, Table)
{
    // The rows show how the characters combine. "1" gives 0x0002, and a second character from 1 to
    // 4 fills the top digit, so "13" gives 0x3002 but "05" stays 0x0001. "93" and "b2" keep the
    // value of their first character. An unknown first character counts as 0x0002, and its second
    // still applies: "z4" gives 0x4002. "101" and "301" have values of their own, unlike "100" or
    // "103", and a fourth character changes nothing.
    struct {
        const char *code;
        int type;
    } table[] = {
        {nullptr, 0x0001}, {"", 0x0001},     {"0", 0x0001},   {"1", 0x0002},   {"2", 0x0101},
        {"3", 0x0102},     {"4", 0x0006},    {"5", 0x0007},   {"6", 0x0106},   {"7", 0x0107},
        {"8", 0x000C},     {"9", 0x1001},    {"93", 0x1001},  {"a", 0x010C},   {"b", 0x1101},
        {"b2", 0x1101},    {"c", 0x0201},    {"d", 0x0202},   {"e", 0x0301},   {"f", 0x0302},
        {"o", 0x000E},     {"q", 0x010E},    {"101", 0x000D}, {"301", 0x010D}, {"01", 0x1001},
        {"02", 0x2001},    {"03", 0x3001},   {"04", 0x4001},  {"05", 0x0001},  {"13", 0x3002},
        {"r", 0x0002},     {"A", 0x010C},    {"O", 0x000E},   {"0x", 0x0001},  {"100", 0x0002},
        {"001", 0x0002},   {"1011", 0x000D}, {"103", 0x0002}, {"#", 0x0002},   {"\xff", 0x0002},
        {"z4", 0x4002},
    };
    for (auto &row : table) {
        // A StrRef is built even for the null row, from an empty string, but that row passes a
        // null pointer to the function. Absent and empty codes are thus two cases with one result.
        StrRef code(row.code ? row.code : "");
        EXPECT_EQ(DecodeFileType(row.code ? &code : nullptr), row.type)
            << (row.code ? row.code : "(none)");
    }
}

// --- writing files ------------------------------------------------------------

TEST_F(FileCalls, SyncWritesFilesWithTheirTypesAndPermissions)
{
    FileUser ui;
    // None of the putfile steps names a handle, and the closing ack asks for "file", the handle
    // they share by default. One confirmation therefore covers all five files.
    Sync("    putfile " + Quoted(W("a.txt")) + " \"one\\ntwo\\n\"\n" + "    putfile " +
             Quoted(W("sub/deep/b.bin")) + " hex:00ff000a type=1 perms=rw\n" + "    putfile " +
             Quoted(W("run.sh")) + " \"#!/bin/sh\\n\" type=2\n" + "    putfile " +
             Quoted(W("dos.txt")) + " \"one\\ntwo\\n\" type=03 chunk=3\n" + "    putfile " +
             Quoted(W("empty")) + " \"\"\n" + Ack("file", true),
         &ui);
    EXPECT_EQ(ui.Joined(), "done\n");
    EXPECT_EQ(ReadFile(W("a.txt")), "one\ntwo\n");
    // Built with a length because the content starts with a zero byte, at which a plain literal
    // would end.
    EXPECT_EQ(ReadFile(W("sub/deep/b.bin")), std::string("\0\xff\0\n", 4));
    // Type 03 turns each newline into a carriage return and newline as the file is written; the
    // server sent bare newlines.
    EXPECT_EQ(ReadFile(W("dos.txt")), "one\r\ntwo\r\n");
    EXPECT_EQ(ReadFile(W("empty")), "");
    // No write bit may be left for owner, group or others. b.bin came with perms=rw and must have
    // the owner's.
    EXPECT_EQ(Mode(W("a.txt")) & 0222, 0) << "read-only unless the server says rw";
    EXPECT_NE(Mode(W("sub/deep/b.bin")) & 0200, 0);
    EXPECT_NE(Mode(W("run.sh")) & 0100, 0);
    EXPECT_EQ(Entries(ws), (std::set<std::string>{"a.txt", "dos.txt", "empty", "run.sh", "sub"}))
        << "no temporary file is left";
    EXPECT_EQ(Entries(W("sub/deep")), std::set<std::string>{"b.bin"});
}

TEST_F(FileCalls, ATargetIsReplacedOnlyAtTheCommit)
{
    ASSERT_EQ(ReadFile(dir.Write("ws/a.txt", "old")), "old");
    std::string during;
    std::set<std::string> entriesDuring;
    FileUser ui;
    // Called between the two WriteFile calls, when the first half of the new content has already
    // arrived. It stores what it sees in the outer variables, which are checked after the run.
    ui.onCheck = [&] {
        during = ReadFile(W("a.txt"));
        entriesDuring = Entries(ws);
    };
    std::string path = Quoted(W("a.txt"));
    // The digest covers the whole content, although it arrives as "new " and "content". It can
    // therefore be judged only at the close.
    Sync("    send client-OpenFile path=" + path + " handle=h digest=" + Md5Hex("new content") +
             "\n" +
             "    send client-WriteFile handle=h data=\"new \"\n"
             "    send client-OutputInfo data=check\n"
             "    send client-WriteFile handle=h data=content\n"
             "    send client-CloseFile handle=h commit\n" +
             Ack("h", true) +
             // Written but not committed: the workspace file stays as it is.
             "    putfile " + path + " \"never\" nocommit handle=n\n" + Ack("n", true),
         &ui);
    EXPECT_EQ(during, "old") << "the new content goes to a temporary file meanwhile";
    // The target and one more name: the temporary file is made in the target's own directory.
    EXPECT_EQ(entriesDuring.size(), 2u);
    EXPECT_EQ(ReadFile(W("a.txt")), "new content");
    EXPECT_EQ(Entries(ws), std::set<std::string>{"a.txt"});
    // Leaving out the commit is no failure. The second file is dropped without a message, and its
    // ack is still confirmed.
    EXPECT_EQ(ui.Joined(), "info 0 check\ndone\n");
}

TEST_F(FileCalls, ADigestMismatchLeavesTheTargetAndRemovesTheTemporaryFile)
{
    dir.Write("ws/a.txt", "old");
    FileUser ui;
    std::string zeros(32, '0');
    // Thirty-two zeros are well formed as a digest but do not match the content. The first ack
    // reads and clears the error, and the second, on the same handle, must already be confirmed.
    Sync("    putfile " + Quoted(W("a.txt")) + " corrupted digest=" + zeros + "\n" +
             Ack("file", false) + Ack("file", true),
         &ui);
    EXPECT_EQ(ReadFile(W("a.txt")), "old");
    EXPECT_EQ(Entries(ws), std::set<std::string>{"a.txt"});
    ASSERT_EQ(ui.events.size(), 2u) << ui.Joined();
    // The digest of what arrived stands first and the server's second, so swapping them would fail
    // here.
    std::string want =
        " corrupted during transfer (or bad on the server) " + Md5Hex("corrupted") + " vs " + zeros;
    // rfind with position 0 tests for a prefix. Only the folder is compared, leaving the file name
    // in the message open; the rest of the text is checked separately below.
    EXPECT_EQ(ui.events[0].rfind("handle-error " + ws + "/", 0), 0u) << ui.events[0];
    EXPECT_NE(ui.events[0].find(want), std::string::npos) << ui.events[0];
    EXPECT_EQ(client->GetErrors(), 1);
}

TEST_F(FileCalls, AFailureAnywhereInATransferIsReportedAtItsEnd)
{
    FileUser ui;
    std::string zeros(32, '0');
    // Several files under the one handle "sync", and one client-Ack at the
    // end: the first file fails, the second arrives, the ack is declined.
    // The ack reads the failure once: the next transfer is confirmed.
    Sync("    putfile " + Quoted(W("a.txt")) + " corrupted digest=" + zeros + " handle=sync\n" +
             "    putfile " + Quoted(W("b.txt")) + " fine handle=sync\n" + Ack("sync", false) +
             "    putfile " + Quoted(W("c.txt")) + " fine handle=sync\n" +
             "    putfile " + Quoted(W("d.txt")) + " fine handle=sync\n" + Ack("sync", true) +
             "    putfile " + Quoted(W("e.txt")) + " fine handle=sync\n" +
             "    putfile " + Quoted(W("f.txt")) + " corrupted digest=" + zeros + " handle=sync\n" +
             Ack("sync", false),
         &ui);
    EXPECT_FALSE(Exists(W("a.txt")));
    EXPECT_EQ(ReadFile(W("b.txt")), "fine");
    EXPECT_EQ(ReadFile(W("d.txt")), "fine");
    // Two failed files and "done". The handle "sync" takes its failure from the first file in one
    // round and from the last in another, and both rounds are declined; the round between them has
    // none.
    ASSERT_EQ(ui.events.size(), 3u) << ui.Joined();
    EXPECT_NE(ui.events[0].find("corrupted during transfer"), std::string::npos) << ui.events[0];
    EXPECT_NE(ui.events[1].find("corrupted during transfer"), std::string::npos) << ui.events[1];
}

TEST_F(FileCalls, NoClobberKeepsAWritableFile)
{
    dir.Write("ws/mine.txt", "mine");
    // The modes are set outright because the outcome depends on them: a writable file counts as
    // the user's work and stays, while a read-only one may be replaced.
    chmod(W("mine.txt").c_str(), 0644);
    dir.Write("ws/theirs.txt", "theirs");
    chmod(W("theirs.txt").c_str(), 0444);
    FileUser ui;
    Sync("    putfile " + Quoted(W("mine.txt")) + " new noclobber handle=m\n" + Ack("m", false) +
             "    putfile " + Quoted(W("theirs.txt")) + " new noclobber handle=t\n" +
             Ack("t", true),
         &ui);
    EXPECT_EQ(ReadFile(W("mine.txt")), "mine");
    EXPECT_EQ(ReadFile(W("theirs.txt")), "new");
    EXPECT_EQ(ui.Joined(),
              "handle-error Can't clobber writable file " + W("mine.txt") + "\ndone\n");
}

TEST_F(FileCalls, PathsOutsideTheRootAndTheCredentialFilesAreRefused)
{
    std::string outside = dir.Path("outside");
    mkdir(outside.c_str(), 0755);
    // "out" leads from the workspace to a folder beside it and "self" back to the workspace
    // itself, so a path can look inside and be outside, or reach a credential file by a longer
    // way.
    symlink(outside.c_str(), W("out").c_str());
    symlink(ws.c_str(), W("self").c_str());
    mkdir(W("sub").c_str(), 0755);
    dir.Write("ws/.tickets", "127.0.0.1:1=tester:SECRET\n");
    dir.Write("ws/.trust", "trusted\n");
    // A hard link has a name that shares nothing with .tickets but is the same file, so comparing
    // names would not recognise it.
    link(W(".tickets").c_str(), W("hard").c_str());
    struct Row {
        const char *name;
        std::string path;
        std::string root;
    } table[] = {
        {"outside the root", outside + "/x", ws},
        {"through a linked folder", W("out/x"), ws},
        {"up and out", W("../outside/x"), ws},
        {"a step up inside", W("sub/../x"), ws},
        {"a relative path", "x", ws},
        {"the ticket file", W(".tickets"), ws},
        {"the ticket file spelled otherwise", ws + "//./.tickets", ws},
        {"the ticket file through a folder link", W("self/.tickets"), ws},
        {"the ticket file by a hard link", W("hard"), ws},
        {"the trust file", W("self//.trust"), ws},
        {"no root at all", W("x"), ""},
        {"a root that is only a prefix", dir.Path("wsx/x"), ws},
    };
    // Set after the files are written and before the first Sync, whose client has to find these
    // names in place of the fixture's.
    env.Set("Q9TICKETS", W(".tickets"));
    env.Set("Q9TRUST", W(".trust"));
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        FileUser ui;
        ASSERT_NO_FATAL_FAILURE(Sync(
            "    putfile " + Quoted(row.path) + " written\n" + Ack("file", false), &ui, row.root));
        // Without a root the message has no path to show and carries this phrase instead.
        std::string shown = row.root.empty() ? "(none: no workspace root is set)" : row.root;
        EXPECT_EQ(ui.Joined(), "handle-error File " + row.path +
                                   " is not inside permitted filesystem path " + shown +
                                   "\ndone\n");
    }
    EXPECT_EQ(Entries(outside).size(), 0u);
    EXPECT_FALSE(Exists(W("x")));
    EXPECT_EQ(ReadFile(W(".tickets")), "127.0.0.1:1=tester:SECRET\n");
    EXPECT_EQ(ReadFile(W(".trust")), "trusted\n");
    // Exactly what the setup made: no refused write left a target or a temporary file behind.
    EXPECT_EQ(Entries(ws),
              (std::set<std::string>{".tickets", ".trust", "hard", "out", "self", "sub"}));
}

// A symbolic link the server writes may lead only where a file may be:
// its target, taken from the link's folder, lies under the roots.
TEST_F(FileCalls, SymbolicLinkTargetsStayUnderTheRoots)
{
    std::string outside = dir.Path("outside");
    mkdir(outside.c_str(), 0755);
    symlink(outside.c_str(), W("out").c_str());
    mkdir(W("sub").c_str(), 0755);
    // The target counts from the folder that holds the link. For sub/up, "../a.txt" is ws/a.txt
    // and allowed; for sub/esc, "../../outside/x" climbs past the workspace. The last row stays
    // inside by its text but passes through the link "out". A target need not exist: a.txt is
    // never made here, and the links to it are.
    struct Row {
        const char *name;
        std::string link, target;
        bool made;
    } table[] = {
        {"a file beside it", W("beside"), "a.txt", true},
        {"up inside the root", W("sub/up"), "../a.txt", true},
        {"a full path inside", W("full"), W("sub"), true},
        {"a full path outside", W("abs"), "/etc/passwd", false},
        {"up and out", W("sub/esc"), "../../outside/x", false},
        {"through a linked folder", W("via"), "out/x", false},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        FileUser ui;
        // Type 4 makes the content a link target. The line sent ends in a newline, which must not
        // become part of the link, as the comparison with row.target shows.
        ASSERT_NO_FATAL_FAILURE(Sync("    putfile " + Quoted(row.link) + " " +
                                         Quoted(row.target + "\\n") + " type=4\n" +
                                         Ack("file", row.made),
                                     &ui));
        char got[4096] = {};
        // readlink does not end its result with a zero byte, so the count is needed to build the
        // string. It is -1 when there is no link, which the refused rows rely on.
        ssize_t n = readlink(row.link.c_str(), got, sizeof(got) - 1);
        if (row.made) {
            EXPECT_EQ(ui.Joined(), "done\n");
            EXPECT_EQ(std::string(got, n > 0 ? n : 0), row.target);
        } else {
            // The message names the target and not the link, because the link's own place was
            // acceptable.
            EXPECT_EQ(ui.Joined(), "handle-error File " + row.target +
                                       " is not inside permitted filesystem path " + ws +
                                       "\ndone\n");
            EXPECT_EQ(n, -1) << "no link is made";
        }
    }
    EXPECT_EQ(Entries(outside).size(), 0u);
    EXPECT_EQ(Entries(W("sub")), (std::set<std::string>{"up"})) << "no temporary link is left";
}

TEST_F(FileCalls, TheTicketFileIsNeitherSentNorDeletedNorMoved)
{
    dir.Write("ws/.tickets", "127.0.0.1:1=tester:SECRET\n");
    env.Set("Q9TICKETS", W(".tickets"));
    FileUser ui;
    // The path lies inside the root, so the refusals come from its being the ticket file, here
    // spelled with an extra "./". Reading, deleting, moving and changing the mode each have to be
    // refused on their own.
    Sync("    getfile " + Quoted(W("./.tickets")) + " outcome=declined\n" +
             "    send client-DeleteFile path=" + Quoted(W("./.tickets")) + "\n" +
             "    send client-MoveFile path=" + Quoted(W("./.tickets")) +
             " path2=" + Quoted(W("stolen")) + " type2=0 confirm=dm-Moved\n" +
             "    send client-ChmodFile path=" + Quoted(W("./.tickets")) + " perms=rw\n",
         &ui);
    EXPECT_EQ(ReadFile(W(".tickets")), "127.0.0.1:1=tester:SECRET\n");
    EXPECT_FALSE(Exists(W("stolen")));
    EXPECT_EQ(Answers("dm-WriteFile"), 0) << "no byte of it went out";
    EXPECT_EQ(Answers("dm-Moved"), 0);
    // One refusal for each of the four calls; the first does not end the command.
    EXPECT_EQ(std::count_if(ui.events.begin(), ui.events.end(),
                            [](const std::string &s) {
                                return s.find("is not inside permitted filesystem path") !=
                                       std::string::npos;
                            }),
              4)
        << ui.Joined();
}

TEST_F(FileCalls, AReopenedHandleDropsTheFileLeftOpen)
{
    FileUser ui;
    // "first" is opened and written but never closed. Opening "second" on the same handle has to
    // discard it with its temporary file, and that is not an error: the ack is confirmed.
    Sync("    send client-OpenFile path=" + Quoted(W("first")) + " handle=h\n" +
             "    send client-WriteFile handle=h data=abandoned\n"
             "    putfile " +
             Quoted(W("second")) + " kept handle=h\n" + Ack("h", true),
         &ui);
    EXPECT_EQ(Entries(ws), std::set<std::string>{"second"}) << "no temporary file is left";
    EXPECT_EQ(ReadFile(W("second")), "kept");
}

TEST_F(FileCalls, AClassThatCannotWriteThroughATemporaryFileWritesInPlace)
{
    FileUser ui;
    ui.makeFile = [](int type) {
        FileSys *f = new InPlaceFile;
        // The object is made directly and not by FileSys::Create, so the type the client asked for
        // has to be stored by hand.
        f->type = type;
        return f;
    };
    // The first file also needs its directory "new" to be created. The second was written at its
    // final path, so giving it up means deleting it there, not merely dropping a temporary file.
    Sync("    putfile " + Quoted(W("new/a")) + " content type=1 handle=a\n" + Ack("a", true) +
             "    putfile " + Quoted(W("b")) + " content type=1 nocommit handle=b\n" +
             Ack("b", true),
         &ui);
    EXPECT_EQ(ReadFile(W("new/a")), "content");
    EXPECT_FALSE(Exists(W("b"))) << "an uncommitted new file goes";
    EXPECT_EQ(ui.Joined(), "done\n");
}

TEST_F(FileCalls, ADiffShowsTheServerFileAgainstTheWorkspaceFile)
{
    dir.Write("ws/a.txt", "mine\n");
    FileUser ui;
    Sync("    putfile " + Quoted(W("a.txt")) + " \"theirs\\n\" diff diffFlags=u\n", &ui);
    ASSERT_EQ(ui.diffs.size(), 1u) << ui.Joined();
    // The server's content comes first and the user's file second, with diffFlags handed on as
    // given.
    EXPECT_EQ(ui.diffs[0], "theirs\n|" + W("a.txt") + "|u");
    EXPECT_EQ(ReadFile(W("a.txt")), "mine\n");
    // TEMP is this directory, so a copy left over from the diff would show up beside "ws".
    EXPECT_EQ(Entries(dir.path), (std::set<std::string>{"ws"})) << "the temporary copy is gone";
}

// --- reading files back ----------------------------------------------------------

TEST_F(FileCalls, SubmitSendsTheWorkspaceFile)
{
    dir.Write("ws/a.txt", "hello\n");
    dir.Write("ws/big", std::string(10000, 'x'));
    chmod(W("big").c_str(), 0644);
    symlink(W("a.txt").c_str(), W("link").c_str());
    FileUser ui;
    // a.txt is asked for twice: first its content is sent, then the server's digest matches and no
    // content goes out. The missing file and the link are declined.
    Sync("    getfile " + Quoted(W("a.txt")) + " content=\"hello\\n\"\n" + "    getfile " +
             Quoted(W("a.txt")) + " serverDigest=" + Md5Hex("hello\n") + " outcome=same\n" +
             "    getfile " + Quoted(W("big")) + " type=1 content=repeat:10000:x perms=ro\n" +
             "    getfile " + Quoted(W("missing")) + " outcome=declined\n" + "    getfile " +
             Quoted(W("link")) + " outcome=declined\n",
         &ui);
    auto writes = server->Received("dm-WriteFile");
    ASSERT_EQ(writes.size(), 4u) << "one write for a.txt, three blocks for big";
    EXPECT_EQ(writes[1]->Get("data").size(), 4096u);
    // 10000 bytes go as 4096, 4096 and 1808. Index 0 belongs to a.txt, so the blocks of "big" are
    // 1 to 3.
    EXPECT_EQ(writes[3]->Get("data").size(), 10000u - 2 * 4096u);
    EXPECT_EQ(Mode(W("big")) & 0222, 0) << "perms applied after the send";
    ASSERT_EQ(ui.events.size(), 3u) << ui.Joined();
    EXPECT_EQ(ui.events[0].rfind("handle-error open for read: " + W("missing"), 0), 0u)
        << ui.events[0];
    // The link is refused even though its target is a file in the same workspace.
    EXPECT_EQ(ui.events[1],
              "handle-error " + W("link") + " - a symbolic link in its place is not followed.");
    EXPECT_EQ(ReadFile(W("link")), "hello\n");
}

// What a submitted file's permission becomes: the server's "perms" once the
// file is sent, unless the file stays opened ("reopen"); an unchanged file
// the server already has takes it only when it is reverted
// ("revertUnchanged").
TEST_F(FileCalls, ASentFileTakesThePermissionUnlessItIsReopened)
{
    // Every file holds "x\n", so "same" makes the server's digest match and "other", the digest of
    // "y\n", does not.
    const std::string same = " serverDigest=" + Md5Hex("x\n") + " outcome=same";
    const std::string other = " serverDigest=" + Md5Hex("y\n");
    // With an unchanged file "reopen" has no say once it is reverted: same-revert-reopen becomes
    // read-only. With a changed file it does, and changed-revert-reopen stays writable. Rows
    // without "perms" keep the mode they had.
    struct {
        const char *name;
        int mode;             // before the send
        std::string options;  // of the getfile step
        bool writableAfter;
    } table[] = {
        {"ro", 0644, "perms=ro", false},
        {"ro-reopen", 0644, "perms=ro reopen", true},
        {"rw", 0444, "perms=rw", true},
        {"rw-reopen", 0444, "perms=rw reopen", false},
        {"none", 0644, "", true},
        {"none-readonly", 0444, "", false},
        {"none-reopen", 0644, "reopen", true},
        {"same", 0644, "perms=ro" + same, true},
        {"same-revert", 0644, "perms=ro revertUnchanged" + same, false},
        {"same-revert-reopen", 0644, "perms=ro revertUnchanged reopen" + same, false},
        {"same-revert-none", 0644, "revertUnchanged" + same, true},
        {"changed-revert", 0644, "perms=ro revertUnchanged" + other, false},
        {"changed-revert-reopen", 0644, "perms=ro revertUnchanged reopen" + other, true},
    };
    std::string steps;
    for (auto &row : table) {
        // Written first and changed to its mode afterwards, because some rows make the file
        // read-only.
        dir.Write(std::string("ws/") + row.name, "x\n");
        ASSERT_EQ(chmod(W(row.name).c_str(), row.mode), 0);
        steps += "    getfile " + Quoted(W(row.name)) + " " + row.options + "\n";
    }
    FileUser ui;
    Sync(steps, &ui);
    EXPECT_EQ(ui.events, std::vector<std::string>{"done"}) << "no file call failed";
    for (auto &row : table) {
        EXPECT_EQ((Mode(W(row.name)) & 0200) != 0, row.writableAfter) << row.name;
        EXPECT_EQ(ReadFile(W(row.name)), "x\n") << row.name;
    }
    // A file whose content was not sent because the digest matched is answered with dm-SubmitFile
    // too, so the count equals the number of rows.
    EXPECT_EQ(Answers("dm-SubmitFile"), (int)(sizeof(table) / sizeof(table[0])));
}

TEST_F(FileCalls, PipesAndSocketsInTheWorkspaceAreRefusedUnopened)
{
    // The watch creates the pipe and notices when it is opened. Opening a pipe that nobody writes
    // to can block the reader, so looking at the kind of file has to come before the open.
    FifoWatch pipe(W("pipe"));
    ASSERT_TRUE(pipe.Made());
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string sockPath = W("socket");
    // sun_path is a short fixed array. The check leaves room for the closing zero byte, which the
    // copy below includes.
    ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
    memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    // Binding is what makes the socket appear as a name in the workspace. Closing it later does
    // not remove that name, so it can still be examined after the run.
    ASSERT_EQ(bind(sock, (struct sockaddr *)&addr, sizeof(addr)), 0);

    FileUser ui;
    std::string empty = Md5Hex("");
    std::string steps;
    for (const char *name : {"pipe", "socket"}) {
        std::string path = Quoted(W(name));
        // Read back, with and without the digest the server has (an empty
        // file's, which an opened pipe without a writer would give).
        steps += "    getfile " + path + " outcome=declined\n";
        steps += "    getfile " + path + " serverDigest=" + empty + " outcome=declined\n";
        // Written over: the handle fails and the pipe stays.
        steps += "    putfile " + path + " new handle=w\n" + Ack("w", false);
    }
    Sync(steps, &ui);
    close(sock);
    EXPECT_EQ(pipe.Opened(), 0) << "the pipe was opened";
    struct stat st;
    ASSERT_EQ(lstat(W("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(W("socket").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(Answers("dm-SubmitFile"), 0);
    // Two getfile steps for each of the two names.
    EXPECT_EQ(Answers("dm-DeclineFile"), 4);
    ASSERT_EQ(ui.events.size(), 7u) << ui.Joined();
    // Three refusals for each name, two reads and one write, so the first three events concern the
    // pipe and the next three the socket. "done" is the seventh.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ui.events[i], "handle-error " + W(i < 3 ? "pipe" : "socket") +
                                    " - not a regular file (a pipe, socket or device); it is not "
                                    "opened.");
}

namespace {

// A global, because FailingRead is a plain function that has no other way to be told how many
// reads to let through.
int readsLeft = 0;

// Delivers readsLeft reads, then fails.
ssize_t FailingRead(int fd, void *buf, size_t len)
{
    // The old value is tested before it is lowered. With 1 the first read goes to the real call
    // and leaves 0; the next finds 0 and fails, as do those after it.
    if (readsLeft-- > 0)
        return FileSysOs::real.read(fd, buf, len);
    errno = EIO;
    return -1;
}

} // namespace

TEST_F(FileCalls, ABlockThatFailsToReadIsNotSentHalfWritten)
{
    dir.Write("ws/big", std::string(10000, 'x'));
    FileUser ui;
    readsLeft = 1;
    // The table of calls is shared by the whole process, so the real read goes back right after
    // Sync, before anything else reads a file. A failed ASSERT inside Sync returns only from Sync,
    // and the restore still runs.
    FileSysOs::calls.read = FailingRead;
    Sync("    getfile " + Quoted(W("big")) + " type=1 outcome=declined\n", &ui);
    FileSysOs::calls.read = FileSysOs::real.read;
    auto writes = server->Received("dm-WriteFile");
    ASSERT_EQ(writes.size(), 1u);
    // The block read before the failure had already gone out; the server learns from
    // dm-DeclineFile that the file is not complete.
    EXPECT_EQ(writes[0]->Get("data"), std::string(4096, 'x'));
    auto declined = server->Received("dm-DeclineFile");
    ASSERT_EQ(declined.size(), 1u);
    EXPECT_FALSE(declined[0]->Has("data")) << "the failed block does not travel with the answer";
    ASSERT_EQ(ui.events.size(), 2u) << ui.Joined();
    EXPECT_EQ(ui.events[0].rfind("handle-error read: " + W("big"), 0), 0u) << ui.events[0];
}

// --- deleting, moving, changing -----------------------------------------------------

TEST_F(FileCalls, DeletingRemovesEmptyDirectoriesUpToTheRoot)
{
    FileUser ui;
    Error e;
    std::unique_ptr<FileSys> maker(FileSys::Create(TypeBinary));
    // MkDir is given the path of the file and makes the folders above it, a and a/b; the name f
    // stays free for the Write that follows.
    maker->MkDir(StrRef(W("a/b/f").c_str()), &e);
    dir.Write("ws/a/b/f", "x");
    dir.Write("ws/w", "writable");
    chmod(W("w").c_str(), 0644);
    mkdir(W("d").c_str(), 0755);
    // Removing f with rmdir takes the emptied b and a along. A file that is already gone is a
    // success, so g is confirmed. The directory d cannot be unlinked: the first attempt has no
    // handle and stays silent, the second reports the error and is declined.
    Sync("    send client-DeleteFile path=" + Quoted(W("a/b/f")) + " rmdir\n" +
             "    send client-DeleteFile path=" + Quoted(W("gone")) + " handle=g\n" +
             Ack("g", true) + "    send client-DeleteFile path=" + Quoted(W("w")) +
             " handle=w noclobber\n" + Ack("w", false) +
             "    send client-DeleteFile path=" + Quoted(W("d")) + "\n" +
             "    send client-DeleteFile path=" + Quoted(W("d")) + " handle=d\n" + Ack("d", false),
         &ui);
    EXPECT_FALSE(Exists(W("a")));
    EXPECT_TRUE(Exists(ws)) << "the root stays";
    EXPECT_EQ(ReadFile(W("w")), "writable");
    EXPECT_TRUE(Exists(W("d")));
    ASSERT_EQ(ui.events.size(), 3u) << ui.Joined();
    EXPECT_EQ(ui.events[0], "handle-error Can't clobber writable file " + W("w"));
    EXPECT_EQ(ui.events[1].rfind("handle-error unlink: " + W("d"), 0), 0u)
        << "only with a handle is a failure reported: " << ui.events[1];
}

// The removal's guard: with noclobber a writable regular file stays with
// its bytes, and the handle's ack, when there is one, is declined; a
// read-only file, a link (never its target) and a removal without the
// guard go.
TEST_F(FileCalls, NoClobberKeepsAWritableFileFromARemoval)
{
    dir.Write("ws/target", "target");
    chmod(W("target").c_str(), 0644);
    struct Row {
        const char *name;
        int mode; // 0: a link to the writable target
        const char *vars;
        bool kept;
        bool confirmed; // the ack's answer; no ack without a handle
    } rows[] = {
        {"writable", 0644, " noclobber handle=h1", true, false},
        {"read-only", 0444, " noclobber handle=h2", false, true},
        {"link", 0, " noclobber handle=h3", false, true},
        {"writable unguarded", 0644, " handle=h4", false, true},
        {"writable without a handle", 0644, " noclobber", true, false},
    };
    std::string steps;
    for (const Row &r : rows) {
        std::string path = W(r.name);
        if (r.mode) {
            dir.Write("ws/" + std::string(r.name), std::string("changed ") + r.name);
            chmod(path.c_str(), r.mode);
        } else {
            // The link points to a writable file on purpose. If the guard followed it, the link
            // would be kept and its ack declined.
            ASSERT_EQ(symlink(W("target").c_str(), path.c_str()), 0);
        }
        steps += "    send client-DeleteFile path=" + Quoted(path) + r.vars + "\n";
        std::string vars = r.vars;
        // Takes everything after "handle=", seven characters, as the name: " noclobber handle=h1"
        // gives "h1". The handle must therefore stay the last variable in a row.
        size_t handle = vars.find("handle=");
        if (handle != std::string::npos)
            steps += Ack(vars.substr(handle + 7), r.confirmed);
    }
    FileUser ui;
    Sync(steps, &ui);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Exists(W(r.name)), r.kept);
        if (r.kept) {
            EXPECT_EQ(ReadFile(W(r.name)), std::string("changed ") + r.name);
            // The kept files must also be as writable as before, not just unchanged in content. No
            // kept row is a link, so r.mode is a real mode here.
            EXPECT_EQ(Mode(W(r.name)), r.mode);
        }
    }
    EXPECT_EQ(ReadFile(W("target")), "target") << "a link's target stays";
    // The guard reports even without a handle, unlike the failed unlink of a directory, which is
    // silent then.
    EXPECT_EQ(ui.Joined(), "handle-error Can't clobber writable file " + W("writable") + "\n" +
                               "handle-error Can't clobber writable file " +
                               W("writable without a handle") + "\ndone\n");
}

TEST_F(FileCalls, TheLastFileOfTheRootLeavesTheRoot)
{
    dir.Write("ws/only", "x");
    FileUser ui;
    Sync("    send client-DeleteFile path=" + Quoted(W("only")) + " rmdir\n", &ui);
    // The workspace is empty now and could be removed like any other folder, so it stays only
    // because the climb stops at the root.
    EXPECT_TRUE(Exists(ws));
    EXPECT_TRUE(Exists(dir.path));
    EXPECT_EQ(ui.Joined(), "done\n");
}

TEST_F(FileCalls, MovingAFile)
{
    mkdir(W("a").c_str(), 0755);
    dir.Write("ws/a/from", "moved");
    dir.Write("ws/b", "b");
    dir.Write("ws/c", "c");
    dir.Write("ws/keep", "keep");
    std::string outside = dir.Path("outside");
    mkdir(outside.c_str(), 0755);
    // Builds one move step. "extra" starts with a space when it is not empty, since it is joined
    // directly to the confirm name.
    auto move = [&](const std::string &from, const std::string &to, const std::string &extra) {
        return "    send client-MoveFile path=" + Quoted(from) + " path2=" + Quoted(to) +
               " type2=0 confirm=dm-Moved" + extra + "\n";
    };
    FileUser ui;
    // The first move creates new/dir and clears away the emptied a. The second is refused because
    // c exists, and b is still there for the third, which has "force". The last two fail on a
    // target outside the root and on a missing source.
    Sync(move(W("a/from"), W("new/dir/to"), " rmdir") + "    expect dm-Moved\n" +
             move(W("b"), W("c"), "") + move(W("b"), W("c"), " force") + "    expect dm-Moved\n" +
             move(W("keep"), outside + "/x", "") + move(W("none"), W("x"), ""),
         &ui);
    EXPECT_EQ(ReadFile(W("new/dir/to")), "moved");
    EXPECT_FALSE(Exists(W("a")));
    EXPECT_EQ(ReadFile(W("c")), "b");
    EXPECT_FALSE(Exists(W("b")));
    EXPECT_EQ(ReadFile(W("keep")), "keep");
    EXPECT_EQ(Entries(outside).size(), 0u);
    // A refused move sends no answer; the server gets dm-Moved only for the two that took place.
    EXPECT_EQ(Answers("dm-Moved"), 2);
    ASSERT_EQ(ui.events.size(), 4u) << ui.Joined();
    EXPECT_EQ(ui.events[0], "handle-error " + W("c") + " - can't overwrite existing file.");
    EXPECT_EQ(ui.events[1], "handle-error File " + outside + "/x" +
                                " is not inside permitted filesystem path " + ws);
    EXPECT_EQ(ui.events[2], "handle-error " + W("none") + " - file does not exist.");
}

TEST_F(FileCalls, ChangingTheMode)
{
    dir.Write("ws/f", "f");
    chmod(W("f").c_str(), 0444);
    dir.Write("ws/target", "t");
    chmod(W("target").c_str(), 0444);
    symlink(W("target").c_str(), W("link").c_str());
    FileUser ui;
    // The first call makes f writable, so the second finds it writable and sets the time before or
    // while taking the permission away. The third finds it read-only and leaves the time alone,
    // which is why 1000000000 is expected below and not 2000000000.
    Sync("    send client-ChmodFile path=" + Quoted(W("f")) + " perms=rw\n" +
             "    send client-ChmodFile path=" + Quoted(W("f")) + " perms=ro time=1000000000\n" +
             // Read-only now: the time is not applied.
             "    send client-ChmodFile path=" + Quoted(W("f")) + " perms=ro time=2000000000\n" +
             "    send client-ChmodFile path=" + Quoted(W("link")) + " perms=rw\n",
         &ui);
    EXPECT_EQ(Mode(W("f")) & 0222, 0);
    struct stat st = {};
    stat(W("f").c_str(), &st);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(Mode(W("target")) & 0222, 0) << "a link is not followed";
    EXPECT_EQ(ui.Joined(), "handle-error " + W("link") +
                               " - a symbolic link in its place is not followed.\ndone\n");
}
