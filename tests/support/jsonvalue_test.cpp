// The JSON reader the browser helpers read the DevTools messages with:
// members found by their whole name at their own level, string escapes
// decoded to UTF-8, and malformed text refused.
#include "tests/lib/jsonvalue.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(JsonValue, MembersAtTheirOwnLevel)
{
    JsonValue m;
    ASSERT_TRUE(JsonValue::Parse(
        R"({"method":"Runtime.executionContextCreated","params":{"context":{"id":3}},)"
        R"("sessionId":"AB"})",
        m));
    // An "id" inside the parameters is not the message's own.
    EXPECT_FALSE(m.Has("id"));
    EXPECT_EQ(m["params"]["context"]["id"].number, 3);
    EXPECT_EQ(m["sessionId"].Text(), "AB");
    EXPECT_EQ(m["nothing"]["deeper"].kind, JsonValue::Null);
}

TEST(JsonValue, StringEscapes)
{
    struct Case {
        const char *json;
        std::string text;
    } const cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20ac")", "A\xC3\xA9\xE2\x82\xAC"},
        // A surrogate pair is one character; a lone half is U+FFFD.
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
    };
    for (const Case &c : cases) {
        JsonValue v;
        ASSERT_TRUE(JsonValue::Parse(c.json, v)) << c.json;
        EXPECT_EQ(v.Text(), c.text) << c.json;
    }
}

TEST(JsonValue, QuoteReadsBack)
{
    const std::string text = "line\nwith \"quotes\", a \\ and \x01 and \xC3\xA9";
    JsonValue v;
    ASSERT_TRUE(JsonValue::Parse(JsonValue::Quote(text), v));
    EXPECT_EQ(v.Text(), text);
}

TEST(JsonValue, ValuesOtherThanStringsAsJson)
{
    JsonValue v;
    ASSERT_TRUE(JsonValue::Parse(R"({"a":[1,true,null,"x"],"b":-2.5})", v));
    EXPECT_EQ(v.Text(), R"({"a":[1,true,null,"x"],"b":-2.5})");
    EXPECT_EQ(v["a"][1].Text(), "true");
    EXPECT_EQ(v["a"][7].kind, JsonValue::Null);
}

TEST(JsonValue, MalformedTextIsRefused)
{
    for (const char *bad : {"", "{", R"({"a":1,})", R"({"a" 1})", "[1 2]", R"("open)",
                            R"("\x")", R"("\u12")", "tru", "1 2", "{\"a\":\"line\nend\"}"}) {
        JsonValue v;
        EXPECT_FALSE(JsonValue::Parse(bad, v)) << bad;
    }
    // A NUL ends no number.
    JsonValue v;
    EXPECT_FALSE(JsonValue::Parse(std::string("12\0", 3), v));
}

} // namespace
