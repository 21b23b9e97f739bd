// Commands given in the URL: the command text of a URL, the splitting of
// it into words (encoded blanks and quotes, escapes decoded, the path
// mark, the limits), and the checks with their order and messages. Then
// commands that move workspace files, through the URL and through the
// command bar of the real q9web against the model depot: the workspace
// file changes as the server asked. Last, commands typed into the command
// bar reach the server word for word as typed (revisions, ranges, "%" and
// "+" of names, client syntax), and every URL command runs in the
// workspace's root.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/web/operations/workspacetree.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wurlcommand.h"
#include "web/server/securityletters.h"

namespace {

using Words = std::vector<std::string>;

TEST(UrlCommand, TextStartsAfterTheMarkAndEndsAtTheLastQuestionMark)
{
    std::string text;
    EXPECT_TRUE(q9wUrlCommand::CommandText("/q9%20files%20//depot/...?ac=160", text));
    EXPECT_EQ(text, "files%20//depot/...");
    EXPECT_TRUE(q9wUrlCommand::CommandText("/@md=d@/q9%20a?b?ac=161", text));
    EXPECT_EQ(text, "a?b");
    EXPECT_TRUE(q9wUrlCommand::CommandText("/q9%20?ac=160", text));
    EXPECT_EQ(text, "?ac=160"); // a "?" at the start stays
    EXPECT_FALSE(q9wUrlCommand::CommandText("/files?ac=160", text));
}

// The command stands at the start of the object path, after the state
// block: a state value (the folder "cd", the file "cdf") or a folder
// whose name holds "q9 " is only a name, never a command or part of one.
TEST(UrlCommand, TheCommandStandsWhereTheObjectPathBegins)
{
    const struct {
        const char *url;
        const char *text; // null: no command
    } cases[] = {
        {"/@md=c&cd=//depot/main/q9%20tools/&c=DUp&rc=s@/q9%20files%20//depot/main/src/*.c?ac=160",
         "files%20//depot/main/src/*.c"},
        {"/@cd=//depot/main/q9%20sync%20/&c=azX&rc=s@/q9%20files%20...?ac=161", "files%20..."},
        {"/@cdf=//depot/main/q9%20tools/run.sh&rc=s@/q9%20info?ac=201", "info"},
        // A block closed by "%40", and a "%40" that is data because a
        // literal "@" closes the block.
        {"/%40cd=//d/q9%20sync%20/%40/q9%20info?ac=160", "info"},
        {"/@u=a%40/q9%20sync%20&md=d@/q9%20info?ac=160", "info"},
        // The slashes before the command, an absolute address, no state.
        {"/@md=d@//q9%20info?ac=160", "info"},
        {"http://web:8080/@cd=//d/q9%20sync%20/@/q9%20info?ac=160", "info"},
        {"/q9%20info?ac=160", "info"},
        // Names, not commands: a folder before the mark, a file page, a
        // state block that is not closed, the mark written otherwise.
        {"/x/q9%20sync?ac=160", nullptr},
        {"/@md=d@//depot/main/q9%20tools/run.sh?ac=160", nullptr},
        {"/@md=d@//depot/main/q9%20sync%20/?ac=160", nullptr},
        {"/@cd=//depot/main/q9%20sync%20/q9%20info?ac=160", nullptr},
        {"/@md=d@/Q9%20info?ac=160", nullptr},
        {"/@md=d@/q9+info?ac=160", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        std::string text;
        int found = q9wUrlCommand::CommandText(c.url, text);
        EXPECT_EQ(found, c.text != nullptr) << c.url;
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.url;
        }
        for (int action : {Ac::UrlCommandText, Ac::UrlCommandTagged, Ac::UrlCommandXml})
            EXPECT_EQ(q9wUrlCommand::InRequest(action, c.url), c.text != nullptr) << c.url;
        EXPECT_FALSE(q9wUrlCommand::InRequest(Ac::DepotTree, c.url)) << c.url;
    }
}

TEST(UrlCommand, SplitsIntoWords)
{
    const struct {
        const char *text;
        Words words;
    } cases[] = {
        {"files%20//depot/...", {"files", "//depot/..."}},
        {"%20%20files%20%20%20-m%201%20", {"files", "-m", "1"}},
        {"print%20%22//depot/a%20b.txt%22", {"print", "//depot/a b.txt"}},
        {"print%20%22%20%20lead%22%20x", {"print", "  lead", "x"}},
        {"fstat%20-Oa%20//depot/%41%42", {"fstat", "-Oa", "//depot/AB"}},
        // An encoded "%" begins one more escape...
        {"files%20a%2541", {"files", "aA"}},
        // ...but stays a plain "%" once a path mark stands.
        {"files%20//d/%2541", {"files", "//d/%41"}},
        // Lower-case hexadecimal digits are no escape...
        {"files%20a%2fb", {"files", "a%2fb"}},
        // ...but those of a byte of 0x80 and above, as links write them
        // (the command bar's typed text, a UTF-8 "é" and "→").
        {"files%20//depot/w%c3%a9%e2%86%92", {"files", "//depot/w\xC3\xA9\xE2\x86\x92"}},
        {"files%20a%E9%8f%7f", {"files", "a\xE9\x8F%7f"}},
        // An encoded blank ends a word, an encoded quote ends a quoted one.
        {"a%2520b", {"a", "b"}},
        {"a%20%22x%2522y", {"a", "x", "y"}},
        // An encoded "<" or ">" between a path and a revision marker
        // escaped twice is dropped: the form of a revision written by hand.
        {"files%20//depot/a.c%3E%2523head", {"files", "//depot/a.c#head"}},
        {"files%20c:\\x%3E%25401", {"files", "c:\\x@1"}},
        {"files%20//d/a%3E%25231,%25232%20//d/b%3E%25403", {"files", "//d/a#1,#2", "//d/b@3"}},
        // Anywhere else it is a character of the word, which the checks
        // refuse.
        {"files%20//depot/%3Ca%3E", {"files", "//depot/<a>"}},
        {"files%20c:\\x%3E", {"files", "c:\\x>"}},
        {"files%20a%3Cb", {"files", "a<b"}},
        {"files%20//depot/a%3E%2523", {"files", "//depot/a#"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        Words words;
        EXPECT_TRUE(q9wUrlCommand::Split(c.text, words)) << c.text;
        EXPECT_EQ(words, c.words) << c.text;
    }
}

// A command line as typed (the command bar's) written as command text:
// the words read back are the typed words, byte for byte.
TEST(UrlCommand, TypedWordsComeBackAsTyped)
{
    const struct {
        const char *typed;
        Words words;
    } cases[] = {
        {"files //depot/main/build.sh#1", {"files", "//depot/main/build.sh#1"}},
        {"files //depot/main/...@21", {"files", "//depot/main/...@21"}},
        {"changes -m1 @now", {"changes", "-m1", "@now"}},
        {"diff2 //depot/a.c#1 //depot/a.c#2", {"diff2", "//depot/a.c#1", "//depot/a.c#2"}},
        {"files //depot/a.c#1,#2", {"files", "//depot/a.c#1,#2"}},
        {"files //depot/a.c@1,@2", {"files", "//depot/a.c@1,@2"}},
        {"describe a#b", {"describe", "a#b"}},
        // A "%" of a name, before a path and after one, whatever follows it.
        {"files x%40y.txt //d/x%40y.txt", {"files", "x%40y.txt", "//d/x%40y.txt"}},
        {"files %2523 //d/%2523 %41%a %", {"files", "%2523", "//d/%2523", "%41%a", "%"}},
        {"files a+b //d/a+b", {"files", "a+b", "//d/a+b"}},
        {"files //alice-ws/main/build.sh#1", {"files", "//alice-ws/main/build.sh#1"}},
        {"files c:\\ws\\a.c#2", {"files", "c:\\ws\\a.c#2"}},
        {"print \"//depot/a b.txt\"", {"print", "//depot/a b.txt"}},
        {"files  //d/x?y  a&b=c", {"files", "//d/x?y", "a&b=c"}},
        {"files //d/a>b //d/<c> a|b", {"files", "//d/a>b", "//d/<c>", "a|b"}},
        {"files //d/a%3E%2523 //d/%3E%2540", {"files", "//d/a%3E%2523", "//d/%3E%2540"}},
        {"files //d/w\xC3\xA9 \x01\x7F\xFF", {"files", "//d/w\xC3\xA9", "\x01\x7F\xFF"}},
    };
    for (const auto &c : cases) {
        std::string text;
        q9wUrlCommand::WriteText(c.typed, text);
        SCOPED_TRACE(std::string(c.typed) + " -> " + text);
        // Nothing a browser reads otherwise or changes stands in the text.
        EXPECT_EQ(text.find_first_of(" \"#<>?\\"), std::string::npos);
        for (unsigned char b : text)
            EXPECT_TRUE(b > 0x20 && b < 0x7F) << (int)b;
        Words words;
        ASSERT_TRUE(q9wUrlCommand::Split(text, words));
        EXPECT_EQ(words, c.words);
        std::string url = "/@md=d@/q9%20" + text + "?ac=160", back;
        ASSERT_TRUE(q9wUrlCommand::CommandText(url.c_str(), back));
        EXPECT_EQ(back, text);
    }
}

TEST(UrlCommand, RefusesTooManyWordsAndNul)
{
    std::string text = "files";
    for (int i = 1; i < q9wUrlCommand::kMaxWords; ++i)
        text += "%20a";
    Words words;
    EXPECT_TRUE(q9wUrlCommand::Split(text, words));
    EXPECT_EQ((int)words.size(), q9wUrlCommand::kMaxWords);
    EXPECT_FALSE(q9wUrlCommand::Split(text + "%20b", words));
    EXPECT_TRUE(q9wUrlCommand::Split(text + "%20%20", words)); // blanks are no word
    EXPECT_FALSE(q9wUrlCommand::Split("print%20a%00b", words));
    EXPECT_FALSE(q9wUrlCommand::Split("print%20a%2500", words));
    EXPECT_FALSE(q9wUrlCommand::Split("print%20%22%00%22", words));
}

struct CheckCase {
    const char *name;
    Words words;
    int viewer;
    int remote;
    int flags;
    const char *message; // null: allowed
    const char *topic;
};

const CheckCase kChecks[] = {
    {"files runs", {"files", "//depot/..."}, 0, 0, 0, nullptr, nullptr},
    {"files runs in viewer mode", {"files", "//depot/..."}, 1, 1, 0, nullptr, nullptr},
    {"raw commands local only", {"files"}, 0, 1, Sec::NoRawCommands,
     "Raw Q9 command input currently is not allowed.", "securityflags"},
    {"raw commands local only: a local browser", {"files"}, 0, 0, Sec::NoRawCommands, nullptr,
     nullptr},
    {"global option", {"-p", "x"}, 0, 0, 0,
     "Error: You can not use global options with Q9 commands within Q9Web. See Q9Web help for "
     "more information.",
     "commands"},
    {"global option before the mode", {"-p"}, 1, 0, 0,
     "Error: You can not use global options with Q9 commands within Q9Web. See Q9Web help for "
     "more information.",
     "commands"},
    {"viewer mode: edit", {"edit", "//depot/a"}, 1, 0, 0,
     "Operation not allowed in browse-only mode.", "browseonly"},
    {"viewer mode: submit -d refused earlier", {"submit", "-d", "1"}, 1, 0, 0,
     "Operation not allowed in browse-only mode.", "browseonly"},
    {"denied: protect", {"protect", "-o"}, 0, 0, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"denied: trust", {"trust", "-y"}, 0, 0, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"denied: login", {"login"}, 0, 0, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"denied: logout", {"logout"}, 0, 0, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"denied: tickets", {"tickets"}, 0, 0, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"denied: set", {"set", "Q9PORT=x"}, 0, 0, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"denied: passwd", {"passwd"}, 0, 0, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"remote browsers: read-only commands only", {"edit", "//depot/a"}, 0, 1, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"local browsers may edit", {"edit", "//depot/a"}, 0, 0, 0, nullptr, nullptr},
    {"integ from a remote browser under -s i", {"integ", "a", "b"}, 0, 0, Sec::NoInteg, nullptr,
     nullptr},
    {"client needs -o", {"client"}, 0, 0, 0, "Operation requires -o flag.", "commands"},
    {"client -o runs", {"client", "-o"}, 0, 1, 0, nullptr, nullptr},
    {"the last flag counts", {"client", "-d", "-o", "x"}, 0, 0, 0, nullptr, nullptr},
    {"client -d for a local browser", {"client", "-d", "x"}, 0, 0, 0, nullptr, nullptr},
    {"client -d in viewer mode", {"client", "-d", "x"}, 1, 0, 0,
     "Operation not allowed in browse-only mode.", "commands"},
    // A browser on another host is not in browse-only mode: its change is
    // refused as its other commands that change something are.
    {"client -d for a remote browser", {"client", "-d", "x"}, 0, 1, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"client -d for a remote browser in viewer mode", {"client", "-d", "x"}, 1, 1, 0,
     "Operation not allowed in browse-only mode.", "commands"},
    {"a deletion before the last -o in viewer mode", {"client", "-d", "-o", "x"}, 1, 0, 0,
     "Operation not allowed in browse-only mode.", "commands"},
    {"a deletion before the last -o for a remote browser", {"job", "-d", "job1", "-o"}, 0, 1, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"a deletion among grouped flags for a remote browser", {"label", "-fd", "-o", "v1"}, 0, 1,
     0, "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"a deletion among grouped flags in viewer mode", {"job", "-o", "-df", "j"}, 1, 0, 0,
     "Operation not allowed in browse-only mode.", "commands"},
    {"a form read in for a remote browser", {"job", "-io", "-o"}, 0, 1, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"submit needs -c", {"submit", "-o"}, 0, 0, 0, nullptr, nullptr},
    {"submit without flags", {"submit"}, 0, 0, 0, "Operation requires -c flag.", "commands"},
    {"submit -c", {"submit", "-c", "3"}, 0, 0, 0, nullptr, nullptr},
    {"pipe character", {"files", "a|b"}, 0, 0, 0,
     "Invalid command character - '<', '|' and '>' are not allowed.", "commands"},
    {"print wildcard", {"print", "//depot/*"}, 0, 0, 0, "Wildcards are not allowed with print",
     "commands"},
    {"print dots", {"print", "//depot/..."}, 1, 1, 0, "Wildcards are not allowed with print",
     "commands"},
    {"files wildcard", {"files", "//depot/*"}, 0, 0, 0, nullptr, nullptr},
    {"print -o writes on this host", {"print", "-o", "/tmp/x", "//depot/a"}, 0, 0, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"print -qo", {"print", "-qo/tmp/x", "//depot/a"}, 0, 0, 0,
     "Operation not allowed in Q9Web Standard or Viewer mode.", "commands"},
    {"print -q", {"print", "-q", "//depot/a"}, 0, 1, 0, nullptr, nullptr},
    {"reopen symlink from a local browser", {"reopen", "-t", "symlink", "a"}, 0, 0, 0, nullptr,
     nullptr},
    {"-o with -i from a local browser", {"integ", "-o", "-i", "a", "b"}, 0, 0, 0, nullptr,
     nullptr},
    {"characters checked before print wildcards", {"print", "a*|b"}, 0, 0, 0,
     "Invalid command character - '<', '|' and '>' are not allowed.", "commands"},
};

TEST(UrlCommand, ChecksInTheirOrder)
{
    for (const CheckCase &c : kChecks) {
        q9wUrlCommand::Facts f;
        f.viewerMode = c.viewer;
        f.remote = c.remote;
        f.secFlags = c.flags;
        q9wUrlCommand::Refusal r = q9wUrlCommand::Check(c.words, f);
        if (!c.message) {
            EXPECT_EQ(r.message, nullptr) << c.name << ": " << r.message;
            continue;
        }
        ASSERT_NE(r.message, nullptr) << c.name;
        EXPECT_STREQ(r.message, c.message) << c.name;
        EXPECT_STREQ(r.topic, c.topic) << c.name;
    }
}

// The checks that only remote browsers meet, reached through a command a
// remote browser may otherwise run (the reopen and integ commands are
// not read-only, so the allow list refuses them first: both orders end in
// a refusal).
TEST(UrlCommand, RemoteOnlyChecks)
{
    q9wUrlCommand::Facts remote;
    remote.remote = 1;
    EXPECT_NE(q9wUrlCommand::Check({"reopen", "-t", "symlink", "a"}, remote).message, nullptr);
    remote.secFlags = Sec::NoInteg;
    EXPECT_NE(q9wUrlCommand::Check({"integ", "a", "b"}, remote).message, nullptr);
    // -o with -i on a read-only command.
    remote.secFlags = 0;
    EXPECT_STREQ(q9wUrlCommand::Check({"client", "-i", "-o"}, remote).message,
                 "The flags -o and -i cannot be used in the same command.");
    EXPECT_EQ(q9wUrlCommand::Check({"client", "-i", "-o"}, q9wUrlCommand::Facts()).message,
              nullptr);
}

// What a command names, whose page a refusal or a postponed login links
// to instead of the command: a form, or a depot path.
TEST(UrlCommand, ObjectsNamed)
{
    struct Case {
        Words words;
        int formPage;
        const char *object;
    } cases[] = {
        {{"job", "-d", "job000006"}, 111, "job000006"},
        {{"job", "-d", "-o", "job000006"}, 111, "job000006"},
        {{"label", "-d", "-f", "v1"}, 16, "v1"},
        {{"branch", "-d", "b"}, 14, "b"},
        {{"client", "-d", "spare-ws", "-f"}, 15, "spare-ws"},
        {{"workspace", "-d", "w"}, 15, "w"},
        {{"user", "-d", "bob"}, 17, "bob"},
        {{"change", "-d", "29"}, 10, "29"},
        {{"job", "-d"}, 0, ""},
        {{"revert", "//..."}, 0, "//..."},
        {{"revert", "-a", "//depot/main/..."}, 0, "//depot/main/..."},
        {{"sync", "//depot/main/src/*.c#head"}, 0, "//depot/main/src/*.c"},
        {{"sync", "//depot/main/src/util.c@12"}, 0, "//depot/main/src/util.c"},
        {{"integ", "-b", "br", "//depot/rel/", "//depot/x"}, 0, "//depot/rel/"},
        {{"edit", "util.c"}, 0, ""},
        {{"counter", "-d", "x"}, 0, ""},
        {{}, 0, ""},
    };
    for (const Case &c : cases) {
        std::string object = "(unchanged)";
        std::string text;
        for (const std::string &w : c.words)
            text += w + " ";
        EXPECT_EQ(q9wUrlCommand::ObjectOf(c.words, object), c.formPage) << text;
        EXPECT_EQ(object, c.object) << text;
    }
}

TEST(UrlCommand, ReadOnlyCommands)
{
    using Words = std::vector<std::string>;
    struct Case {
        Words words;
        int readOnly;
    } cases[] = {
        {{"files", "//depot/..."}, 1},
        {{"client", "-o"}, 1},
        {{"print", "-q", "//depot/a"}, 1},
        {{"client", "-d", "x"}, 0},
        {{"client"}, 0},
        {{"edit", "//depot/a"}, 0},
        {{"sync"}, 0},
        {{"print", "-o", "x", "//depot/a"}, 0},
        {{}, 0},
        // Flags after "-d" keep the deletion a change.
        {{"client", "-d", "x", "-i"}, 0},
        {{"client", "-d", "-f", "x"}, 0},
        {{"client", "-d", "x", "-f"}, 0},
        {{"label", "-d", "-f", "v1"}, 0},
        {{"branch", "-f", "-d", "b"}, 0},
        {{"job", "-d", "job000001", "-t"}, 0},
        {{"client", "-o", "-d", "x"}, 0},
        // A "-d" before the last "-o" deletes all the same, also within a
        // group of flags; a form read in ("-i") is a change too.
        {{"job", "-d", "job000006", "-o"}, 0},
        {{"job", "-d", "-o", "job000006"}, 0},
        {{"client", "-fd", "-o", "x"}, 0},
        {{"label", "-df", "-o", "v1"}, 0},
        {{"client", "-i", "-o"}, 0},
        {{"job", "-o", "-fi"}, 0},
        // Only the flags of a showing leave it one: any other, in either
        // case, alone or in a group, counts as a change.
        {{"job", "-D", "job000006", "-o"}, 0},
        {{"job", "-o", "-I"}, 0},
        {{"job", "-Do", "job000006"}, 0},
        {{"job", "-oD", "job000006"}, 0},
        {{"job", "-o", "-O", "job000006"}, 0},
        {{"job", "-f", "job000006"}, 0},
        {{"job", "--d", "-o", "job000006"}, 0},
        {{"job", "-o", "--", "job000006"}, 0},
        {{"client", "-o", "-x", "ws"}, 0},
        {{"change", "-o", "-u", "12"}, 0},
        // Flags after "-o" keep it a showing.
        {{"client", "-o", "-t", "tmpl", "x"}, 1},
        {{"label", "-o", "v1"}, 1},
        {{"change", "-o", "-f", "12"}, 1},
        {{"user", "-o", "alice"}, 1},
        {{"job", "-of", "job000006"}, 1},
        {{"job", "-oo", "job000006"}, 1},
        {{"client", "-ot", "tmpl", "x"}, 1},
        {{"client", "-o", "-ttmpl", "x"}, 1},
    };
    for (const Case &c : cases) {
        std::string text;
        for (const std::string &w : c.words)
            text += w + " ";
        EXPECT_EQ(q9wUrlCommand::IsReadOnly(c.words), c.readOnly) << text;
    }
}

// --- in the workspace ----------------------------------------------------------

// A command that moves a workspace file, run from a URL and from the
// command bar, each on a file of its own.
struct WorkspaceCommand {
    const char *words; // the command before the file
    const char *file;  // below //depot/, the same below the workspace
    const char *bytes; // the file's bytes afterwards; null: not there
    bool writable;
    const char *stateHas; // a line of the depot's state afterwards
    const char *stateNot; // a line it no longer holds
};

const WorkspaceCommand kWorkspaceCommands[] = {
    {"edit", "edit-url.txt", "edit\n", true, "open //depot/edit-url.txt edit", nullptr},
    {"edit", "edit-bar.txt", "edit\n", true, "open //depot/edit-bar.txt edit", nullptr},
    {"delete", "delete-url.txt", nullptr, false, "open //depot/delete-url.txt delete", nullptr},
    {"delete", "delete-bar.txt", nullptr, false, "open //depot/delete-bar.txt delete", nullptr},
    {"revert", "revert-url.txt", "kept\n", false, "have //depot/revert-url.txt 1",
     "open //depot/revert-url.txt"},
    {"revert", "revert-bar.txt", "kept\n", false, "have //depot/revert-bar.txt 1",
     "open //depot/revert-bar.txt"},
    {"sync -f", "sync-url.txt", "two\n", false, "have //depot/sync-url.txt 2", nullptr},
    {"sync -f", "sync-bar.txt", "two\n", false, "have //depot/sync-bar.txt 2", nullptr},
};

class UrlCommandWorkspace : public WorkspaceTree {
  protected:
    static std::string Fixture()
    {
        std::string have, one, two;
        for (const WorkspaceCommand &c : kWorkspaceCommands) {
            std::string depot = std::string("//depot/") + c.file;
            std::string word = c.words;
            have += "    have " + depot + " 1\n";
            if (word == "revert")
                have += "    open " + depot + " edit\n";
            std::string content = word == "revert" ? "kept" : word == "sync -f" ? "one" : word;
            one += "    add " + depot + " content=\"" + content + "\\n\"\n";
            if (word == "sync -f")
                two += "    edit " + depot + " content=\"two\\n\"\n";
        }
        return have +
               "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"One.\\n\"\n" +
               one +
               "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"Two.\\n\"\n" +
               two;
    }
    // The opened files changed in the workspace, and a file to be synced
    // scribbled on.
    void Prepare() override
    {
        for (const WorkspaceCommand &c : kWorkspaceCommands) {
            std::string word = c.words;
            if (word == "revert" || word == "sync -f")
                Write(Local(c.file), "scribbled\n");
        }
    }
    // The command's output, through the URL or through the command bar
    // (its post, then the page it sends the browser to).
    HttpAnswer Run(const std::string &command, bool bar)
    {
        if (!bar) {
            std::string target = "/q9%20" + command + "?ac=160";
            for (size_t at; (at = target.find(' ')) != std::string::npos;)
                target.replace(at, 1, "%20");
            return Page(target);
        }
        std::string field = command;
        for (char &c : field)
            c = c == ' ' ? '+' : c;
        // The bar's fields in the order of the form.
        HttpAnswer posted =
            Submit("/@md=d@//depot/?ac=163", "q9=" + field + "&q9go=Go&tagged=text");
        EXPECT_EQ(posted.status, 303) << posted.raw;
        const std::string *location = posted.Header("location");
        if (!location)
            return posted;
        size_t path = location->find('/', location->find("//") + 2);
        return Page(location->substr(path));
    }
};

TEST_F(UrlCommandWorkspace, CommandsChangeTheWorkspaceFileAsTheServerAsked)
{
    ASSERT_TRUE(StartOn(Fixture()));
    for (const WorkspaceCommand &c : kWorkspaceCommands) {
        bool bar = Has(c.file, "-bar");
        std::string command = std::string(c.words) + " //depot/" + c.file;
        SCOPED_TRACE(command + (bar ? " from the command bar" : " from the URL"));
        HttpAnswer a = Run(command, bar);
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, std::string("//depot/") + c.file)) << a.body;
        EXPECT_FALSE(Has(a.body, "no workspace root is set")) << a.body;
        EXPECT_FALSE(Has(a.body, "not under")) << a.body;
        std::string local = Local(c.file);
        if (c.bytes) {
            EXPECT_EQ(Read(local), c.bytes);
            EXPECT_EQ(Writable(local), c.writable);
        } else {
            EXPECT_FALSE(Exists(local));
        }
    }
    StopAll();
    for (const WorkspaceCommand &c : kWorkspaceCommands) {
        SCOPED_TRACE(c.file);
        if (c.stateHas) {
            EXPECT_EQ(StateLines(c.stateHas).size(), 1u) << server.ModelState();
        }
        if (c.stateNot) {
            EXPECT_TRUE(StateLines(c.stateNot).empty()) << server.ModelState();
        }
    }
}

} // namespace

// --- typed into the command bar ----------------------------------------------

namespace {

// A command typed into the command bar: the command the server ran, its
// arguments (joined by blanks) and a text of the page it answers.
struct TypedCommand {
    const char *typed;
    const char *command;
    const char *args;
    const char *shown;
};

const TypedCommand kTyped[] = {
    {"files //depot/main/build.sh#1", "files", "//depot/main/build.sh#1",
     "//depot/main/build.sh#1 - add change 1"},
    {"files //depot/main/build.sh@rel-1", "files", "//depot/main/build.sh@rel-1",
     "//depot/main/build.sh#1 - add change 1"},
    {"files //depot/main/build.sh@2", "files", "//depot/main/build.sh@2",
     "//depot/main/build.sh#2 - edit change 2"},
    {"files //depot/main/build.sh#1,#1", "files", "//depot/main/build.sh#1,#1",
     "//depot/main/build.sh#1 - add change 1"},
    {"files //depot/main/build.sh@1,@1", "files", "//depot/main/build.sh@1,@1",
     "//depot/main/build.sh#1 - add change 1"},
    {"print -q //depot/main/build.sh#1", "print", "-q //depot/main/build.sh#1", "first line"},
    // A name with "@" is written with its escape, as the pages show it.
    {"files //depot/main/x%40y.txt", "files", "//depot/main/x%40y.txt",
     "//depot/main/x%40y.txt#1 - add change 1"},
    {"files //depot/main/a+b.txt", "files", "//depot/main/a+b.txt",
     "//depot/main/a+b.txt#1 - add change 1"},
    {"files //alice-ws/main/build.sh#1", "files", "//alice-ws/main/build.sh#1",
     "//depot/main/build.sh#1 - add change 1"},
    // A relative path names a file of the workspace.
    {"files main/build.sh", "files", "main/build.sh", "//depot/main/build.sh#2 - edit change 2"},
    {"files main/x%40y.txt", "files", "main/x%40y.txt", "//depot/main/x%40y.txt#1 - add change 1"},
    {"sync //depot/main/build.sh#1", "sync", "//depot/main/build.sh#1", "//depot/main/build.sh#1"},
};

class CommandBarRoad : public WorkspaceTree {
  protected:
    bool StartRoad(const std::vector<std::string> &args = {"-a", "-u", "alice", "-c", "alice-ws"})
    {
        return StartOn("    have //depot/main/build.sh 2\n"
                       "change 1 submitted user=alice client=alice-ws time=1704106800 "
                       "desc=\"One.\\n\"\n"
                       "    add //depot/main/build.sh content=\"first line\\n\"\n"
                       "    add //depot/main/x@y.txt content=\"at\\n\"\n"
                       "    add //depot/main/a+b.txt content=\"plus\\n\"\n"
                       "change 2 submitted user=alice client=alice-ws time=1704110400 "
                       "desc=\"Two.\\n\"\n"
                       "    edit //depot/main/build.sh content=\"second line\\n\"\n"
                       "label rel-1 owner=alice desc=\"r\\n\" update=1704103200 "
                       "access=1704103200\n"
                       "    file //depot/main/build.sh 1\n",
                       args);
    }
    // The bar's form posted as a browser posts it from a folder page, and
    // the address it sends the browser to requested as the browser does.
    HttpAnswer Typed(const std::string &typed)
    {
        HttpAnswer posted = Submit("/@md=d@//depot/main/?ac=163",
                                   "q9=" + FormEncode(typed) + "&q9go=Go&tagged=text");
        EXPECT_EQ(posted.status, 303) << posted.raw;
        const std::string *location = posted.Header("location");
        if (!location)
            return posted;
        std::string own = Url("/");
        EXPECT_EQ(location->compare(0, own.size(), own), 0) << *location;
        return Page(location->substr(own.size() - 1));
    }
    // The page's text with the references a browser decodes.
    static std::string Text(const std::string &body)
    {
        std::string out = body;
        for (size_t at; (at = out.find("&#x2F;")) != std::string::npos;)
            out.replace(at, 6, "/");
        return out;
    }
    // After StopAll: each run of command, its arguments joined by blanks
    // and the directory it ran in.
    std::vector<std::pair<std::string, std::string>> Runs(const std::string &command) const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const TestServerRecord *r : server.Received("user-" + command)) {
            std::string joined;
            for (const std::string &a : r->Args())
                joined += (joined.empty() ? "" : " ") + a;
            out.emplace_back(joined, r->Get("cwd"));
        }
        return out;
    }
};

TEST_F(CommandBarRoad, TypedCommandsReachTheServerAsTyped)
{
    ASSERT_TRUE(StartRoad());
    for (const TypedCommand &c : kTyped) {
        SCOPED_TRACE(c.typed);
        HttpAnswer a = Typed(c.typed);
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(Text(a.body), c.shown)) << a.body;
    }
    // The sync wrote the revision asked for.
    EXPECT_EQ(Read(Local("main/build.sh")), "first line\n");
    StopAll();
    std::map<std::string, size_t> next;
    for (const TypedCommand &c : kTyped) {
        SCOPED_TRACE(c.typed);
        std::vector<std::pair<std::string, std::string>> runs = Runs(c.command);
        size_t &i = next[c.command];
        ASSERT_LT(i, runs.size());
        EXPECT_EQ(runs[i].first, c.args);
        // Every command runs in the workspace's root.
        EXPECT_EQ(runs[i].second, top + "/alice");
        ++i;
    }
    EXPECT_EQ(StateLines("have //depot/main/build.sh").size(), 1u) << server.ModelState();
    EXPECT_EQ(StateLines("have //depot/main/build.sh 1").size(), 1u) << server.ModelState();
}

// A relative path given in the URL, too, names a file of the workspace:
// the server hears of no folder of the host q9web runs on.
TEST_F(CommandBarRoad, RelativePathsOfUrlCommandsAreInTheWorkspace)
{
    ASSERT_TRUE(StartRoad());
    HttpAnswer a = Page("/q9%20files%20main/build.sh?ac=160");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(Text(a.body), "//depot/main/build.sh#2 - edit change 2")) << a.body;
    char own[4096];
    ASSERT_NE(getcwd(own, sizeof own), nullptr);
    EXPECT_FALSE(Has(a.body, own)) << a.body;
    StopAll();
    std::vector<std::pair<std::string, std::string>> runs = Runs("files");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, "main/build.sh");
    EXPECT_EQ(runs[0].second, top + "/alice");
}

// A workspace without a root of its own ("null"): a relative path has no
// folder to be in, and the directory the server hears of is the
// workspace's name in client syntax, no folder of the host q9web runs on.
class UrlCommandNullRoot : public WebHarness {};

TEST_F(UrlCommandNullRoot, NoFolderOfThisHostIsSent)
{
    ASSERT_TRUE(server.StartModel(
        "level 33\nsecurity none\n"
        "depot depot type=local desc=\"d\\n\" time=1704103200\n"
        "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
        "client null-ws owner=alice host=\"\" root=null desc=\"n\\n\" update=1704103200 "
        "access=1704103200\n"
        "    view //depot/... //null-ws/...\n"
        "change 1 submitted user=alice client=null-ws time=1704106800 desc=\"One.\\n\"\n"
        "    add //depot/a.txt content=\"a\\n\"\n"));
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "null-ws"}));
    HttpAnswer a = Get("/q9%20files%20a.txt?ac=160", {"Referer: " + Url("/")});
    EXPECT_EQ(a.status, 200) << a.raw;
    char own[4096];
    ASSERT_NE(getcwd(own, sizeof own), nullptr);
    EXPECT_EQ(a.body.find(own), std::string::npos) << a.body;
    StopAll();
    std::vector<const TestServerRecord *> files = server.Received("user-files");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->Args(), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(files[0]->Get("cwd"), "//null-ws");
}

// A browser on another host is refused a command that would change a
// form for what it is, not for a browse-only mode it is not in.
TEST_F(CommandBarRoad, ARemoteBrowsersChangeIsRefusedForWhatItIs)
{
    ASSERT_TRUE(StartRoad());
    HttpAnswer a =
        GetFrom("127.0.0.2", "/q9%20client%20-d%20alice-ws?ac=160", {"Referer: " + Url("/")});
    EXPECT_TRUE(Has(a.body, "Operation not allowed in Q9Web Standard or Viewer mode.")) << a.body;
    EXPECT_FALSE(Has(a.body, "browse-only")) << a.body;
    StopAll();
    EXPECT_TRUE(server.Received("user-client").empty());
}

} // namespace
