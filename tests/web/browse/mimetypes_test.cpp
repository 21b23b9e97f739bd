// The content types of raw file content: the built-in table (letter case
// ignored, ".chm" only for MSIE), the MIME-map file (exact extension, tab
// separated, first match), which types are sent without a sandbox, and
// the file names of a download head.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "web/browse/mimetypes.h"

namespace {

// Turns the null of an unknown extension into "(none)", since a std::string must not be built from
// null and a text reads better in a failure.
std::string Type(const char *ext, int msie = 0)
{
    const char *t = MimeTableType(ext, msie);
    return t ? t : "(none)";
}

TEST(MimeTable, LooksUpByExtensionIgnoringCase)
{
    // The extension includes its dot, so "txt" finds nothing, and it is compared whole: .texi and
    // .texinfo have different types. The .svg row pins down that the table has no type for it.
    const struct {
        const char *ext;
        const char *type;
    } cases[] = {
        {".txt", "text/plain"},       {".TXT", "text/plain"},       {".c", "text/plain"},
        {".png", "image/png"},        {".PnG", "image/png"},        {".jpg", "image/jpeg"},
        {".html", "text/html"},       {".htm", "text/html"},        {".xml", "text/xml"},
        {".js", "application/x-javascript"}, {".texi", "application/x-textinfo"},
        {".texinfo", "application/x-texinfo"}, {".docx",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".ice", "x-conference/x-cooltalk"}, {".svg", "(none)"},   {".nosuch", "(none)"},
        {"", "(none)"},               {"txt", "(none)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Type(c.ext), c.type) << c.ext;
    EXPECT_EQ(Type(nullptr), "(none)");
}

TEST(MimeTable, ChmOnlyForMsie)
{
    // Letter case does not get around the browser condition: .CHM is as unknown as .chm unless
    // msie is set.
    EXPECT_EQ(Type(".chm", 0), "(none)");
    EXPECT_EQ(Type(".CHM", 0), "(none)");
    EXPECT_EQ(Type(".chm", 1), "application/octet-stream");
}

// Gives each test a real file of its own, because MimeFileType takes a path.
class MimeFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // mkstemp writes the final name into this array, so it must be writable and is copied to
        // name only after the call. The descriptor is closed at once since the tests use the path.
        char pattern[] = "/tmp/q9w-mime-XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        name = pattern;
    }
    // The result is ignored because a test may already have removed the file.
    void TearDown() override { unlink(name.c_str()); }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // following Look reads it.
    void Write(const std::string &text) { std::ofstream(name) << text; }
    // Folds result and type into one string; type is read only after a match.
    std::string Look(const char *ext)
    {
        StrBuf type;
        switch (MimeFileType(ext, name.c_str(), type)) {
        case MimeFileMatch:
            return type.Text();
        case MimeFileNoMatch:
            return "(no match)";
        default:
            return "(unreadable)";
        }
    }
    std::string name;
};

TEST_F(MimeFile, MatchesTheExactExtensionBeforeATab)
{
    // Several tabs count as one separator, and trailing blanks and the carriage return are
    // dropped. The second .foo line must lose to the first, .fo must not be taken for the start of
    // .foo, and the last line has no line feed.
    Write(".foo\ttext/x-foo\n"
          ".FOO\t\t\tapplication/x-big-foo  \r\n"
          ".bar text/x-bar\n"
          ".foo\ttext/second\n"
          ".fo\ttext/x-fo\n"
          ".last\timage/x-last");
    EXPECT_EQ(Look(".foo"), "text/x-foo");
    EXPECT_EQ(Look(".FOO"), "application/x-big-foo");
    EXPECT_EQ(Look(".Foo"), "(no match)");
    EXPECT_EQ(Look(".bar"), "(no match)"); // blanks do not separate
    EXPECT_EQ(Look(".fo"), "text/x-fo");
    EXPECT_EQ(Look(".f"), "(no match)");
    EXPECT_EQ(Look(".last"), "image/x-last");
    // A missing file must be told apart from a file without a match.
    unlink(name.c_str());
    EXPECT_EQ(Look(".foo"), "(unreadable)");
}

TEST(MimeTypes, OnlyInertTypesGoWithoutSandbox)
{
    for (const char *t : {"text/plain", "image/png", "image/gif", "image/jpeg", "audio/mpeg",
                          "video/mpeg", "image/x-icon"})
        EXPECT_TRUE(IsInertMimeType(t)) << t;
    // Markup and script types can run code in a browser. "text/plainx" shows that the whole type
    // is compared, not its beginning.
    for (const char *t : {"text/html", "image/svg+xml", "text/xml", "application/x-javascript",
                          "text/css", "application/octet-stream", "text/plainx", ""})
        EXPECT_FALSE(IsInertMimeType(t)) << t;
    EXPECT_FALSE(IsInertMimeType(nullptr));
}

TEST(MimeTypes, DownloadNamesLoseWhatCouldBreakTheHead)
{
    // The plain name drops quotes, backslashes, semicolons, percent signs, control bytes and
    // non-ASCII bytes, and falls back to "download" when nothing is left. The extended name drops
    // only control bytes and percent-encodes the rest: é, the bytes C3 A9, gives %C3%A9.
    const struct {
        std::string name;
        const char *plain;
        const char *extended;
    } cases[] = {
        {"a.txt", "a.txt", "UTF-8''a.txt"},
        {"we ird \"q\".txt", "we ird q.txt", "UTF-8''we%20ird%20%22q%22.txt"},
        {"x\r\nSet-Cookie: a=b.txt", "xSet-Cookie: a=b.txt",
         "UTF-8''xSet-Cookie%3A%20a%3Db.txt"},
        {"back\\slash;100%.c", "backslash100.c", "UTF-8''back%5Cslash%3B100%25.c"},
        {"\xC3\xA9t\xC3\xA9.txt", "t.txt", "UTF-8''%C3%A9t%C3%A9.txt"},
        {std::string("nul\0x", 5), "nulx", "UTF-8''nulx"},
        {"\"\r\n", "download", "UTF-8''%22"},
    };
    for (const auto &c : cases) {
        StrBuf plain, extended;
        // The length is passed along so that the bytes after an embedded NUL are seen too:
        // "nul\0x" has five.
        DownloadFileNames(StrRef(c.name.data(), (int)c.name.size()), plain, extended);
        EXPECT_STREQ(plain.Text(), c.plain) << c.name;
        EXPECT_STREQ(extended.Text(), c.extended) << c.name;
        // Walks the full length, as EXPECT_STREQ stops at the first NUL and would miss a bad byte
        // behind it.
        for (const StrBuf *b : {&plain, &extended})
            for (int i = 0; i < b->Length(); ++i)
                EXPECT_FALSE((*b)[i] == '\r' || (*b)[i] == '\n' || (*b)[i] == '"') << c.name;
    }
}

} // namespace
