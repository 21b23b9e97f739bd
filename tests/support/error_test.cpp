/*
 * Checks how an Error collects messages, binds arguments to their "%name%" fields and turns them
 * into text. Set adds a message and the << calls after it fill its fields in order; the tests then
 * read back the text, the severity and the generic code. Later tests send an Error through a
 * dictionary, a packed form and a flat form and compare the result with the original, or feed cut
 * and broken bytes to the two parsers of bytes. The expand limit lives outside any Error, so the
 * test that lowers it also resets it.
 */
#include "support/error.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "support/msgs.h"
#include "support/strtools.h"

namespace {

// The default EF_PLAIN adds no indent, code or final newline, so callers compare bare text. The
// result is a std::string copy because the buffer dies with this call.
std::string Fmt(const Error &e, int opts = EF_PLAIN)
{
    StrBuf b;
    e.Fmt(&b, opts);
    return b.Text();
}

// The three generics 5, 17 and 21 differ, so GetGeneric tells which message supplied the current
// one.
const ErrorId kPlainInfo = {ErrorId::Code(E_INFO, 0, 5, 1, 900), "note %what%"};
const ErrorId kFailA = {ErrorId::Code(E_FAILED, 1, 17, 1, 901), "A %x%"};
const ErrorId kFailB = {ErrorId::Code(E_FAILED, 1, 21, 1, 902), "B %y%"};

// A message takes over severity and generic when it is at least as severe as what is held. The
// generic goes 5, 17, 21 and stays 21 when the info message comes again, yet that message still
// counts, giving 4. Test stays false for info and is true once a failure is held.
TEST(Error, SeverityFollowsTheWorstNewestMessage)
{
    Error e;
    EXPECT_EQ(e.GetSeverity(), E_EMPTY);
    EXPECT_FALSE(e.Test());
    e.Set(kPlainInfo) << "x";
    EXPECT_EQ(e.GetSeverity(), E_INFO);
    EXPECT_FALSE(e.Test());
    e.Set(kFailA) << "1";
    EXPECT_EQ(e.GetSeverity(), E_FAILED);
    EXPECT_EQ(e.GetGeneric(), 17);
    e.Set(kFailB) << "2";
    EXPECT_EQ(e.GetGeneric(), 21) << "equally severe: the newest generic";
    e.Set(kPlainInfo);
    EXPECT_EQ(e.GetGeneric(), 21) << "a milder message leaves it";
    EXPECT_TRUE(e.Test());
    EXPECT_EQ(e.GetErrorCount(), 4);
}

// Messages come out newest first with a newline between them, even under EF_PLAIN. EF_NEWLINE only
// adds the one at the end, and EF_INDENT puts a tab before both messages.
TEST(Error, FmtOrderAndOptions)
{
    Error e;
    e.Set(kFailA) << "1";
    e.Set(kFailB) << "2";
    // The EF_CODE numbers come from the last two arguments of Code: 1 * 1024 + 901 is 1925 for A,
    // and 1 * 1024 + 902 is 1926 for B.
    struct {
        int opts;
        const char *out;
    } table[] = {
        {EF_PLAIN, "B 2\nA 1"},
        {EF_NEWLINE, "B 2\nA 1\n"},
        {EF_INDENT | EF_NEWLINE, "\tB 2\n\tA 1\n"},
        {EF_CODE, "1926:B 2\n1925:A 1"},
    };
    for (auto &row : table)
        EXPECT_EQ(Fmt(e, row.opts), row.out) << row.opts;
    StrBuf one;
    // This overload formats a single message. Number 1 is A here, the older one, which the full
    // text prints last.
    e.Fmt(1, &one, EF_PLAIN);
    EXPECT_STREQ(one.Text(), "A 1");
}

// Fmt treats the target buffer by severity: info text is added behind what is there, a failure
// discards the old content first, and an empty error leaves the buffer as it was. The same buffer
// is passed on through all three cases, so each starts from the text of the one before.
TEST(Error, FailuresReplaceInfoAppends)
{
    StrBuf out("previous ");
    Error info;
    info.Set(kPlainInfo) << "it";
    info.Fmt(&out);
    EXPECT_STREQ(out.Text(), "previous note it");
    Error fail;
    fail.Set(kPlainInfo) << "it";
    fail.Set(kFailA) << "z";
    fail.Fmt(&out);
    EXPECT_STREQ(out.Text(), "A z\nnote it");
    Error empty;
    empty.Fmt(&out);
    EXPECT_STREQ(out.Text(), "A z\nnote it");
}

// An Error holds at most eight messages. When full, a further Set overwrites the last slot, so m8
// is lost while m1 to m7 stay. The shared code makes the format string the only way to tell the
// messages apart.
TEST(Error, NinthMessageReplacesTheEighth)
{
    Error e;
    const ErrorId ids[9] = {
        {kFailA.code, "m1"}, {kFailA.code, "m2"}, {kFailA.code, "m3"},
        {kFailA.code, "m4"}, {kFailA.code, "m5"}, {kFailA.code, "m6"},
        {kFailA.code, "m7"}, {kFailA.code, "m8"}, {kFailA.code, "m9"},
    };
    for (auto &id : ids)
        e.Set(id);
    EXPECT_EQ(e.GetErrorCount(), 8);
    // GetId counts from 0 with the oldest first, so 7 is the last slot; indexes outside 0 to 7
    // give null instead of a neighbouring slot.
    EXPECT_STREQ(e.GetId(7)->fmt, "m9");
    EXPECT_STREQ(e.GetId(6)->fmt, "m7");
    EXPECT_EQ(e.GetId(8), nullptr);
    EXPECT_EQ(e.GetId(-1), nullptr);
}

// After Clear the severity reads as empty at once. The next Set then starts over: the count is 1,
// not 2, and the argument x bound before Clear can no longer be found.
TEST(Error, ClearTakesEffectAtTheNextSet)
{
    Error e;
    e.Set(kFailA) << "1";
    e.Clear();
    EXPECT_EQ(e.GetSeverity(), E_EMPTY);
    e.Set(kPlainInfo) << "fresh";
    EXPECT_EQ(e.GetErrorCount(), 1);
    EXPECT_EQ(Fmt(e), "note fresh");
    EXPECT_EQ(e.GetDict()->GetVar("x"), nullptr) << "old arguments are gone";
}

TEST(Error, ArgumentBinding)
{
    // A field with "!" uses up an argument without printing or storing it, "%%" stands for one
    // percent sign, and the brackets around a bound field are dropped.
    const ErrorId skip = {kFailA.code, "%!skip% then %kept% 100%% %%lit%% [%opt%]"};
    Error e;
    e.Set(skip) << "dropped"
                << "K"
                << "O"
                << "surplus";
    // "dropped" goes to skip, "K" to kept and "O" to opt, while "surplus" finds no field left. The
    // leading space is the one that followed the skipped field.
    EXPECT_EQ(Fmt(e), " then K 100% %lit% O");
    EXPECT_EQ(e.GetDict()->GetVar("skip"), nullptr);

    Error sys;
    sys.Set(MsgOs::Sys) << "open"
                        << "/x"
                        << "No such file or directory";
    EXPECT_EQ(sys.GetSeverity(), E_FAILED);
    EXPECT_EQ(sys.GetGeneric(), 33);
    EXPECT_EQ(Fmt(sys), "open: /x: No such file or directory");

    Error ints;
    ints.Set(MsgDb::LineNo) << 42;
    EXPECT_EQ(Fmt(ints), "Error detected at line 42.");

    // A "%" with no closing partner is no field, so it is printed as it stands and the argument
    // does not show up.
    const ErrorId open = {kFailA.code, "bad %name"};
    Error unclosed;
    unclosed.Set(open) << "v";
    EXPECT_EQ(Fmt(unclosed), "bad %name");
}

TEST(Error, ConditionalSectionsOfTheCatalogue)
{
    Error unknown;
    unknown.Set(MsgRpc::HostKeyUnknown) << "host:2468"
                                        << "AA:BB";
    std::string text = Fmt(unknown);
    // The six characters are the newline and "AA:BB", so the text must end right after the key
    // when the third argument is missing. On a text shorter than six, the subtraction would wrap
    // and substr would throw.
    EXPECT_EQ(text.substr(text.size() - 6), "\nAA:BB");
    Error withCmd;
    withCmd.Set(MsgRpc::HostKeyUnknown) << "host:2468"
                                        << "AA:BB"
                                        << "q9 trust";
    text = Fmt(withCmd);
    // With a third argument the bracketed sentence appears, and its own field is filled with "q9
    // trust".
    EXPECT_NE(text.find("AA:BB\nTo allow connection use the 'q9 trust' command."),
              std::string::npos);

    // The same rule in a shorter message: the " file ..." part is printed only when its argument
    // was bound.
    Error trans;
    trans.Set(MsgSupp::NoTrans) << "7";
    EXPECT_EQ(Fmt(trans), "Translation of file content failed near line 7");
    Error transFile;
    transFile.Set(MsgSupp::NoTrans) << "7"
                                    << "a.txt";
    EXPECT_EQ(Fmt(transFile), "Translation of file content failed near line 7 file a.txt");
}

TEST(Error, SysUsesErrno)
{
    Error e;
    // Sys takes the reason from errno, so errno is set directly before the call; a library call in
    // between could change it.
    errno = ENOENT;
    e.Sys("open", "/nowhere");
    StrBuf expected;
    // The expected reason is built with StrError, so the test does not depend on the system's
    // wording for ENOENT.
    Error::StrError(&expected, ENOENT);
    EXPECT_EQ(Fmt(e), std::string("open: /nowhere: ") + expected.Text());
    Error e2;
    errno = EACCES;
    e2.Net2("connect", "h");
    EXPECT_EQ(e2.GetDict()->GetVar("operation2")->Text(), std::string("connect"));
}

TEST(Error, LocalizedFormatsFromTheServer)
{
    StrBufDict server;
    // Message 0 is described by numbered keys, with its code as decimal text, while the argument x
    // sits in the same dictionary under its plain name.
    server.SetVar("code0", StrRef(std::to_string((int)kFailA.code).c_str()));
    server.SetVar("fmt0", "A %x%");
    server.SetVar("lfmt0", "Ah %x%!");
    server.SetVar("x", "1");
    Error e;
    e.UnMarshallDict(&server);
    // The "lfmt0" text is preferred over "fmt0" when present, and EF_NOXLATE switches back to
    // "fmt0". Both are filled with the same x.
    EXPECT_EQ(Fmt(e), "Ah 1!");
    EXPECT_EQ(Fmt(e, EF_NOXLATE), "A 1");
}

TEST(Error, DictionaryFormRoundTrips)
{
    Error e;
    e.Set(kPlainInfo) << "w";
    e.Set(MsgOs::Sys) << "op"
                      << "arg"
                      << "msg";
    // Keys are numbered from the oldest message, so the info message is 0 and the Sys message is
    // 1. The arguments must travel too, or the two texts compared below would differ.
    StrBufDict wire;
    e.MarshallDict(&wire);
    EXPECT_STREQ(wire.GetVar("code1")->Text(), std::to_string((int)MsgOs::Sys.code).c_str());
    EXPECT_STREQ(wire.GetVar("fmt0")->Text(), "note %what%");
    Error back;
    back.UnMarshallDict(&wire);
    EXPECT_EQ(Fmt(back), Fmt(e));
    EXPECT_EQ(back.GetSeverity(), E_FAILED);
    EXPECT_EQ(back.GetGeneric(), 33);
}

TEST(Error, CopyOutlivesTheServerDictionary)
{
    Error copy;
    {
        // The dictionary and e are both destroyed at the end of this block, before copy is
        // formatted. The assignment must therefore give copy its own formats and arguments, not
        // pointers into wire.
        auto wire = std::make_unique<StrBufDict>();
        wire->SetVar("code0", StrRef(std::to_string((int)kFailA.code).c_str()));
        wire->SetVar("fmt0", "server says %x%");
        wire->SetVar("x", "hi");
        Error e;
        e.UnMarshallDict(wire.get());
        copy = e;
    }
    EXPECT_EQ(Fmt(copy), "server says hi");
    copy << "ignored";
    Error snap;
    snap.Set(kFailA);
    // Snapshot is called between Set and <<, so it must keep the place where binding goes on;
    // otherwise x would stay unfilled.
    snap.Snapshot();
    snap << "bound after snapshot";
    EXPECT_EQ(Fmt(snap), "A bound after snapshot");
}

// A copy taken halfway through binding goes on from the same field. "open" is already bound, so
// "/x" becomes the second argument of the copy and "gone" the third.
TEST(Error, CopyKeepsTheBindingPosition)
{
    Error e;
    e.Set(MsgOs::Sys) << "open";
    Error c = e;
    c << "/x"
      << "gone";
    EXPECT_EQ(Fmt(c), "open: /x: gone");
}

TEST(Error, PackedFormRoundTripsWithBindingPosition)
{
    Error e;
    // The "%" inside the value checks that a bound argument is not read as a format after the
    // round trip.
    e.Set(kPlainInfo) << "a%b";
    e.Set(MsgOs::Sys) << "open";
    StrBuf packed;
    e.Marshall2(&packed);
    Error back;
    ASSERT_EQ(back.UnMarshall2(packed), 1);
    EXPECT_EQ(back.GetSeverity(), E_FAILED);
    EXPECT_EQ(back.GetErrorCount(), 2);
    // The packed form was taken with one of three Sys fields bound. Both errors now get the same
    // two arguments, and their texts agree only if the position was carried along.
    back << "/x"
         << "why";
    e << "/x"
      << "why";
    EXPECT_EQ(Fmt(back), Fmt(e));
    // The entry under this name must not turn up among the arguments of the unpacked error.
    EXPECT_EQ(back.GetDict()->GetVar("errorMarshall2WalkOffset"), nullptr);

    Error empty;
    StrBuf zero;
    empty.Marshall2(&zero);
    // An empty error still packs to four bytes, and reading them back succeeds with an empty error
    // rather than a failure.
    EXPECT_EQ(zero.Length(), 4);
    Error fromZero;
    EXPECT_EQ(fromZero.UnMarshall2(zero), 1);
    EXPECT_EQ(fromZero.GetSeverity(), E_EMPTY);
}

// The flat form keeps text, severity and generic, but not the identity of a message: the unique
// codes come back as 0. Both values contain "%", which also marks fields in flat text, so they
// show that such signs survive.
TEST(Error, FlatFormRoundTrips)
{
    Error e;
    e.Set(kPlainInfo) << "50% off";
    e.Set(kFailA) << "100%";
    StrBuf flat;
    e.MarshallFlat(&flat);
    Error back;
    ASSERT_EQ(back.UnMarshallFlat(flat), 1);
    EXPECT_EQ(Fmt(back), Fmt(e));
    EXPECT_EQ(back.GetSeverity(), E_FAILED);
    EXPECT_EQ(back.GetGeneric(), 17);
    for (int i = 0; i < back.GetErrorCount(); ++i)
        EXPECT_EQ(back.GetId(i)->UniqueCode(), 0);
    Error copy = back;
    EXPECT_EQ(Fmt(copy), Fmt(e));
}

TEST(Error, FlatFormTakesExtraStrings)
{
    // severity 3, generic 2, one message at offset 0; the text block holds
    // the message and, after its NUL, the strings for its "%" fields.
    StrBuf in;
    StrTools::PackIntText(&in, 3);
    StrTools::PackIntText(&in, 2);
    StrTools::PackIntText(&in, 1);
    StrTools::PackIntText(&in, 0);
    StrTools::PackIntText(&in, 0);
    StrBuf block;
    // The 21 bytes leave out the NUL, which Extend adds. "%s" then takes "a.c", "%d" takes the
    // string "9", and "%%" prints one percent sign.
    block.Append("file %s has %d%% done", 21);
    block.Extend(0);
    block.Append("a.c", 3);
    block.Extend(0);
    block.Append("9", 1);
    block.Extend(0);
    StrTools::PackStringText(&in, block);
    Error e;
    ASSERT_EQ(e.UnMarshallFlat(in), 1);
    EXPECT_EQ(Fmt(e), "file a.c has 9% done");
}

// Several messages together stay within the bound of one: the formatted
// text is cut once, with the marker at its end.
TEST(Error, FmtIsBoundedAcrossMessages)
{
    StrTools::SetExpandLimit(100);
    Error e;
    // Two fields stand side by side here, not an escaped percent sign: the first "%" opens a field
    // and the second closes it. A value of 30 characters thus gives 60 per message.
    const ErrorId first = {ErrorId::Code(E_FAILED, 1, 0, 0, 0), "%a%%a%"};
    const ErrorId second = {ErrorId::Code(E_FAILED, 1, 0, 0, 0), "%b%%b%"};
    e.Set(first) << std::string(30, 'a').c_str();
    e.Set(second) << std::string(30, 'b').c_str();
    std::string text = Fmt(e);
    StrTools::SetExpandLimit(0);
    // The newest message first: 60 b, the newline, then 39 a and the cut.
    EXPECT_EQ(text, std::string(60, 'b') + "\n" + std::string(39, 'a') + StrTools::kCutMarker);
    // The same error comes out whole again with the limit at 0, 121 characters in all, so the cut
    // applied to the output and not to the stored message.
    EXPECT_EQ(Fmt(e).size(), 60u + 1u + 60u);
}

TEST(Error, MalformedWireInputFailsCleanly)
{
    Error good;
    good.Set(kFailA) << "value";
    StrBuf packed, flat;
    good.Marshall2(&packed);
    good.MarshallFlat(&flat);
    // Every truncation of a valid input either parses or is refused with
    // the malformed-data message; none reads outside the input (ASan).
    for (int cut = 1; cut < packed.Length(); ++cut) {
        Error e;
        StrBuf part;
        // The cut bytes go into a buffer of their own. With a mere view of packed, a read past the
        // cut would land in the rest of the valid input and go unnoticed.
        part.Append(packed.Text(), cut);
        if (!e.UnMarshall2(part)) {
            EXPECT_TRUE(e.CheckId(MsgSupp::BadMarshal));
        }
        // Input that was accepted must also be formattable, since bad lengths may only matter once
        // the text is built.
        StrBuf text;
        e.Fmt(&text);
    }
    for (int cut = 1; cut < flat.Length(); ++cut) {
        Error e;
        StrBuf part;
        part.Append(flat.Text(), cut);
        if (!e.UnMarshallFlat(part)) {
            EXPECT_TRUE(e.CheckId(MsgSupp::BadMarshal));
        }
        StrBuf text;
        e.Fmt(&text);
    }
    // The lengths are written out because the bytes contain NULs, where a plain C string would
    // end.
    struct {
        const char *bytes;
        int len;
    } garbage[] = {
        {"\x03\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\0\0\xff\xff\xff\x7f", 20}, // huge format length
        {"\x03\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\0\0AB", 22},     // no NUL after format
        {"\x09\0\0\0\0\0\0\0\0\0\0\0", 12},                               // severity out of range
        {"\x03\0\0\0\x01\0\0\0\xff\xff\xff\xff", 12},                     // negative count
    };
    for (auto &g : garbage) {
        Error e;
        EXPECT_EQ(e.UnMarshall2(StrRef(g.bytes, g.len)), 0);
        EXPECT_TRUE(e.CheckId(MsgSupp::BadMarshal));
        EXPECT_EQ(Fmt(e), "Malformed error data received.");
    }
    // The literal is split after each "\0" because a digit right behind it would be read as part
    // of an octal escape. The text block is 2 bytes long, so 99 lies beyond it.
    const char flatOffset[] = "3\0"
                              "1\0"
                              "1\0"
                              "0\0"
                              "99\0"
                              "2\0"
                              "x\0";
    Error e;
    // The -1 leaves out the NUL the compiler adds to the array.
    EXPECT_EQ(e.UnMarshallFlat(StrRef(flatOffset, sizeof flatOffset - 1)), 0);
}

// A flat error announcing no message, or cut before its first offset,
// never comes back as a severity without a text.
TEST(Error, FlatFormWithoutMessagesIsEmptyOrMalformed)
{
    // A refused input takes its severity from the malformed-data message, not from the number it
    // starts with: both "4" and "2" end as E_FAILED. A count of 0 is accepted but drops the
    // announced severity 3.
    struct {
        const char *what;
        std::string bytes;
        int result;
        int severity;
    } table[] = {
        {"no message", std::string("3\0" "5\0" "0\0", 6), 1, E_EMPTY},
        {"no message, then a block", std::string("3\0" "5\0" "0\0" "2\0" "x\0", 10), 1, E_EMPTY},
        {"ends after the count", std::string("3\0" "5\0" "2\0", 6), 0, E_FAILED},
        {"ends after the generic", std::string("4\0" "5\0", 4), 0, E_FAILED},
        {"ends after the severity", std::string("2\0", 2), 0, E_FAILED},
    };
    for (auto &row : table) {
        Error e;
        EXPECT_EQ(e.UnMarshallFlat(StrRef(row.bytes.data(), (int)row.bytes.size())), row.result)
            << row.what;
        EXPECT_EQ(e.GetSeverity(), row.severity) << row.what;
        if (row.result == 0) {
            EXPECT_EQ(Fmt(e), "Malformed error data received.") << row.what;
        } else {
            EXPECT_EQ(e.GetErrorCount(), 0) << row.what;
        }
    }
    Error good;
    good.Set(kFailA) << "value";
    StrBuf flat;
    good.MarshallFlat(&flat);
    for (int cut = 1; cut < flat.Length(); ++cut) {
        Error e;
        // The result is ignored on purpose, since a cut may be accepted or refused. What counts is
        // the state afterwards: empty, or with at least one message and some text.
        e.UnMarshallFlat(StrRef(flat.Text(), cut));
        EXPECT_TRUE(e.GetSeverity() == E_EMPTY || e.GetErrorCount() > 0) << "cut at " << cut;
        EXPECT_TRUE(e.GetSeverity() == E_EMPTY || !Fmt(e).empty()) << "cut at " << cut;
    }
}

TEST(Error, MapError)
{
    // The row with code 0 ends the table.
    const ErrorIdMap table[] = {
        {MsgRpc::TcpConnect, MsgClient::Connect},
        {MsgRpc::Closed, MsgClient::Fatal},
        {{0, ""}, {0, ""}},
    };
    Error e;
    EXPECT_EQ(e.MapError(table), nullptr);
    e.Set(MsgOs::Sys);
    e.Set(MsgRpc::Closed);
    // The result points into the caller's table, so addresses are compared; it is valid as long as
    // the table is. An empty error and one without a matching row both give null.
    EXPECT_EQ(e.MapError(table), &table[1].to);
    Error other;
    other.Set(MsgOs::Sys);
    EXPECT_EQ(other.MapError(table), nullptr);
}

TEST(Error, SeverityTexts)
{
    // The array is indexed by severity, and the two highest share the word "error".
    const char *expected[] = {"empty", "info", "warning", "error", "error"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(Error::severityText[i], expected[i]);
}

} // namespace
