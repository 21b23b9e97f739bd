/*
 * Checks how an Enviro object settles the value of a setting from the environment, from values
 * held in memory and from a configuration file that Q9CONFIG names. Tests prepare the environment
 * through an EnvGuard and write files under a per-test directory, then build a fresh Enviro, since
 * an object keeps the first answer it looked up. Config takes the directory where the search
 * starts, and values it reads replace those already cached. Results are read back through Value,
 * GetSource and Formatted, which together tell apart unset, empty, and set from a given source.
 */
#include "sys/enviro.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/debug.h"
#include "support/msgs.h"
#include "tests/sys/files/filetest.h"
#include "tests/sys/forked.h"

namespace {

// Sets or clears environment variables for one test and puts the old
// values back afterwards.
class EnvGuard {
  public:
    // Runs when the fixture object is destroyed, after the test body and TearDown, so the old
    // values return even if an assertion ended the test early.
    ~EnvGuard()
    {
        for (auto &saved : old) {
            if (saved.second.first)
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
        }
    }
    void Set(const char *name, const char *value)
    {
        Save(name);
        setenv(name, value, 1);
    }
    void Unset(const char *name)
    {
        Save(name);
        unsetenv(name);
    }

  private:
    // Keeps only the first value seen for a name. SetUp unsets Q9CONFIG and many tests then set
    // it; without the early return the second call would record "unset" as the old value and lose
    // what the process started with.
    void Save(const char *name)
    {
        if (old.count(name))
            return;
        const char *v = getenv(name);
        // The flag separates a variable that was unset from one set to an empty string, which the
        // destructor must restore differently. The text is copied because a later setenv may
        // invalidate the pointer from getenv.
        old[name] = {v != nullptr, v ? v : ""};
    }
    std::map<std::string, std::pair<bool, std::string>> old;
};

// Turns a null from Get into "(null)", since building a std::string from a null pointer is
// undefined. Unset and empty settings both come out as "(null)"; use GetSource or Formatted to
// tell them apart.
std::string Value(Enviro &env, const char *name)
{
    const char *v = env.Get(name);
    return v ? v : "(null)";
}

// The buffer starts with junk, so an expected "" proves that Format cleared it and did not merely
// leave it alone.
std::string Formatted(Enviro &env, const char *name)
{
    StrBuf out;
    out.Set("junk");
    env.Format(name, out);
    return std::string(out.Text(), out.Length());
}

class EnviroTest : public FileTest {
  protected:
    void SetUp() override
    {
        FileTest::SetUp();
        // A Q9CONFIG inherited from the developer's shell could bring in a real configuration
        // file, so tests start without one and opt in.
        env.Unset("Q9CONFIG");
    }

    // Makes the directories of dir/rel.
    void MakeDirs(const std::string &rel)
    {
        std::string cmd = "mkdir -p '" + At(rel) + "'";
        // With -p, missing parents are made and existing directories are accepted. A failed ASSERT
        // here leaves only this helper; the calling test carries on.
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // Writes first and sets the mode afterwards: chmod is not subject to the umask, so 0666 really
    // becomes 0666, and a mode such as 0400 does not get in the way of the write.
    void PutMode(const std::string &path, const std::string &bytes, int mode)
    {
        Put(path, bytes);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    EnvGuard env;
};

// The cache belongs to the object and not to the process: after the variable changes, the old
// object still answers "first" while a new one sees "second".
TEST_F(EnviroTest, EnvironmentLookupIsCachedPerObject)
{
    env.Set("Q9ENVTEST_A", "first");
    Enviro e;
    EXPECT_EQ(Value(e, "Q9ENVTEST_A"), "first");
    EXPECT_EQ(e.GetSource("Q9ENVTEST_A"), EnvEnviron);
    // Plain setenv is enough here, because the guard saved the original value on the earlier Set.
    setenv("Q9ENVTEST_A", "second", 1);
    EXPECT_EQ(Value(e, "Q9ENVTEST_A"), "first") << "the first answer is kept";
    Enviro fresh;
    EXPECT_EQ(Value(fresh, "Q9ENVTEST_A"), "second");
}

// A failed lookup is remembered as well, so a variable that appears after the first Get stays
// invisible to this object.
TEST_F(EnviroTest, UnsetIsCachedToo)
{
    env.Unset("Q9ENVTEST_B");
    Enviro e;
    EXPECT_EQ(e.Get("Q9ENVTEST_B"), nullptr);
    EXPECT_EQ(e.GetSource("Q9ENVTEST_B"), EnvUnset);
    setenv("Q9ENVTEST_B", "late", 1);
    EXPECT_EQ(e.Get("Q9ENVTEST_B"), nullptr);
    EXPECT_EQ(Formatted(e, "Q9ENVTEST_B"), "");
}

// Get gives null for both empty and unset, yet the source is still the environment and the
// formatted line is "Q9ENVTEST_C=" rather than nothing.
TEST_F(EnviroTest, EmptyValueIsFoundButGetGivesNull)
{
    env.Set("Q9ENVTEST_C", "");
    Enviro e;
    EXPECT_EQ(e.Get("Q9ENVTEST_C"), nullptr);
    EXPECT_EQ(e.GetSource("Q9ENVTEST_C"), EnvEnviron);
    EXPECT_EQ(Formatted(e, "Q9ENVTEST_C"), "Q9ENVTEST_C=");
}

// An updated value wins over the environment inside this object only. Format and Print treat it as
// having nothing to show.
TEST_F(EnviroTest, UpdateStaysInMemoryAndIsNotListed)
{
    env.Set("Q9ENVTEST_D", "env");
    Enviro e;
    e.Update("Q9ENVTEST_D", "mem");
    EXPECT_EQ(Value(e, "Q9ENVTEST_D"), "mem");
    EXPECT_EQ(e.GetSource("Q9ENVTEST_D"), EnvMemory);
    EXPECT_STREQ(getenv("Q9ENVTEST_D"), "env") << "the environment is not changed";
    EXPECT_EQ(Formatted(e, "Q9ENVTEST_D"), "");
    testing::internal::CaptureStdout();
    e.Print("Q9ENVTEST_D");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Set reports an error and leaves the current value in place, so a caller must look at the Error
// and not assume the change happened.
TEST_F(EnviroTest, PersistentSetIsRefused)
{
    env.Set("Q9USER", "bob");
    Enviro e;
    Error err;
    e.Set("Q9USER", "alice", &err);
    EXPECT_TRUE(err.Test());
    EXPECT_TRUE(err.CheckId(MsgSupp::NoUnixReg));
    StrBuf text;
    err.Fmt(&text);
    EXPECT_STREQ(text.Text(), "Can't set registry on UNIX.");
    EXPECT_EQ(Value(e, "Q9USER"), "bob");
    EXPECT_EQ(e.FromRegistry("Q9USER"), 0);

    Error list;
    const char *names[] = {"Q9USER", "Q9PORT", "Q9CLIENT", nullptr};
    // Three names are passed but one error comes back, so the later names are not attempted once
    // the first fails.
    e.SaveList(names, &list);
    EXPECT_TRUE(list.Test());
    EXPECT_EQ(list.GetErrorCount(), 1) << "stops at the first failure";
}

TEST_F(EnviroTest, KnownNames)
{
    // The table has a null entry just past its last name, which is what lets the loop below stop
    // without using the count.
    EXPECT_EQ(Enviro::knownNames[Enviro::knownCount], nullptr);
    int n = 0;
    while (Enviro::knownNames[n])
        ++n;
    EXPECT_EQ(n, 47);
    Enviro e;
    StrBuf out("unchanged");
    // With 47 names the valid indexes are 0 to 46. Indexes on either side return 0 and leave the
    // buffer untouched, which the "unchanged" text proves.
    EXPECT_EQ(e.GetKnownName(47, out), 0);
    EXPECT_EQ(e.GetKnownName(-1, out), 0);
    EXPECT_EQ(e.GetKnownValue(47, out), 0);
    EXPECT_EQ(e.FormatKnown(-1, out), 0);
    EXPECT_STREQ(out.Text(), "unchanged");
    // These pin names to positions, so adding or moving a known name shifts the indexes here and
    // in the next test, along with the count of 47.
    EXPECT_EQ(e.GetKnownName(0, out), 1);
    EXPECT_STREQ(out.Text(), "Q9AUDIT");
    EXPECT_EQ(e.GetKnownName(46, out), 1);
    EXPECT_STREQ(out.Text(), "Q9ZEROCONF");
    EXPECT_EQ(e.GetKnownName(36, out), 1);
    EXPECT_STREQ(out.Text(), "Q9PORT");

    EXPECT_EQ(Enviro::IsKnownName("Q9WEBVIEWER"), 1);
    EXPECT_EQ(Enviro::IsKnownName("Q9WEBLOG"), 0);
    EXPECT_EQ(Enviro::IsKnownName("HOME"), 0);
}

TEST_F(EnviroTest, KnownValuesAndListing)
{
    env.Set("Q9CLIENT", "ws1");
    env.Unset("Q9AUDIT");
    Enviro e;
    StrBuf out;
    EXPECT_EQ(e.GetKnownValue(5, out), 1);
    EXPECT_STREQ(out.Text(), "ws1");
    EXPECT_EQ(e.FormatKnown(5, out), 1);
    EXPECT_STREQ(out.Text(), "Q9CLIENT=ws1");
    // The return value says that the index is valid, not that the setting has a value: index 0 is
    // the unset Q9AUDIT, so the result is 1 with the previous text cleared.
    EXPECT_EQ(e.FormatKnown(0, out), 1);
    EXPECT_STREQ(out.Text(), "");

    testing::internal::CaptureStdout();
    e.List();
    std::string listed = testing::internal::GetCapturedStdout();
    EXPECT_NE(listed.find("Q9CLIENT=ws1\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Q9AUDIT"), std::string::npos) << listed;
}

// A file with the usual name lies in the start directory, but SetUp left Q9CONFIG unset, so no
// search takes place and GetConfig gives "noconfig".
TEST_F(EnviroTest, NoConfigWithoutQ9Config)
{
    Put(At(".q9config"), "Q9CLIENT=fromfile\n");
    env.Set("Q9CLIENT", "fromenv");
    Enviro e;
    e.Config(StrRef(dir.c_str()));
    EXPECT_EQ(Value(e, "Q9CLIENT"), "fromenv");
    EXPECT_STREQ(e.GetConfig().Text(), "noconfig");
}

// The search climbs from the start directory: a/b/c and a/b have no file, a has one, and it ends
// there. Files are not merged, so Q9HOST from the top file stays unset unless the search starts at
// the top.
TEST_F(EnviroTest, NearestFileWins)
{
    MakeDirs("a/b/c");
    Put(At(".q9config"), "Q9CLIENT=top\nQ9HOST=tophost\n");
    Put(At("a/.q9config"), "Q9CLIENT=middle\n");
    env.Set("Q9CONFIG", ".q9config");
    env.Unset("Q9HOST");

    Enviro e;
    e.Config(StrRef(At("a/b/c").c_str()));
    EXPECT_EQ(Value(e, "Q9CLIENT"), "middle");
    EXPECT_EQ(e.Get("Q9HOST"), nullptr) << "only the first file found is read";
    EXPECT_EQ(std::string(e.GetConfig().Text()), At("a/.q9config"));

    Enviro top;
    top.Config(StrRef(dir.c_str()));
    EXPECT_EQ(Value(top, "Q9CLIENT"), "top");
    EXPECT_EQ(Value(top, "Q9HOST"), "tophost");
}

// The start directory is tried before its parent.
TEST_F(EnviroTest, FileInTheDirectoryItselfWins)
{
    MakeDirs("a");
    Put(At(".q9config"), "Q9CLIENT=parent\n");
    Put(At("a/.q9config"), "Q9CLIENT=here\n");
    env.Set("Q9CONFIG", ".q9config");
    Enviro e;
    e.Config(StrRef(At("a").c_str()));
    EXPECT_EQ(Value(e, "Q9CLIENT"), "here");
}

// Opens fail with EACCES for one path, as for a file the user may not read.
std::string refusedPath;
// Stands in for open while UnreadableFileIsSkipped runs. Other paths go to FileSysOs::real, not
// FileSysOs::calls, which would lead straight back here. Changing the file's mode would not do
// instead, since the superuser can read it regardless.
int RefusingOpen(const char *path, int flags, mode_t mode)
{
    if (refusedPath == path) {
        errno = EACCES;
        return -1;
    }
    return FileSysOs::real.open(path, flags, mode);
}

// A file that cannot be opened does not end the search; the parent's file is used and becomes the
// reported one.
TEST_F(EnviroTest, UnreadableFileIsSkipped)
{
    MakeDirs("a/b");
    Put(At("a/.q9config"), "Q9CLIENT=parent\n");
    Put(At("a/b/.q9config"), "Q9CLIENT=unreadable\n");
    env.Set("Q9CONFIG", ".q9config");
    refusedPath = At("a/b/.q9config");
    FileSysOs::calls.open = RefusingOpen;
    Enviro e;
    e.Config(StrRef(At("a/b").c_str()));
    // The call table is shared by the whole process, so it is put back as soon as Config returns,
    // before any check.
    FileSysOs::calls = FileSysOs::real;
    EXPECT_EQ(Value(e, "Q9CLIENT"), "parent");
    EXPECT_EQ(std::string(e.GetConfig().Text()), At("a/.q9config"));
}

// An entry of the right name that is a directory counts as not found, and the climb goes on to
// a/.q9config.
TEST_F(EnviroTest, DirectoryOfThatNameIsSkipped)
{
    MakeDirs("a/b/.q9config");
    Put(At("a/.q9config"), "Q9CLIENT=parent\n");
    env.Set("Q9CONFIG", ".q9config");
    Enviro e;
    e.Config(StrRef(At("a/b").c_str()));
    EXPECT_EQ(Value(e, "Q9CLIENT"), "parent");
}

// With an absolute path the start directory plays no part: x/y holds a file with the same last
// name, and it is not read.
TEST_F(EnviroTest, AbsoluteValueNamesOneFile)
{
    MakeDirs("x/y");
    MakeDirs("cfg");
    Put(At("cfg/settings"), "Q9CLIENT=absolute\n");
    Put(At("x/y/settings"), "Q9CLIENT=relative\n");
    env.Set("Q9CONFIG", At("cfg/settings").c_str());
    Enviro e;
    e.Config(StrRef(At("x/y").c_str()));
    EXPECT_EQ(Value(e, "Q9CLIENT"), "absolute");
    EXPECT_EQ(std::string(e.GetConfig().Text()), At("cfg/settings"));
}

// The value is joined to the directory being tried, so a/b with "../cfg/file" leads to a/cfg/file.
TEST_F(EnviroTest, RelativeValueWithParentSteps)
{
    MakeDirs("a/b");
    MakeDirs("a/cfg");
    Put(At("a/cfg/file"), "Q9CLIENT=stepped\n");
    env.Set("Q9CONFIG", "../cfg/file");
    Enviro e;
    e.Config(StrRef(At("a/b").c_str()));
    EXPECT_EQ(Value(e, "Q9CLIENT"), "stepped");
}

// A search that finds nothing leaves environment values alone. The unusual name matters because
// parents of the test directory are searched too, and a match there would break the test.
TEST_F(EnviroTest, NoFileAnywhereChangesNothing)
{
    MakeDirs("a");
    env.Set("Q9CONFIG", ".q9config-none-such");
    env.Set("Q9CLIENT", "envc");
    Enviro e;
    e.Config(StrRef(At("a").c_str()));
    EXPECT_EQ(Value(e, "Q9CLIENT"), "envc");
    EXPECT_STREQ(e.GetConfig().Text(), "noconfig");
    EXPECT_EQ(Formatted(e, "Q9CONFIG"), "Q9CONFIG=.q9config-none-such (config 'noconfig')");
}

// Config can be called repeatedly and its settings add up: two/.cf does not mention Q9CLIENT, so
// the value from one/.cf remains. The reported path follows the last file found, and a search
// without a result does not reset it.
TEST_F(EnviroTest, LaterConfigReplacesTheFileName)
{
    MakeDirs("one");
    MakeDirs("two");
    MakeDirs("three");
    Put(At("one/.cf"), "Q9CLIENT=one\n");
    Put(At("two/.cf"), "Q9HOST=two\n");
    env.Set("Q9CONFIG", ".cf");
    env.Unset("Q9HOST");
    Enviro e;
    e.Config(StrRef(At("one").c_str()));
    e.Config(StrRef(At("two").c_str()));
    EXPECT_EQ(std::string(e.GetConfig().Text()), At("two/.cf"));
    EXPECT_EQ(Value(e, "Q9CLIENT"), "one") << "values read before stay";
    EXPECT_EQ(Value(e, "Q9HOST"), "two");
    e.Config(StrRef(At("three").c_str()));
    EXPECT_EQ(std::string(e.GetConfig().Text()), At("two/.cf")) << "nothing found: kept";
}

// Lines split at the first equals sign, and the name is taken exactly as written: "Q9USER =
// spaced" sets a name ending in a space, so Q9USER itself keeps its environment value. Trailing
// spaces and a carriage return are dropped from the value, while leading spaces and a trailing tab
// stay. A hash does not start a comment; such a line is ignored only when it has no equals sign.
TEST_F(EnviroTest, ConfigurationLines)
{
    // Guards against a fixed line length: the whole value must come back, neither cut off nor
    // split into two lines.
    std::string longValue(10000, 'v');
    Put(At(".cf"), "# a comment without an equals sign\n"
                   "#HASH=1\n"
                   "Q9USER = spaced\n"
                   "Q9ENVTEST_EQ=a=b=c\n"
                   "Q9ENVTEST_EMPTY=\n"
                   "Q9ENVTEST_TRAIL=value   \n"
                   "Q9ENVTEST_TAB=value\t\n"
                   "Q9ENVTEST_CRLF=dos\r\n"
                   "\n"
                   "Q9ENVTEST_LONG=" +
                       longValue +
                       "\n"
                       "Q9ENVTEST_LAST=no newline");
    env.Set("Q9CONFIG", ".cf");
    env.Set("Q9USER", "envuser");
    Enviro e;
    e.Config(StrRef(dir.c_str()));

    struct {
        const char *name;
        std::string value;
    } table[] = {
        {"#HASH", "1"},
        {"Q9USER ", " spaced"},
        {"Q9USER", "envuser"},
        {"Q9ENVTEST_EQ", "a=b=c"},
        {"Q9ENVTEST_EMPTY", "(null)"},
        {"Q9ENVTEST_TRAIL", "value"},
        {"Q9ENVTEST_TAB", "value\t"},
        {"Q9ENVTEST_CRLF", "dos"},
        {"Q9ENVTEST_LONG", longValue},
        {"Q9ENVTEST_LAST", "no newline"},
        {"# a comment without an equals sign", "(null)"},
    };
    for (auto &row : table)
        EXPECT_EQ(Value(e, row.name), row.value) << "'" << row.name << "'";
    EXPECT_EQ(e.GetSource("Q9ENVTEST_EQ"), EnvConfig);
    // An empty value in the file still counts as set there, so it is listed with its source
    // although Get gives null.
    EXPECT_EQ(Formatted(e, "Q9ENVTEST_EMPTY"), "Q9ENVTEST_EMPTY= (config)");
    EXPECT_EQ(Formatted(e, "Q9ENVTEST_EQ"), "Q9ENVTEST_EQ=a=b=c (config)");
    EXPECT_EQ(Formatted(e, "Q9USER"), "Q9USER=envuser");
    EXPECT_EQ(Formatted(e, "Q9CONFIG"), "Q9CONFIG=.cf (config '" + At(".cf") + "')");
}

// Q9CLIENT is looked up and Q9PORT updated before Config runs, so the file has to replace entries
// already held by the object, not just fill in missing ones.
TEST_F(EnviroTest, FileOverridesEnvironmentAndMemory)
{
    Put(At(".cf"), "Q9CLIENT=filec\nQ9PORT=fileport:2468\n");
    env.Set("Q9CONFIG", ".cf");
    env.Set("Q9CLIENT", "envc");
    Enviro e;
    EXPECT_EQ(Value(e, "Q9CLIENT"), "envc");
    e.Update("Q9PORT", "memport:1");
    e.Config(StrRef(dir.c_str()));
    EXPECT_EQ(Value(e, "Q9CLIENT"), "filec");
    EXPECT_EQ(Value(e, "Q9PORT"), "fileport:2468");
    EXPECT_EQ(e.GetSource("Q9PORT"), EnvConfig);
}

TEST_F(EnviroTest, LinesSetTunablesAndDebugLevels)
{
    Put(At(".cf"), "filesys.maxtmp=4321\nrpc=3\nQ9CLIENT=c\n");
    env.Set("Q9CONFIG", ".cf");
    Enviro e;
    e.Config(StrRef(dir.c_str()));
    // Tunables and debug levels are global to the process. The results are copied out and the
    // tunables unset at once, so later tests do not run with them.
    int maxtmp = q9tunable.Get("filesys.maxtmp");
    int rpc = q9debug.GetLevel(DT_RPC);
    q9tunable.Unset("filesys.maxtmp");
    q9tunable.Unset("rpc");
    EXPECT_EQ(maxtmp, 4321);
    EXPECT_EQ(rpc, 3);
    EXPECT_EQ(Value(e, "filesys.maxtmp"), "4321") << "also kept as a setting";
    EXPECT_EQ(Value(e, "Q9CLIENT"), "c");
}

// Program settings come from a file only when it is the process user's own
// and nobody else may write it.
TEST_F(EnviroTest, ProgramSettingsNeedAFileOfTheUser)
{
    // Values for program settings contain "file" and the environment's "envprogram" does not,
    // which is how the loop below tells where a value came from. Q9PORT belongs here because its
    // rsh: form names a command to run; Q9CLIENT is the control that is read from any of these
    // files.
    const std::string lines = "Q9EDITOR=fileeditor\n"
                              "EDITOR=fileeditor\n"
                              "Q9DIFF=filediff\n"
                              "DIFF=filediff\n"
                              "Q9DIFFUNICODE=filediff\n"
                              "Q9MERGE=filemerge\n"
                              "MERGE=filemerge\n"
                              "Q9MERGEUNICODE=filemerge\n"
                              "Q9PAGER=filepager\n"
                              "PAGER=filepager\n"
                              "Q9LOGINSSO=filesso\n"
                              "Q9PORT=rsh:fileserver -i\n"
                              "Q9CLIENT=fileclient\n";
    const char *programs[] = {"Q9EDITOR",      "EDITOR",  "Q9DIFF",     "DIFF",
                              "Q9DIFFUNICODE", "Q9MERGE", "MERGE",      "Q9MERGEUNICODE",
                              "Q9PAGER",       "PAGER",   "Q9LOGINSSO", "Q9PORT"};
    // Write permission for group or others decides: 0644 & 022 is 0, so the file counts, while
    // 0664 leaves 020 and 0646 leaves 002, so they do not. The last row has a good mode but a
    // different owner.
    struct {
        int mode;
        bool otherOwner;
        bool trusted;
    } table[] = {
        {0644, false, true},  {0600, false, true},  {0400, false, true}, {0664, false, false},
        {0646, false, false}, {0666, false, false}, {0644, true, false},
    };
    env.Set("Q9CONFIG", ".cf");
    for (const char *name : programs)
        env.Set(name, "envprogram");
    for (auto &row : table) {
        if (row.otherOwner && geteuid() != 0)
            continue; // only the superuser can give a file away
        PutMode(At(".cf"), lines, row.mode);
        if (row.otherOwner) {
            ASSERT_EQ(chown(At(".cf").c_str(), 65534, 65534), 0);
        }
        Enviro e;
        e.Config(StrRef(dir.c_str()));
        for (const char *name : programs) {
            std::string got = Value(e, name);
            bool fromFile = got.find("file") != std::string::npos;
            EXPECT_EQ(fromFile, row.trusted) << got << " for " << name << " mode " << std::oct
                                             << row.mode << " other owner " << row.otherOwner;
            if (!row.trusted) {
                // A refused line must not blank the setting either; the environment's value has to
                // survive.
                EXPECT_EQ(got, "envprogram") << name << " keeps the environment's value";
            }
        }
        EXPECT_EQ(Value(e, "Q9CLIENT"), "fileclient") << "other settings are always read";
        // Each row starts with a new file, because owner and mode would otherwise carry over and a
        // 0400 file cannot be rewritten by an ordinary user.
        ASSERT_EQ(unlink(At(".cf").c_str()), 0);
    }
}

// A program that left root for another user (as the web server does)
// still takes program settings from a file that root owns and nobody else
// may write; a file of a third user, or one others may write, does not
// count.
TEST_F(EnviroTest, ProgramSettingsFromARootFileAfterLeavingRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can change user";
    const uid_t nobody = 65534;
    // After the child gives up root it still has to pass through this directory to reach the file.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    env.Set("Q9CONFIG", ".cf");
    env.Set("Q9EDITOR", "envprogram");
    // The owner must be root or the effective user at the time, so 1234 fails despite mode 0644.
    // All the modes let others read, so the child can open the file in every row.
    struct {
        uid_t owner;
        int mode;
        bool trusted;
    } table[] = {
        {0, 0644, true},       {0, 0444, true},        {nobody, 0644, true},
        {0, 0664, false},      {0, 0646, false},       {1234, 0644, false},
    };
    for (auto &row : table) {
        PutMode(At(".cf"), "Q9EDITOR=fileeditor\nQ9CLIENT=fileclient\n", row.mode);
        ASSERT_EQ(chown(At(".cf").c_str(), row.owner, row.owner), 0);
        // Changing the effective user would affect the rest of the test run, so it happens in a
        // child; the parent stays root and can remove the file afterwards.
        auto o = forked::Run([&]() -> std::string {
            FORK_CHECK(seteuid(nobody) == 0);
            Enviro e;
            e.Config(StrRef(dir.c_str()));
            // Shows that the file was read at all, so a Q9EDITOR left at "envprogram" is due to
            // the ownership rule and not to a file that was never opened.
            FORK_CHECK(Value(e, "Q9CLIENT") == "fileclient");
            FORK_CHECK(Value(e, "Q9EDITOR") == (row.trusted ? "fileeditor" : "envprogram"));
            return "";
        });
        EXPECT_TRUE(o.Ok()) << o.Describe() << " owner " << row.owner << " mode " << std::oct
                            << row.mode;
        ASSERT_EQ(unlink(At(".cf").c_str()), 0);
    }
}

// A FIFO (or anything else that is not a regular file) on the search path
// is passed over without being opened: opening a FIFO waits for a writer.
TEST_F(EnviroTest, ConfigurationSearchPassesOverAFifo)
{
    MakeDirs("sub");
    ASSERT_EQ(mkfifo(At("sub/.cf").c_str(), 0644), 0);
    Put(At(".cf"), "Q9CLIENT=above\n");
    env.Set("Q9CONFIG", ".cf");
    std::string where = At("sub");
    // Nothing ever writes to this FIFO, so a blocking open for reading would not return. The
    // search therefore runs in a child process instead of the test process itself.
    auto o = forked::Run(
        [&]() -> std::string {
            Enviro e;
            e.Config(StrRef(where.c_str()));
            FORK_CHECK(Value(e, "Q9CLIENT") == "above");
            return "";
        },
        10000);
    EXPECT_TRUE(o.Ok()) << o.Describe();
}

// The counterpart of the rsh: case above: mode 0666 rules out program settings, but a Q9PORT that
// is only an address runs nothing and is accepted over the environment's value.
TEST_F(EnviroTest, PlainServerAddressFromAnyFile)
{
    PutMode(At(".cf"), "Q9PORT=ssl:server:2468\n", 0666);
    env.Set("Q9CONFIG", ".cf");
    env.Set("Q9PORT", "envport");
    Enviro e;
    e.Config(StrRef(dir.c_str()));
    EXPECT_EQ(Value(e, "Q9PORT"), "ssl:server:2468");
}

} // namespace
