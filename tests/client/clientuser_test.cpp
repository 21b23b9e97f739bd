// The console defaults of ClientUser: what each callback writes, reads
// and runs.
#include "client/clientuser.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

#include "client/clientmerge.h"
#include "support/msgs.h"
#include "sys/charset/charsetapi.h"
#include "sys/enviro.h"
#include "sys/files/filesys.h"
#include "tests/client/clienttest.h"

using namespace clienttest;

namespace {

// A console user whose program settings come from a fresh Enviro, so
// that what a test puts into the environment is what it reads.
class ConsoleUser : public ClientUser {
  public:
    // SetClient gets no Client, just the address of env. Members are built before the constructor
    // body runs, so the pointer already refers to a complete Enviro here.
    ConsoleUser() { SetClient(nullptr, &env); }
    Enviro env;
};

// Owns one FileSys for the length of a scope and deletes it at the end. Tests hand f to the
// callbacks as a borrowed pointer, so a callback must not delete it.
struct FileObject {
    FileSys *f;
    FileObject(int type, const std::string &path) : f(FileSys::Create(type))
    {
        // Setting the path creates nothing on disk. Tests whose program just records its arguments
        // can therefore name files that do not exist.
        f->SetPath(StrRef(path.c_str()));
    }
    ~FileObject() { delete f; }
};

// A program that writes each argument it gets, one per line in brackets,
// into a file.
std::string Recorder(TempDir &dir, const std::string &name, const std::string &outName)
{
    // The quoted "$@" keeps each argument whole, so an argument with a blank stays one bracketed
    // line, while a split one would show as two. The redirection truncates the output file on each
    // run, so it describes the latest run alone.
    std::string path = dir.Write(name, "#!/bin/sh\n"
                                       "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                                           dir.Path(outName) + "'\n");
    // The script is started as a program through its #! line, which needs the execute permission.
    chmod(path.c_str(), 0755);
    return path;
}

// A program that copies its standard input into a file.
std::string InputRecorder(TempDir &dir, const std::string &name, const std::string &outName)
{
    // cat reads until end of input, so the file is complete once the writer has closed its end.
    // Arguments are ignored, which makes this suitable for a pager fed through a pipe.
    std::string path = dir.Write(name, "#!/bin/sh\ncat > '" + dir.Path(outName) + "'\n");
    chmod(path.c_str(), 0755);
    return path;
}

// File names that a shell would take apart or act on.
const char *const awkwardNames[] = {
    "with blank.txt",           "semi;colon.txt", "quote'single.txt",
    "dollar$(touch pwned).txt", "back`tick`.txt", "-dash.txt",
};

} // namespace

// --- output --------------------------------------------------------------

TEST(ClientUserOutput, InfoLevelsPrefixTheText)
{
    // Levels '1' and '2' add one and two "... " prefixes. Level '3' prints like '0', so the prefix
    // count is not simply the digit's value. An empty text still produces its newline.
    struct {
        char level;
        const char *text;
        const char *out;
    } cases[] = {
        {'0', "plain", "plain\n"}, {'1', "one", "... one\n"}, {'2', "two", "... ... two\n"},
        {'3', "three", "three\n"}, {'0', "", "\n"},
    };
    for (auto &c : cases) {
        ConsoleUser u;
        Capture out(1);
        u.OutputInfo(c.level, c.text);
        EXPECT_EQ(out.Finish(), c.out) << "level " << c.level;
    }
}

// func and specFormatted are left out by name. Two prefixes go to names that begin with "other",
// not just to known ones: otherwise and others are indented exactly like otherOpen. An empty line
// closes the record.
TEST(ClientUserOutput, FstatRecordShowsEveryVariableButFuncAndSpecFormatted)
{
    StrBufDict record;
    record.SetVar("func", "client-FstatInfo");
    record.SetVar("depotFile", "//depot/a");
    record.SetVar("otherOpen", "2");
    record.SetVar("otherwise", "y");
    record.SetVar("others", "z");
    record.SetVar("specFormatted", "");
    record.SetVar("headRev", "3");
    ConsoleUser u;
    Capture out(1);
    u.OutputFstatInfo(&record);
    EXPECT_EQ(out.Finish(), "... depotFile //depot/a\n"
                            "... ... otherOpen 2\n"
                            "... ... otherwise y\n"
                            "... ... others z\n"
                            "... headRev 3\n"
                            "\n");
}

// With func skipped nothing is left to print, but the closing empty line still appears, so a
// reader of the output can count records by it.
TEST(ClientUserOutput, FstatRecordOfOnlyFuncIsAnEmptyLine)
{
    StrBufDict record;
    record.SetVar("func", "client-FstatInfo");
    ConsoleUser u;
    Capture out(1);
    u.OutputFstatInfo(&record);
    EXPECT_EQ(out.Finish(), "\n");
}

// OutputError writes the text unchanged, so the next message follows directly after "added".
// HandleError formats the Error first, and that formatted text brings its own newline.
TEST(ClientUserOutput, ErrorsGoToStandardErrorAsTheyStand)
{
    ConsoleUser u;
    Capture err(2);
    Capture out(1);
    u.OutputError("no newline added");
    Error e;
    e.Set(MsgClient::NoMerger);
    u.HandleError(&e);
    EXPECT_EQ(out.Finish(), "");
    EXPECT_EQ(err.Finish(),
              "no newline addedNo merge program specified with $Q9MERGE or $MERGE.\n");
}

TEST(ClientUserOutput, MessageShowsInfoAsOutputAndFailuresAsErrors)
{
    ConsoleUser u;
    Capture err(2);
    Capture out(1);
    Error info;
    // '0' + 34 is 82, the letter 'R'. That is no prefix level, so the text comes out plain, as it
    // does for '3'.
    info.Set(MsgClient::ResolveManually); // info, generic 34: level '0' + 34
    u.Message(&info);
    Error levelOne;
    // Here the generic code is 1, so the level is '1' and the text gets one "... " prefix.
    levelOne.Set(ErrorId{ErrorId::Code(E_INFO, 0, 1, 8, 99), "generic one"});
    u.Message(&levelOne);
    Error failed;
    failed.Set(MsgClient::Eof);
    u.Message(&failed);
    EXPECT_EQ(out.Finish(), "Must resolve manually.\n... generic one\n");
    EXPECT_EQ(err.Finish(), "EOF reading terminal.\n");
}

// Text and binary data are written by length: the carriage return is kept and the zero byte does
// not end the output. Help lines each gain a newline, and the list ends at its null pointer.
TEST(ClientUserOutput, TextBinaryAndHelpReachStandardOutput)
{
    ConsoleUser u;
    Capture out(1);
    u.OutputText("line\r\n", 6);
    u.OutputBinary("a\0b", 3);
    const char *lines[] = {"first", "second", nullptr};
    u.HelpStatus(lines);
    // The length must be given because a string built from the bare literal would stop at the zero
    // byte. It is 6 for the text, 3 for the binary data, 6 for "first" and 7 for "second", 22 in
    // total.
    EXPECT_EQ(out.Finish(), std::string("line\r\na\0bfirst\nsecond\n", 22));
}

// The status forms pass the text on to the plain forms.
TEST(ClientUserOutput, StatusFormsCallThePlainForms)
{
    // Each override appends a tag and its arguments to seen, so one string shows which plain form
    // was called, in what order and with what.
    struct Plain : ClientUser {
        std::string seen;
        void OutputError(const char *t) override { seen += std::string("E:") + t; }
        void OutputInfo(char l, const char *t) override { seen += std::string("I") + l + t; }
        void OutputText(const char *d, int n) override { seen += "T:" + std::string(d, n); }
        void OutputBinary(const char *d, int n) override { seen += "B:" + std::string(d, n); }
        void Help(const char *const *l) override { seen += std::string("H:") + l[0]; }
    } u;
    const char *lines[] = {"h", nullptr};
    EXPECT_EQ(u.OutputErrorStatus("e"), 0);
    EXPECT_EQ(u.OutputInfoStatus('2', "i"), 0);
    // The length is shorter than the text on purpose: "T:t" in the result shows that the count is
    // passed on, rather than the string being measured again.
    EXPECT_EQ(u.OutputTextStatus("tx", 1), 0);
    EXPECT_EQ(u.OutputBinaryStatus("bx", 1), 0);
    EXPECT_EQ(u.HelpStatus(lines), 0);
    EXPECT_EQ(u.seen, "E:eI2iT:tB:bH:h");
}

// --- input ---------------------------------------------------------------

TEST(ClientUserInput, PromptReadsOneLineWithoutItsEnd)
{
    ConsoleUser u;
    // Both answers come from one stream. The first read must leave "second" available for the next
    // prompt, even if it took in more than one line.
    StdinFrom in("yes\nsecond\n");
    Capture out(1);
    StrBuf answer;
    Error e;
    u.Prompt(StrRef("Sure? "), answer, 0, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(S(answer), "yes");
    // With both flags set the question is not written, which is why the captured output ends after
    // "Sure? ". The answer is still read and replaces the previous one.
    u.PromptEx(StrRef("hidden question"), answer, 1, 1, &e);
    EXPECT_EQ(S(answer), "second");
    EXPECT_EQ(out.Finish(), "Sure? ");
}

TEST(ClientUserInput, PromptAtEndOfInputGivesEofAndNoAnswer)
{
    ConsoleUser u;
    StdinFrom in("");
    Capture out(1);
    // The buffer starts with old content to show that a failed read empties it. A caller that
    // overlooks the error then does not act on an earlier answer.
    StrBuf answer("stale");
    Error e;
    u.Prompt(StrRef("? "), answer, 0, &e);
    EXPECT_TRUE(e.Test());
    EXPECT_EQ(Fmt(e), "EOF reading terminal.");
    EXPECT_EQ(S(answer), "");
}

TEST(ClientUserInput, OverlongAnswerIsCutAndTheRestStaysUnread)
{
    ConsoleUser u;
    // The length has to lie above kLineMax and at most at twice that value: the first prompt must
    // overflow, and the second must be able to take the whole remainder.
    std::string typed(3000, 'x');
    StdinFrom in(typed + "\n");
    Capture out(1);
    StrBuf answer;
    Error e;
    u.Prompt(StrRef(""), answer, 0, &e);
    EXPECT_EQ(answer.Length(), ClientUser::kLineMax);
    // The rest of the long line is returned as the next answer, not dropped. A cut answer reports
    // no error of its own, so the length is the visible sign of it.
    u.Prompt(StrRef(""), answer, 0, &e);
    EXPECT_EQ(answer.Length(), 3000 - ClientUser::kLineMax);
}

TEST(ClientUserInput, ErrorPauseShowsTheErrorAndWaitsForReturn)
{
    ConsoleUser u;
    // The first line is empty and stands for the return key. ErrorPause must consume just that
    // line, which the later prompt checks by reading "next".
    StdinFrom in("\nnext\n");
    Capture err(2);
    Capture out(1);
    Error e;
    char text[] = "bad thing\n";
    // The error text and the request to continue go to different streams: the text to standard
    // error, the request to standard output.
    u.ErrorPause(text, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(out.Finish(), "Hit return to continue...");
    EXPECT_EQ(err.Finish(), "bad thing\n");
    StrBuf rest;
    u.Prompt(StrRef(""), rest, 0, &e);
    EXPECT_EQ(S(rest), "next");
}

TEST(ClientUserInput, InputDataReadsEverything)
{
    ConsoleUser u;
    // Without command chaining a lone dot is ordinary data. The long tail has no newline, so
    // reading must go on to the end of input across many buffers and must not wait for a line end.
    std::string text = "line one\n.\nline three\n" + std::string(100000, 'z');
    StdinFrom in(text);
    StrBuf data;
    Error e;
    u.InputData(&data, &e);
    EXPECT_EQ(S(data), text);
    // The byte just past Length() is zero, so Text() can also be used as a C string.
    EXPECT_EQ(data.Text()[data.Length()], '\0');
}

// The ending line is a dot followed by "\n" or "\r\n", and it is not part of the data. "..", ".x"
// and a dot cut off by the end of input are kept as data. Reaching the end of input without the
// dot also ends the data.
TEST(ClientUserInput, ChainedInputEndsAtALoneDot)
{
    struct {
        const char *in;
        const char *data;
    } cases[] = {
        {"a\nb\n.\nafter\n", "a\nb\n"}, {"a\n.\r\nafter\n", "a\n"}, {"a\n..\nb\n", "a\n..\nb\n"},
        {"a\n.x\nb\n", "a\n.x\nb\n"},   {"a\n.", "a\n."},           {"", ""},
    };
    for (auto &c : cases) {
        ConsoleUser u;
        // This must be set before InputData, which otherwise reads to the end of input and would
        // return "after" as well.
        u.commandChaining = 1;
        StdinFrom in(c.in);
        StrBuf data;
        Error e;
        u.InputData(&data, &e);
        EXPECT_EQ(S(data), c.data) << "input: " << c.in;
    }
}

// --- user programs -------------------------------------------------------

class ClientUserPrograms : public ::testing::Test {
  protected:
    // Tests set their variables through env first and create the ConsoleUser afterwards, so that
    // its Enviro sees them.
    ScopedEnv env;
    TempDir dir;
};

TEST_F(ClientUserPrograms, EditorGetsTheFileNameAsOneWord)
{
    // The setting is split at the blank into program and option, while the file name is added as
    // one finished argument. "with blank.txt" must therefore give one bracketed line after [-n],
    // not two.
    env.Set("Q9EDITOR", Recorder(dir, "editor", "args") + " -n");
    ConsoleUser u;
    for (const char *name : awkwardNames) {
        FileObject f(TypeText, dir.Path(name));
        Error e;
        u.Edit(f.f, &e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        // The editor overwrites args on each pass, so the comparison covers the current name alone
        // and a leftover from the previous name would not match.
        EXPECT_EQ(ReadFile(dir.Path("args")), "[-n]\n[" + dir.Path(name) + "]\n");
    }
    struct stat st;
    EXPECT_NE(stat(dir.Path("pwned").c_str(), &st), 0) << "a file name ran as a command";
}

TEST_F(ClientUserPrograms, EditorFallsBackToEditor)
{
    // Just EDITOR is set, so this is the fallback for a missing Q9EDITOR. The file is of Unicode
    // type, which shows that editing is not limited to plain text.
    env.Set("EDITOR", Recorder(dir, "editor", "args"));
    ConsoleUser u;
    FileObject f(TypeUnicode, dir.Path("form.txt"));
    Error e;
    u.Edit(f.f, &e);
    EXPECT_EQ(ReadFile(dir.Path("args")), "[" + dir.Path("form.txt") + "]\n");
}

TEST_F(ClientUserPrograms, BinaryFilesCannotBeEdited)
{
    env.Set("Q9EDITOR", Recorder(dir, "editor", "args"));
    ConsoleUser u;
    FileObject f(TypeBinary, dir.Path("image.gif"));
    Error e;
    u.Edit(f.f, &e);
    EXPECT_EQ(Fmt(e), dir.Path("image.gif") + " - can't edit this type of file!");
    // ReadFile gives an empty string for a file that was never written, so this shows that the
    // editor was not started at all.
    EXPECT_EQ(ReadFile(dir.Path("args")), "");
}

// The order is fixed: options from the setting, then base, theirs, yours and result. A merge
// program tells the files apart by position alone, so swapping two would silently merge the wrong
// way round.
TEST_F(ClientUserPrograms, MergeProgramGetsItsOptionAndFourFiles)
{
    env.Set("MERGE", Recorder(dir, "merger", "args") + " -x");
    ConsoleUser u;
    FileObject base(TypeText, dir.Path("base file")), theirs(TypeText, dir.Path("their;s"));
    FileObject yours(TypeText, dir.Path("your's")), result(TypeText, dir.Path("$(result)"));
    Error e;
    u.Merge(base.f, theirs.f, yours.f, result.f, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(ReadFile(dir.Path("args")), "[-x]\n[" + dir.Path("base file") + "]\n[" +
                                              dir.Path("their;s") + "]\n[" + dir.Path("your's") +
                                              "]\n[" + dir.Path("$(result)") + "]\n");
}

TEST_F(ClientUserPrograms, UnicodeMergeNamesTheCharacterSetFirst)
{
    env.Set("Q9MERGE", Recorder(dir, "plain", "plain-args"));
    env.Set("Q9MERGEUNICODE", Recorder(dir, "umerger", "args"));
    ConsoleUser u;
    FileObject base(TypeUnicode, dir.Path("b")), theirs(TypeUnicode, dir.Path("t"));
    FileObject yours(TypeUnicode, dir.Path("y")), result(TypeUnicode, dir.Path("r"));
    // The set is given to the result file alone, and its name is what the program receives. The
    // character set comes first, ahead of the four files.
    result.f->contentCharSet = CharSetApi::ISO8859_1;
    Error e;
    u.Merge(base.f, theirs.f, yours.f, result.f, &e);
    std::string cs = CharSetApi::Name(CharSetApi::ISO8859_1);
    EXPECT_EQ(ReadFile(dir.Path("args")), "[" + cs + "]\n[" + dir.Path("b") + "]\n[" +
                                              dir.Path("t") + "]\n[" + dir.Path("y") + "]\n[" +
                                              dir.Path("r") + "]\n");
    // For Unicode files Q9MERGEUNICODE is used even though Q9MERGE is set too.
    EXPECT_EQ(ReadFile(dir.Path("plain-args")), "");
}

TEST_F(ClientUserPrograms, MergeWithoutAProgramFails)
{
    ConsoleUser u;
    FileObject f(TypeText, dir.Path("x"));
    Error e;
    // One object can fill all four places because the outcome depends on the missing setting, not
    // on the files.
    u.Merge(f.f, f.f, f.f, f.f, &e);
    EXPECT_EQ(Fmt(e), "No merge program specified with $Q9MERGE or $MERGE.");
}

TEST_F(ClientUserPrograms, DiffProgramGetsFlagsAndBothFiles)
{
    env.Set("Q9DIFF", Recorder(dir, "differ", "args"));
    env.Set("DIFF", Recorder(dir, "other", "other-args"));
    ConsoleUser u;
    FileObject f1(TypeText, dir.Path("old;rm -rf x")), f2(TypeText, dir.Path("new file"));
    Error e;
    // The flag letters come without a dash, and Diff adds it: "u" becomes the argument "-u".
    char flags[] = "u";
    u.Diff(f1.f, f2.f, 0, flags, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(ReadFile(dir.Path("args")),
              "[-u]\n[" + dir.Path("old;rm -rf x") + "]\n[" + dir.Path("new file") + "]\n");
    // Empty flags must add no argument. A lone "-" would be taken by many diff programs as
    // standard input.
    char none[] = "";
    u.Diff(f1.f, f2.f, 0, none, &e);
    EXPECT_EQ(ReadFile(dir.Path("args")),
              "[" + dir.Path("old;rm -rf x") + "]\n[" + dir.Path("new file") + "]\n");
    // Q9DIFF has precedence over DIFF, so the second program leaves no record.
    EXPECT_EQ(ReadFile(dir.Path("other-args")), "");
}

TEST_F(ClientUserPrograms, UnicodeDiffNamesTheCharacterSet)
{
    env.Set("Q9DIFFUNICODE", Recorder(dir, "udiff", "args"));
    ConsoleUser u;
    FileObject f1(TypeUnicode, dir.Path("a")), f2(TypeUnicode, dir.Path("b"));
    // Just the first file is given a set, and its name is what the program sees. Unlike in a
    // merge, the character set follows the flags and precedes the files.
    f1.f->contentCharSet = CharSetApi::UTF_8;
    Error e;
    char flags[] = "c";
    u.Diff(f1.f, f2.f, 0, flags, &e);
    EXPECT_EQ(ReadFile(dir.Path("args")), std::string("[-c]\n[") +
                                              CharSetApi::Name(CharSetApi::UTF_8) + "]\n[" +
                                              dir.Path("a") + "]\n[" + dir.Path("b") + "]\n");
}

// With paging the diff output goes through the pager; the pager setting
// is one word even when it holds a blank.
TEST_F(ClientUserPrograms, PagedDiffIsPipedIntoThePager)
{
    // The script prints $1 and $2 as the two files, which holds because the call passes null
    // flags. A flag would take the place of $1.
    std::string differ =
        dir.Write("differ", "#!/bin/sh\nprintf 'diff of [%s] [%s]\\n' \"$1\" \"$2\"\n");
    chmod(differ.c_str(), 0755);
    env.Set("Q9DIFF", differ);
    env.Set("PAGER", InputRecorder(dir, "my pager", "paged"));
    ConsoleUser u;
    FileObject f1(TypeText, dir.Path("a;b")), f2(TypeText, dir.Path("c d"));
    Error e;
    Capture out(1);
    u.Diff(f1.f, f2.f, 1, nullptr, &e);
    // The pager writes into its own file, so anything captured here would be diff output that went
    // past the pager.
    EXPECT_EQ(out.Finish(), "");
    EXPECT_EQ(ReadFile(dir.Path("paged")),
              "diff of [" + dir.Path("a;b") + "] [" + dir.Path("c d") + "]\n");
}

TEST_F(ClientUserPrograms, DiffOfTextFilesWithoutAProgramUsesTheEngine)
{
    ConsoleUser u;
    // The files are really written this time, because the built-in engine opens and reads them
    // itself.
    FileObject f1(TypeText, dir.Write("a", "one\n")), f2(TypeText, dir.Write("b", "two\n"));
    Error e;
    Capture out(1);
    char flags[] = "u";
    u.Diff(f1.f, f2.f, 0, flags, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(out.Finish(), "@@ -1,1 +1,1 @@\n-one\n+two\n");
}

// One file that is not text is enough to choose the byte comparison, even though Q9DIFF is set.
// Equal contents give no output although the types differ.
TEST_F(ClientUserPrograms, NonTextFilesAreComparedByBytes)
{
    env.Set("Q9DIFF", Recorder(dir, "differ", "args"));
    ConsoleUser u;
    // Both contents are five bytes long, so a comparison of sizes alone would not tell them apart.
    FileObject text(TypeText, dir.Write("t", "same\n")), bin(TypeBinary, dir.Write("b", "diff\n"));
    FileObject equal(TypeBinary, dir.Write("e", "same\n"));
    Error e;
    {
        Capture out(1);
        u.Diff(text.f, bin.f, 0, nullptr, &e);
        EXPECT_EQ(out.Finish(), "(... files differ ...)\n");
    }
    {
        Capture out(1);
        u.Diff(text.f, equal.f, 0, nullptr, &e);
        EXPECT_EQ(out.Finish(), "");
    }
    FileObject result(TypeText, dir.Path("result"));
    // DiffToFile takes the same decision as Diff but puts the note into the result file. Here the
    // binary file comes first, so the order of the types does not matter.
    u.DiffToFile(bin.f, text.f, result.f, 0, nullptr, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(ReadFile(dir.Path("result")), "(... files differ ...)\n");
    EXPECT_EQ(ReadFile(dir.Path("args")), "") << "no diff program for binary files";
}

// An interrupt while the user's program runs reaches the program, not
// the client: the program below interrupts the test process itself.
TEST_F(ClientUserPrograms, InterruptIsIgnoredWhileAProgramRuns)
{
    // $PPID is the process that started the script. The sleep keeps the program running while the
    // signal is delivered, so it arrives during the wait and not after it.
    std::string path = dir.Write("interrupter", "#!/bin/sh\nkill -INT $PPID\nsleep 0.2\n");
    chmod(path.c_str(), 0755);
    env.Set("Q9EDITOR", path);
    ConsoleUser u;
    FileObject f(TypeText, dir.Path("form"));
    Error e;
    // The default action for SIGINT ends the process, so getting past this call is itself part of
    // the check.
    u.Edit(f.f, &e);
    struct sigaction now;
    // A null new action makes sigaction report the current handler without changing it.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN) << "the interrupt handler was not put back";
}

// --- the rest ------------------------------------------------------------

TEST(ClientUserDefaults, FilesStateAndResolve)
{
    ConsoleUser u;
    FileSys *f = u.NewFile(TypeBinary);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, TypeBinary);
    // NewFile hands ownership to its caller, who has to delete the object.
    delete f;
    EXPECT_EQ(u.GetOutputCharsetId(), 0);
    u.SetOutputCharsetId(CharSetApi::UTF_8);
    EXPECT_EQ(u.GetOutputCharsetId(), CharSetApi::UTF_8);
}

TEST(ClientUserDefaults, ResolveRunsTheMergeDialogueOnTheConsole)
{
    ConsoleUser u;
    TempDir dir;
    dir.Write("f", "a\n");
    // The pointer is declared after u and dir, so the merge is destroyed first, while its user and
    // its files still exist.
    std::unique_ptr<ClientMerge> m(ClientMerge::Create(&u, TypeText, TypeText, 1));
    ASSERT_TRUE(m);
    StrBuf path(dir.Path("f").c_str()), data("a\nt\n"), bits("15");
    Error e;
    m->Open(&path, &e, nullptr, 0);
    m->Write(&data, &bits, &e);
    m->Close(&e);
    // The merge must have been opened, written and closed without error before Resolve can use it.
    // Stopping here keeps a setup failure from looking like a dialogue failure.
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // "zz" is not an accepted answer, so the dialogue has to ask again and read the next line,
    // where "s" gives CMS_SKIP.
    StdinFrom in("zz\ns\n");
    Capture out(1);
    EXPECT_EQ(u.Resolve(m.get(), &e), CMS_SKIP);
    std::string shown = out.Finish();
    EXPECT_NE(shown.find("Diff chunks: 0 yours + 0 theirs + 0 both + 0 conflicting"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Skip(s) Help(?) at: "), std::string::npos) << shown;
}
