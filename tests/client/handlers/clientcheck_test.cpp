// File checks, directory scans and reconcile, asked by the test server over
// a real socket: the type a new file gets by the server's transfer level,
// existence and content checks, ignore rules, the files of a tree the
// server does not know, and directory listings.
#include "client/handlers/clientcheck.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "client/client.h"
#include "tests/client/clienttest.h"
#include "tests/client/handlers/workspacetest.h"
#include "tests/lib/fifowatch.h"

using namespace clienttest;

namespace {

// Adds no escaping: a double quote inside text would reach the scenario line as it is. Paths go
// through here so that a blank in one does not end the value.
std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

using Entries = std::vector<std::pair<std::string, std::string>>;

// The entries a scan answered: its "dir" and "file" variables before the
// echo of the call's own variables (the folder it named comes last).
Entries Listed(const TestServerRecord *r)
{
    Entries out;
    for (auto &v : r->vars)
        if (v.first == "dir" || v.first == "file")
            out.push_back(v);
    // Only the last entry is dropped, and only when it is a "dir". For a folder holding A.txt and
    // c the list reads file, dir c, dir of the call, and c stays. An empty scan holds just the
    // echo and ends up empty.
    if (!out.empty() && out.back().first == "dir")
        out.pop_back();
    return out;
}

// A test lays out files with Make, plays its calls with Run, and then reads both sides of the
// result: the answers the server received through Answers, and the messages the user got through
// ui.
class CheckCalls : public WorkspaceTest {
  protected:
    // Events add up over several Runs of one test, so a test that compares the whole output per
    // Run has to clear them in between.
    RecordingUser ui;

    // The mode is set by chmod after the write, so the process umask has no say in it. The tests
    // that need an executable file depend on that.
    std::string Make(const std::string &name, const std::string &text, int mode = 0644)
    {
        std::string path = dir.Write("ws/" + name, text);
        chmod(path.c_str(), mode);
        return path;
    }

    // Serves the steps as the command "add" under the protocol line. The
    // server waits for the answer to each call that names a confirm
    // function "dm-..." before it goes on, except for the functions in
    // silent: an answer to one of those fails the run.
    void Run(const std::string &protocol, const std::string &steps,
             const std::set<std::string> &silent = {})
    {
        std::string scenario = protocol + "\ncommand add\n";
        size_t at = 0;
        while (at < steps.size()) {
            // A last line without a newline gives npos here: substr then takes the rest of the
            // text, and at is set to the size, which ends the loop.
            size_t end = steps.find('\n', at);
            std::string line = steps.substr(at, end - at);
            at = end == std::string::npos ? steps.size() : end + 1;
            scenario += line + "\n";
            // A line without such a function, such as client-ReconcileFlush or one with an empty
            // "confirm=", gets no expect line, so the server does not wait after it.
            size_t c = line.find("confirm=dm-");
            if (c == std::string::npos)
                continue;
            // The 8 skips "confirm=". In "confirm=dm-Check type=0" the blank is 16 past c, which
            // leaves 8 characters, "dm-Check". With no blank behind it the length is huge and
            // substr stops at the end of the line.
            std::string func = line.substr(c + 8, line.find(' ', c) - c - 8);
            if (!silent.count(func))
                scenario += "    expect " + func + "\n";
        }
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after Run still execute.
        ASSERT_TRUE(Serve(scenario, "add", &ui));
    }

    // The answers of the calls, by the function each was told to answer.
    std::map<std::string, const TestServerRecord *> Answers()
    {
        // The map owns none of the records. When several calls name the same function, the last
        // answer replaces the earlier ones. Looking up an unanswered name with [] gives a null
        // record, which is why tests ask count first where an answer may be absent.
        std::map<std::string, const TestServerRecord *> out;
        for (auto *r : server->Received())
            if (r->func.compare(0, 3, "dm-") == 0)
                out[r->func] = r;
        return out;
    }
};

// --- the type of a new file ------------------------------------------------------

TEST_F(CheckCalls, ANewFileGetsItsTypeByTheTransferLevel)
{
    Make("plain.txt", "hello\nworld\n");
    Make("run.sh", "#!/bin/sh\necho hi\n", 0755);
    // The explicit length is needed because the text starts with a NUL byte; taken as a plain C
    // string it would be empty.
    Make("data.bin", std::string("\x00\x01\x02\x03\xff", 5));
    // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
    // of the escape. The length of 6 keeps the NUL and the byte behind it.
    Make("tool", std::string("\x7f" "ELF\x00\x01", 6), 0755);
    Make("empty", "");
    // A little-endian UTF-16 byte order mark followed by "ab" and a newline, two bytes each: 2 + 3
    // * 2 = 8. The split keeps the letter a out of the \xfe escape.
    Make("wide.txt", std::string("\xff\xfe" "a\0b\0\n\0", 8));
    ASSERT_EQ(mkfifo(W("pipe").c_str(), 0644), 0);
    // The target is relative, so it is resolved from the folder the link stands in, not from the
    // directory the test runs in.
    ASSERT_EQ(symlink("plain.txt", W("link").c_str()), 0);
    ASSERT_EQ(mkdir(W("folder").c_str(), 0755), 0);

    // Rows for the same file differ in one input at a time where they can, to show what that input
    // decides: run.sh is answered as text with a message when no xfiles is sent, but as xtext
    // without one at level "0".
    struct Case {
        const char *file;
        const char *options;
        const char *xfiles; // null: not sent
        const char *type;   // null: not answered
        const char *told;   // a message the user gets, or null
    } cases[] = {
        {"plain.txt", "", nullptr, "text", nullptr},
        {"plain.txt", "", "3", "text", nullptr},
        {"plain.txt", "fileSize=4", "3", "ctext", nullptr},
        {"plain.txt", "fileSize=4", nullptr, "text", nullptr},
        {"plain.txt", "forceType=binary", "3", "binary", nullptr},
        {"run.sh", "", nullptr, "text", "run.sh - using text instead of xtext"},
        {"run.sh", "forceType=binary", nullptr, "text", "using text instead of xtext"},
        {"run.sh", "", "0", "xtext", nullptr},
        {"run.sh", "fileSize=4", "0", "text+Cx", nullptr},
        {"data.bin", "", nullptr, "binary", nullptr},
        {"data.bin", "", "6", "binary", nullptr},
        {"tool", "", nullptr, "binary", "tool - using binary instead of xbinary"},
        {"tool", "", "0", "xbinary", nullptr},
        {"link", "", "0", nullptr, "link - symlink file can't be added."},
        {"link", "", "1", "symlink", nullptr},
        {"folder", "", "6", nullptr, "folder - directory file can't be added."},
        {"wide.txt", "", "3", "binary", "wide.txt - using binary instead of utf16"},
        {"wide.txt", "", "6", "utf16", nullptr},
        {"wide.txt", "fileSize=2", "6", "utf16+C", nullptr},
        {"pipe", "", "6", nullptr, "pipe - special file can't be added."},
        {"missing", "", "3", "text", "missing - missing, assuming text."},
        {"missing", "type2=binary+w", "3", "text",
         "missing - missing, assuming text (binary+w)."},
        {"missing", "forceType=binary", "3", "binary", "missing - missing, assuming binary."},
        {"empty", "", "3", "text", "empty - empty, assuming text."},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(std::string(tc.file) + " " + tc.options + " xfiles " +
                     (tc.xfiles ? tc.xfiles : "none"));
        // Without this the messages of earlier rows would still be there, and the check for a bare
        // "done" below would fail.
        ui.events.clear();
        // A null xfiles leaves the variable out of the protocol line altogether, which is a
        // different case from sending "0". A row without a type puts dm-Checked among the silent
        // functions, so the server does not wait for an answer that must not come.
        Run(std::string("protocol server2=33") + (tc.xfiles ? std::string(" xfiles=") + tc.xfiles : ""),
            "    send client-CheckFile path=" + Quoted(W(tc.file)) + " confirm=dm-Checked " +
                tc.options + "\n",
            tc.type ? std::set<std::string>{} : std::set<std::string>{"dm-Checked"});
        auto answers = Answers();
        if (!tc.type) {
            EXPECT_EQ(answers.count("dm-Checked"), 0u);
        } else {
            ASSERT_EQ(answers.count("dm-Checked"), 1u);
            EXPECT_EQ(answers["dm-Checked"]->Get("type"), tc.type);
            // Holds for the row of the missing file too: a call that asks for the type of a new
            // file is answered "exists" even when nothing is there, and the user learns of it by
            // the message.
            EXPECT_EQ(answers["dm-Checked"]->Get("status"), "exists");
        }
        // An expected message is searched for as a part of the output, since "done" follows it. A
        // row without one demands that the user saw nothing else.
        if (tc.told)
            EXPECT_NE(ui.Joined().find(tc.told), std::string::npos) << ui.Joined();
        else
            EXPECT_EQ(ui.Joined(), "done\n");
    }
}

// --- existence and content -------------------------------------------------------

TEST_F(CheckCalls, AKnownFileIsCheckedForItsContent)
{
    Make("a.txt", "content\n");
    ASSERT_EQ(symlink("a.txt", W("link").c_str()), 0);
    const std::string digest = Md5Hex("content\n");
    // The calls are templates: the path is relative to the workspace and D stands for the real
    // digest. Both are filled in below.
    struct Case {
        const char *call;
        const char *status;
    } cases[] = {
        {"path=a.txt type=0 digest=D", "same"},
        {"path=a.txt type=0 digest=D fileSize=8", "same"},
        // Another size answers without reading the file.
        {"path=a.txt type=0 digest=D fileSize=9", "exists"},
        {"path=a.txt type=0 digest=00000000000000000000000000000000", "exists"},
        {"path=a.txt type=0", "exists"},
        {"path=missing.txt type=0 digest=D", "missing"},
        // A link stands where a text file is expected: never the same.
        {"path=link type=0 digest=D", "exists"},
    };
    std::string steps;
    int i = 0;
    for (auto &tc : cases) {
        std::string call = tc.call;
        // The path runs from behind "path=" to the first blank: in "path=a.txt type=0" that is
        // position 5, length 5. The arguments are worked out before the replacement changes the
        // string.
        call.replace(call.find("path=") + 5, call.find(' ') - 5, Quoted(W(call.substr(5, call.find(' ') - 5))));
        // Searched for only after the path was replaced, because that moves everything behind it.
        // The row with a digest of zeros and the one without a digest do not match and stay as
        // written.
        size_t d = call.find("digest=D");
        if (d != std::string::npos)
            call.replace(d, 8, "digest=" + digest);
        // Each call gets its own function, dm-C0 to dm-C6, so that one Run can carry the whole
        // table without answers replacing each other.
        steps += "    send client-CheckFile " + call + " confirm=dm-C" + std::to_string(i++) + "\n";
    }
    Run("protocol server2=33 xfiles=3", steps);
    auto answers = Answers();
    // Counting starts again so that each row meets the answer to its own call.
    i = 0;
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.call);
        std::string name = "dm-C" + std::to_string(i++);
        ASSERT_EQ(answers.count(name), 1u);
        EXPECT_EQ(answers[name]->Get("status"), tc.status);
        // The type comes back in the form the call gave it, "0", and not as a word such as "text",
        // even for the missing file and the link.
        EXPECT_EQ(answers[name]->Get("type"), "0");
    }
}

TEST_F(CheckCalls, APipeIsNeverOpenedForItsContent)
{
    FifoWatch pipe(W("pipe"));
    ASSERT_TRUE(pipe.Made());
    // The digest of an empty file: what an opened pipe without a writer
    // would give.
    std::string empty = Md5Hex("");
    std::string path = Quoted(W("pipe"));
    // The first three calls carry the digest of empty content, so reading the pipe as an empty
    // file would yield "same". The size of 0 in dm-Sized fits that digest as well, so it gives no
    // separate ground for "exists". The last call has no type and asks about a new file.
    Run("protocol server2=33 xfiles=3",
        "    send client-CheckFile path=" + path + " type=0 digest=" + empty +
            " confirm=dm-Check\n" + "    send client-CheckFile path=" + path + " type=1 digest=" +
            empty + " fileSize=0 confirm=dm-Sized\n" + "    send client-ReconcileEdit path=" +
            path + " type=0 digest=" + empty + " confirm=dm-Edit\n" +
            "    send client-CheckFile path=" + path + " confirm=dm-New\n",
        {"dm-New"});
    // Checked apart from the answers, since a status of "exists" alone would not reveal a pipe
    // that was opened and then given up.
    EXPECT_EQ(pipe.Opened(), 0) << "the pipe was opened";
    auto answers = Answers();
    for (const char *name : {"dm-Check", "dm-Sized", "dm-Edit"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(answers.count(name), 1u);
        EXPECT_EQ(answers[name]->Get("status"), "exists");
    }
    EXPECT_EQ(answers.count("dm-New"), 0u) << "a pipe cannot be added";
    std::string refused = "handle-error " + W("pipe") +
                          " - not a regular file (a pipe, socket or device); it is not opened.";
    // The whole output is compared: one error for each of the three content checks, then the plain
    // message for the new file, in the order of the calls.
    EXPECT_EQ(ui.Joined(), refused + "\n" + refused + "\n" + refused + "\nmessage info " +
                               W("pipe") + " - special file can't be added.\ndone\n");
}

TEST_F(CheckCalls, IgnoredFilesAreNotAnswered)
{
    env.Set("Q9IGNORE", ".q9ignore");
    Make(".q9ignore", "*.o\n");
    Make("x.o", "object");
    Make("x.c", "source");
    // The value of ignore matters: with client-Ack the call is answered without a type, with "yes"
    // the type of the file is worked out as well. The third call has an empty confirm function,
    // and Run adds no expect line for it.
    Run("protocol server2=33 xfiles=3",
        "    send client-CheckFile path=" + Quoted(W("x.o")) + " ignore=client-Ack confirm=dm-Ign\n" +
            "    send client-CheckFile path=" + Quoted(W("x.c")) + " ignore=client-Ack confirm=dm-Ok\n" +
            "    send client-CheckFile path=" + Quoted(W("x.c")) + " ignore=client-Ack confirm=\n" +
            "    send client-CheckFile path=" + Quoted(W("x.c")) + " ignore=yes confirm=dm-Typed\n",
        {"dm-Ign"});
    auto answers = Answers();
    EXPECT_EQ(answers.count("dm-Ign"), 0u);
    ASSERT_EQ(answers.count("dm-Ok"), 1u);
    EXPECT_FALSE(answers["dm-Ok"]->Has("type"));
    ASSERT_EQ(answers.count("dm-Typed"), 1u);
    EXPECT_EQ(answers["dm-Typed"]->Get("type"), "text");
    EXPECT_EQ(answers.size(), 2u) << "an empty confirm function gets no answer";
    EXPECT_NE(ui.Joined().find(W("x.o") + " - ignored file can't be added."), std::string::npos)
        << ui.Joined();
}

// A refused path is never read. A check the server waits on is answered
// at once all the same, as a check that could not vouch for the content
// ("exists", never "same"); a new file's type is not (it cannot be added).
TEST_F(CheckCalls, PathsOutsideTheWorkspaceAreNotLookedAt)
{
    // Written beside the workspace folder, not in it. The calls reach it by its full path and by
    // "../" from inside, so both spellings have to be refused.
    dir.Write("outside.txt", "secret\n");
    // This is the true digest of the file. If its content were read the answer would be "same", so
    // "exists" shows that it was not compared.
    const std::string digest = Md5Hex("secret\n");
    Run("protocol server2=33 xfiles=3",
        "    send client-CheckFile path=" + Quoted(dir.Path("outside.txt")) +
            " confirm=dm-New\n" + "    send client-CheckFile path=" +
            Quoted(W("../outside.txt")) + " type=0 digest=" + digest +
            " confirm=dm-Checked\n" + "    send client-ReconcileEdit path=" +
            Quoted(dir.Path("outside.txt")) + " type=1 digest=" + digest +
            " confirm=dm-Edit\n" + "    send client-ReconcileAdd dir=" + Quoted(dir.path) +
            " confirm=dm-Add\n" + "    send client-ScanDir dir=" + Quoted(dir.path) +
            " confirm=dm-Scan\n",
        {"dm-New"});
    auto answers = Answers();
    EXPECT_EQ(answers.count("dm-New"), 0u);
    ASSERT_EQ(answers.count("dm-Checked"), 1u);
    EXPECT_EQ(answers["dm-Checked"]->Get("status"), "exists");
    EXPECT_EQ(answers["dm-Checked"]->Get("type"), "0");
    ASSERT_EQ(answers.count("dm-Edit"), 1u);
    EXPECT_EQ(answers["dm-Edit"]->Get("status"), "exists");
    EXPECT_EQ(answers["dm-Edit"]->Get("type"), "1");
    std::string shown = ui.Joined();
    // Counts the refusals in the joined output; going on from at + 1 finds each one once. Five
    // calls are sent, so five are due, including the one that gets no answer.
    size_t refusals = 0;
    for (size_t at = shown.find("is not inside permitted filesystem path"); at != std::string::npos;
         at = shown.find("is not inside permitted filesystem path", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 5u) << shown;
    // The two folder calls are answered as well, with empty lists, so a server waiting on them can
    // go on.
    ASSERT_EQ(answers.count("dm-Add"), 1u);
    EXPECT_FALSE(answers["dm-Add"]->Has("file0"));
    ASSERT_EQ(answers.count("dm-Scan"), 1u);
    EXPECT_FALSE(answers["dm-Scan"]->Has("file"));
    EXPECT_EQ(Listed(answers["dm-Scan"]), Entries{});
}

// --- reconcile -------------------------------------------------------------------

std::vector<std::string> Files(const TestServerRecord *r)
{
    // Reads file0, file1 and so on up to the first number that is absent; a record without file0
    // gives an empty list.
    std::vector<std::string> out;
    for (int i = 0; r->Has("file" + std::to_string(i)); ++i)
        out.push_back(r->Get("file" + std::to_string(i)));
    return out;
}

TEST_F(CheckCalls, ReconcileReportsTheFilesTheServerDoesNotKnow)
{
    env.Set("Q9IGNORE", ".q9ignore");
    Make(".q9ignore", "*.o\n");
    Make("a.txt", "a");
    Make("B.txt", "b");
    Make("x.o", "object");
    Make("z.txt", "z");
    ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
    Make("sub/c.txt", "c");
    Make("sub/D.txt", "d");
    ASSERT_EQ(symlink("sub", W("link").c_str()), 0);

    // These calls do two jobs: they are checked for their own status, and they make the paths
    // known to the ReconcileAdd calls that follow. For that the content need not match: sub/c.txt
    // is sent with a wrong digest and is still left out of dm-All.
    std::string edits = "    send client-ReconcileEdit path=" + Quoted(W("a.txt")) + " digest=" +
                        Md5Hex("a") + " confirm=dm-E1\n" + "    send client-ReconcileEdit path=" +
                        Quoted(W("sub/c.txt")) + " digest=" + Md5Hex("other") +
                        " confirm=dm-E2\n" + "    send client-ReconcileEdit path=" +
                        Quoted(W("gone.txt")) + " digest=" + Md5Hex("g") + " confirm=dm-E3\n";
    // The order of the steps counts. dm-All and dm-Top run while the three paths are known,
    // dm-Flushed and dm-One after the flush has forgotten them. In dm-All the mapping line
    // starting with "-" takes out z.txt; dm-Top has no such line, skips the ignore rules and does
    // not go into subfolders.
    Run("protocol server2=33 xfiles=3",
        edits + "    send client-ReconcileAdd dir=" + Quoted(ws) +
            " traverse confirm=dm-All mapTable0=" + Quoted(ws + "/...") + " mapTable1=" +
            Quoted("-" + ws + "/z*") + "\n" + "    send client-ReconcileAdd dir=" + Quoted(ws) +
            " confirm=dm-Top skipIgnore mapTable0=" + Quoted(ws + "/...") + "\n" + "    send client-ReconcileFlush\n" +
            "    send client-ReconcileAdd dir=" + Quoted(W("sub")) + " confirm=dm-Flushed mapTable0=" +
            Quoted(ws + "/...") + "\n" +
            "    send client-ReconcileAdd dir=" + Quoted(W("a.txt")) + " confirm=dm-One\n");
    auto answers = Answers();
    EXPECT_EQ(answers["dm-E1"]->Get("status"), "same");
    EXPECT_EQ(answers["dm-E1"]->Get("type"), "text");
    EXPECT_EQ(answers["dm-E2"]->Get("status"), "exists");
    EXPECT_EQ(answers["dm-E3"]->Get("status"), "missing");
    // Sorted ignoring case; the known, ignored and filtered files left out;
    // a link to a folder is reported as a file; the subfolder's files
    // where it sorts.
    EXPECT_EQ(Files(answers["dm-All"]),
              (std::vector<std::string>{W(".q9ignore"), W("B.txt"), W("link"), W("sub/D.txt")}));
    // a.txt is still absent because it is known. x.o appears through skipIgnore, z.txt because
    // nothing filters it, and sub/D.txt is gone without traverse.
    EXPECT_EQ(Files(answers["dm-Top"]), (std::vector<std::string>{W(".q9ignore"), W("B.txt"),
                                                                  W("link"), W("x.o"),
                                                                  W("z.txt")}));
    // sub/c.txt was known before the flush and is now reported like any other file.
    EXPECT_EQ(Files(answers["dm-Flushed"]), (std::vector<std::string>{W("sub/c.txt"),
                                                                      W("sub/D.txt")}));
    // A file named as the folder is itself the one found.
    EXPECT_EQ(Files(answers["dm-One"]), std::vector<std::string>{W("a.txt")});
}

TEST_F(CheckCalls, ReconcileLeavesOutKnownFilesWhateverTheOrderOfTheWalk)
{
    // The folder "a" sorts before "a-b" as a name, but "a-b" sorts before
    // "a/x" as a path.
    ASSERT_EQ(mkdir(W("a").c_str(), 0755), 0);
    // The byte "-" is 0x2D and "/" is 0x2F, so as whole paths "a-b" comes first, while a walk by
    // names enters "a" first and meets "a/x" before "a-b". A comparison that steps through both
    // lists in one order would miss one of them.
    Make("a/x", "x");
    Make("a-b", "ab");
    Make("new", "n");
    Make("Q.txt", "upper");
    Make("q.txt", "lower");
    // The digest sent matches none of the files: being named in a ReconcileEdit is enough to be
    // known. The three calls share dm-Edit because their answers are not looked at.
    std::string steps;
    for (const char *known : {"a-b", "a/x", "q.txt"})
        steps += "    send client-ReconcileEdit path=" + Quoted(W(known)) + " digest=" +
                 Md5Hex("?") + " confirm=dm-Edit\n";
    steps += "    send client-ReconcileAdd dir=" + Quoted(ws) + " traverse confirm=dm-Add mapTable0=" +
             Quoted(ws + "/...") + "\n";

    // The case rule is shared by the whole process, so a value left changed by the nocase run
    // would reach later tests.
    int before = StrPtr::caseUse;
    Run("protocol server2=33 xfiles=3", steps);
    // With case counted, the known q.txt does not cover Q.txt. The list itself is still sorted
    // ignoring case, which puts "new" before "Q.txt".
    EXPECT_EQ(Files(Answers()["dm-Add"]), (std::vector<std::string>{W("new"), W("Q.txt")}));
    // On a server that ignores case the two names are one file.
    Run("protocol server2=33 xfiles=3 nocase", steps);
    EXPECT_EQ(Files(Answers()["dm-Add"]), std::vector<std::string>{W("new")});
    EXPECT_EQ(StrPtr::caseUse, before) << "the case rule is restored";
}

TEST_F(CheckCalls, AFolderThatCannotBeReadIsReportedAndTheRestScanned)
{
    Make("b.txt", "b");
    ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
    Make("sub/c.txt", "c");
    // A link whose target does not exist. Reconcile has to report it as a file, whereas the
    // listing of client-ScanDir below leaves such a link out.
    ASSERT_EQ(symlink("nowhere", W("dangling").c_str()), 0);
    int before = StrPtr::caseUse;
    // The unreadable folder comes first, so the second call also shows that its failure does not
    // carry over. The nocase protocol makes the check of the case rule at the end meaningful after
    // a failed scan.
    Run("protocol server2=33 xfiles=3 nocase",
        "    send client-ReconcileAdd dir=" + Quoted(W("missing")) + " traverse confirm=dm-None\n" +
            "    send client-ReconcileAdd dir=" + Quoted(ws) + " traverse confirm=dm-Add mapTable0=" +
            Quoted(ws + "/...") + "\n");
    auto answers = Answers();
    ASSERT_EQ(answers.count("dm-None"), 1u);
    EXPECT_TRUE(Files(answers["dm-None"]).empty());
    EXPECT_EQ(Files(answers["dm-Add"]),
              (std::vector<std::string>{W("b.txt"), W("dangling"), W("sub/c.txt")}));
    EXPECT_EQ(StrPtr::caseUse, before);
}

// --- directory scans -------------------------------------------------------------

TEST_F(CheckCalls, ScanDirListsFoldersAndFilesInOrder)
{
    Make("b.txt", "b");
    Make("A.txt", "a");
    ASSERT_EQ(mkdir(W("c").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", W("dangling").c_str()), 0);
    Run("protocol server2=33 xfiles=3",
        "    send client-ScanDir dir=" + Quoted(ws) + " confirm=dm-Scan\n" +
            "    send client-ScanDir dir=" + Quoted(W("missing")) + " confirm=dm-Missing\n");
    auto answers = Answers();
    ASSERT_EQ(answers.count("dm-Scan"), 1u);
    // The entries are bare names, not paths, in an order that ignores case: by bytes alone "A.txt"
    // would come first too, but the folder c stands among the files by its name. The dangling link
    // is not listed.
    EXPECT_EQ(Listed(answers["dm-Scan"]), (Entries{{"file", "A.txt"}, {"file", "b.txt"}, {"dir", "c"}}));
    ASSERT_EQ(answers.count("dm-Missing"), 1u);
    // A folder that is not there still gets its answer, with nothing listed, and the user is told
    // its name.
    EXPECT_EQ(Listed(answers["dm-Missing"]), Entries{});
    EXPECT_NE(ui.Joined().find("missing"), std::string::npos) << ui.Joined();
}

} // namespace
