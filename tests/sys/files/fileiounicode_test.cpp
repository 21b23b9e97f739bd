/*
 * Drives the Unicode file classes through real files and compares the bytes on disk with the UTF-8
 * text the caller sees. Reading converts from the file's character set to UTF-8 and writing
 * converts back, with line ends translated on the way. The test makes each converter and hands it
 * to the file object before the file is opened. The UTF-16 class is the exception, as it works
 * with a converter of its own. Conversion failures are read from the Error, both by severity and
 * by the line number in the message.
 */
#include "sys/files/fileiounicode.h"

#include <memory>
#include <string>

#include "support/md5.h"
#include "support/msgs.h"
#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"
#include "tests/sys/files/filetest.h"

namespace {

std::string Msg(const Error &e)
{
    StrBuf s;
    e.Fmt(&s);
    return s.Text();
}

class UnicodeFileTest : public FileTest {
  protected:
    std::unique_ptr<FileSys> Make(int type, const std::string &name)
    {
        std::unique_ptr<FileSys> f(FileSys::Create(type));
        f->SetPath(StrRef(At(name).c_str()));
        return f;
    }

    // The file read whole through a converter from the set to UTF-8.
    std::string ReadAs(FileSys *f, int set, Error *e)
    {
        // The file gets only the raw pointer and cvt is freed on return, so set a converter again
        // before this object reads once more.
        std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(set, CharSetApi::UTF_8));
        f->SetContentCvt(cvt.get());
        StrBuf out;
        f->ReadFile(&out, e);
        // Built from the length, so a NUL in the content would not cut the result short.
        return std::string(out.Text(), out.Length());
    }

    // The reverse of ReadAs: UTF-8 in, the given set on disk. All three steps share e, so a test
    // sees a failure whichever of them reported it.
    void WriteAs(FileSys *f, int set, const std::string &text, Error *e)
    {
        std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(CharSetApi::UTF_8, set));
        f->SetContentCvt(cvt.get());
        f->Open(OpenWrite, e);
        f->Write(text.data(), (int)text.size(), e);
        f->Close(e);
    }
};

// The same two characters in both encodings: three bytes each in UTF-8, two each in Shift-JIS. The
// tests cut these strings at byte positions, so the lengths matter.
const std::string kNihonUtf8 = "\xe6\x97\xa5\xe6\x9c\xac";
const std::string kNihonSjis = "\x93\xfa\x96\x7b";

TEST_F(UnicodeFileTest, ReadsAndWritesThroughTheConverter)
{
    Put(At("sj"), "a" + kNihonSjis + "\r\nb\r\n");
    auto f = Make(TypeUnicode | LineEndWin, "sj");
    Error e;
    EXPECT_EQ(ReadAs(f.get(), CharSetApi::SHIFTJIS, &e), "a" + kNihonUtf8 + "\nb\n");
    EXPECT_FALSE(e.Test()) << Msg(e);

    auto w = Make(TypeUnicode | LineEndWin, "out");
    WriteAs(w.get(), CharSetApi::SHIFTJIS, "x" + kNihonUtf8 + "\n", &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_EQ(Get(At("out")), "x" + kNihonSjis + "\r\n");

    // Without a converter: a plain text file.
    auto plain = Make(TypeUnicode, "plain");
    StrRef data(kNihonUtf8.c_str());
    plain->WriteFile(&data, &e);
    EXPECT_EQ(Get(At("plain")), kNihonUtf8);
}

TEST_F(UnicodeFileTest, UnconvertibleContentNamesTheLine)
{
    Put(At("bad"), "one\ntwo\nth\x85\x40ree\n");
    auto f = Make(TypeUnicode, "bad");
    Error e;
    ReadAs(f.get(), CharSetApi::SHIFTJIS, &e);
    EXPECT_EQ(Msg(e), "Translation of file content failed near line 3 file " + At("bad"));
    EXPECT_TRUE(e.Test());

    auto w = Make(TypeUnicode, "w");
    Error we;
    WriteAs(w.get(), CharSetApi::ISO8859_1, "ok\n\xe4\xb8\x80\n", &we);
    EXPECT_EQ(Msg(we), "Translation of file content failed near line 2 file " + At("w"));
}

TEST_F(UnicodeFileTest, CharacterCutAtTheEnd)
{
    // Reading: the text before it is delivered and the cut is reported.
    Put(At("cut"), "ab" + kNihonSjis.substr(0, 3));
    auto f = Make(TypeUnicode, "cut");
    Error e;
    // Three of the four Shift-JIS bytes are there: 93 fa converts to e6 97 a5, and the lone 96 is
    // the cut character. That is only information, so Test() stays false.
    EXPECT_EQ(ReadAs(f.get(), CharSetApi::SHIFTJIS, &e), "ab\xe6\x97\xa5");
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(e.GetSeverity(), E_INFO);
    EXPECT_TRUE(e.CheckId(MsgSupp::PartialChar));

    // Writing: the file cannot be written as given.
    auto w = Make(TypeUnicode, "w");
    Error we;
    // Two bytes of a three-byte character, which no later write completes.
    WriteAs(w.get(), CharSetApi::SHIFTJIS, "ab\xe6\x97", &we);
    EXPECT_TRUE(we.Test());
    EXPECT_TRUE(we.CheckId(MsgSupp::NoTrans)) << Msg(we);
    EXPECT_EQ(Get(At("w")), "ab") << "what came before is written";
}

TEST_F(UnicodeFileTest, SmallBuffersCarryCharactersAcrossFills)
{
    // Every seventh piece, from i = 0, is a line: 286 lines and 1714 pairs of characters, 11714
    // bytes of UTF-8, far more than either buffer size asked for below.
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += (i % 7 ? kNihonUtf8 : "line\n");
    for (int set : {CharSetApi::SHIFTJIS, CharSetApi::EUCJP, CharSetApi::UTF_16_BE_BOM}) {
        auto w = Make(TypeUnicode, "big");
        w->SetBufferSize(1);
        Error e;
        WriteAs(w.get(), set, text, &e);
        EXPECT_FALSE(e.Test()) << set << ": " << Msg(e);
        auto r = Make(TypeUnicode, "big");
        // An odd size cannot end on a boundary between two-byte characters every time, so some are
        // split between two fills.
        r->SetBufferSize(17);
        EXPECT_EQ(ReadAs(r.get(), set, &e), text) << set;
        EXPECT_FALSE(e.Test()) << set << ": " << Msg(e);
        unlink(At("big").c_str());
    }
}

TEST_F(UnicodeFileTest, Utf16FileWithMark)
{
    auto w = Make(TypeUtf16 | LineEndWin, "u16");
    EXPECT_EQ(w->contentCharSet, CharSetApi::UTF_16_BOM);
    Error e;
    w->SetContentCvt(nullptr); // the class keeps its own converter
    StrRef ab("ab\n");
    w->WriteFile(&ab, &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    // Ten bytes: the mark and four two-byte units, for LF was written as CR LF. The literal is in
    // two parts because the a would otherwise be taken as another hex digit of the escape before
    // it.
    EXPECT_EQ(Get(At("u16")), std::string("\xFF\xFE"
                                          "a\0b\0\r\0\n\0",
                                          10));

    // The lengths are explicit because the literals hold NULs. In the last row the units D83D and
    // DE00 join to 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, four bytes in UTF-8.
    struct {
        std::string bytes, text;
    } table[] = {
        {std::string("\xFE\xFF\0a\0\n", 6), "a\n"}, // big-endian mark
        {std::string("\xFF\xFE"
                     "a\0\n\0",
                     6),
         "a\n"},                                                          // little-endian mark
        {std::string("a\0b\0", 4), "ab"},                                 // no mark: little-endian
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"}, // a surrogate pair
    };
    for (auto &row : table) {
        Put(At("r16"), row.bytes);
        auto r = Make(TypeUtf16, "r16");
        r->SetPath(StrRef(At("r16").c_str()));
        EXPECT_EQ(r->contentCharSet, CharSetApi::UTF_16_BOM);
        StrBuf out;
        Error re;
        r->ReadFile(&out, &re);
        EXPECT_FALSE(re.Test()) << Msg(re);
        EXPECT_EQ(std::string(out.Text(), out.Length()), row.text);
    }
}

TEST_F(UnicodeFileTest, DigestIsOfTheUtf8Text)
{
    Put(At("sj"), kNihonSjis + "\n");
    auto f = Make(TypeUnicode, "sj");
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(CharSetApi::SHIFTJIS, CharSetApi::UTF_8));
    f->SetContentCvt(cvt.get());
    StrBuf digest, want;
    Error e;
    // The file holds five bytes, but the digest is taken over the seven bytes of converted text,
    // so it does not depend on the set the file is stored in.
    f->Digest(&digest, &e);
    MD5 md5;
    std::string utf8 = kNihonUtf8 + "\n";
    md5.Update(utf8.data(), (int)utf8.size());
    md5.Final(&want);
    EXPECT_EQ(std::string(digest.Text()), want.Text());
}

} // namespace
