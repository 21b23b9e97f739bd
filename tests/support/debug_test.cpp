/*
 * Tests the table of named settings behind q9tunable and q9debug, and the way debug text travels
 * to its output. The table is static and shared, so the tests that change it run in TunableTest,
 * which saves it before and restores it after. The output tests install a Q9DebugConfig, print
 * through the global q9debug and compare what reached a Lines callback or the captured standard
 * output. The installed config is shared as well, and those tests take it out again before they
 * end.
 */
#include "support/debug.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/errorsink.h"
#include "support/vararray.h"

namespace {

// Every test starts from the built-in table and leaves it so.
class TunableTest : public ::testing::Test {
  protected:
    // The extra row is the one with a null name that ends every walk over the table.
    void SetUp() override { std::copy(Q9Tunable::list, Q9Tunable::list + T_LAST + 1, saved); }
    // SetTable also calls this between its rows, so it must stay harmless when run more than once.
    void TearDown() override { std::copy(saved, saved + T_LAST + 1, Q9Tunable::list); }
    Q9Tunable::Row saved[T_LAST + 1];
};

// Sends standard output to a temporary file until Take.
class CaptureStdout {
  public:
    CaptureStdout()
    {
        // Text still buffered belongs to the real output; unflushed, it would land in the file.
        fflush(stdout);
        char path[] = "/tmp/q9dbgXXXXXX";
        tmp = mkstemp(path);
        // The open descriptor keeps the file alive, and nothing is left in /tmp afterwards.
        unlink(path);
        saved = dup(1);
        dup2(tmp, 1);
    }
    // Puts standard output back when a test ends without reaching Take.
    ~CaptureStdout() { Restore(); }
    // Ends the capture and returns its text. To be called once, since it closes the file.
    std::string Take()
    {
        Restore();
        std::string out;
        char buf[4096];
        ssize_t n;
        // Descriptor 1 was a duplicate of tmp and shared its position, which now stands after the
        // written text.
        lseek(tmp, 0, SEEK_SET);
        while ((n = read(tmp, buf, sizeof buf)) > 0)
            out.append(buf, n);
        close(tmp);
        return out;
    }

  private:
    void Restore()
    {
        // -1 marks the output as already restored, so the destructor does nothing after Take.
        if (saved < 0)
            return;
        // Must come before dup2: the buffered text belongs to the file, which descriptor 1 still
        // leads to.
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        saved = -1;
    }
    int tmp, saved = -1;
};

// Index of the row with exactly this name, or -1; callers check it before using it as an index.
int Row(const char *name)
{
    for (int i = 0; Q9Tunable::list[i].name; ++i)
        if (!strcmp(Q9Tunable::list[i].name, name))
            return i;
    return -1;
}

TEST_F(TunableTest, TableLayout)
{
    int n = 0;
    std::set<std::string> names;
    for (; Q9Tunable::list[n].name; ++n) {
        const Q9Tunable::Row &r = Q9Tunable::list[n];
        names.insert(r.name);
        // A power of two has a single bit set, which the AND with the number below it clears: 1024
        // & 1023 is 0. A step of 1 passes too.
        EXPECT_EQ(r.mod & (r.mod - 1), 0) << r.name << ": mod is a power of two";
        EXPECT_LE(r.min, r.max) << r.name;
        EXPECT_EQ(r.isSet, 0) << r.name;
        EXPECT_EQ(r.previous, r.value) << r.name;
    }
    EXPECT_EQ(n, 110);
    // The enum and the table are tied by position alone, so a row added to just one of them shows
    // here.
    EXPECT_EQ(n, (int)T_LAST);
    EXPECT_EQ(names.size(), 110u) << "names are unique";
    // The debug levels are the rows before DT_LAST; they start at -1 and go up to 10.
    for (int i = 0; i < DT_LAST; ++i) {
        EXPECT_EQ(Q9Tunable::list[i].value, -1);
        EXPECT_EQ(Q9Tunable::list[i].max, 10);
    }
    // Checks names against enumerators at places spread over the table; two rows swapped would
    // keep the count right.
    struct {
        int row;
        const char *name;
        int value;
    } fixed[] = {
        {DT_DB, "db", -1},
        {DT_HANDLE, "handle", -1},
        {DT_RECORDS, "records", -1},
        {DT_SSL, "ssl", -1},
        {T_DB_ISALIVE, "db.isalive", 10000},
        {T_DBOPEN_PAGESIZE, "dbopen.pagesize", 8192},
        {T_FILESYS_BINARYSCAN, "filesys.binaryscan", 65536},
        {T_FILESYS_BUFSIZE, "filesys.bufsize", 4096},
        {T_MAP_MAXWILD, "map.maxwild", 10},
        {T_NET_TCPSIZE, "net.tcpsize", 65536},
        {T_RPC_HIMARK, "rpc.himark", 2000},
        {T_RPC_LOWMARK, "rpc.lowmark", 700},
        {T_SSL_SECONDARY_SUITE, "ssl.secondary.suite", 0},
        {T_SSL_CLIENT_TIMEOUT, "ssl.client.timeout", 30},
    };
    for (auto &f : fixed) {
        EXPECT_STREQ(Q9Tunable::list[f.row].name, f.name);
        EXPECT_EQ(q9tunable.GetValue(f.row), f.value) << f.name;
    }
}

TEST_F(TunableTest, SetTable)
{
    // Set reads digits, applies a k or m in the row's own unit, then brings the value into range
    // and up to a step: 1025 becomes 2048, and 9000 becomes 16384. In "64km" the m counts as well,
    // since 64k alone would give 65536 and not the maximum. 2147482624 is the last multiple of
    // 1024 that an int can hold.
    struct {
        const char *settings;
        const char *name;
        int value;
    } table[] = {
        {"net.tcpsize=128k", "net.tcpsize", 131072},
        {"net.tcpsize=128K", "net.tcpsize", 131072},
        {"filesys.bufsize=1m", "filesys.bufsize", 1048576},
        {"filesys.bufsize=1M", "filesys.bufsize", 1048576},
        {"net.maxwait=2M", "net.maxwait", 2097152},
        {"net.tcpsize=100", "net.tcpsize", 1024},        // raised to the minimum
        {"net.tcpsize=1025", "net.tcpsize", 2048},       // rounded up to the step
        {"net.tcpsize=4194305", "net.tcpsize", 4194304}, // lowered to the maximum
        {"dbopen.pagesize=9000", "dbopen.pagesize", 16384},
        {"dbopen.pagesize=3m", "dbopen.pagesize", 16384},
        {"map.maxwild=50", "map.maxwild", 10},
        {"map.maxwild=3k", "map.maxwild", 3}, // unit 1
        {"rpc.himark=100", "rpc.himark", 2000},
        {"filesys.maxtmp=2k", "filesys.maxtmp", 2000},   // unit 1000
        {"filesys.bufsize=2k", "filesys.bufsize", 4096}, // 2048, raised to the minimum
        {"net=3", "net", 3},
        {"net=11", "net", 10},
        {"net=0", "net", 0},
        {"net.tcpsize=12x", "net.tcpsize", 1024}, // digits up to the first non-digit
        {"net.tcpsize=-5", "net.tcpsize", 1024},  // no sign: 0, then the minimum
        {"net.tcpsize", "net.tcpsize", 1024},     // no value: 0
        {"net.backlog=2k", "net.backlog", 2048},
        {"diff.sthresh=5kk", "diff.sthresh", 5000}, // one k only; the rest is ignored
        {"net.tcpsize=64km", "net.tcpsize", 4194304},
        // Huge numbers saturate rather than wrap.
        {"db.isalive=3000m", "db.isalive", 2147483647},
        {"db.isalive=2147483648", "db.isalive", 2147483647},
        {"db.isalive=99999999999999999999999", "db.isalive", 2147483647},
        {"db.isalive=4294967297", "db.isalive", 2147483647},
        {"net.bufsize=2097152k", "net.bufsize", 2147483647},
        {"filesys.extendlowmark=99999999999", "filesys.extendlowmark", 2147482624},
        {"dm.fstat.maxcontent=11m", "dm.fstat.maxcontent", 10485760},
    };
    for (auto &row : table) {
        TearDown(); // back to the built-in table
        q9tunable.Set(row.settings);
        int r = Row(row.name);
        ASSERT_GE(r, 0) << row.name;
        EXPECT_EQ(q9tunable.GetValue(r), row.value) << row.settings;
        EXPECT_EQ(q9tunable.Get(row.name), row.value) << row.settings;
        // A row counts as set even when the value ends up as the built-in one, as with
        // rpc.himark=100, which gives 2000.
        EXPECT_EQ(q9tunable.IsSet(row.name), 1) << row.settings;
        EXPECT_EQ(q9tunable.GetValue(r) % Q9Tunable::list[r].mod, 0) << row.settings;
    }
}

TEST_F(TunableTest, ListsAndUnknownNames)
{
    // The unknown name comes first to show that the rest of the list is still applied.
    q9tunable.Set("nosuch=1,net.bufsize=8k");
    EXPECT_EQ(q9tunable.GetValue(T_NET_BUFSIZE), 8192);
    EXPECT_EQ(q9tunable.IsKnown("nosuch"), 0);
    // Get answers 0 for an unknown name, so only IsKnown tells it from a setting whose value is 0.
    EXPECT_EQ(q9tunable.Get("nosuch"), 0);
    EXPECT_EQ(q9tunable.IsSet("nosuch"), 0);

    // Names must match whole and exactly.
    q9tunable.Set("net.buf=1,net.bufsizex=1,NET=3,net.bufsize =2,rpc=4,");
    // The names above are a prefix, a longer name, another case and one with a space before the
    // equals sign; none may change the 8192.
    EXPECT_EQ(q9tunable.GetValue(T_NET_BUFSIZE), 8192);
    EXPECT_EQ(q9tunable.GetValue(DT_NET), -1);
    EXPECT_EQ(q9tunable.GetValue(DT_RPC), 4) << "a final comma ends the list";

    q9tunable.Set(",map=2,,spec=5");
    EXPECT_EQ(q9debug.GetLevel(DT_MAP), 2) << "empty items are skipped";
    EXPECT_EQ(q9debug.GetLevel(DT_SPEC), 5);

    q9tunable.Set("");
    EXPECT_EQ(q9tunable.IsKnown("ssl"), 1);
    EXPECT_EQ(q9tunable.IsKnown("ss"), 0);
    EXPECT_EQ(q9tunable.IsKnown("ssl.client.timeout"), 1);
}

TEST_F(TunableTest, UnsetRestoresTheValueBeforeTheFirstSet)
{
    q9tunable.Set("rpc.himark=100");
    EXPECT_EQ(q9tunable.GetValue(T_RPC_HIMARK), 2000);
    // The value is 2000 before and after, so only the flag shows that Set took effect.
    EXPECT_EQ(q9tunable.IsSet(T_RPC_HIMARK), 1);
    q9tunable.Unset("rpc.himark");
    EXPECT_EQ(q9tunable.GetValue(T_RPC_HIMARK), 2000);
    EXPECT_EQ(q9tunable.IsSet("rpc.himark"), 0);

    q9tunable.Set("net.bufsize=8k");
    // The second Set must not replace the remembered value: 4096 goes to 8192, then to 16384, and
    // Unset returns to 4096.
    q9tunable.Set("net.bufsize=16k");
    EXPECT_EQ(q9tunable.GetValue(T_NET_BUFSIZE), 16384);
    q9tunable.Unset("net.bufsize");
    EXPECT_EQ(q9tunable.GetValue(T_NET_BUFSIZE), 4096) << "back to before the first set";

    // SetLevel changes the value without marking the row as set, so Unset has nothing to undo and
    // the 7 stays.
    q9debug.SetLevel(7);
    q9tunable.Unset("net"); // never set by name: nothing happens
    EXPECT_EQ(q9debug.GetLevel(DT_NET), 7);
    q9tunable.Unset("nosuch");
}

TEST_F(TunableTest, IsNumeric)
{
    // The whole text must be digits with at most one k or m, here worth 1024 and 1048576. 2047m is
    // 2146435072 and fits an int, 2048m is 2147483648 and does not. 2097151k is refused as well,
    // although its 2147482624 would fit: the bound for k is 2097150.
    struct {
        const char *text;
        int numeric;
    } table[] = {
        {"0", 1},
        {"42", 1},
        {"2147483647", 1},
        {"2147483648", 0},
        {"2047m", 1},
        {"2047M", 1},
        {"2048m", 0},
        {"2097150k", 1},
        {"2097150K", 1},
        {"2097151k", 0},
        {"12x", 0},
        {"-1", 0},
        {"+1", 0},
        {"", 0},
        {"k", 0},
        {"1km", 0},
        {"1k ", 0},
        {" 1", 0},
        {"99999999999999999999", 0},
    };
    for (auto &row : table)
        EXPECT_EQ(Q9Tunable::IsNumeric(row.text), row.numeric) << '\'' << row.text << '\'';
}

// What a start-up flag may hand to SetLevel: all of it is taken, or the
// flag is refused.
TEST_F(TunableTest, LevelTextIsTakenWhole)
{
    // Stricter than Set: each item needs a known name and a numeric value, and a final comma is
    // refused. A bare level takes no suffix, so "3k" fails while "net.backlog=1k" passes.
    struct {
        const char *text;
        int taken;
    } table[] = {
        {"3", 1},
        {"0", 1},
        {"net.backlog=128", 1},
        {"net.backlog=1k,rpc=3", 1},
        {"ssl.client.timeout=30", 1},
        {"", 0},
        {"abc", 0},
        {"3k", 0},
        {"-1", 0},
        {"nosuch=3", 0},
        {"net.backlog=x", 0},
        {"net.backlog=", 0},
        {"net.backlog=128,", 0},
        {"rpc,net=1", 0},
        {"=3", 0},
        {"net.backlog=1 ", 0},
    };
    for (auto &row : table)
        EXPECT_EQ(Q9Debug::IsLevelText(row.text), row.taken) << '\'' << row.text << '\'';
}

TEST_F(TunableTest, ListInTableOrder)
{
    q9tunable.Set("rpc.himark=4000,db=2");
    // The text already there shows that List appends. With 0 it lists the rows that were set, with
    // 1 all of them; db comes first by its place in the table, though it was set last.
    StrBuf out("kept ");
    q9tunable.List(0, &out);
    EXPECT_STREQ(out.Text(), "kept db: 2\nrpc.himark: 4000\n");

    StrBuf all;
    q9tunable.List(1, &all);
    std::string s = all.Text();
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 110);
    // rfind with position 0 can match only at the start of the text.
    EXPECT_EQ(s.rfind("db: 2\ndiff: -1\n", 0), 0u);
    EXPECT_NE(s.find("\nssl.client.timeout: 30\n"), std::string::npos);
}

TEST_F(TunableTest, SetLevel)
{
    q9debug.SetLevel(3);
    // A plain number goes to each debug level and leaves isSet at 0; the tunables from DT_LAST on
    // keep their values.
    for (int i = 0; i < DT_LAST; ++i) {
        EXPECT_EQ(q9debug.GetLevel(i), 3) << Q9Tunable::list[i].name;
        EXPECT_EQ(Q9Tunable::list[i].isSet, 0);
    }
    for (int i = DT_LAST; i < T_LAST; ++i)
        EXPECT_EQ(Q9Tunable::list[i].value, saved[i].value) << Q9Tunable::list[i].name;

    q9debug.SetLevel("5");
    EXPECT_EQ(q9debug.GetLevel(DT_SSL), 5);
    // Text with names works like Q9Tunable::Set: only the named rows change, so ssl keeps the 5
    // from the line before.
    q9debug.SetLevel("net=2,rpc.himark=3k");
    EXPECT_EQ(q9debug.GetLevel(DT_NET), 2);
    EXPECT_EQ(q9debug.GetLevel(DT_SSL), 5);
    EXPECT_EQ(q9tunable.GetValue(T_RPC_HIMARK), 3072);
    q9debug.SetLevel("junk");
    // "junk" is neither a number nor a setting, and the level falls to 0.
    EXPECT_EQ(q9debug.GetLevel(DT_NET), 0);
}

// --- capture of debug text --------------------------------------------

struct Lines {
    std::vector<std::string> got;
    // ctx is the pointer given to SetOutput, so it must be a Lines that outlives the config's use.
    // The text is copied into a string of its own.
    static void Take(void *ctx, StrBuf *text) { ((Lines *)ctx)->got.push_back(text->Text()); }
};

// Records the room asked for.
class CountingConfig : public Q9DebugConfig {
  public:
    // Notes the size and leaves the work to the base class, so the output is the same as with a
    // plain config.
    int Alloc(int size) override
    {
        asked.push_back(size);
        return Q9DebugConfig::Alloc(size);
    }
    std::vector<int> asked;
};

TEST(Q9DebugConfig, WholeLinesToTheCallback)
{
    Lines lines;
    {
        // The inner scope destroys config while lines still exists, and lets the test see that the
        // destructor uninstalls it.
        CountingConfig config;
        config.SetOutput(Lines::Take, &lines);
        Q9DebugConfig::Install(&config);
        q9debug.Printf("abc");
        q9debug.Printf("def %d", 5);
        EXPECT_TRUE(lines.got.empty()) << "nothing before the end of the line";
        q9debug.Printf("\n");
        // A newline inside the text does not send it; output waits until the text ends with one,
        // so both lines arrive in one call.
        q9debug.Printf("one\ntwo");
        q9debug.Printf(" three\n");

        std::string longLine(500, 'x');
        // Forgets the sizes asked for by the earlier prints, so that the two counted below belong
        // to the long line.
        config.asked.clear();
        q9debug.Printf("%s|\n", longLine.c_str());
        ASSERT_EQ(config.asked.size(), 2u) << "a second try with the exact room";
        EXPECT_EQ(config.asked[0], 80);
        EXPECT_EQ(config.asked[1], 503); // 502 bytes and the NUL
        ASSERT_EQ(lines.got.size(), 3u);
        EXPECT_EQ(lines.got[2], longLine + "|\n");
        EXPECT_EQ(Q9DebugConfig::Installed(), &config);
    }
    EXPECT_EQ(Q9DebugConfig::Installed(), nullptr) << "uninstalled by its destructor";
    EXPECT_EQ(lines.got[0], "abcdef 5\n");
    EXPECT_EQ(lines.got[1], "one\ntwo three\n");
}

TEST(Q9DebugConfig, ToTheSinkOrStandardOutput)
{
    ErrorSink sink;
    sink.SetLog("stdout");
    Q9DebugConfig toSink;
    toSink.SetLog(&sink);
    Q9DebugConfig plain;

    // Starts before the first Printf, so that all four ways of output land in one text and their
    // order can be compared.
    CaptureStdout out;
    // With no config installed, debug text goes straight to standard output.
    q9debug.Printf("before %s\n", "any");
    Q9DebugConfig::Install(&toSink);
    q9debug.Printf("to the %s", "sink");
    q9debug.Printf("\n");
    Q9DebugConfig::Install(&plain);
    q9debug.Printf("to stdout\n");
    Q9DebugConfig::Install(nullptr);
    q9debug.Printf("after\n");
    EXPECT_EQ(out.Take(), "before any\nto the sink\nto stdout\nafter\n");

    Q9DebugConfig unused;
    unused.Output(); // no buffer yet: nothing, and no crash
}

TEST(Q9DebugConfig, EventStartsALine)
{
    Lines lines;
    Q9DebugConfig config;
    config.SetOutput(Lines::Take, &lines);
    Q9DebugConfig::Install(&config);
    // Event writes the prefix without ending the line, so the Printf after it completes the same
    // line and the callback runs once.
    q9debug.Event();
    q9debug.Printf("hello\n");
    Q9DebugConfig::Install(nullptr);
    ASSERT_EQ(lines.got.size(), 1u);
    // "Debug ", the time as "yyyy/mm/dd hh:mm:ss nnnnnnnnn", the pid.
    const std::string &line = lines.got[0];
    // A 9 in the mask stands for any digit; other characters must match as they are.
    const std::string mask = "Debug 9999/99/99 99:99:99 999999999";
    std::string tail = " pid " + std::to_string(getpid()) + ": hello\n";
    // Has to stop the test on a mismatch, since the loop below indexes line by the length of the
    // mask.
    ASSERT_EQ(line.size(), mask.size() + tail.size()) << line;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '9')
            EXPECT_TRUE(isdigit((unsigned char)line[i])) << line;
        else
            EXPECT_EQ(line[i], mask[i]) << line;
    }
    EXPECT_EQ(line.substr(mask.size()), tail);
}

TEST_F(TunableTest, RecordsLevelsShowArrays)
{
    Lines lines;
    Q9DebugConfig config;
    config.SetOutput(Lines::Take, &lines);
    Q9DebugConfig::Install(&config);
    // Level 4 reports an array's end, level 5 its growth too. The first Put makes room for 75
    // entries, the 76th raises it to 187, and the destructor reports 76 used of 187.
    struct {
        int level;
        std::vector<std::string> want;
    } table[] = {
        {3, {}},
        {4, {"~VarArray 76/187\n"}},
        {5, {"VarArray extend 75\n", "VarArray extend 187\n", "~VarArray 76/187\n"}},
    };
    for (auto &row : table) {
        lines.got.clear();
        q9tunable.Set(("records=" + std::to_string(row.level)).c_str());
        {
            // Lives in its own block, so that its destructor has reported before got is compared.
            VarArray a;
            for (int i = 0; i < 76; ++i)
                a.Put(nullptr);
        }
        EXPECT_EQ(lines.got, row.want) << "records=" << row.level;
    }
    Q9DebugConfig::Install(nullptr);
}

} // namespace
