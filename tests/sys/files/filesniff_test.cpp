/*
 * Checks how a file's type word is derived from its status, its first bytes, its execute
 * permission and the character set its content is expected in. Links, missing files, directories,
 * special files and empty files are told by status; other files are opened and a bounded part of
 * them is scanned. Each table row writes a file, sniffs it and compares the whole word, modifiers
 * included. Replaced open and read calls show when a file is opened and how much is asked for at
 * once.
 */
#include "sys/files/filesniff.h"

#include <cerrno>
#include <memory>
#include <string>

#include "support/debug.h"
#include "sys/charset/charsetapi.h"
#include "sys/files/filesys.h"
#include "tests/sys/files/filetest.h"

namespace {

int opens = 0;
int OpenCounted(const char *path, int flags, mode_t mode)
{
    ++opens;
    return FileSysOs::real.open(path, flags, mode);
}

// Fails the way a permission problem does. Mode bits alone would not refuse the open when the
// tests run as root.
int OpenRefused(const char *, int, mode_t)
{
    errno = EACCES;
    return -1;
}

size_t largestRead = 0;
ssize_t ReadRecorded(int fd, void *buf, size_t len)
{
    // Records the size asked for, not the size delivered, because the bound concerns the buffer
    // the sniffer is ready to fill.
    if (len > largestRead)
        largestRead = len;
    return FileSysOs::real.read(fd, buf, len);
}

class SniffTest : public FileTest {
  protected:
    // The type word of dir/name for a content character set.
    int Sniff(const std::string &name, int charSet, int scanSize = -1)
    {
        // The object only carries the path and the character set; its own type does not decide the
        // result, as the rows expecting other types show.
        std::unique_ptr<FileSys> f(FileSys::Create(TypeBinary));
        f->SetPath(StrRef(At(name).c_str()));
        f->contentCharSet = charSet;
        return f->SniffType(scanSize);
    }

    int SniffBytes(const std::string &bytes, int charSet, int mode = 0644)
    {
        Put(At("f"), bytes);
        // Set after the content is written, because the execute bit becomes ModExec in the result.
        // Both modes in use keep the owner's write bit, so the next row can rewrite the file.
        chmod(At("f").c_str(), mode);
        return Sniff("f", charSet);
    }
};

const int NONE = CharSetApi::NOCONV;
const int U8 = CharSetApi::UTF_8;
const int U16 = CharSetApi::UTF_16_LE;
const int U32 = CharSetApi::UTF_32_LE;

TEST_F(SniffTest, FromTheStatus)
{
    Put(At("text"), "hello\n");
    ASSERT_EQ(symlink("text", At("link").c_str()), 0);
    // The link itself is reported, so it makes no difference that its target is missing.
    ASSERT_EQ(symlink("nowhere", At("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(At("dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0644), 0);
    Put(At("empty"), "");
    struct {
        std::string name;
        int type;
    } table[] = {
        {"link", TypeSymlink},  {"dangling", TypeSymlink}, {"missing", TypeMissing},
        {"dir", TypeDirectory}, {"fifo", TypeSpecial},     {"empty", TypeEmpty},
        {"text", TypeText},
    };
    for (auto &row : table)
        EXPECT_EQ(Sniff(row.name, U8), row.type) << row.name;

    // An empty file is not even opened; one that cannot be opened is
    // unreadable.
    opens = 0;
    FileSysOs::calls.open = OpenCounted;
    EXPECT_EQ(Sniff("empty", U8), TypeEmpty);
    EXPECT_EQ(opens, 0);
    FileSysOs::calls.open = OpenRefused;
    EXPECT_EQ(Sniff("text", U8), TypeUnreadable);
}

TEST_F(SniffTest, FromTheContent)
{
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    // Signatures need their full length: "%PDF-" is binary while "%PDF" is text, and a gzip header
    // counts from five bytes on. A lead byte E9 followed by 41 is broken UTF-8, but E9 as the last
    // byte is accepted as a character cut by the end.
    struct {
        const char *what;
        std::string bytes;
        // Bytes above 0x7F are judged by this set: the same UTF-8 e is TypeText with NONE and
        // TypeUnicode with U8. FF FE 00 00 is the UTF-32 mark, but it begins like the UTF-16 one,
        // so that row's result changes between U32 and U16.
        int charSet;
        // An execute bit adds ModExec, and for the gif it takes the place of ModCompressed.
        int mode;
        int type;
    } table[] = {
        {"pdf", "%PDF-1.4 text", NONE, 0644, TypeBinary},
        {"pdf exec", "%PDF-1.4 text", U8, 0755, TypeBinary | ModExec},
        {"pdf of 5 bytes", "%PDF-", NONE, 0644, TypeBinary},
        {"4 bytes of a pdf", "%PDF", NONE, 0644, TypeText},
        {"utf16 mark", std::string("\xFF\xFE\x41\x00", 4), NONE, 0644, TypeUtf16},
        {"utf16 mark be", std::string("\xFE\xFF\x00\x41", 4), CharSetApi::SHIFTJIS, 0644,
         TypeUtf16},
        {"utf16 mark exec", std::string("\xFF\xFE\x41\x00", 4), U8, 0755, TypeUtf16 | ModExec},
        {"utf32 mark, utf32", std::string("\xFF\xFE\0\0A\0\0\0", 8), U32, 0644, TypeUnicode},
        {"utf32 mark, utf16", std::string("\xFF\xFE\0\0A\0\0\0", 8), U16, 0644, TypeBinary},
        {"latin-1 e, none", "caf\xC3\xA9\n", NONE, 0644, TypeText},
        {"utf-8 e", "caf\xC3\xA9\n", U8, 0644, TypeUnicode},
        {"utf-8 e, utf8-bom", "caf\xC3\xA9\n", CharSetApi::UTF_8_BOM, 0644, TypeUnicode},
        {"broken utf-8", "\xE9\x41", U8, 0644, TypeBinary},
        {"cut at the end", "\x41\xE9", U8, 0644, TypeUnicode},
        {"utf-8 mark", "\xEF\xBB\xBF\xFF plain", U8, 0644, TypeUnicode},
        {"white space", "a\tb\r\nc\n", U8, 0644, TypeText},
        {"a nul", std::string("a\0b", 3), U8, 0644, TypeBinary},
        {"control", "a\x07z", NONE, 0644, TypeBinary},
        {"latin-1", "caf\xE9 cr\xE8me\n", CharSetApi::ISO8859_1, 0644, TypeUnicode},
        {"shift-jis", "\x93\xfa\x96\x7b\n", CharSetApi::SHIFTJIS, 0644, TypeUnicode},
        {"not shift-jis", "\x85\x40\x85\x40\n", CharSetApi::SHIFTJIS, 0644, TypeText},
        {"mark in a table set", "\xEF\xBB\xBF\xE9", CharSetApi::ISO8859_1, 0644, TypeText},
        {"gif", gif, NONE, 0644, TypeBinary | ModCompressed},
        {"gif exec", gif, NONE, 0755, TypeBinary | ModExec},
        {"short gzip", std::string("\x1F\x8B\x08\x00", 4), NONE, 0644, TypeBinary},
        {"gzip", std::string("\x1F\x8B\x08\x00\x00", 5), NONE, 0644, TypeBinary | ModCompressed},
        {"zip", std::string("PK\x03\x04\x14\x00", 6), U8, 0644, TypeBinary | ModCompressed},
        {"script", "#!/bin/sh\necho hi\n", U8, 0755, TypeText | ModExec},
        {"unicode exec", "caf\xC3\xA9\n", U8, 0755, TypeUnicode | ModExec},
    };
    for (auto &row : table)
        EXPECT_EQ(SniffBytes(row.bytes, row.charSet, row.mode), row.type) << row.what;
}

TEST_F(SniffTest, Utf16WithoutMarkNeedsWhiteSpace)
{
    // Little-endian UTF-16 without a mark, for ASCII input only: each character is followed by a
    // zero high byte.
    auto utf16 = [](const std::string &ascii) {
        std::string out;
        for (char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    std::string words = utf16("the quick brown fox jumps over the lazy dog\n");
    // One space among 201 characters, against 9 white-space characters among 44 in words. Both are
    // valid UTF-16, so only the share of white space separates them.
    std::string solid = utf16(std::string(100, 'x') + " " + std::string(100, 'y'));
    // The lone surrogate row is D800 followed by a space: a high surrogate must be followed by a
    // low one, so this is not valid UTF-16.
    struct {
        const char *what;
        std::string bytes;
        int charSet;
        int type;
    } table[] = {
        {"words", words, U16, TypeUnicode},
        {"one space in 201", solid, U16, TypeBinary},
        {"plain ascii", "just text\n", U16, TypeText},
        {"utf-8 mark", "\xEF\xBB\xBFz\xC3\xA9", U16, TypeText},
        {"leading zeros", std::string("\0\0ab", 4), U16, TypeBinary},
        {"lone surrogate", std::string("\x00\xD8 \0", 4), U16, TypeBinary},
        {"utf-32 words", std::string("a\0\0\0 \0\0\0b\0\0\0", 12), U32, TypeUnicode},
    };
    for (auto &row : table)
        EXPECT_EQ(SniffBytes(row.bytes, row.charSet), row.type) << row.what;
}

TEST_F(SniffTest, ScanSizeAndItsBound)
{
    // The broken sequence starts at offset 100, so a scan of 50 bytes sees plain text and a longer
    // one sees the damage.
    std::string text = std::string(100, 'a') + "\xE9\x41";
    Put(At("f"), text);
    EXPECT_EQ(Sniff("f", U8, 50), TypeText) << "the broken part lies beyond the scan";
    EXPECT_EQ(Sniff("f", U8, -1), TypeBinary) << "the tunable's 64 KiB";
    q9tunable.Set("filesys.binaryscan=50");
    // The caller asks for 1000 bytes, which would reach the broken part; the result shows that 50
    // was used.
    EXPECT_EQ(Sniff("f", U8, 1000), TypeText) << "a tunable that is set wins";
    q9tunable.Unset("filesys.binaryscan");

    // Whatever the server asks for, the read is bounded.
    Put(At("big"), std::string(3 << 20, 'a'));
    largestRead = 0;
    FileSysOs::calls.read = ReadRecorded;
    // A gigabyte is asked for on a file of 3 MiB.
    EXPECT_EQ(Sniff("big", U8, 1 << 30), TypeText);
    // Shows that the replaced read was really used; without it the upper bound would hold
    // trivially at zero.
    EXPECT_GT(largestRead, 0u);
    EXPECT_LE(largestRead, (size_t)FileSniff::kMaxScan);
}

} // namespace
