// q9wStateCopy: a copy of the state that a link changes. The copy reads
// as the state reads (the first pair of a name), and a value set on it
// replaces the copied one, so that the state path written from it
// carries the change; the state itself stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "support/strdict.h"
#include "web/server/q9wstatecopy.h"
#include "web/server/q9wurl.h"

namespace {

std::string Value(StrDict &d, const char *name)
{
    StrPtr *v = d.GetVar(name);
    return v ? v->Text() : "(none)";
}

TEST(StateCopy, SettingACopiedValueReplacesIt)
{
    StrBufDict state;
    state.SetVar("md", "w");
    state.SetVar("cd", "/ws/a/");
    state.SetVar("md", "c"); // a later pair of a name is never read
    state.SetVar("wr", "/ws");

    q9wStateCopy copy(state);
    EXPECT_EQ(Value(copy, "md"), "w");
    copy.SetVar("md", "d");
    copy.SetVar("cd", "//");
    copy.RemoveVar("wr");
    EXPECT_EQ(Value(copy, "md"), "d");
    EXPECT_EQ(Value(copy, "cd"), "//");
    EXPECT_EQ(Value(copy, "wr"), "(none)");
    EXPECT_EQ(copy.Count(), 2);

    // The state path written from it carries the changes.
    StrBuf out;
    q9wURL::MakeStatePath(out, &copy, 0, nullptr, "path", "//depot/a.c", 0);
    EXPECT_EQ(std::string(out.Text()), "/@md=d&cd=//@//depot/a.c");

    // The state is unchanged.
    EXPECT_EQ(Value(state, "md"), "w");
    EXPECT_EQ(Value(state, "wr"), "/ws");
    EXPECT_EQ(state.Count(), 4);
}

TEST(StateCopy, AValueOfTheCopyItselfCanBeSetAgain)
{
    StrBufDict state;
    state.SetVar("cd", "//depot/a/");
    state.SetVar("cdf", "//depot/a/f.txt");
    q9wStateCopy copy(state);
    copy.SetVar("cd", *copy.GetVar("cdf"));
    EXPECT_EQ(Value(copy, "cd"), "//depot/a/f.txt");
    EXPECT_EQ(copy.Count(), 2);
}

} // namespace
