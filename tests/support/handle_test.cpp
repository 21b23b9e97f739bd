/*
 * Checks how a handle table ties names to objects, and what it still knows about a name once its
 * object is gone. The tests install Work objects, end them by hand or with the table, and compare
 * what Get, Object and AnyErrors then say. A deleted object leaves its entry behind, and a pending
 * error stays there until AnyErrors has reported it. Each Work adds to a counter through a pointer
 * when it ends, so the counter must be declared before the table that may delete the object.
 */
#include "support/handle.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/debug.h"
#include "support/msgs.h"

namespace {

// Counts its own destruction.
class Work : public LastChance {
  public:
    // A non-zero fail marks the object as failed from the start, with no call of SetError.
    explicit Work(int *ends, int fail = 0) : ends(ends) { isError = fail; }
    ~Work() override { ++*ends; }

  private:
    int *ends;
};

std::string Fmt(const Error &e)
{
    StrBuf b;
    e.Fmt(&b);
    return b.Text();
}

TEST(HandleTable, InstallGetAndFinish)
{
    int ends = 0;
    HandleTable t;
    StrRef a("a"), b("b");
    Work *wa = new Work(&ends);
    Error e;
    t.Install(&a, wa, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(t.Get(&a, &e), wa);
    EXPECT_FALSE(e.Test());

    EXPECT_EQ(t.Get(&b, &e), nullptr);
    EXPECT_TRUE(e.CheckId(MsgOs::NoSuch));
    EXPECT_EQ(Fmt(e), "b: no such handle!");
    EXPECT_EQ(t.Get(&b, nullptr), nullptr) << "no error object needed";

    // Finished without failure: the next Get learns it is gone.
    delete wa;
    EXPECT_EQ(ends, 1);
    // A fresh Error, since e still holds the NoSuch from above and would blur what this Get
    // reports.
    Error gone;
    EXPECT_EQ(t.Get(&a, &gone), nullptr);
    EXPECT_TRUE(gone.CheckId(MsgOs::Deleted));
    EXPECT_EQ(gone.GetSeverity(), E_FATAL);
    EXPECT_EQ(Fmt(gone), "a: deleted handled!");
    EXPECT_NE(t.AnyErrors(&a), 0) << "the failed Get counts";
    EXPECT_EQ(t.AnyErrors(&a), 0) << "and is reported once";
}

TEST(HandleTable, FailureOutlivesTheObject)
{
    int ends = 0;
    HandleTable t;
    StrRef name("file1");
    Error e;
    Work *w = new Work(&ends);
    t.Install(&name, w, &e);
    EXPECT_EQ(t.AnyErrors(&name), 0);
    // The failure is marked on the object, not on the table; the delete then carries it over to
    // the entry, where AnyErrors finds it once.
    w->SetError();
    delete w;
    EXPECT_EQ(t.AnyErrors(&name), 1);
    EXPECT_EQ(t.AnyErrors(&name), 0);
    StrRef unknown("zz");
    EXPECT_EQ(t.AnyErrors(&unknown), 0);
}

TEST(HandleTable, ObjectLooksWithoutCounting)
{
    int ends = 0;
    HandleTable t;
    StrRef name("h"), unknown("zz");
    Error e;
    Work *w = new Work(&ends);
    t.Install(&name, w, &e);
    EXPECT_EQ(t.Object(&name), w);
    EXPECT_EQ(t.Object(&unknown), nullptr);
    delete w;
    EXPECT_EQ(t.Object(&name), nullptr);
    EXPECT_EQ(t.AnyErrors(&name), 0) << "looking at a finished handle is no failure";
    EXPECT_EQ(t.Count(), 1) << "and makes no entry";
}

TEST(HandleTable, ReinstallKeepsTheEntryAndItsErrors)
{
    int ends = 0;
    HandleTable t;
    StrRef name("m");
    Error e;
    Work *first = new Work(&ends);
    t.Install(&name, first, &e);
    // Marks the entry by name while first is still installed, so the last check can tell that the
    // flag belongs to the entry and not to the object.
    t.SetError(&name, &e);
    Work *second = new Work(&ends);
    t.Install(&name, second, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t.Get(&name, &e), second);

    // The replaced object is no longer the table's: its end leaves the
    // entry (and the new object in it) alone.
    delete first;
    EXPECT_EQ(t.Get(&name, &e), second);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(t.AnyErrors(&name), 1) << "the error flag stayed with the name";
    // The table deletes `second` when it goes.
}

// An unknown name gets an entry without an object. Get therefore reports it as deleted, not as
// never installed.
TEST(HandleTable, SetErrorOfAnUnknownName)
{
    HandleTable t;
    StrRef name("never");
    Error e;
    t.SetError(&name, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t.AnyErrors(&name), 1);
    EXPECT_EQ(t.AnyErrors(&name), 0);
    Error gone;
    EXPECT_EQ(t.Get(&name, &gone), nullptr);
    EXPECT_TRUE(gone.CheckId(MsgOs::Deleted));
}

TEST(HandleTable, TenEntriesThenFreeOnesAreReused)
{
    int ends = 0;
    HandleTable t;
    std::vector<StrBuf> names(12);
    std::vector<Work *> objs;
    Error e;
    for (int i = 0; i < HandleTable::kMaxHandles; ++i) {
        names[i] << "h" << i;
        objs.push_back(new Work(&ends));
        t.Install(&names[i], objs.back(), &e);
    }
    ASSERT_FALSE(e.Test());
    EXPECT_EQ(t.Count(), 10);

    // The eleventh name meets a full table: Install fails and extra stays out.
    names[10] = "h10";
    Work extra(&ends);
    t.Install(&names[10], &extra, &e);
    EXPECT_TRUE(e.CheckId(MsgOs::TooMany));
    EXPECT_EQ(Fmt(e), "h10: too many handles!");
    EXPECT_EQ(e.GetSeverity(), E_FATAL);
    EXPECT_EQ(t.Get(&names[10], nullptr), nullptr) << "not installed";

    // A finished entry with unreported errors is still in use ...
    objs[3]->SetError();
    delete objs[3];
    Error e2;
    t.Install(&names[10], &extra, &e2);
    EXPECT_TRUE(e2.CheckId(MsgOs::TooMany));
    // ... until AnyErrors has reported them.
    EXPECT_EQ(t.AnyErrors(&names[3]), 1);
    Error e3;
    t.Install(&names[10], &extra, &e3);
    EXPECT_FALSE(e3.Test());
    // Still 10: h10 took over the entry of h3 instead of adding one.
    EXPECT_EQ(t.Count(), 10);
    EXPECT_EQ(t.Get(&names[10], nullptr), &extra);
    Error e4;
    EXPECT_EQ(t.Get(&names[3], &e4), nullptr);
    EXPECT_TRUE(e4.CheckId(MsgOs::NoSuch)) << "the entry now has the new name";

    // A stack object must not be deleted by the table: detach it.
    t.Install(&names[10], new Work(&ends), &e3);
    // Only objs[3] has ended so far; replacing extra took it out of the table without deleting it.
    EXPECT_EQ(ends, 1);
}

TEST(HandleTable, DestroyingTheTableDeletesInstalledObjects)
{
    int ends = 0;
    {
        HandleTable t;
        Error e;
        StrRef a("a"), b("b"), c("c");
        t.Install(&a, new Work(&ends), &e);
        t.Install(&b, new Work(&ends), &e);
        Work *w = new Work(&ends);
        t.Install(&c, w, &e);
        delete w; // finished before the table
        EXPECT_EQ(ends, 1);
    }
    EXPECT_EQ(ends, 3);
}

TEST(HandleTable, MovingAnObjectToAnotherName)
{
    int ends = 0;
    {
        HandleTable t;
        Error e;
        StrRef a("a"), b("b");
        Work *w = new Work(&ends);
        t.Install(&a, w, &e);
        // The object has one entry at a time: installing it as b empties a, so the table deletes
        // it once.
        t.Install(&b, w, &e);
        EXPECT_EQ(t.Get(&b, nullptr), w);
        EXPECT_EQ(t.Get(&a, nullptr), nullptr);
    }
    EXPECT_EQ(ends, 1) << "deleted once";
}

// The context pointer handed to SetOutput comes back as ctx, which lets a plain function reach the
// collecting object.
struct Lines {
    std::vector<std::string> got;
    static void Take(void *ctx, StrBuf *text) { ((Lines *)ctx)->got.push_back(text->Text()); }
};

TEST(HandleTable, DebugLines)
{
    int saved = Q9Tunable::list[DT_HANDLE].value;
    Lines lines;
    Q9DebugConfig config;
    config.SetOutput(Lines::Take, &lines);
    Q9DebugConfig::Install(&config);

    int ends = 0;
    for (int level : {0, 1}) {
        Q9Tunable::list[DT_HANDLE].value = level;
        lines.got.clear();
        HandleTable t;
        StrRef name("f");
        Error e;
        // Created as failed, so that the last expected line ends in 1.
        Work *w = new Work(&ends, 1);
        t.Install(&name, w, &e);
        t.Get(&name, &e);
        delete w;
        t.AnyErrors(&name);
        if (level == 0) {
            EXPECT_TRUE(lines.got.empty());
        } else {
            std::vector<std::string> want = {"set handle f\n", "get handle f\n",
                                             "finish handle f\n", "anyError handle f = 1\n"};
            EXPECT_EQ(lines.got, want);
        }
    }
    // config and lines are locals, so the hook must be removed before they go out of scope; the
    // saved level is put back for later tests.
    Q9DebugConfig::Install(nullptr);
    Q9Tunable::list[DT_HANDLE].value = saved;
}

} // namespace
