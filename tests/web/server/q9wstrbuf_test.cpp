#include "web/server/q9wstrbuf.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "support/strdict.h"
#include "tests/web/highbytes.h"

namespace {

using Escaper = std::function<void(q9wStrBuf &, const StrPtr &)>;

std::string Apply(const Escaper &fn, const std::string &in)
{
    q9wStrBuf out;
    fn(out, StrRef(in.c_str(), (int)in.size()));
    return std::string(out.Text(), out.Length());
}

struct Case {
    std::string in, out;
};

void CheckTable(const char *what, const Escaper &fn, std::initializer_list<Case> table)
{
    for (const Case &row : table)
        EXPECT_EQ(Apply(fn, row.in), row.out) << what << ": " << row.in;
}

TEST(q9wStrBuf, UrlEncode)
{
    CheckTable(
        "query", [](q9wStrBuf &b, const StrPtr &t) { b.UrlEncode(t, 0); },
        {
            {" a b", "%20a%20b"},
            {"a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e"},
            {"\xC3\xA9", "%c3%a9"},
            {";:@<>\"'#%{}|\\^~[]`", "%3B%3A%40%3C%3E%22%27%23%25%7B%7D%7C%5C%5E%7E%5B%5D%60"},
            {"a\r\nb\x7f\t", "a%0D%0Ab%7F%09"},
            {"plain-text_1.2", "plain-text_1.2"},
            {std::string("a\0b", 3), "a"},
        });
    CheckTable("query, keep high", [](q9wStrBuf &b, const StrPtr &t) { b.UrlEncode(t, 1); },
               {{"\xC3\xA9 x", "\xC3\xA9%20x"}, {"\x01", "%01"}});
}

TEST(q9wStrBuf, UrlEncodePath)
{
    CheckTable("path", [](q9wStrBuf &b, const StrPtr &t) { b.UrlEncodePath(t, 0); },
               {
                   {"//depot/a b c#1.c?ac=5&sr=x", "//depot/a%20b%20c#1.c?ac=5&sr=x"},
                   {"50%;", "50%25%3B"},
                   {" lead  tail ", "%20lead%20%20tail%20"},
                   {"/a:b@c='d'\\e", "/a:b@c='d'%5Ce"},
                   {"<\"{}|^~[]`>", "%3C%22%7B%7D%7C%5E%7E%5B%5D%60%3E"},
                   {"a\rb\nc\x7f", "a%0Db%0Ac%7F"},
                   {"\xE9", "%e9"},
               });
    q9wStrBuf out;
    StrBuf empty;
    out.AppendUrlEncodedPath(empty, 0);
    EXPECT_EQ(out.Length(), 0);
    StrBuf cut;
    cut.Append("a b\0c", 5);
    out.AppendUrlEncodedPath(cut, 0);
    EXPECT_STREQ(out.Text(), "a%20b");
}

// A part of a path escaped alone reads as it does within the whole path
// (the links of a list are made of pieces escaped one by one).
TEST(q9wStrBuf, UrlEncodedPathPartIsAsInTheWhole)
{
    for (const char *part : {" lead", "a b", "50%;", "<x>", "a\\b", "\xE9", ""}) {
        for (int keepHigh : {0, 1}) {
            StrBuf whole("/@md=d@/"), alone;
            whole << part;
            q9wStrBuf all;
            all.UrlEncodePath(whole, keepHigh);
            AppendUrlEncodedPath(alone, StrRef("/@md=d@/"), keepHigh);
            AppendUrlEncodedPath(alone, StrRef(part), keepHigh);
            EXPECT_STREQ(alone.Text(), all.Text()) << part << " " << keepHigh;
        }
    }
    StrBuf kept;
    AppendUrlEncodedPath(kept, StrRef(" \xE9"), 1);
    EXPECT_STREQ(kept.Text(), "%20\xE9");
}

// A link holds what an address sent to a browser holds: every byte that
// Address escapes is escaped in a link too, but for the "#" and "'" a
// link keeps for its own parts (a fragment, a script's quote), and the
// high bytes a page for a unicode server keeps. So a browser requests
// exactly the link that was written, and no link holds a blank that ends
// it for a feed reader.
TEST(q9wStrBuf, LinksEscapeWhatAnAddressEscapes)
{
    for (int keepHigh : {0, 1}) {
        for (int c = 1; c < 256; ++c) {
            if (c == '#' || c == '\'' || (keepHigh && c >= 0x80))
                continue;
            std::string in = "/a" + std::string(1, (char)c) + "b";
            std::string link =
                Apply([keepHigh](q9wStrBuf &b, const StrPtr &t) { b.UrlEncodePath(t, keepHigh); },
                      in);
            EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.Address(t); }, link), link)
                << "byte " << c << " keepHigh " << keepHigh;
            q9wStrBuf back;
            back.UrlDecode(StrRef(link.c_str(), (int)link.size()), 0);
            EXPECT_EQ(std::string(back.Text(), back.Length()), in) << "byte " << c;
        }
    }
    // A query value too.
    for (int c = 1; c < 256; ++c) {
        std::string in = "a" + std::string(1, (char)c) + "b";
        std::string value = Apply([](q9wStrBuf &b, const StrPtr &t) { b.UrlEncode(t, 0); }, in);
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.Address(t); }, value), value)
            << "byte " << c;
    }
}

// An address sent to a browser: every byte a browser would read otherwise
// or change is escaped once, escapes already there stay, and a segment of
// dots keeps its place; decoded, it is the address that was written.
TEST(q9wStrBuf, AddressIsWhatTheBrowserRequests)
{
    const Case cases[] = {
        {"http://web:8080/@md=c&cd=//\\\\evil.example/&c=Ab1@//\\\\evil.example/?ac=83",
         "http://web:8080/@md=c&cd=//%5C%5Cevil.example/&c=Ab1@//%5C%5Cevil.example/?ac=83"},
        {"/a b\"<>^`{|}#x", "/a%20b%22%3C%3E%5E%60%7B%7C%7D%23x"},
        {"/x\x01\t\r\n\x7F", "/x%01%09%0D%0A%7F"},
        {"/caf\xC3\xA9 \xFF", "/caf%c3%a9%20%ff"},
        // A quote, which a browser escapes in the query, is written
        // escaped everywhere.
        {"http://[::1]:80/x;y~z'(a)*!$,=&+?q=a/b:c@d'",
         "http://[::1]:80/x;y~z%27(a)*!$,=&+?q=a/b:c@d%27"},
        // Dot segments, which a browser resolves away, join a neighbour.
        {"/@md=d@//depot/a/../b/./c/..", "/@md=d@//depot/a%2F../b%2F./c%2F.."},
        {"http://web/../x/%2e%2E/y", "http://web/..%2Fx%2F%2e%2E/y"},
        {"/../../x", "/..%2F../x"},
        {"/a/.../.b/b./x?y=/../", "/a/.../.b/b./x?y=/../"},
        {"//evil.example/", "//evil.example/"},
        {"", ""},
    };
    for (const Case &c : cases) {
        std::string out = Apply([](q9wStrBuf &b, const StrPtr &t) { b.Address(t); }, c.in);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.Address(t); }, out), out)
            << "not kept as it is: " << out;
        for (unsigned char b : out)
            EXPECT_TRUE(b > 0x20 && b < 0x7F && !strchr("\"'<>\\^`{|}#", b)) << out;
    }
    // Escapes already there, and a "%" that begins none, stay as they are.
    EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.Address(t); }, "/a%20b%5C%zz%"),
              "/a%20b%5C%zz%");
    StrBuf appended("x");
    AppendAddress(appended, StrRef("/a b"));
    EXPECT_STREQ(appended.Text(), "x/a%20b");
}

TEST(q9wStrBuf, UrlDecode)
{
    CheckTable("plus is blank", [](q9wStrBuf &b, const StrPtr &t) { b.UrlDecode(t, 1); },
               {
                   {"a+b%41", "a bA"},
                   {"%2B", "+"},
                   {"%4", "%4"},
                   {"%", "%"},
                   {"%e9%C3%a9", "\xE9\xC3\xA9"},
               });
    CheckTable("plus kept", [](q9wStrBuf &b, const StrPtr &t) { b.UrlDecode(t, 0); },
               {
                   {"a+b%41", "a+bA"},
                   // Malformed escapes stay literal, and nothing decodes to NUL.
                   {"%zz", "%zz"},
                   {"% 1", "% 1"},
                   {"%-1", "%-1"},
                   {"%+1", "%+1"},
                   {"%1g", "%1g"},
                   {"%00", "%00"},
                   {"a%00b", "a%00b"},
                   {"%0D%0A", "\r\n"},
                   {"100%", "100%"},
                   // The text's own length counts: a NUL byte is copied like
                   // any other, and what follows it is decoded too.
                   {std::string("a\0%41+b", 7), std::string("a\0A+b", 5)},
                   {std::string("\0\0", 2), std::string("\0\0", 2)},
               });
    // A piece of a longer text: nothing past its length is read.
    const char whole[] = "a%41b&c=%42";
    q9wStrBuf piece;
    piece.UrlDecode(StrRef(whole, 5), 1);
    EXPECT_EQ(std::string(piece.Text(), piece.Length()), "aAb");
    q9wStrBuf cut;
    cut.UrlDecode(StrRef(whole, 3), 1); // "a%4": the escape is cut short
    EXPECT_EQ(std::string(cut.Text(), cut.Length()), "a%4");
}

TEST(q9wStrBuf, SpecialAndAmpersandEscapes)
{
    CheckTable("special", [](q9wStrBuf &b, const StrPtr &t) { b.EscapeSpecial(t); },
               {{"//d/a@b#c%d*e", "//d/a%40b%23c%25d%2Ae"}});
    CheckTable("unescape special", [](q9wStrBuf &b, const StrPtr &t) { b.UnescapeSpecial(t); },
               {
                   {"//d/a%40b%23c%25d%2Ae", "//d/a@b#c%d*e"},
                   {"%2a%41%26", "%2a%41%26"},
                   {"%2", "%2"},
               });
    q9wStrBuf there, back;
    there.EscapeSpecial(StrRef("//d/a@b#c%d*e"));
    back.UnescapeSpecial(there);
    EXPECT_STREQ(back.Text(), "//d/a@b#c%d*e");

    CheckTable("blanks", [](q9wStrBuf &b, const StrPtr &t) { b.EscapeBlanks(t); },
               {{" a b ", "%20a%20b%20"}});
    CheckTable("trimmed", [](q9wStrBuf &b, const StrPtr &t) { b.AppendTrimmed(t); },
               {{"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\ta\t", "\ta\t"}});
}

TEST(q9wStrBuf, OperationsAppendAndChain)
{
    q9wStrBuf out;
    out.Append("x=");
    out.UrlEncode(StrRef("a b&"), 0).EscapeBlanks(StrRef(" ")).HtmlEscape(StrRef("<"), 0, 0);
    EXPECT_STREQ(out.Text(), "x=a%20b%26%20&lt;");
}

TEST(q9wStrBuf, HtmlEscape)
{
    CheckTable("html", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 0); },
               {
                   {"<a href=\"x\">", "&lt;a href=&quot;x&quot;&gt;"},
                   {"</a>", "&lt;&#x2F;a&gt;"},
                   {"it's & more", "it&#x27;s &amp; more"},
                   {"a\nb", "a\nb"},
                   // UTF-8 text: code points; a text that is not UTF-8:
                   // each byte's windows-1252 character.
                   {"caf\xC3\xA9", "caf&#233;"},
                   {"caf\xE9", "caf&#233;"},
                   {"5 \x80", "5 &#8364;"},
                   {"\xE4\xB8\x80\xF0\x9F\x98\x80", "&#19968;&#128512;"},
                   // One invalid byte makes the whole text single-byte.
                   {"\xC3\xA9\xFF", "&#195;&#169;&#255;"},
                   {std::string("a\0<", 3), "a"},
               });
    CheckTable("html, br", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 1); },
               {{"a\nb", "a<br>b"}});
    CheckTable("html, keep high", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 1, 0); },
               {{"caf\xC3\xA9 <", "caf\xC3\xA9 &lt;"}, {"\xE9", "\xE9"}});
}

// What HtmlEscape writes for one byte standing alone between plain bytes
// (a lone high byte is not UTF-8, so it stands for its windows-1252
// character).
std::string EscapedByte(unsigned char c, int keepHigh, int newlineBr)
{
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#x27;";
    case '/':
        return "&#x2F;";
    case '\n':
        return newlineBr ? "<br>" : "\n";
    case '\t':
    case '\r':
        return std::string(1, (char)c);
    }
    if (c < 0x20 || c == 0x7f)
        return "";
    if (c >= 0x80 && !keepHigh)
        return "&#" + std::to_string(Windows1252Of(c)) + ";";
    return std::string(1, (char)c);
}

// Every byte in every setting, in a short text and in one too long to
// take its room at once, after text already in the buffer.
TEST(q9wStrBuf, HtmlEscapeWritesEveryByteAlikeInShortAndLongTexts)
{
    const std::string tail(5000, 'a');
    for (int keepHigh = 0; keepHigh < 2; ++keepHigh) {
        for (int br = 0; br < 2; ++br) {
            for (int c = 1; c < 256; ++c) {
                std::string in = std::string("x") + (char)c + "y";
                std::string want = "pre" + std::string("x") + EscapedByte((unsigned char)c, keepHigh, br) + "y";
                for (const std::string &text : {in, in + tail}) {
                    q9wStrBuf out;
                    out.Append("pre");
                    AppendHtmlEscaped(out, StrRef(text.c_str(), (int)text.size()), keepHigh, br);
                    std::string got(out.Text(), out.Length());
                    EXPECT_EQ(got, text == in ? want : want + tail)
                        << "byte " << c << ", keep high " << keepHigh << ", br " << br;
                    EXPECT_EQ(strlen(out.Text()), (size_t)out.Length()) << "byte " << c;
                }
            }
        }
    }
}

// Plain runs of every length up to well past a copy's width, between
// references, and texts made only of the longest reference, up to and
// past the longest text whose room is taken at once.
TEST(q9wStrBuf, HtmlEscapeCopiesRunsOfEveryLength)
{
    for (int n = 0; n <= 40; ++n) {
        std::string run;
        for (int i = 0; i < n; ++i)
            run += (char)('a' + i % 26);
        std::string in = run + "<" + run + "/" + run;
        std::string want = run + "&lt;" + run + "&#x2F;" + run;
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 0); }, in), want)
            << "run of " << n;
    }
    for (int n : {1, 4095, 4096, 4097, 9000}) {
        std::string quotes(n, '\'');
        std::string want;
        for (int i = 0; i < n; ++i)
            want += "&#x27;";
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 0); }, quotes), want)
            << n << " quotes";
    }
}

// UTF-8 after plain text and references, in a short and a long text.
TEST(q9wStrBuf, HtmlEscapeReadsUtf8AfterRuns)
{
    const std::string tail(5000, 'b');
    for (const std::string &rest : {std::string(), tail}) {
        std::string in = "caf\xC3\xA9 <\xE4\xB8\x80>" + rest;
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 1); }, in),
                  "caf&#233; &lt;&#19968;&gt;" + rest);
        std::string cut = std::string("a\0<", 3) + rest;
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 0); }, cut), "a");
    }
}

// Every escaper of a page shows a text's high bytes alike: a text that is
// UTF-8 as its characters, any other text as the windows-1252 characters
// of its bytes (as pages that declared no character set showed them).
// HTML text writes each as a numeric reference; an attribute and a script
// string leave UTF-8 as it is and write the characters of any other text
// as references or escapes.
TEST(q9wStrBuf, HighBytesShowAsTheSameCharactersInEveryContext)
{
    auto scriptForm = [](const HighBytesCase &c) {
        if (c.utf8)
            return c.bytes;
        std::string out;
        for (unsigned code : c.shown) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04X", code);
            out += code < 0x80 ? std::string(1, (char)code) : escape;
        }
        return out;
    };
    for (const HighBytesCase &c : HighBytesCases()) {
        SCOPED_TRACE(c.name);
        std::string references = AsReferences(c.shown);
        for (int br = 0; br < 2; ++br)
            EXPECT_EQ(Apply([br](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, br); },
                            c.bytes),
                      references);
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscapeLinks(t, 0); }, c.bytes),
                  references);
        // A text escaped a line at a time reads its high bytes by the whole.
        {
            std::string text = c.bytes + "\n" + c.bytes;
            StrRef whole(text.c_str(), (int)text.size());
            StrBuf out;
            int utf8 = -1;
            const char *p = text.c_str(), *line = p + c.bytes.size() + 1;
            AppendHtmlEscapedPart(out, p, line, whole, 0, 0, utf8);
            AppendHtmlEscapedPart(out, line, p + text.size(), whole, 0, 0, utf8);
            EXPECT_EQ(std::string(out.Text(), out.Length()), references + "\n" + references);
        }
        StrBufDict values;
        values.SetVar("v", c.bytes.c_str());
        q9wStrBuf expanded;
        expanded.ExpandTemplate(StrRef("[%v%]"), &values, 0, 0);
        EXPECT_EQ(std::string(expanded.Text()), "[" + references + "]");

        std::string attribute = c.utf8 ? c.bytes : references;
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.HtmlAttribute(t); }, c.bytes),
                  attribute);
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.HtmlLinkAttribute(t); }, c.bytes),
                  attribute);
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.JsString(t); }, c.bytes),
                  scriptForm(c));
        // With keepHigh (a unicode server's pages) the bytes stand as they are.
        EXPECT_EQ(Apply([](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 1, 0); }, c.bytes),
                  c.bytes);
    }
}

// The reference of one high byte, as the fast writers of long texts take
// it: a sequence's code point, its cursor on the last byte; else the
// byte's windows-1252 character, the cursor where it was.
TEST(q9wStrBuf, HighByteReferences)
{
    struct {
        std::string bytes;
        bool utf8;
        std::string reference;
        int moved;
    } table[] = {
        {"\xC3\xA9", true, "&#233;", 1},
        {"\xF0\x9F\x98\x80", true, "&#128512;", 3},
        {"\xC3\xA9", false, "&#195;", 0},
        {"\x80", false, "&#8364;", 0},
        {"\x9F", false, "&#376;", 0},
        {"\x81", false, "&#129;", 0},
        {"\xFF", false, "&#255;", 0},
    };
    for (auto &row : table) {
        char buf[16];
        const char *p = row.bytes.c_str();
        int n = HighByteReference(&p, row.utf8, buf);
        EXPECT_EQ(std::string(buf, n), row.reference) << row.reference;
        EXPECT_EQ(p - row.bytes.c_str(), row.moved) << row.reference;
    }
    for (int b = 0x80; b < 0x100; ++b)
        EXPECT_EQ(Windows1252Char((unsigned char)b), Windows1252Of((unsigned char)b)) << b;
}

TEST(q9wStrBuf, HtmlEscapeLinks)
{
    CheckTable(
        "links", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscapeLinks(t, 0); },
        {
            {"see http://x/a?b=1&c=2 now",
             "see <a href=\"http://x/a?b=1&amp;c=2\">http://x/a?b=1&amp;c=2</a> now"},
            {"\"https://x y\" z", "<a href=\"https://x y\">&quot;https://x y&quot;</a> z"},
            {"HTTP://X/Y", "<a href=\"HTTP://X/Y\">HTTP://X/Y</a>"},
            {"xhttp:y", "x<a href=\"http:y\">http:y</a>"},
            {"http://a\"b<c>", "<a href=\"http://a&quot;b&lt;c&gt;\">http://a&quot;b&lt;c&gt;</a>"},
            {"http://a\nb", "<a href=\"http://a\">http://a</a>\nb"},
            {"http://a\xC3\xA9", "<a href=\"http://a\">http://a</a>&#233;"},
            {"it's / \"q\" <b> & ftp://x", "it's / &quot;q&quot; &lt;b&gt; &amp; ftp://x"},
            {"\"http://open", "<a href=\"http://open\">&quot;http://open</a>"},
            {"javascript:alert(1)", "javascript:alert(1)"},
        });
    CheckTable("links, keep high", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscapeLinks(t, 1); },
               {{"http://a\xC3\xA9 b", "<a href=\"http://a\xC3\xA9\">http://a\xC3\xA9</a> b"}});
}

// Control bytes from the server never reach a page: every HTML escaper
// leaves out 0x01-0x1F and 0x7F, except tab, line feed and carriage
// return, which stay as they are (or become "<br>" where asked).
TEST(q9wStrBuf, HtmlEscapersLeaveOutControlBytes)
{
    struct {
        const char *context;
        Escaper fn;
    } escapers[] = {
        {"html text", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 0); }},
        {"html text, keep high", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 1, 0); }},
        {"html text with links", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscapeLinks(t, 0); }},
        {"html attribute", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlAttribute(t); }},
        {"link attribute", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlLinkAttribute(t); }},
        {"template field",
         [](q9wStrBuf &b, const StrPtr &t) {
             StrBufDict values;
             values.SetVar("v", t);
             b.ExpandTemplate(StrRef("%v%"), &values, 0, 0);
         }},
    };
    for (auto &e : escapers) {
        for (int c = 1; c < 0x80; ++c) {
            bool kept = c >= 0x20 && c != 0x7f;
            bool shown = kept || c == '\t' || c == '\n' || c == '\r';
            if (kept)
                continue;
            std::string in = std::string("a") + (char)c + "b";
            std::string out = Apply(e.fn, in);
            EXPECT_EQ(out, shown ? in : "ab") << e.context << ": byte " << c;
        }
        // Inside a link as well.
        std::string link = Apply(e.fn, "x http://h/\x01\x1b[31m\x7f y");
        EXPECT_EQ(link.find_first_of(std::string("\x01\x1b\x7f")), std::string::npos)
            << e.context << ": " << link;
    }
    CheckTable("html, br", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 1); },
               {{"a\x07\nb\x08", "a<br>b"}});
}

// The escapers skip plain runs several bytes a step: the byte to escape
// is found wherever it stands in a run, and a text ends at its NUL.
TEST(q9wStrBuf, EscapersFindTheByteAtEveryPlaceInARun)
{
    struct {
        const char *context;
        Escaper fn;
        char special;
        const char *escaped;
    } escapers[] = {
        {"html attribute", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlAttribute(t); }, '"',
         "&quot;"},
        {"link attribute", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlLinkAttribute(t); }, '&',
         "&amp;"},
        {"html text", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 0); }, '<', "&lt;"},
        {"script string", [](q9wStrBuf &b, const StrPtr &t) { b.JsString(t); }, '<', "\\x3C"},
        {"path", [](q9wStrBuf &b, const StrPtr &t) { b.UrlEncodePath(t, 0); }, '|', "%7C"},
        {"state value", [](q9wStrBuf &b, const StrPtr &t) { b.StateValue(t); }, '&', "%26"},
    };
    for (auto &e : escapers) {
        for (int before = 0; before < 10; ++before) {
            for (int after = 0; after < 10; ++after) {
                std::string head(before, 'a'), tail(after, 'b');
                std::string in = head + e.special + tail;
                EXPECT_EQ(Apply(e.fn, in), head + e.escaped + tail) << e.context << ": " << in;
                std::string cut = head + std::string(1, '\0') + e.special + tail;
                EXPECT_EQ(Apply(e.fn, cut), head) << e.context << ": " << before << " " << after;
            }
        }
    }
    StrBuf attribute;
    AppendHtmlAttribute(attribute, "x\"y\x01z");
    EXPECT_STREQ(attribute.Text(), "x&quot;yz");
    StrBuf link;
    AppendHtmlLinkAttribute(link, "x\"y\x01z&");
    EXPECT_STREQ(link.Text(), "x&quot;yz&amp;");
}

// An address in an attribute reads back byte for byte: every "&" is
// written as "&amp;", also where the address already holds a text that
// looks like a reference (a name such as "x&amp;y.txt"), which a browser
// would otherwise decode.
TEST(q9wStrBuf, LinkAttributeWritesEveryAmpersandAsAReference)
{
    CheckTable("link", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlLinkAttribute(t); },
               {
                   {"/@md=d&cd=//depot/@//depot/?ac=83&mx=50",
                    "/@md=d&amp;cd=//depot/@//depot/?ac=83&amp;mx=50"},
                   {"x&amp;y.txt?ac=22", "x&amp;amp;y.txt?ac=22"},
                   {"a&lt;b&#38;c&#x26;", "a&amp;lt;b&amp;#38;c&amp;#x26;"},
                   {"q\"<'>", "q&quot;<'>"},
                   {"javascript:runurl('a\\x26b')", "javascript:runurl('a\\x26b')"},
               });
}

// What every context escaper makes of hostile text.
TEST(q9wStrBuf, InjectionTable)
{
    const std::string hostile = "'\"<\\</script>\r\n&";
    struct {
        const char *context;
        Escaper fn;
        std::string out;
    } table[] = {
        {"html text", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlEscape(t, 0, 0); },
         "&#x27;&quot;&lt;\\&lt;&#x2F;script&gt;\r\n&amp;"},
        {"html attribute", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlAttribute(t); },
         "'&quot;<\\</script>\r\n&"},
        {"link attribute", [](q9wStrBuf &b, const StrPtr &t) { b.HtmlLinkAttribute(t); },
         "'&quot;<\\</script>\r\n&amp;"},
        {"url path", [](q9wStrBuf &b, const StrPtr &t) { b.UrlEncodePath(t, 0); },
         "'%22%3C%5C%3C/script%3E%0D%0A&"},
        {"url query value", [](q9wStrBuf &b, const StrPtr &t) { b.UrlEncode(t, 0); },
         "%27%22%3C%5C%3C%2Fscript%3E%0D%0A%26"},
        {"state value", [](q9wStrBuf &b, const StrPtr &t) { b.StateValue(t); },
         "'\"<\\</script>%0D%0A%26"},
        {"javascript string", [](q9wStrBuf &b, const StrPtr &t) { b.JsString(t); },
         "\\x27\\x22\\x3C\\x5C\\x3C/script\\x3E\\x0D\\x0A\\x26"},
        {"header value", [](q9wStrBuf &b, const StrPtr &t) { b.HeaderValue(t); },
         "'\"<\\</script>&"},
    };
    for (auto &row : table) {
        EXPECT_EQ(Apply(row.fn, hostile), row.out) << row.context;
        // A NUL ends the text in every context.
        EXPECT_EQ(Apply(row.fn, std::string("ok\0<\r\n", 6)), "ok") << row.context;
    }
}

TEST(q9wStrBuf, JsStringAndHeaderValue)
{
    CheckTable("js", [](q9wStrBuf &b, const StrPtr &t) { b.JsString(t); },
               {
                   {"plain text 1/2", "plain text 1/2"},
                   {"\t\x01\x7f", "\\x09\\x01\\x7F"},
                   {"a\xE2\x80\xA8"
                    "b\xE2\x80\xA9"
                    "c",
                    "a\\u2028b\\u2029c"},
                   {"caf\xC3\xA9 \xE2\x80\x99", "caf\xC3\xA9 \xE2\x80\x99"},
                   // A text that is not UTF-8: its bytes' windows-1252
                   // characters.
                   {"\xE2\x80", "\\u00E2\\u20AC"},
               });
    CheckTable("header", [](q9wStrBuf &b, const StrPtr &t) { b.HeaderValue(t); },
               {
                   {"a\tb", "a\tb"},
                   {"x\r\nSet-Cookie: y", "xSet-Cookie: y"},
                   {"\x01\x1f\x7f\xC3\xA9", "\xC3\xA9"},
               });
}

TEST(q9wStrBuf, StateValueRoundTrip)
{
    const char *values[] = {
        "//depot/a&b", "x@y",  "a=b",         "50%", "%41",   "%2526", "a b",  "q?r#s",
        "caf\xC3\xA9", "\xE9", "line\r\nend", "",    "%%40%", "a%2",   "\x7f", " lead",
    };
    for (const char *v : values) {
        q9wStrBuf escaped, back;
        escaped.StateValue(StrRef(v));
        for (const char *p = escaped.Text(); *p; ++p)
            EXPECT_EQ(strchr("&=@?#", *p), nullptr) << v << " -> " << escaped.Text();
        back.StateValueDecode(escaped);
        EXPECT_STREQ(back.Text(), v);
    }
    // Only the escapes it writes are turned back.
    CheckTable("state decode", [](q9wStrBuf &b, const StrPtr &t) { b.StateValueDecode(t); },
               {{"%41%2a%2F%00", "%41%2a%2F%00"}, {"%26%3D%40%3F%23%25%0A", "&=@?#%\n"}});
}

TEST(q9wStrBuf, PathValueRoundTrip)
{
    const char *values[] = {"//depot/a?b", "c#d", "50%", "%3F", "%2523", "a b&c=d@e",
                            "\x01\x7f", "", "?#%", "caf\xC3\xA9"};
    for (const char *v : values) {
        q9wStrBuf escaped, back;
        escaped.PathValue(StrRef(v));
        for (const char *p = escaped.Text(); *p; ++p)
            EXPECT_EQ(strchr("?#", *p), nullptr) << v << " -> " << escaped.Text();
        back.PathValueDecode(escaped);
        EXPECT_STREQ(back.Text(), v);
    }
    // Path characters other than these stay; only its own escapes are
    // turned back.
    CheckTable("path value", [](q9wStrBuf &b, const StrPtr &t) { b.PathValue(t); },
               {{"//d/a b&c=d@e", "//d/a b&c=d@e"}, {"a?b#c%d", "a%3Fb%23c%25d"}});
    CheckTable("path decode", [](q9wStrBuf &b, const StrPtr &t) { b.PathValueDecode(t); },
               {{"%41%26%40%3f%00", "%41%26%40%3f%00"}, {"%3F%23%25", "?#%"}});
}

TEST(q9wStrBuf, Utf8Helpers)
{
    EXPECT_TRUE(IsUtf8Continuation("\x80"));
    EXPECT_TRUE(IsUtf8Continuation("\xBF"));
    EXPECT_FALSE(IsUtf8Continuation("\xC0"));
    EXPECT_FALSE(IsUtf8Continuation("a"));
    struct {
        std::string text;
        int code;
        int moved;
    } table[] = {
        {"a", 'a', 0},
        {"\xC3\xA9", 0xE9, 1},
        {"\xE4\xB8\x80", 0x4E00, 2},
        {"\xF0\x9F\x98\x80", 0x1F600, 3},
        {"\xC3", 0xC3, 0},
        {"\xE4\xB8z", 0xE4, 0},
        {"\x80", 0x80, 0},
        {"\xF0\x9F\x98", 0xF0, 0},
    };
    for (auto &row : table) {
        const char *p = row.text.c_str();
        EXPECT_EQ(DecodeUtf8Char(&p), row.code) << row.text;
        EXPECT_EQ(p - row.text.c_str(), row.moved) << row.text;
    }
}

std::string Expand(const char *fmt, StrDict *values, int keepHigh = 0, int br = 0)
{
    q9wStrBuf out;
    out.ExpandTemplate(StrRef(fmt), values, keepHigh, br);
    return out.Text();
}

std::string LocalDate(time_t t, const char *fmt)
{
    struct tm parts;
    localtime_r(&t, &parts);
    char buf[64];
    strftime(buf, sizeof buf, fmt, &parts);
    return buf;
}

TEST(q9wStrBuf, TemplateFields)
{
    StrBufDict values;
    values.SetVar("depotFile", "<x>");
    values.SetVar("time", "0");
    values.SetVar("late", "1000000000");
    values.SetVar("neg", "-5");
    values.SetVar("desc", "a\nb");
    values.SetVar("name", "caf\xC3\xA9");
    values.SetVar("empty", "");
    struct {
        const char *fmt;
        std::string out;
    } table[] = {
        {"size %fileSize% of %depotFile%", "size  of &lt;x&gt;"},
        {"%time@*Y-*m-*d%", LocalDate(0, "%Y-%m-%d")},
        {"%late@*H:*M **%", LocalDate(1000000000, "%H:%M *")},
        {"%neg@*Y%", ""},
        {"%depotFile@%", ""},
        {"%time@*%", ""},
        {"%change?none%", "none"},
        {"%depotFile?none%", ""},
        {"%empty?none%", ""},
        {"%change?<b>%", "<b>"},
        {"%change%", ""},
        {"100%%", "100%"},
        {"50% done", "50% done"},
        {"%%a%%", "%a%"},
        {"%desc%", "a\nb"},
        {"%name%", "caf&#233;"},
        {"no fields", "no fields"},
        {"", ""},
        {"%depotFile%%depotFile%", "&lt;x&gt;&lt;x&gt;"},
    };
    for (auto &row : table)
        EXPECT_EQ(Expand(row.fmt, &values), row.out) << row.fmt;
    EXPECT_EQ(Expand("%desc%", &values, 0, 1), "a<br>b");
    EXPECT_EQ(Expand("%name%", &values, 1), "caf\xC3\xA9");
    EXPECT_EQ(Expand("%change?none%", nullptr), "none");
}

TEST(q9wStrBuf, TemplateTimesAreThoseOfStrftime)
{
    // The numeric conversions are written without strftime, every other
    // one by it: the texts are the same either way.
    const long long times[] = {0, 59, 86399, 1000000000, 1704103200, 2147483648LL, 4102444799LL,
                               253402300799LL};
    const char *formats[] = {"*Y/*m/*d",   "*Y/*m/*d *H:*M:*S", "*d.*m.*Y", "*b *d *Y",
                             "x**y*",      "*Y*",               "*H*M*S",   "at *H **",
                             "*Y-*j-*a"};
    for (long long t : times) {
        StrBufDict values;
        values.SetVar("time", std::to_string(t).c_str());
        for (const char *f : formats) {
            std::string converted;
            for (const char *p = f; *p; ++p) {
                if (*p != '*')
                    converted += *p;
                else if (p[1] == '*')
                    converted += *++p;
                else if (p[1])
                    converted += '%';
            }
            std::string fmt = std::string("%time@") + f + "%";
            EXPECT_EQ(Expand(fmt.c_str(), &values), LocalDate((time_t)t, converted.c_str()))
                << t << " " << f;
        }
        // A result of 256 bytes or more is refused, as strftime refuses it.
        std::string longFormat = "%time@*Y" + std::string(300, 'a') + "%";
        EXPECT_EQ(Expand(longFormat.c_str(), &values), "") << t;
    }
}

TEST(q9wStrBuf, NumberedTemplates)
{
    StrBufDict values;
    values.SetVar("line2,5", "x\ny");
    q9wStrBuf two;
    two.ExpandTemplate2(StrRef("[%line%]"), &values, 2, 5, 0);
    EXPECT_STREQ(two.Text(), "[x\ny]");
}

} // namespace
