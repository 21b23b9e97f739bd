// A client user's diff of two text files with the engine: where the
// output goes, the character-set conversions, and the failures.
#include "client/diff/clientdiff.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "client/clientuser.h"
#include "sys/charset/charsetcvt.h"
#include "sys/enviro.h"
#include "tests/client/diff/difftest.h"

using namespace clienttest;
using difftest::FileAt;

namespace {

// Reads its settings from an Enviro of its own, so the TEMP and PAGER values that a test sets
// beforehand are the ones the diff uses.
class User : public ClientUser {
  public:
    User() { SetClient(nullptr, &env); }
    Enviro env;
};

// Owns its FileSys through a unique_ptr. The diff calls get f.get(), a borrowed pointer, and the
// object goes away at the end of the scope without removing the file on disk.
struct File {
    std::unique_ptr<FileSys> f;
    File(int type, const std::string &path) : f(FileSys::Create(type))
    {
        f->SetPath(StrRef(path.c_str()));
    }
};

// The names in a directory.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    // The condition tests just whether the directory could be opened. If it could not, the loop is
    // skipped and the list stays empty; otherwise the break at the last entry ends it.
    while (d) {
        struct dirent *ent = readdir(d);
        if (!ent)
            break;
        // The name is copied because readdir may reuse the entry's memory on its next call.
        std::string n = ent->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    if (d)
        closedir(d);
    return names;
}

// Every test keeps its temporary files in a directory of its own, which
// must be empty again at the end.
class ClientDiffTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Temporary files get a subdirectory apart from dir, where the tests keep their inputs and
        // results. Anything found in it later was therefore put there by the diff.
        mkdir(temp.Path("tmp").c_str(), 0700);
        env.Set("TEMP", temp.Path("tmp"));
    }
    void TearDown() override
    {
        // TearDown runs after the test body has ended, so its local objects are already destroyed.
        // It also runs after a failed assertion, so error paths are checked for leftovers too.
        EXPECT_EQ(Entries(temp.Path("tmp")), std::vector<std::string>()) << "temporary files left";
    }

    ScopedEnv env;
    TempDir dir, temp;
};

TEST_F(ClientDiffTest, OutputGoesIntoTheOutFile)
{
    User u;
    File f1(TypeText, dir.Write("a", "1\n2\n")), f2(TypeText, dir.Write("b", "1\n3\n"));
    File out(TypeText, dir.Path("out"));
    Error e;
    Capture stdoutText(1);
    char flags[] = "n";
    u.DiffToFile(f1.f.get(), f2.f.get(), out.f.get(), 0, flags, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(stdoutText.Finish(), "");
    EXPECT_EQ(ReadFile(dir.Path("out")), "d2 1\na2 1\n3\n");
}

// With paging the pager is given a temporary file holding the output,
// which is removed afterwards.
TEST_F(ClientDiffTest, PagedOutputGoesThroughThePager)
{
    // The script copies the content while the file still exists and notes the name it was given.
    // The test can then check both after the temporary file is gone.
    std::string pager = dir.Write("pager", "#!/bin/sh\ncat \"$1\" > '" + dir.Path("paged") +
                                               "'\necho \"$1\" > '" + dir.Path("name") + "'\n");
    chmod(pager.c_str(), 0755);
    env.Set("PAGER", pager);
    User u;
    File f1(TypeText, dir.Write("a", "x\n")), f2(TypeText, dir.Write("b", "y\n"));
    Error e;
    Capture stdoutText(1);
    u.Diff(f1.f.get(), f2.f.get(), 1, nullptr, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(stdoutText.Finish(), "");
    EXPECT_EQ(ReadFile(dir.Path("paged")), "1c1\n< x\n---\n> y\n");
    std::string shown = ReadFile(dir.Path("name"));
    // Compares just the beginning of the name, since the last part is chosen at run time. It shows
    // that the file was created under TEMP, where TearDown looks for leftovers.
    EXPECT_EQ(shown.compare(0, temp.Path("tmp/").size(), temp.Path("tmp/")), 0) << shown;
}

// A comparison that fails is an error, never an empty "no difference".
TEST_F(ClientDiffTest, FailedComparisonKeepsTheError)
{
    // Each flag is tried with and without paging, because the error has to survive every
    // combination. The missing file is the second one, so the failure comes although the first can
    // be read.
    for (const char *flags : {"", "u", "s", "h"}) {
        for (int paged : {0, 1}) {
            if (paged)
                env.Set("PAGER", "/bin/true");
            User u;
            File f1(TypeText, dir.Write("a", "x\n")), f2(TypeText, dir.Path("missing"));
            Error e;
            Capture stdoutText(1);
            char letters[8];
            // The flags are copied into a writable array, as the other tests pass them. The
            // longest is one letter plus its terminator, well within the eight bytes.
            strcpy(letters, flags);
            u.Diff(f1.f.get(), f2.f.get(), paged, letters, &e);
            EXPECT_EQ(Fmt(e),
                      "open for read: " + dir.Path("missing") + ": No such file or directory")
                << flags;
            EXPECT_EQ(stdoutText.Finish(), "") << flags;
        }
    }
}

TEST_F(ClientDiffTest, TextAgainstBinaryComparesBytes)
{
    User u;
    File text(TypeText, dir.Write("t", "same\n")), bin(TypeBinary, dir.Write("b", "other\n"));
    Error e;
    Capture stdoutText(1);
    u.Diff(text.f.get(), bin.f.get(), 0, nullptr, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(stdoutText.Finish(), "(... files differ ...)\n");
}

// A file in another character set is compared through UTF-8 copies that
// are gone afterwards; UTF-8 output goes back into the output set.
TEST_F(ClientDiffTest, CharacterSetsAreConvertedBothWays)
{
    // 0xE9 is an accented e in Latin-1, and the same letter is the two bytes C3 A9 in UTF-8. A hex
    // escape takes in all hex digits that follow, so these literals work because the next
    // character is t, s, a newline or another escape.
    const std::string latin1A = "\xe9t\xe9\n", latin1B = "\xe9t\xe9s\n";
    const std::string utf8A = "\xc3\xa9t\xc3\xa9\n", utf8B = "\xc3\xa9t\xc3\xa9s\n";
    const std::string latin1Out = "@@ -1,1 +1,1 @@\n-" + latin1A + "+" + latin1B;
    const std::string utf8Out = "@@ -1,1 +1,1 @@\n-" + utf8A + "+" + utf8B;
    // An output set of 0 leaves the result in UTF-8. The "both ways" case expects the Latin-1
    // bytes because ISO 8859-15 has the accented e at 0xE9 too. With equal sets on both sides the
    // bytes come out as they went in.
    const struct {
        const char *name;
        int fileSet, outputSet;
        std::string a, b, out;
    } cases[] = {
        {"in only", CharSetApi::ISO8859_1, 0, latin1A, latin1B, utf8Out},
        {"back only", CharSetApi::UTF_8, CharSetApi::ISO8859_1, utf8A, utf8B, latin1Out},
        {"both ways", CharSetApi::ISO8859_1, CharSetApi::ISO8859_15, latin1A, latin1B, latin1Out},
        {"neither", CharSetApi::ISO8859_1, CharSetApi::ISO8859_1, latin1A, latin1B, latin1Out},
        {"unchecked", CharSetApi::UTF_8_UNCHECKED, 0, utf8A, utf8B, utf8Out},
    };
    for (const auto &c : cases) {
        for (int toFile : {0, 1}) {
            User u;
            u.SetOutputCharsetId(c.outputSet);
            File f1(TypeUnicode, dir.Write("a", c.a)), f2(TypeUnicode, dir.Write("b", c.b));
            f1.f->contentCharSet = f2.f->contentCharSet = c.fileSet;
            File out(TypeText, dir.Path("out"));
            Error e;
            Capture stdoutText(1);
            char flags[] = "u";
            // A null output file sends the result to standard output, so both destinations are
            // checked with the same expected bytes.
            u.DiffToFile(f1.f.get(), f2.f.get(), toFile ? out.f.get() : nullptr, 0, flags, &e);
            EXPECT_FALSE(e.Test()) << Fmt(e);
            std::string got = toFile ? ReadFile(dir.Path("out")) : stdoutText.Finish();
            EXPECT_EQ(got, c.out) << c.name << (toFile ? " into a file" : "");
            // Removes the result so that the next round cannot read an old one. When the output
            // went to standard output there is no such file, and the failed unlink has no effect.
            unlink(dir.Path("out").c_str());
        }
    }
}

TEST_F(ClientDiffTest, MissingConverterStopsBeforeTheComparison)
{
    User u;
    File f1(TypeUnicode, dir.Write("a", "x\n")), f2(TypeUnicode, dir.Write("b", "y\n"));
    f1.f->contentCharSet = f2.f->contentCharSet = 9999; // no such set
    Error e;
    Capture stdoutText(1);
    u.Diff(f1.f.get(), f2.f.get(), 0, nullptr, &e);
    EXPECT_EQ(Fmt(e), "Translation of file content failed near line 0 file " + dir.Path("a"));
    EXPECT_EQ(stdoutText.Finish(), "");
}

TEST_F(ClientDiffTest, TextThatCannotBeConvertedStopsTheComparison)
{
    User u;
    // The byte 0xFF never occurs in valid UTF-8. It stands on the second line of b, which gives
    // the line and the file in the expected message. File a is convertible, so any copy made of it
    // has to be removed too, as TearDown checks.
    File f1(TypeUnicode, dir.Write("a", "x\n")), f2(TypeUnicode, dir.Write("b", "y\n\xff\n"));
    f1.f->contentCharSet = f2.f->contentCharSet = CharSetApi::UTF_8_BOM;
    Error e;
    Capture stdoutText(1);
    u.Diff(f1.f.get(), f2.f.get(), 0, nullptr, &e);
    EXPECT_EQ(Fmt(e), "Translation of file content failed near line 2 file " + dir.Path("b"));
    EXPECT_EQ(stdoutText.Finish(), "");
}

// A character cut by the end of a piece is finished in the next one.
TEST_F(ClientDiffTest, ConvertCarriesUtf8AcrossPieces)
{
    // The 2047 letters put the first byte of the accented e at offset 2047 and the second at 2048.
    // A piece of 2048 bytes therefore ends in the middle of the character.
    std::string text(2047, 'a');
    File from(TypeBinary, dir.Write("from", text + "\xc3\xa9\n")), to(TypeBinary, dir.Path("to"));
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(CharSetApi::UTF_8, CharSetApi::ISO8859_1));
    ASSERT_TRUE(cvt);
    Error e;
    ClientDiff::Convert(from.f.get(), cvt.get(), to.f.get(), &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(ReadFile(dir.Path("to")), text + "\xe9\n");
}

// A converter of two-byte characters (a lead byte of 0xC0 or above and one
// more byte, written in swapped order), ASCII upper-cased, and no mapping
// for 0xFF.
class PairCvt : public CharSetCvt {
  public:
    // Progress is reported through the moved src and dst pointers and through lastError, since the
    // return value is 0 on every path. Running out of input or of output room is no error: the
    // caller continues from where the pointers stand.
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override
    {
        // Room for two bytes is required even for a single-byte character, so a pair is never half
        // written.
        while (*src < srcEnd && *dst + 2 <= dstEnd) {
            // The cast keeps bytes above 0x7F from turning negative, which would break the
            // comparisons below and the call of toupper.
            unsigned char c = (unsigned char)**src;
            if (c == 0xFF) {
                lastError = NOMAPPING;
                return 0;
            }
            if (c < 0xC0) {
                *(*dst)++ = (char)toupper(c);
                ++*src;
                CountChar(c);
                continue;
            }
            // The lead byte stays unconsumed, so the caller can join it to the start of the next
            // piece.
            if (srcEnd - *src < 2) {
                lastError = PARTIALCHAR;
                return 0;
            }
            *(*dst)++ = (*src)[1];
            *(*dst)++ = (char)c;
            *src += 2;
            // A pair is counted once, by its lead byte. Characters that stopped the conversion are
            // not counted.
            CountChar(c);
        }
        return 0;
    }
};

TEST_F(ClientDiffTest, ConvertCarriesCharactersAcrossPieces)
{
    std::string text(2047, 'a');
    // The lead byte lands at offset 2047 and z at 2048, so a 2048-byte piece separates them. The
    // result "z\xc1" shows that the pair was joined before it was swapped: z kept its lower case,
    // which it would have lost if converted alone.
    text += "\xc1z\n";
    File from(TypeBinary, dir.Write("from", text)), to(TypeBinary, dir.Path("to"));
    PairCvt cvt;
    Error e;
    ClientDiff::Convert(from.f.get(), &cvt, to.f.get(), &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(ReadFile(dir.Path("to")), std::string(2047, 'A') + "z\xc1\n");
}

TEST_F(ClientDiffTest, ConvertFailuresNameTheLine)
{
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"one\ntwo\nth\xffree\n", 3},
        {"one\ncut\xc1", 2},
    };
    for (const auto &c : cases) {
        File from(TypeBinary, dir.Write("from", c.text)), to(TypeBinary, dir.Path("to"));
        PairCvt cvt;
        Error e;
        ClientDiff::Convert(from.f.get(), &cvt, to.f.get(), &e);
        EXPECT_EQ(Fmt(e), "Translation of file content failed near line " + std::to_string(c.line) +
                              " file " + dir.Path("from"));
    }
}

} // namespace
