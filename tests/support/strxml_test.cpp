/*
 * Checks the XML that StrXml builds up as text: the declaration and root element, messages,
 * escaping, and the elements made from tagged results. Small helpers turn a list of name and value
 * pairs into a dictionary, hand it to Tagged, and return either just the elements of that result
 * or a whole document from Begin to End. Fragments are compared character by character, while
 * whole documents go through an XML checker, so a change of layout and a loss of well-formedness
 * show up separately. Begin has to come first, since the command given there names the element
 * around a result.
 */
#include "support/strxml.h"

#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/strdict.h"
#include "tests/lib/xmlcheck.h"

namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

std::string Text(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

// Pairs go in by pointer and length, so a value with a NUL byte inside arrives whole. Their order
// matters to the callers, because numbered names open and close groups as they come.
void Tag(StrXml &xml, const Vars &vars)
{
    StrBufDict dict;
    for (const auto &v : vars)
        dict.SetVar(StrRef(v.first.data(), (int)v.first.size()),
                    StrRef(v.second.data(), (int)v.second.size()));
    xml.Tagged(&dict);
}

// The elements written for one tagged result of command.
std::string TaggedOnly(const char *command, const Vars &vars)
{
    StrXml xml;
    xml.Begin(StrRef(command), StrRef(""), StrRef("s:1"), StrRef("u"), "c", 1);
    // Clearing drops the declaration and root text but not the command, which still names the
    // element written next. End is not called, so this suits results that close themselves; an
    // annotate result stays open and needs its own sequence.
    xml.Clear();
    Tag(xml, vars);
    return Text(xml);
}

// A whole document of one tagged result.
std::string Document(const char *command, const Vars &vars, int utf8 = 1)
{
    StrXml xml;
    xml.Begin(StrRef(command), StrRef("-a x"), StrRef("host:4242"), StrRef("bob"), "ws", utf8);
    Tag(xml, vars);
    xml.End();
    return Text(xml);
}

// Whether text has the shape of pattern: 'A' an upper-case letter, 'a' a
// lower-case one, '9' a digit, "A*" one or more upper-case letters, any
// other character itself.
bool Shaped(const std::string &text, const char *pattern)
{
    size_t i = 0;
    for (const char *p = pattern; *p; ++p) {
        // "A*" takes as many capitals as it can and never gives one back, so the pattern must go
        // on with something other than a capital. It lets a time zone name have any length, such
        // as "UTC" or "CEST".
        if (p[0] == 'A' && p[1] == '*') {
            size_t from = i;
            while (i < text.size() && isupper((unsigned char)text[i]))
                ++i;
            if (i == from)
                return false;
            ++p;
            continue;
        }
        if (i >= text.size())
            return false;
        // Held as unsigned char because the character tests are undefined for negative values,
        // which a plain char can have for bytes above 0x7F.
        unsigned char c = text[i++];
        if ((*p == 'A' && !isupper(c)) || (*p == 'a' && !islower(c)) ||
            (*p == '9' && !isdigit(c)) || (!strchr("Aa9", *p) && c != *p))
            return false;
    }
    // Text left over after the pattern is a mismatch too.
    return i == text.size();
}

void ExpectWellFormed(const std::vector<std::string> &docs)
{
    std::string report;
    EXPECT_TRUE(XmlWellFormed(docs, &report)) << report;
}

TEST(StrXml, BeginWritesTheDeclarationAndRoot)
{
    StrXml xml;
    xml.Begin(StrRef("fstat"), StrRef("-Ol //a/..."), StrRef("host:4242"), StrRef("bob"), "ws", 1);
    std::string head = Text(xml);
    const std::string start = "<?xml version='1.0' encoding='UTF-8'?>\n"
                              "<quorvant command=\"fstat\" args=\"-Ol //a/...\" "
                              "server=\"host:4242\" user=\"bob\" client=\"ws\" time=\"";
    // This must stop the test on failure: if head were shorter than start, the substr call below
    // would throw.
    ASSERT_EQ(head.substr(0, start.size()), start);
    // The local time, such as "Tue, 21 May 2024 10:11:12 UTC", ends the tag.
    EXPECT_TRUE(Shaped(head.substr(start.size()), "Aaa, 99 Aaa 9999 99:99:99 A*\">\n")) << head;
    StrXml latin;
    // Covers the other branches of Begin: the encoding changes with the last argument, empty
    // arguments leave out the args attribute altogether, and a null client is written as an empty
    // attribute.
    latin.Begin(StrRef("info"), StrRef(""), StrRef("h"), StrRef("u"), nullptr, 0);
    std::string other = Text(latin);
    EXPECT_EQ(other.find("<?xml version='1.0' encoding='ISO-8859-1'?>\n<quorvant command=\"info\" "
                         "server=\"h\" user=\"u\" client=\"\" time=\""),
              0u)
        << other;
}

TEST(StrXml, EveryAttributeIsEscaped)
{
    StrXml xml;
    // Each argument carries a character that could end its attribute or the tag. Unescaped, the
    // quote in the command would add a real onload attribute.
    xml.Begin(StrRef("fstat\" onload=\"x"), StrRef("<a&b>"), StrRef("h\"s"), StrRef("u&"), "c<", 1);
    xml.End();
    std::string doc = Text(xml);
    EXPECT_NE(doc.find("command=\"fstat&quot; onload=&quot;x\" args=\"&lt;a&amp;b&gt;\" "
                       "server=\"h&quot;s\" user=\"u&amp;\" client=\"c&lt;\""),
              std::string::npos)
        << doc;
    ExpectWellFormed({doc});
}

TEST(StrXml, MessagesAreCdataAsTheyAre)
{
    StrXml xml;
    xml.Info("a < b && c");
    xml.Text("line one\nline two");
    // "]]>" would end a CDATA section early, so it is split over two: the brackets close the first
    // section and the ">" opens the next. A reader joining the sections gets the original text
    // back. With "]]]>" the extra bracket simply stays in the first section.
    xml.ErrorText("ends with ]]> and ]]]> here");
    EXPECT_EQ(Text(xml), "<info>\n<![CDATA[\na < b && c]]>\n</info>\n"
                         "<text>\n<![CDATA[\nline one\nline two]]>\n</text>\n"
                         "<error>\n<![CDATA[\nends with ]]]]><![CDATA[> and ]]]]]><![CDATA[> "
                         "here]]>\n</error>\n");
}

TEST(StrXml, EscapeByDocumentEncoding)
{
    StrXml xml;
    struct Case {
        const char *in;
        int keepHigh;
        const char *out;
    };
    // With keepHigh set, the text is treated as UTF-8: valid sequences pass, and each byte of a
    // bad one becomes U+FFFD, so a three-byte surrogate gives three. Without it, each high byte
    // becomes its own decimal reference, 0xE9 as 233, with no attempt to join UTF-8 pairs. A
    // control byte is then written as 65533, which is 0xFFFD in decimal.
    const Case cases[] = {
        {"<a href=\"x\">&</a>", 1, "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"},
        {"caf\xe9", 0, "caf&#233;"},
        {"caf\xc3\xa9", 0, "caf&#195;&#169;"},
        {"caf\xc3\xa9", 1, "caf\xc3\xa9"},
        // Invalid UTF-8, bytes XML does not allow, and non-characters.
        {"caf\xe9!", 1, "caf\xef\xbf\xbd!"},
        {"\xc3", 1, "\xef\xbf\xbd"},
        {"\xed\xa0\x80", 1, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xef\xbf\xbe", 1, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"bell\x07 esc\x1b", 1, "bell\xef\xbf\xbd esc\xef\xbf\xbd"},
        {"bell\x07", 0, "bell&#65533;"},
        {"tab\tnl\ncr\r", 0, "tab\tnl\ncr\r"},
        {"\xf0\x9f\x98\x80", 1, "\xf0\x9f\x98\x80"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(*xml.Escape(c.in, c.keepHigh)), c.out) << c.in;
    EXPECT_EQ(xml.Length(), 0) << "Escape writes into its own buffer";
}

TEST(StrXml, TaggedElements)
{
    struct Case {
        Vars vars;
        const char *out;
    };
    // Names are lowered, and one that starts with a digit gets an underscore, since XML names
    // cannot start with one. The func variable writes nothing, and alone it does not even open the
    // command element. Values with a newline, a tab or leading blanks go into CDATA, without the
    // extra newline that messages have after the opening, as here it would become part of the
    // value.
    const Case cases[] = {
        {{{"func", "client-FstatInfo"}}, ""},
        {{{"specdef", "Name;rq;;Status;pre:<open>;;"}},
         "<specdef>Name;rq;;Status;pre:&lt;open&gt;;;</specdef>\n"},
        {{{"func", "x"}, {"depotFile", "//a/b"}, {"2x", "y"}, {"empty", ""}},
         "<fstat>\n<depotfile>//a/b</depotfile>\n<_2x>y</_2x>\n<empty/>\n</fstat>\n"},
        {{{"desc", "  two leading blanks"}, {"multi", "a\nb"}, {"tab", "a\tb"}, {"one", "a b"}},
         "<fstat>\n<desc>\n<![CDATA[  two leading blanks]]>\n</desc>\n"
         "<multi>\n<![CDATA[a\nb]]>\n</multi>\n<tab>\n<![CDATA[a\tb]]>\n</tab>\n"
         "<one>a b</one>\n</fstat>\n"},
        {{{"desc", "see ]]>\n<b>"}},
         "<fstat>\n<desc>\n<![CDATA[see ]]]]><![CDATA[>\n<b>]]>\n</desc>\n</fstat>\n"},
    };
    std::vector<std::string> docs;
    for (const Case &c : cases) {
        EXPECT_EQ(TaggedOnly("fstat", c.vars), c.out);
        // The same variables run again as a full document, because a fragment without its root is
        // not enough for the checker.
        docs.push_back(Document("fstat", c.vars));
    }
    ExpectWellFormed(docs);
}

TEST(StrXml, ListGroupsAndTheirIds)
{
    // A name ending in a number starts a list: depotFile0 opens the plural group and an item with
    // its value as an attribute. rev0 has the same number and becomes a child of that item.
    // depotFile1 closes the item and opens the next within the same group.
    EXPECT_EQ(
        TaggedOnly("files",
                   {{"depotFile0", "//a"}, {"rev0", "3"}, {"depotFile1", "//b"}, {"rev1", "4"}}),
        "<files>\n"
        "<depotfiles>\n"
        "<depotfile value=\"//a\" id1=\"0\">\n"
        "<rev>3</rev>\n"
        "</depotfile>\n"
        "<depotfile value=\"//b\" id1=\"1\">\n"
        "<rev>4</rev>\n"
        "</depotfile>\n"
        "</depotfiles>\n"
        "</files>\n");

    // A list inside each item, then a variable after the list.
    Vars filelog = {{"depotFile", "//a/f"},  {"rev0", "2"},        {"change0", "7"},
                    {"how0,0", "copy into"}, {"file0,0", "//b/f"}, {"how0,1", "branch from"},
                    {"file0,1", "//c/f"},    {"rev1", "1"},        {"change1", "5"},
                    {"how1,0", "edit into"}, {"file1,0", "//d/f"}, {"desc", "done"}};
    // Two numbers nest a list inside an item: how0,1 is the second "how" of rev 0 and carries both
    // as id1 and id2. rev1 first closes the inner list and then the item of rev 0. The unnumbered
    // desc closes everything still open and lands beside the group.
    EXPECT_EQ(TaggedOnly("filelog", filelog), "<filelog>\n"
                                              "<depotfile>//a/f</depotfile>\n"
                                              "<revs>\n"
                                              "<rev value=\"2\" id1=\"0\">\n"
                                              "<change>7</change>\n"
                                              "<hows>\n"
                                              "<how value=\"copy into\" id1=\"0\" id2=\"0\">\n"
                                              "<file>//b/f</file>\n"
                                              "</how>\n"
                                              "<how value=\"branch from\" id1=\"0\" id2=\"1\">\n"
                                              "<file>//c/f</file>\n"
                                              "</how>\n"
                                              "</hows>\n"
                                              "</rev>\n"
                                              "<rev value=\"1\" id1=\"1\">\n"
                                              "<change>5</change>\n"
                                              "<hows>\n"
                                              "<how value=\"edit into\" id1=\"1\" id2=\"0\">\n"
                                              "<file>//d/f</file>\n"
                                              "</how>\n"
                                              "</hows>\n"
                                              "</rev>\n"
                                              "</revs>\n"
                                              "<desc>done</desc>\n"
                                              "</filelog>\n");

    // Items numbered past 9, and an item without a value.
    Vars many;
    // Twelve items reach two-digit numbers, so "item11" has to be read as item 11 and not as
    // "item1" with number 1. Item 3 has an empty value and loses its value attribute, but keeps
    // its opening and closing tags.
    for (int i = 0; i < 12; ++i)
        many.push_back({"item" + std::to_string(i), i == 3 ? "" : "v" + std::to_string(i)});
    std::string out = TaggedOnly("x", many);
    EXPECT_NE(out.find("<item value=\"v11\" id1=\"11\">\n</item>\n</items>\n</x>\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<item id1=\"3\">\n</item>\n"), std::string::npos) << out;
    ExpectWellFormed({Document("filelog", filelog), Document("x", many)});
}

TEST(StrXml, AnnotateKeepsTheResultOpenForItsLines)
{
    StrXml xml;
    // One StrXml takes all three results, because what is open carries over from one Tagged call
    // to the next. The first result describes the file, and the two line results are nested in it
    // under fileLines.
    xml.Begin(StrRef("annotate"), StrRef(""), StrRef("h"), StrRef("u"), "c", 1);
    xml.Clear();
    Tag(xml, {{"depotFile", "//a/f"}, {"rev", "3"}});
    Tag(xml, {{"lower", "1"}, {"upper", "3"}, {"data", "line one\n"}});
    Tag(xml, {{"lower", "2"}, {"upper", "3"}, {"data", "line two\n"}});
    // End writes the closing tags of the line group and the outer result before that of the root,
    // so leaving it out would leave all three open.
    xml.End();
    EXPECT_EQ(Text(xml), "<annotate>\n<depotfile>//a/f</depotfile>\n<rev>3</rev>\n"
                         "<fileLines>\n"
                         "<annotate>\n<lower>1</lower>\n<upper>3</upper>\n"
                         "<data>\n<![CDATA[line one\n]]>\n</data>\n</annotate>\n"
                         "<annotate>\n<lower>2</lower>\n<upper>3</upper>\n"
                         "<data>\n<![CDATA[line two\n]]>\n</data>\n</annotate>\n"
                         "</fileLines>\n</annotate>\n</quorvant>\n");
}

TEST(StrXml, HostileNamesAndValuesStayWellFormed)
{
    // Characters not allowed in a name become underscores, one for each byte, so the two-byte
    // letter in "caf\xc3\xa9" gives two. A leading dash gets an underscore in front, and an empty
    // name becomes a single one. The colon is replaced as well, since it would otherwise read as a
    // namespace prefix. The explicit length 8 keeps the NUL and the four letters after it.
    Vars vars = {{"a<b", "1"},
                 {"x y", "2"},
                 {"-dash", "3"},
                 {"", "4"},
                 {"ns:colon", "5"},
                 {"caf\xc3\xa9", "6"},
                 {"q\"uote0", "7\"<>&"},
                 {"0", "zero"},
                 {"a0,b0,c0", "deep"},
                 {"val", std::string("nul\0byte", 8)},
                 {"bad", "\xff\xfe]]>  x"}};
    std::string doc = Document("cmd with blank", vars);
    EXPECT_NE(doc.find("<a_b>1</a_b>\n<x_y>2</x_y>\n<_-dash>3</_-dash>\n<_>4</_>\n"
                       "<ns_colon>5</ns_colon>\n<caf__>6</caf__>\n"),
              std::string::npos)
        << doc;
    // The literal is split because a hex escape takes every hex digit that follows: joined, the
    // "b" of "byte" would be read as part of the escape. The NUL itself has been replaced by
    // U+FFFD.
    EXPECT_NE(doc.find("<val>nul\xef\xbf\xbd"
                       "byte</val>"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("<cmd_with_blank>"), std::string::npos) << doc;
    ExpectWellFormed({doc, Document("c", vars, 0)});
}

TEST(StrXml, RandomResultsAreWellFormed)
{
    // A fixed seed makes the documents repeat from run to run, so a failure can be reproduced.
    std::mt19937 rng(20240521);
    const char *names[] = {"depotFile", "rev", "how", "file", "x", "desc", "2d", "a,b", "Ü"};
    const char *values[] = {"", "v", "  two", "a\nb", "]]>", "<&\">", "\xc3\xa9", "\xe9", "\x01"};
    std::vector<std::string> docs;
    for (int d = 0; d < 60; ++d) {
        Vars vars;
        int n = (int)(rng() % 14);
        // Up to 13 variables are drawn, with names free to repeat and numbers in no order, such as
        // rev2 before rev0 or a pair without its outer item. No exact output is expected for
        // these, just that every tag opened is closed properly.
        for (int i = 0; i < n; ++i) {
            std::string name = names[rng() % 9];
            // Half of the draws leave the name as it is, a quarter add one number and a quarter
            // add two, so plain variables, lists and nested lists get mixed.
            switch (rng() % 4) {
            case 0:
                name += std::to_string(rng() % 3);
                break;
            case 1:
                name += std::to_string(rng() % 3) + "," + std::to_string(rng() % 3);
                break;
            default:
                break;
            }
            vars.push_back({name, values[rng() % 9]});
        }
        // Every fifth document is an annotate result, which closes differently, and the encoding
        // alternates. As 5 is odd, annotate meets both encodings.
        docs.push_back(Document(d % 5 ? "fstat" : "annotate", vars, d % 2));
    }
    ExpectWellFormed(docs);
}

} // namespace
