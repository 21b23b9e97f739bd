#include "web/server/q9wformpost.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "support/spec.h"
#include "support/strdict.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A form with two list fields and two plain ones.
const char kSpec[] = "View;type:wlist;words:2;;Files;type:llist;;Description;type:text;;"
                     "Client;type:word;;";

Pairs Parse(const char *body, bool withSpec = true)
{
    Error e;
    Spec spec(kSpec, "", &e);
    EXPECT_FALSE(e.Test());
    StrBufDict out;
    ParseFormBody(body, withSpec ? &spec : nullptr, &out);
    Pairs all;
    StrRef n, v;
    for (int i = 0; out.VarAt(i, n, v); ++i)
        all.emplace_back(std::string(n.Text(), n.Length()), std::string(v.Text(), v.Length()));
    return all;
}

TEST(FormPost, Table)
{
    struct Case {
        const char *what;
        const char *body;
        Pairs want;
    } cases[] = {
        {"plain fields", "Client=ws1&Description=a+b", {{"Client", "ws1"}, {"Description", "a b"}}},
        {"list lines split at %0A", "View=a%0Ab&View=c",
         {{"View0", "a"}, {"View1", "b"}, {"View2", "c"}}},
        {"list names ignore case", "view=x", {{"view0", "x"}}},
        {"two lists each start at 0; a return restarts",
         "View=a&Files=f&View=b", {{"View0", "a"}, {"Files0", "f"}, {"View0", "b"}}},
        {"carriage return dropped, text field", "Description=line1%0D%0Aline2",
         {{"Description", "line1\nline2"}}},
        {"lower-case escape inside a list is a line feed", "View=a%0ab",
         {{"View0", "a\nb"}}},
        {"carriage return dropped inside a list line", "View=a%0D%0Ab",
         {{"View0", "a"}, {"View1", "b"}}},
        {"options gathered", "Options=locked&Client=c&Options=allwrite",
         {{"Client", "c"}, {"Options", " locked allwrite"}}},
        {"names stored as written", "a+b=1&%41=2", {{"a+b", "1"}, {"%41", "2"}}},
        {"malformed escapes stay text", "Client=%zz%4%", {{"Client", "%zz%4%"}}},
        {"%00 yields no NUL", "Client=a%00b", {{"Client", "a%00b"}}},
        {"a field without = keeps no list state", "View=a&flag&Client=x",
         {{"View0", "a"}, {"flag", ""}, {"Client", "x"}}},
        {"a pair without a name is left out", "=x&&Client=y", {{"Client", "y"}}},
        {"= inside a value is consumed", "Client=a=b", {{"Client", "ab"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Parse(c.body), c.want) << c.what;
}

TEST(FormPost, WithoutASpecNothingIsAList)
{
    EXPECT_EQ(Parse("View=a%0Ab", false), (Pairs{{"View", "a\nb"}}));
}

} // namespace
