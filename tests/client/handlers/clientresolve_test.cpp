// Resolves driven by the test server over a real socket: three-way and
// two-way merges decided automatically or by the user's answers, the
// result installed in the workspace and the answer checked by the server
// (function, choice, digest, force); action resolves answered, previewed
// and refused.
#include "client/handlers/clientresolve.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>

#include "client/client.h"
#include "tests/client/clienttest.h"
#include "tests/client/scripteduser.h"
#include "tests/client/handlers/workspacetest.h"

using namespace clienttest;

namespace {

// The text is not escaped, so a path that holds a quote or a backslash would break the scenario
// line it is put into.
std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// Lists a folder by name so that a test can compare its whole content, which also catches a
// leftover file whose name the test could not predict. The set makes the scan order irrelevant. A
// failed scan gives an empty set rather than an error, and that cannot equal the non-empty sets
// the tests expect.
std::set<std::string> Entries(const std::string &path)
{
    std::set<std::string> names;
    Error e;
    std::unique_ptr<FileSys> d(FileSys::Create(TypeBinary));
    d->SetPath(StrRef(path.c_str()));
    std::unique_ptr<StrBufArray> list(d->ScanDir(&e));
    for (int i = 0; list && i < list->Count(); ++i)
        names.insert(list->Get(i)->Text());
    return names;
}

// Resolve starts a new server through Serve, so Outcomes and server->Received speak of the latest
// Resolve alone. The scripted user lives as long as the test: its answers, prompts and events
// carry over from one Resolve to the next unless the test resets them.
class ResolveCalls : public WorkspaceTest {
  protected:
    ScriptedUser ui;

    // Serves the steps as the command "resolve" to the scripted user.
    bool Resolve(const std::string &steps) { return Serve("command resolve\n" + steps, "resolve", &ui); }

    // The outcome the server saw for each resolve, in order.
    std::vector<std::string> Outcomes(const char *kind = "merge")
    {
        std::vector<std::string> out;
        for (auto *r : server->Events(kind))
            out.push_back(r->Field("outcome"));
        return out;
    }
};

// A merge whose chunks change the file on both sides without a conflict.
const char kClean[] = " 15:\"a\\n\" 10:\"t\\n\" 15:\"b\\n\" 12:\"y\\n\"";
// Both sides replace the same line: in the forced case below, "o" comes out under the ORIGINAL
// marker, "t" under THEIRS and "y" under YOURS, while "a" and "c" stand outside the markers.
const char kConflict[] = " 15:\"a\\n\" 17:\"o\\n\" 26:\"t\\n\" 28:\"y\\n\" 15:\"c\\n\"";

TEST_F(ResolveCalls, AutomaticThreeWayMergesAnswerWithTheDigestOfTheirChoice)
{
    // The options hold both what the server sends, such as auto=safe, and what it checks in the
    // answer, such as outcome=skipped. A wrong answer therefore shows up as Resolve returning
    // false.
    struct Case {
        const char *name;
        std::string chunks;
        std::string yours; // the workspace file before
        std::string options;
        std::string workspace; // afterwards
    } cases[] = {
        {"merged", kClean, "a\nb\ny\n", "auto=auto outcome=merged", "a\nt\nb\ny\n"},
        {"safe skips a merge", kClean, "a\nb\ny\n", "auto=safe outcome=skipped", "a\nb\ny\n"},
        {"theirs when yours did not change", " 15:\"a\\n\" 10:\"t\\n\"", "a\n",
         "auto=safe outcome=theirs force=theirs", "a\nt\n"},
        {"theirs when nothing changed", " 15:\"a\\n\"", "a\n", "auto=auto outcome=theirs force=no",
         "a\n"},
        // A change in the first chunk counts: yours is kept.
        {"yours when theirs did not change", " 12:\"y\\n\" 15:\"a\\n\"", "y\na\n",
         "auto=auto outcome=yours", "y\na\n"},
        {"a conflict is skipped", kConflict, "a\ny\nc\n", "auto=auto outcome=skipped",
         "a\ny\nc\n"},
        {"a forced conflict is an edit with markers", kConflict, "a\ny\nc\n",
         "auto=force outcome=edit base=b#1 theirs=t#2 yours=mine",
         "a\n>>>> ORIGINAL b#1\no\n==== THEIRS t#2\nt\n==== YOURS mine\ny\n<<<<\nc\n"},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        dir.Write("ws/file.txt", tc.yours);
        ASSERT_TRUE(Resolve("    merge " + Quoted(W("file.txt")) + tc.chunks + " " + tc.options +
                            " perms=rw\n"));
        EXPECT_EQ(Outcomes().size(), 1u);
        EXPECT_EQ(ReadFile(W("file.txt")), tc.workspace);
        EXPECT_EQ(Entries(ws), std::set<std::string>{"file.txt"}) << "no temporary file is left";
    }
}

TEST_F(ResolveCalls, TheUsersAnswersDecideAndAreConfirmed)
{
    // The rows share kClean. Taking theirs leaves the lines a, t, b: the server's "t" comes in and
    // the user's "y" is lost, which is why "at" needs the second answer "y". In the third row "zz"
    // is no valid answer, so the client has to ask again before "ay" counts.
    struct Case {
        const char *name;
        std::vector<std::string> answers;
        std::string options;
        std::string workspace;
    } cases[] = {
        {"return takes the merge", {""}, "outcome=merged", "a\nt\nb\ny\n"},
        {"theirs over your changes is forced", {"at", "y"}, "outcome=theirs force=yes",
         "a\nt\nb\n"},
        {"yours", {"zz", "ay"}, "outcome=yours", "a\nb\ny\n"},
        {"skip declines", {"s"}, "outcome=skipped", "a\nb\ny\n"},
        {"a failed prompt declines", {}, "outcome=skipped", "a\nb\ny\n"},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        dir.Write("ws/file.txt", "a\nb\ny\n");
        ui.answers.assign(tc.answers.begin(), tc.answers.end());
        // Cleared so that the check for a prompt below speaks of this row and not of an earlier
        // one.
        ui.prompts.clear();
        ASSERT_TRUE(Resolve("    merge " + Quoted(W("file.txt")) + kClean + " " + tc.options + "\n"));
        EXPECT_EQ(ReadFile(W("file.txt")), tc.workspace);
        EXPECT_FALSE(ui.prompts.empty());
        EXPECT_EQ(Entries(ws), std::set<std::string>{"file.txt"});
    }
}

TEST_F(ResolveCalls, AnEditedResultIsInstalledAsAnEdit)
{
    dir.Write("ws/file.txt", "a\ny\nc\n");
    // Plays the editor by overwriting the file the client hands over. The stream closes when the
    // lambda returns, so the text is on disk before the client goes on.
    ui.onEdit = [](FileSys *f) {
        std::ofstream out(f->Path()->Text(), std::ios::trunc);
        out << "a\nresolved\nc\n";
    };
    ui.answers = {"e", ""};
    ASSERT_TRUE(Resolve("    merge " + Quoted(W("file.txt")) + kConflict + " outcome=edit\n"));
    EXPECT_EQ(ReadFile(W("file.txt")), "a\nresolved\nc\n");
    // The second prompt follows the edit and now offers "ae" as its default, so the empty second
    // answer accepts the edited text.
    EXPECT_EQ(ui.prompts[1], "Accept(a) Edit(e) Diff(d) Merge (m) Skip(s) Help(?) ae: ");
    ASSERT_EQ(server->Received("dm-Merged").size(), 1u);
    EXPECT_FALSE(server->Received("dm-Merged")[0]->Has("digest"));
}

TEST_F(ResolveCalls, AFailedInstallIsAskedAgainABoundedNumberOfTimesThenDeclined)
{
    // A directory in the workspace file's place cannot be replaced.
    ASSERT_EQ(mkdir(W("file.txt").c_str(), 0755), 0);
    // Twenty answers are far more than the five prompts allowed below, so it must be the client's
    // own limit that ends the questions and not a script that has run out.
    ui.answers.assign(20, "am");
    ASSERT_TRUE(Resolve("    merge " + Quoted(W("file.txt")) + kClean + " outcome=skipped\n"));
    EXPECT_GT(ui.prompts.size(), 1u);
    EXPECT_LE(ui.prompts.size(), 5u);
    EXPECT_EQ(Entries(ws), std::set<std::string>{"file.txt"});

    // An automatic choice is not retried.
    ui.prompts.clear();
    ASSERT_TRUE(Resolve("    merge " + Quoted(W("file.txt")) + kClean +
                        " auto=auto outcome=skipped\n"));
    EXPECT_TRUE(ui.prompts.empty());
}

TEST_F(ResolveCalls, PathsOutsideTheWorkspaceAreRefusedAndDeclined)
{
    dir.Write("outside.txt", "a\nb\ny\n");
    // An absolute path beside the workspace, one that starts in the workspace but climbs out with
    // "..", and a relative one.
    for (std::string path : {dir.Path("outside.txt"), W("../outside.txt"), std::string("rel.txt")}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(Resolve("    merge " + Quoted(path) + kClean + " auto=auto outcome=skipped\n"));
        EXPECT_EQ(ReadFile(dir.Path("outside.txt")), "a\nb\ny\n");
        EXPECT_TRUE(ui.Told("error")) << ui.Joined();
        // The parent folder is listed, so a temporary file made next to outside.txt would be found
        // as well.
        EXPECT_EQ(Entries(dir.path), (std::set<std::string>{"outside.txt", "ws"}));
    }
}

TEST_F(ResolveCalls, TwoWayMergesReplaceTheFileWithTheirsOnly)
{
    // The length is given because the text holds a zero byte: four letters and two control bytes
    // make 6, while a plain C string would end after "mine".
    const std::string yours("mine\0\x01", 6);
    // The base digest tells the rows apart. If it matches yours, theirs can be taken without loss;
    // if it differs, both sides changed and the merge is skipped; if it is absent, even auto=force
    // skips.
    struct Case {
        const char *name;
        std::string options;
        std::string workspace;
    } cases[] = {
        // The base's digest equals yours': only theirs changed.
        {"theirs changed", "digest=" + Md5Hex(yours) + " auto=auto outcome=theirs", "their\xff"},
        {"both changed", "digest=" + Md5Hex("base") + " auto=auto outcome=skipped", yours},
        {"no base digest", "auto=force outcome=skipped", yours},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        dir.Write("ws/file.bin", yours);
        ASSERT_TRUE(Resolve("    merge " + Quoted(W("file.bin")) +
                            " 0:hex:7468 0:hex:656972ff two type=1 " + tc.options + "\n"));
        EXPECT_EQ(ReadFile(W("file.bin")), tc.workspace);
        EXPECT_EQ(Entries(ws), std::set<std::string>{"file.bin"});
    }
}

// --- action resolves -------------------------------------------------------------

TEST_F(ResolveCalls, ActionResolvesAnswerTheChosenOption)
{
    // The auto word names the server's recommendation, which an empty answer or "a" accepts. With
    // auto=skip there is none, so "a" counts as unknown and the dialogue goes on to "?" and then
    // "am". Likewise without=merge makes "am" unknown, and "at" decides.
    struct Case {
        const char *name;
        std::vector<std::string> answers;
        std::string options;
        std::string outcome;
    } cases[] = {
        {"return takes the recommendation", {""}, "auto=merge", "merge"},
        {"each word", {"at"}, "auto=merge", "theirs"},
        {"ay", {"ay"}, "auto=theirs", "yours"},
        {"skip goes to the decline function", {"s"}, "auto=theirs", "skip"},
        {"the auto word", {"a"}, "auto=yours", "yours"},
        {"the auto word without a recommendation is unknown", {"a", "?", "am"}, "auto=skip",
         "merge"},
        {"an option the server did not describe is unknown", {"am", "at"},
         "auto=theirs without=merge", "theirs"},
        {"a failed prompt skips", {}, "auto=theirs", "skip"},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        ui.answers.assign(tc.answers.begin(), tc.answers.end());
        ui.events.clear();
        ASSERT_TRUE(Resolve("    actionresolve " + tc.options + " outcome=" + tc.outcome + "\n"));
        EXPECT_EQ(Outcomes("actionresolve"), std::vector<std::string>{tc.outcome});
    }
    // The dialogue's texts come from the server.
    ui.answers = {"zz", "?", ""};
    ui.prompts.clear();
    ui.events.clear();
    // One dialogue takes three answers here: an unknown word, a call for help, and an empty line
    // that accepts the "ay" shown at the end of the prompt.
    ASSERT_TRUE(Resolve("    actionresolve auto=yours type=filetype outcome=yours\n"));
    EXPECT_EQ(ui.prompts[0], "Accept(at/ay/am) Skip(s) Help(?) ay: ");
    EXPECT_TRUE(ui.Told("Resolving filetype:")) << ui.Joined();
    EXPECT_TRUE(ui.Told("Theirs: use their action"));
    EXPECT_TRUE(ui.Told("Unknown answer 'zz'."));
    EXPECT_TRUE(ui.Told("Help for the filetype resolve."));
}

TEST_F(ResolveCalls, APreviewShowsTheActionsAndAnswersNothing)
{
    ASSERT_TRUE(Resolve("    actionresolve preview auto=merge outcome=none\n"
                        "    send client-OutputInfo data=after level=0\n"));
    EXPECT_TRUE(ui.prompts.empty());
    EXPECT_TRUE(ui.Told("Merged: combine both actions")) << ui.Joined();
    // Neither of the two answer functions may be called, since a preview must leave the resolve
    // undecided.
    EXPECT_TRUE(server->Received("dm-ResolvedAction").empty());
    EXPECT_TRUE(server->Received("dm-ResolveSkipped").empty());
}

TEST_F(ResolveCalls, AnActionResolveWithoutBothAnswersIsRefused)
{
    for (const char *missing : {"nodecline", "noconfirm"}) {
        SCOPED_TRACE(missing);
        // An answer is laid ready so that a prompt would use it up; a count still at one proves
        // that none was made.
        ui.answers = {"at"};
        ui.events.clear();
        ASSERT_TRUE(Resolve(std::string("    actionresolve auto=theirs outcome=none ") + missing +
                            "\n    send client-OutputInfo data=after level=0\n"));
        EXPECT_EQ(ui.answers.size(), 1u) << "nobody was asked";
        EXPECT_TRUE(ui.Told("confirm/decline")) << ui.Joined();
        EXPECT_TRUE(server->Received("dm-ResolvedAction").empty());
        EXPECT_TRUE(server->Received("dm-ResolveSkipped").empty());
    }
}

} // namespace
