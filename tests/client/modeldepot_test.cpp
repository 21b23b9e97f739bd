// The client library against the model depot of the test server: commands
// that change the depot are followed by the commands that read it, and
// every reading must agree. The model is stateful, so these tests show
// that what one command does is what the next one sees.
#include "client/clientapi.h"

#include <gtest/gtest.h>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/testserver.h"

using namespace clienttest;

namespace {

// The state that the tests count from: a.txt has two revisions, b.bin one, and the next change
// gets number 3. Some tests replace "root=/nonexistent/alice" or "user alice" and its newline in
// this text, and std::string::replace throws if find does not meet them, so those strings must
// stay.
const char fixture[] = "level 33\n"
                       "depot depot\n"
                       "user alice\n"
                       "user bob\n"
                       "client alice-ws owner=alice root=/nonexistent/alice\n"
                       "    view //depot/... //alice-ws/...\n"
                       "    have //depot/a.txt 2\n"
                       "client bob-ws owner=bob root=/nonexistent/bob\n"
                       "    view //depot/... //bob-ws/...\n"
                       "change 1 submitted user=alice client=alice-ws time=1000 desc=\"First.\"\n"
                       "    add //depot/a.txt content=\"one\\n\"\n"
                       "change 2 submitted user=bob client=bob-ws time=2000 desc=\"Second.\"\n"
                       "    edit //depot/a.txt content=\"one\\ntwo\\n\"\n"
                       "    add //depot/b.bin type=binary content=hex:0001ff\n";

using Record = std::map<std::string, std::string>;

// SetUp here does not start the server: a test first chooses its model text, starts it, opens
// sessions to server.Address() and ends by asserting Stop. Members go in reverse order, so the
// server is destroyed before the home folder, and the environment object goes last.
class ModelDepot : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir home;
    TestServer server{Q9_SOURCE_DIR};

    void SetUp() override
    {
        env.Set("HOME", home.path);
        env.Set("Q9TICKETS", home.Path("tickets"));
        env.Set("Q9TRUST", home.Path("trust"));
    }

    // One tagged connection as a user on a client.
    struct Session {
        ClientApi api;
        Error e;
        // A failed Init is kept in e and not reported here, so a test that wants to know has to
        // look at it. The password is no parameter: tests that need one call api.SetPassword
        // before their first command.
        Session(const std::string &address, const char *user, const char *client)
        {
            api.SetProtocol("tag", "");
            api.SetPort(address.c_str());
            api.SetUser(user);
            api.SetClient(client);
            api.SetHost("testhost");
            api.Init(&e);
        }
        // Closes the connection and drops an error, as a destructor has no one to tell. Where a
        // test puts its session in a block, this runs before server.Stop; elsewhere it runs after
        // it, at the end of the test.
        ~Session()
        {
            Error r;
            api.Release(&r);
        }
        // Runs a command; its records, and the events (messages, infos)
        // in ui.
        std::vector<Record> Run(RecordingUser &ui, const char *cmd, std::vector<std::string> args)
        {
            // SetArgv is given writable char pointers, so args is received by value and the
            // pointers lead into this copy, which lives until the command is done.
            std::vector<char *> argv;
            for (auto &a : args)
                argv.push_back(&a[0]);
            api.SetArgv((int)argv.size(), argv.data());
            // A user object may serve several commands and keeps its older records. With 2 records
            // from before and 1 new one, first is 2 and just the new one is returned.
            size_t first = ui.records.size();
            api.Run(cmd, &ui);
            return std::vector<Record>(ui.records.begin() + first, ui.records.end());
        }
        // For commands whose records are enough. The messages go into a local user object and are
        // lost, so a failure shows as missing records or in api.GetErrors().
        std::vector<Record> Run(const char *cmd, std::vector<std::string> args = {})
        {
            RecordingUser ui;
            return Run(ui, cmd, args);
        }
        // What "print -q" of a file delivers, as the user's events.
        std::string Print(const std::string &file)
        {
            // Joined puts a kind in front of the text and "done" at the end: for the content "one"
            // and its newline the result is "text one", an empty line and "done".
            RecordingUser ui;
            Run(ui, "print", {"-q", file});
            return ui.Joined();
        }
    };

    // Answers in words instead of reading past the end, so a short result fails the comparison
    // with a readable text. "(none)" means that the record exists but lacks the field; a missing
    // record reads differently, so a check for "(none)" also proves that the record is there.
    std::string Field(const std::vector<Record> &records, size_t i, const std::string &name)
    {
        if (i >= records.size())
            return "(no record " + std::to_string(i) + ")";
        auto it = records[i].find(name);
        return it == records[i].end() ? "(none)" : it->second;
    }
};

TEST_F(ModelDepot, ReadsAgreeAboutTheFixture)
{
    ASSERT_TRUE(server.StartModel(fixture));
    Session s(server.Address(), "alice", "alice-ws");
    ASSERT_FALSE(s.e.Test()) << Fmt(s.e);
    auto fstat = s.Run("fstat", {"-Ol", "//depot/..."});
    ASSERT_EQ(fstat.size(), 2u);
    EXPECT_EQ(Field(fstat, 0, "depotFile"), "//depot/a.txt");
    EXPECT_EQ(Field(fstat, 0, "headRev"), "2");
    EXPECT_EQ(Field(fstat, 0, "haveRev"), "2");
    EXPECT_EQ(Field(fstat, 0, "headChange"), "2");
    // "one" and "two" with their newlines are 4 + 4 = 8 bytes.
    EXPECT_EQ(Field(fstat, 0, "fileSize"), "8");
    EXPECT_EQ(Field(fstat, 0, "clientFile"), "/nonexistent/alice/a.txt");
    EXPECT_EQ(Field(fstat, 1, "headType"), "binary");
    EXPECT_EQ(Field(fstat, 1, "haveRev"), "(none)");

    auto describe = s.Run("describe", {"-s", "2"});
    ASSERT_EQ(describe.size(), 1u);
    EXPECT_EQ(Field(describe, 0, "user"), "bob");
    EXPECT_EQ(Field(describe, 0, "depotFile0"), "//depot/a.txt");
    EXPECT_EQ(Field(describe, 0, "rev0"), "2");
    EXPECT_EQ(Field(describe, 0, "depotFile1"), "//depot/b.bin");

    // Changes come newest first, and filelog below counts the same way: index 0 is revision 2 from
    // change 2, index 1 is revision 1, and there is no index 2.
    auto changes = s.Run("changes", {"//depot/a.txt"});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(Field(changes, 0, "change"), "2");
    EXPECT_EQ(Field(changes, 1, "desc"), "First.");

    auto filelog = s.Run("filelog", {"//depot/a.txt"});
    ASSERT_EQ(filelog.size(), 1u);
    EXPECT_EQ(Field(filelog, 0, "change0"), "2");
    EXPECT_EQ(Field(filelog, 0, "change1"), "1");
    EXPECT_EQ(Field(filelog, 0, "rev2"), "(none)");

    EXPECT_EQ(s.Print("//depot/a.txt#1"), "text one\n\ndone\n");
    EXPECT_EQ(s.api.GetErrors(), 0);
    ASSERT_TRUE(server.Stop());
}

TEST_F(ModelDepot, AnAddInAPendingChangeShowsEverywhereUntilReverted)
{
    ASSERT_TRUE(server.StartModel(fixture));
    Session s(server.Address(), "alice", "alice-ws");
    RecordingUser add;
    s.Run(add, "add", {"//depot/new.txt"});
    EXPECT_EQ(add.Joined(), "message info //depot/new.txt#1 - opened for add\ndone\n");

    // The form is read from the user's input. "Change: new" asks for the next number, 3 after the
    // fixture's two changes, and the Files field puts the file already opened by add into that
    // change.
    RecordingUser form;
    form.input = "Change: new\nClient: alice-ws\nUser: alice\nDescription:\n\tNew work.\n"
                 "Files:\n\t//depot/new.txt\n";
    s.Run(form, "change", {"-i"});
    EXPECT_EQ(form.Joined(), "message info Change 3 created with 1 open file(s).\ndone\n");

    auto opened = s.Run("opened");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(Field(opened, 0, "action"), "add");
    EXPECT_EQ(Field(opened, 0, "change"), "3");
    auto describe = s.Run("describe", {"-s", "3"});
    EXPECT_EQ(Field(describe, 0, "status"), "pending");
    EXPECT_EQ(Field(describe, 0, "depotFile0"), "//depot/new.txt");
    auto pending = s.Run("changes", {"-l", "-s", "pending"});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(Field(pending, 0, "desc"), "New work.\n");

    // A second connection under another name, open beside the first. With -a it sees the opens of
    // other clients, so the state must lie in the server and not in alice's session.
    Session bob(server.Address(), "bob", "bob-ws");
    auto seen = bob.Run("opened", {"-a"});
    EXPECT_EQ(Field(seen, 0, "client"), "alice-ws");
    EXPECT_EQ(Field(seen, 0, "action"), "add");

    RecordingUser revert;
    s.Run(revert, "revert", {"//depot/new.txt"});
    EXPECT_EQ(revert.Joined(), "message info //depot/new.txt#none - was add, abandoned\ndone\n");
    EXPECT_TRUE(s.Run("opened").empty());
    describe = s.Run("describe", {"-s", "3"});
    // The "(none)" needs a record, so change 3 still exists after the revert; it has merely lost
    // its file.
    EXPECT_EQ(Field(describe, 0, "depotFile0"), "(none)");
    EXPECT_TRUE(bob.Run("opened", {"-a"}).empty());
    ASSERT_TRUE(server.Stop());
}

TEST_F(ModelDepot, ErrorsArriveWithTheirTextsAndCount)
{
    ASSERT_TRUE(server.StartModel(fixture));
    Session s(server.Address(), "alice", "alice-ws");
    // One user object gathers the three replies, so their order is checked too. A path that
    // matches no file is a warning, while an unknown change and a path outside the client's view
    // are errors.
    RecordingUser ui;
    s.Run(ui, "fstat", {"//depot/missing.txt"});
    s.Run(ui, "describe", {"-s", "42"});
    s.Run(ui, "fstat", {"//other/x"});
    EXPECT_EQ(ui.Joined(), "message warning //depot/missing.txt - no such file(s).\ndone\n"
                           "message error Change 42 unknown.\ndone\n"
                           "message error //other/x - must refer to client 'alice-ws'.\ndone\n");
    ASSERT_TRUE(server.Stop());
}

TEST_F(ModelDepot, TheSavedStateStartsTheNextServer)
{
    ASSERT_TRUE(server.StartModel(fixture));
    {
        Session s(server.Address(), "bob", "bob-ws");
        RecordingUser ui;
        s.Run(ui, "add", {"//depot/kept.txt"});
        ui.input = "Change: new\nDescription:\n\tKept over a restart.\nFiles:\n\t//depot/kept.txt\n";
        s.Run(ui, "change", {"-i"});
        EXPECT_EQ(s.api.GetErrors(), 0) << ui.Joined();
    }
    ASSERT_TRUE(server.Stop());
    // The saved state is written in the language of the fixture, which is why it can be handed
    // straight to StartModel.
    std::string state = server.ModelState();
    ASSERT_NE(state.find("change 3 pending user=bob client=bob-ws"), std::string::npos) << state;

    ASSERT_TRUE(server.StartModel(state));
    Session s(server.Address(), "alice", "alice-ws");
    auto opened = s.Run("opened", {"-a"});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(Field(opened, 0, "depotFile"), "//depot/kept.txt");
    EXPECT_EQ(Field(opened, 0, "client"), "bob-ws");
    EXPECT_EQ(Field(opened, 0, "change"), "3");
    // The counter must survive as well: were it back at 2, the next change would take the number 3
    // again.
    EXPECT_EQ(Field(s.Run("counter", {"change"}), 0, "value"), "3");
    ASSERT_TRUE(server.Stop());
}

TEST_F(ModelDepot, ConcurrentClientsDoNotCorruptEachOther)
{
    ASSERT_TRUE(server.StartModel(fixture));
    const int workers = 4, rounds = 5;
    std::vector<pid_t> children;
    for (int w = 0; w < workers; w++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A child of its own with its own connection; it reports
            // through its exit status only.
            int failures = 0;
            {
                // The fixture knows neither these users nor these clients, so a worker sends a
                // client form with a view of the depot before it adds anything.
                std::string user = "user" + std::to_string(w);
                std::string client = "ws" + std::to_string(w);
                Session s(server.Address(), user.c_str(), client.c_str());
                RecordingUser spec;
                spec.input = "Client: " + client + "\nOwner: " + user + "\nRoot: /nonexistent/" + client +
                             "\nView:\n\t//depot/... //" + client + "/...\n";
                s.Run(spec, "client", {"-i"});
                for (int r = 0; r < rounds; r++) {
                    // Worker and round are both part of the path, as in //depot/w2/f4, so no two
                    // adds name the same file.
                    std::string file = "//depot/w" + std::to_string(w) + "/f" + std::to_string(r);
                    RecordingUser ui;
                    s.Run(ui, "add", {file});
                    ui.input = "Change: new\nDescription:\n\tround " + std::to_string(r) +
                               "\nFiles:\n\t" + file + "\n";
                    s.Run(ui, "change", {"-i"});
                }
                failures = s.api.GetErrors();
            }
            // _exit runs no destructors and leaves the test program at once. A plain return would
            // send the child on through the test runner and let it tear down the server and folder
            // that the parent still uses. The inner block is there so that the session is closed
            // first.
            _exit(failures ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker failed";
    }
    Session s(server.Address(), "alice", "alice-ws");
    auto pending = s.Run("changes", {"-l", "-s", "pending"});
    ASSERT_EQ(pending.size(), (size_t)(workers * rounds));
    // A set keeps equal numbers once, so if two workers had been given the same number it would
    // hold 19 entries against 20 records.
    std::set<std::string> numbers;
    for (auto &c : pending)
        numbers.insert(c["change"]);
    EXPECT_EQ(numbers.size(), pending.size()) << "every change got a number of its own";
    auto opened = s.Run("opened", {"-a"});
    ASSERT_EQ(opened.size(), (size_t)(workers * rounds));
    // Follows each open file to its change: had two adds been mixed up, a change would describe
    // another worker's file or client.
    for (auto &o : opened) {
        auto d = s.Run("describe", {"-s", o["change"]});
        EXPECT_EQ(Field(d, 0, "depotFile0"), o["depotFile"]) << "change " << o["change"];
        EXPECT_EQ(Field(d, 0, "client"), o["client"]);
    }
    ASSERT_TRUE(server.Stop());
}

TEST_F(ModelDepot, AMalformedFixtureIsRefusedWithItsLine)
{
    std::string error;
    // The third line has user= but no client=, so the start has to fail with a message that counts
    // lines from 1.
    EXPECT_FALSE(server.StartModel("depot depot\nuser alice\nchange 1 submitted user=alice\n", &error));
    EXPECT_NE(error.find("line 3: a change needs user= and client="), std::string::npos) << error;
}

TEST_F(ModelDepot, TheDemoDepotServes)
{
    ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/demo/demo.txt"));
    Session s(server.Address(), "alice", "alice-ws");
    s.api.SetPassword("alice"); // the demo depot checks passwords
    auto depots = s.Run("depots");
    ASSERT_EQ(depots.size(), 3u);
    EXPECT_EQ(Field(depots, 0, "name"), "archive");
    auto image = s.Run("fstat", {"-Oa", "-A", "thumb", "//depot/main/images/logo.png"});
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(Field(image, 0, "headType"), "binary");
    // A PNG file begins with the byte 89 and the letters PNG, so these four bytes show that a
    // binary attribute arrives as raw bytes. A missing attribute would give "(non" here and fail.
    EXPECT_EQ(Field(image, 0, "attr-thumb").substr(0, 4), "\x89PNG");
    EXPECT_GE(s.Run("changes").size(), 25u);
    EXPECT_EQ(s.Run("labels").size(), 2u);
    EXPECT_EQ(s.Run("branches").size(), 1u);
    EXPECT_EQ(s.Run("clients").size(), 2u);
    EXPECT_EQ(s.api.GetErrors(), 0);
    ASSERT_TRUE(server.Stop());
}

} // namespace

namespace {

// A workspace under a temporary root: the client's root, and the only
// place the client library lets the server write.
class ModelWorkspace : public ModelDepot {
  protected:
    TempDir ws;

    // The base runs first and sets up the home folder. alice's root in the model and Q9CLIENTPATH
    // must name the same folder, or the files sent for her root would lie outside the place the
    // client may write. The server is already running when a test begins, so these tests do not
    // start it.
    void SetUp() override
    {
        ModelDepot::SetUp();
        env.Set("Q9CLIENTPATH", ws.path);
        std::string text = fixture;
        std::string from = "root=/nonexistent/alice";
        text.replace(text.find(from), from.size(), "root=" + ws.path);
        ASSERT_TRUE(server.StartModel(text));
    }

    // Reads the owner's write bit instead of calling access(), which would say yes to root for a
    // read-only file. A missing file counts as not writable.
    bool Writable(const std::string &path)
    {
        struct stat st = {};
        return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
    }

    // Changes a workspace file as an editor would. Synced files are read-only, so the permission
    // is widened first. The path must lie below ws.path, because Write is given a name relative to
    // it: with "/tmp/x" as the root, "/tmp/x/a.txt" is cut at 7 and leaves "a.txt".
    void Scribble(const std::string &path, const std::string &text)
    {
        chmod(path.c_str(), 0644);
        ws.Write(path.substr(ws.path.size() + 1), text);
    }
};

TEST_F(ModelWorkspace, SyncWritesTheFilesAndHaveShowsThem)
{
    Session s(server.Address(), "alice", "alice-ws");
    RecordingUser ui;
    // The have list already says a.txt is at revision 2 while the folder is still empty, so the
    // sync is forced with -f.
    s.Run(ui, "sync", {"-f"});
    EXPECT_EQ(s.api.GetErrors(), 0) << ui.Joined();
    EXPECT_EQ(ReadFile(ws.Path("a.txt")), "one\ntwo\n");
    EXPECT_EQ(ReadFile(ws.Path("b.bin")), std::string("\x00\x01\xff", 3));
    EXPECT_FALSE(Writable(ws.Path("a.txt"))) << "synced files are read-only";
    auto have = s.Run("have");
    ASSERT_EQ(have.size(), 2u);
    EXPECT_EQ(Field(have, 0, "depotFile"), "//depot/a.txt");
    EXPECT_EQ(Field(have, 0, "haveRev"), "2");
    EXPECT_EQ(Field(have, 0, "path"), ws.Path("a.txt"));
    EXPECT_EQ(Field(have, 1, "haveRev"), "1");

    RecordingUser back;
    // Going back to an older revision rewrites the file and lowers the have revision; #none below
    // takes b.bin off the have list as well, so one record is left.
    s.Run(back, "sync", {"//depot/a.txt#1"});
    EXPECT_EQ(ReadFile(ws.Path("a.txt")), "one\n");
    s.Run(back, "sync", {"//depot/b.bin#none"});
    EXPECT_NE(access(ws.Path("b.bin").c_str(), F_OK), 0) << "#none removes the file";
    have = s.Run("have");
    ASSERT_EQ(have.size(), 1u);
    EXPECT_EQ(Field(have, 0, "haveRev"), "1");
    EXPECT_EQ(s.api.GetErrors(), 0) << back.Joined();
    ASSERT_TRUE(server.Stop());
}

TEST_F(ModelWorkspace, EditThenSubmitMakesAChangeThatEveryReadShows)
{
    Session s(server.Address(), "alice", "alice-ws");
    RecordingUser ui;
    s.Run(ui, "sync", {"-f"});
    // The path is a local one, so it has to be mapped back through root and view to //depot/a.txt.
    s.Run(ui, "edit", {ws.Path("a.txt")});
    EXPECT_TRUE(Writable(ws.Path("a.txt"))) << "edit makes the file writable";
    Scribble(ws.Path("a.txt"), "one\ntwo\nthree\n");
    s.Run(ui, "submit", {"-d", "Add three."});
    EXPECT_EQ(s.api.GetErrors(), 0) << ui.Joined();
    EXPECT_FALSE(Writable(ws.Path("a.txt"))) << "submitted files are read-only again";

    auto describe = s.Run("describe", {"-s", "3"});
    EXPECT_EQ(Field(describe, 0, "status"), "submitted");
    EXPECT_EQ(Field(describe, 0, "depotFile0"), "//depot/a.txt");
    EXPECT_EQ(Field(describe, 0, "rev0"), "3");
    EXPECT_EQ(Field(describe, 0, "desc"), "Add three.\n");
    auto changes = s.Run("changes", {"-m", "1", "//depot/a.txt"});
    EXPECT_EQ(Field(changes, 0, "change"), "3");
    auto filelog = s.Run("filelog", {"//depot/a.txt"});
    EXPECT_EQ(Field(filelog, 0, "rev0"), "3");
    EXPECT_EQ(Field(filelog, 0, "change0"), "3");
    auto fstat = s.Run("fstat", {"-Ol", "//depot/a.txt"});
    EXPECT_EQ(Field(fstat, 0, "headRev"), "3");
    EXPECT_EQ(Field(fstat, 0, "haveRev"), "3");
    // The three lines with their newlines are 4 + 4 + 6 = 14 bytes.
    EXPECT_EQ(Field(fstat, 0, "fileSize"), "14");
    EXPECT_EQ(Field(fstat, 0, "action"), "(none)");
    EXPECT_EQ(s.Print("//depot/a.txt"), "text one\ntwo\nthree\n\ndone\n");
    ASSERT_TRUE(server.Stop());
}

TEST_F(ModelWorkspace, RevertUndoesAnOpenAndItsWorkspaceFile)
{
    Session s(server.Address(), "alice", "alice-ws");
    RecordingUser ui;
    s.Run(ui, "sync", {"-f"});
    s.Run(ui, "edit", {"//depot/a.txt"});
    // This edit is meant to be lost: the file must afterwards match revision 2 and be read-only
    // again.
    Scribble(ws.Path("a.txt"), "scribbled\n");
    EXPECT_EQ(Field(s.Run("opened"), 0, "action"), "edit");
    s.Run(ui, "revert", {"//depot/a.txt"});
    EXPECT_EQ(s.api.GetErrors(), 0) << ui.Joined();
    EXPECT_TRUE(s.Run("opened").empty());
    EXPECT_EQ(ReadFile(ws.Path("a.txt")), "one\ntwo\n");
    EXPECT_FALSE(Writable(ws.Path("a.txt")));
    ASSERT_TRUE(server.Stop());
}

// A sync into a workspace with the modtime option stamps each file with
// the time the server sends (the revision's own, else its change's);
// without the option a file bears the time it was written.
TEST_F(ModelDepot, ASyncStampsTheServersTimeUnderModtime)
{
    struct Row {
        const char *options;
        bool stamped;
    } rows[] = {
        {"noallwrite noclobber nocompress unlocked modtime normdir", true},
        {"noallwrite noclobber nocompress unlocked nomodtime normdir", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.options);
        TempDir ws;
        env.Set("Q9CLIENTPATH", ws.path);
        std::string text = fixture;
        std::string from = "root=/nonexistent/alice";
        text.replace(text.find(from), from.size(),
                     "root=" + ws.path + " options=\"" + r.options + "\"");
        // c.txt carries a time of its own that differs from its change's 3000, so the expected
        // 1234567 shows that the revision's time wins. The other two files have none and take 2000
        // from change 2, which made their newest revisions.
        text += "change 3 submitted user=alice client=alice-ws time=3000 desc=\"Third.\"\n"
                "    add //depot/c.txt content=\"c\\n\" modtime=1234567\n";
        ASSERT_TRUE(server.StartModel(text));
        // Taken before the sync. The server's times lie decades in the past, so a file stamped in
        // spite of nomodtime would be older than this and fail.
        time_t before = time(nullptr);
        {
            Session s(server.Address(), "alice", "alice-ws");
            RecordingUser ui;
            s.Run(ui, "sync", {"-f"});
            EXPECT_EQ(s.api.GetErrors(), 0) << ui.Joined();
        }
        ASSERT_TRUE(server.Stop());
        struct {
            const char *name;
            time_t serverTime;
        } files[] = {{"a.txt", 2000}, {"b.bin", 2000}, {"c.txt", 1234567}};
        for (const auto &f : files) {
            struct stat st = {};
            ASSERT_EQ(stat(ws.Path(f.name).c_str(), &st), 0) << f.name;
            if (r.stamped)
                EXPECT_EQ(st.st_mtime, f.serverTime) << f.name;
            else
                EXPECT_GE(st.st_mtime, before) << f.name;
        }
    }
}

TEST_F(ModelDepot, TicketLevelLoginThroughTheClient)
{
    std::string text = fixture;
    // The 11 characters are "user alice" and its newline, first met at the user's own line. The
    // security line goes in front of it.
    text.replace(text.find("user alice\n"), 11, "security ticket\nuser alice password=wonder\n");
    ASSERT_TRUE(server.StartModel(text));
    {
        Session s(server.Address(), "alice", "alice-ws");
        s.api.SetPassword("wonder");
        RecordingUser refused;
        // The right password is set and the command is still refused: at this level a ticket from
        // login is needed.
        s.Run(refused, "counter", {"change"});
        EXPECT_NE(refused.Joined().find("please run 'q9 login'"), std::string::npos) << refused.Joined();
        // As the login page does: every prompt gets the connection's password.
        struct Login : RecordingUser {
            void Prompt(const StrPtr &, StrBuf &rsp, int, Error *) override { rsp.Set("wonder"); }
        } login;
        s.Run(login, "login", {});
        EXPECT_EQ(login.Joined(), "message info User alice logged in.\ndone\n");
    }
    std::string tickets = ReadFile(home.Path("tickets"));
    EXPECT_NE(tickets.find("=alice:"), std::string::npos) << tickets;
    {
        // A new connection without a password finds the ticket.
        Session s(server.Address(), "alice", "alice-ws");
        EXPECT_EQ(Field(s.Run("counter", {"change"}), 0, "value"), "2");
        RecordingUser logout;
        s.Run(logout, "logout", {});
        EXPECT_EQ(logout.Joined(), "message info User alice logged out.\ndone\n");
    }
    // The logout must have ended the ticket: the same kind of connection that worked a moment ago
    // is turned away.
    Session s(server.Address(), "alice", "alice-ws");
    RecordingUser after;
    s.Run(after, "counter", {"change"});
    EXPECT_NE(after.Joined().find("please run 'q9 login'"), std::string::npos) << after.Joined();
    ASSERT_TRUE(server.Stop());
}

TEST_F(ModelDepot, PasswordChangeThroughTheClient)
{
    std::string text = fixture;
    text.replace(text.find("user alice\n"), 11, "security password\nuser alice password=wonder\n");
    ASSERT_TRUE(server.StartModel(text));
    struct Answers : RecordingUser {
        void Prompt(const StrPtr &msg, StrBuf &rsp, int, Error *) override
        {
            // The prompt's text picks the answer: one that holds "old" gets the present password
            // and other prompts get the new one, so a repeated question for the new password is
            // answered alike.
            std::string text = S(msg);
            rsp.Set(text.find("old") != std::string::npos ? "wonder" : "new secret");
        }
    };
    {
        Session s(server.Address(), "alice", "alice-ws");
        s.api.SetPassword("wonder");
        Answers ui;
        s.Run(ui, "passwd", {});
        EXPECT_EQ(ui.Joined(), "message info Password updated.\ndone\n");
    }
    // Connected after the change, so the old password is put to the test afresh and refused; the
    // session after it succeeds with the new one.
    Session old(server.Address(), "alice", "alice-ws");
    old.api.SetPassword("wonder");
    RecordingUser refused;
    old.Run(refused, "counter", {"change"});
    EXPECT_NE(refused.Joined().find("Q9PASSWD"), std::string::npos) << refused.Joined();
    Session now(server.Address(), "alice", "alice-ws");
    now.api.SetPassword("new secret");
    EXPECT_EQ(Field(now.Run("counter", {"change"}), 0, "value"), "2");
    ASSERT_TRUE(server.Stop());
}

} // namespace
