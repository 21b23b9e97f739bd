// Client merges on their own: the chunk sequence of a three-way merge with
// its markers, counts and recommendations, the digests and what an edited
// result amounts to, the install of a choice, the two-way merge, and the
// text dialogues with scripted answers.
#include "client/clientmerge.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "sys/files/filesys.h"
#include "tests/client/clienttest.h"
#include "tests/client/scripteduser.h"

using namespace clienttest;

namespace {

// One piece of the merge as the server would send it. The bits say which texts the piece belongs
// to: 1 is the base, 2 theirs, 4 yours, and 16 appears on the pieces of a conflict. So 15 is text
// common to all, 10 is theirs alone, 12 yours alone, 14 the same change in both, and 17, 26, 28
// are the three sides of a conflict.
struct Chunk {
    int bits;
    std::string data;
};

// Rebuilds one side's full text by joining the chunks that carry its bit. For {15 "a"}, {10 "t"},
// {12 "y"}, the yours bit gives "ay" and the theirs bit "at". The tests use it both to write the
// workspace file and to check the files the merge leaves.
std::string Side(const std::vector<Chunk> &chunks, int bit)
{
    std::string out;
    for (auto &c : chunks)
        if (c.bits & bit)
            out += c.data;
    return out;
}

// A missing digest becomes a text of its own, so a comparison fails with a readable message
// instead of following a null pointer.
std::string Md5Of(const StrPtr *digest) { return digest ? S(*digest) : "(none)"; }

// The names in these marker lines must match those Feed passes to SetNames; changing one side
// alone breaks the expected results.
const char kMarkA[] = ">>>> ORIGINAL base#1\n";
const char kMarkT[] = "==== THEIRS theirs#2\n";
const char kMarkY[] = "==== YOURS yours\n";
const char kMarkB[] = "==== BOTH theirs#2 yours\n";
const char kMarkE[] = "<<<<\n";

// The merge is declared after the user and the directory, so it is destroyed before both: it was
// given a pointer to the user and works on files in that directory.
class MergeTest : public ::testing::Test {
  protected:
    ScopedEnv env;
    TempDir dir;
    ScriptedUser user;
    std::unique_ptr<ClientMerge> m;
    std::vector<Chunk> chunks;

    std::string Ws() const { return dir.Path("file.txt"); }

    // A merge of the workspace file "file.txt" (holding yours' text) fed
    // with the chunks and closed.
    ClientMerge *Feed(const std::vector<Chunk> &c, int mode = 1, bool showAll = false)
    {
        chunks = c;
        // The workspace file has to hold yours' text before Open, because the merge reads yours
        // from disk, while the chunks bring in the other sides.
        dir.Write("file.txt", Side(c, MB_YOURS));
        m.reset(ClientMerge::Create(&user, TypeText, TypeText, mode));
        EXPECT_TRUE(m);
        StrRef b("base#1"), t("theirs#2"), y("yours");
        // Names, show-all and diff flags are all set before Open, and so before the first chunk,
        // since marker lines containing the names are written as chunks arrive.
        m->SetNames(&b, &t, &y);
        if (showAll)
            m->SetShowAll();
        StrRef diff("b");
        m->SetDiffFlags(&diff);
        Error e;
        StrBuf path(Ws().c_str());
        m->Open(&path, &e, nullptr, 0);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        for (auto &ch : c) {
            StrBuf data(ch.data.c_str());
            StrBuf bits;
            // The bits travel as decimal text, so 15 is passed as "15".
            bits << ch.bits;
            m->Write(&data, &bits, &e);
        }
        // Close ends the sequence, including a conflict that is still open after the last chunk.
        // The same error object runs through all the writes, so one check after Close covers them.
        // The returned pointer stays owned by m and is valid until the next Feed or reset.
        m->Close(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        return m.get();
    }
    // An unchecked cast, for use after a Feed that made a three-way merge. It must not be used on
    // the merges of Feed2 below, which are two-way.
    ClientMerge3 *M3() { return static_cast<ClientMerge3 *>(m.get()); }
    // Reads the result from disk at the time of the call, so it also shows changes made since the
    // merge closed.
    std::string Result() { return ReadFile(m->GetResultFile()->Path()->Text()); }
    // The names in the workspace directory.
    std::set<std::string> Entries()
    {
        std::set<std::string> names;
        std::unique_ptr<FileSys> d(FileSys::Create(TypeBinary));
        d->SetPath(StrRef(dir.path.c_str()));
        Error e;
        // The array from ScanDir belongs to the caller. If it is null the loop is skipped and the
        // set is empty; a set also makes the comparison independent of directory order.
        std::unique_ptr<StrBufArray> list(d->ScanDir(&e));
        for (int i = 0; list && i < list->Count(); ++i)
            names.insert(list->Get(i)->Text());
        return names;
    }
};

// --- the chunk sequence ----------------------------------------------------------

struct SequenceCase {
    const char *name;
    std::vector<Chunk> chunks;
    bool showAll;
    // Expected counts are of changes, not of chunks: a conflict sent as 17, 26 and 28 counts once.
    int yours, theirs, both, conflicts;
    std::string result;
    // The expected answers to MA_AUTO, MA_SAFE and MA_FORCE. They part ways when both sides
    // changed without a conflict, where safe skips and the others merge, and when markers were
    // written, where force alone goes on, to an edit.
    MergeChoice autoChoice, safeChoice, forceChoice;
    // Whether a digest of the merged text is expected. It is absent where the result holds
    // markers, from a conflict or from show-all.
    bool mergedDigest;
};

TEST_F(MergeTest, ChunkSequencesCountMarkAndRecommend)
{
    const std::string a = "a\n", o = "o\n", t = "t\n", y = "y\n", c = "c\n";
    const std::vector<SequenceCase> cases = {
        {"changes on either side",
         {{15, a}, {10, t}, {15, "b\n"}, {12, y}, {15, c}},
         false, 1, 1, 0, 0, "a\nt\nb\ny\nc\n", CMS_MERGED, CMS_SKIP, CMS_MERGED, true},
        {"a conflict",
         {{15, a}, {17, o}, {26, t}, {28, y}, {15, c}},
         false, 0, 0, 0, 1,
         a + kMarkA + o + kMarkT + t + kMarkY + y + kMarkE + c,
         CMS_SKIP, CMS_SKIP, CMS_EDIT, false},
        {"nothing changed", {{15, a}}, false, 0, 0, 0, 0, a, CMS_THEIRS, CMS_THEIRS, CMS_THEIRS,
         true},
        {"only theirs changed", {{15, a}, {10, t}}, false, 0, 1, 0, 0, a + t, CMS_THEIRS,
         CMS_THEIRS, CMS_THEIRS, true},
        {"only yours changed", {{15, a}, {12, y}, {15, c}}, false, 1, 0, 0, 0, a + y + c,
         CMS_YOURS, CMS_YOURS, CMS_YOURS, true},
        {"the same change in both", {{15, a}, {14, "b\n"}, {15, c}}, false, 0, 0, 1, 0,
         a + "b\n" + c, CMS_THEIRS, CMS_THEIRS, CMS_THEIRS, true},
        // The first chunk counts like any other: yours' change is never
        // dropped by an automatic choice of theirs.
        {"the first chunk is yours' change", {{12, y}, {15, a}}, false, 1, 0, 0, 0, y + a,
         CMS_YOURS, CMS_YOURS, CMS_YOURS, true},
        {"the first chunk is theirs' change", {{10, t}, {15, a}, {12, y}}, false, 1, 1, 0, 0,
         t + a + y, CMS_MERGED, CMS_SKIP, CMS_MERGED, true},
        {"the first chunk is a conflict",
         {{17, o}, {26, t}, {28, y}, {15, c}},
         false, 0, 0, 0, 1, kMarkA + o + kMarkT + t + kMarkY + y + kMarkE + c,
         CMS_SKIP, CMS_SKIP, CMS_EDIT, false},
        {"a conflict at the end is closed",
         {{15, a}, {17, o}, {26, t}, {28, y}},
         false, 0, 0, 0, 1, a + kMarkA + o + kMarkT + t + kMarkY + y + kMarkE,
         CMS_SKIP, CMS_SKIP, CMS_EDIT, false},
        {"no final line end before a marker",
         {{15, a}, {17, "o"}, {26, "t"}, {28, "y"}, {15, c}},
         false, 0, 0, 0, 1,
         a + kMarkA + "o\n" + kMarkT + "t\n" + kMarkY + "y\n" + kMarkE + c,
         CMS_SKIP, CMS_SKIP, CMS_EDIT, false},
        {"show-all marks every change",
         {{15, a}, {10, t}, {15, "b\n"}, {12, y}, {14, "both\n"}, {15, c}},
         true, 1, 1, 1, 0,
         a + kMarkT + t + kMarkE + "b\n" + kMarkY + y + kMarkB + "both\n" + kMarkE + c,
         CMS_SKIP, CMS_SKIP, CMS_EDIT, false},
        {"show-all writes the base text too",
         {{15, a}, {17, o}, {26, t}, {28, y}, {15, c}},
         true, 0, 0, 0, 1,
         a + kMarkA + o + kMarkT + t + kMarkY + y + kMarkE + c,
         CMS_SKIP, CMS_SKIP, CMS_EDIT, false},
        {"empty chunks change the kind only",
         {{15, a}, {10, ""}, {15, c}},
         false, 0, 1, 0, 0, a + c, CMS_THEIRS, CMS_THEIRS, CMS_THEIRS, true},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        Feed(tc.chunks, 1, tc.showAll);
        EXPECT_EQ(m->GetYourChunks(), tc.yours);
        EXPECT_EQ(m->GetTheirChunks(), tc.theirs);
        EXPECT_EQ(m->GetBothChunks(), tc.both);
        EXPECT_EQ(m->GetConflictChunks(), tc.conflicts);
        EXPECT_EQ(Result(), tc.result);
        EXPECT_EQ(m->AutoResolve(MA_AUTO), tc.autoChoice);
        EXPECT_EQ(m->AutoResolve(MA_SAFE), tc.safeChoice);
        EXPECT_EQ(m->AutoResolve(MA_FORCE), tc.forceChoice);
        EXPECT_EQ(m->GetMergedDigest() != nullptr, tc.mergedDigest);
        // The closing line ends every marked stretch in these results, so looking for it alone
        // tells whether any marker was written.
        EXPECT_EQ(m->HasNoMarkers(), tc.result.find("<<<<\n") == std::string::npos);
        // Theirs and base are checked against the chunks as sent; the markers must appear in the
        // result and not in these files.
        EXPECT_EQ(ReadFile(m->GetTheirFile()->Path()->Text()), Side(tc.chunks, MB_THEIRS));
        EXPECT_EQ(ReadFile(m->GetBaseFile()->Path()->Text()), Side(tc.chunks, MB_BASE));
    }
}

TEST_F(MergeTest, CountsGoToTheUserWithEveryRecommendation)
{
    // The conflict at the end has no yours piece and no common text after it, and still has to
    // count as one. The choice returned is ignored here; the message to the user is the subject.
    Feed({{15, "a\n"}, {10, "t\n"}, {15, "b\n"}, {12, "y\n"}, {17, "o\n"}, {26, "t\n"}});
    m->AutoResolve(MA_AUTO);
    EXPECT_TRUE(user.Told("Diff chunks: 1 yours + 1 theirs + 0 both + 1 conflicting"))
        << user.Joined();
}

TEST_F(MergeTest, WithoutABaseTheirChangesAreNeverTakenUnasked)
{
    // Without a base a difference cannot be credited to either side, so there is one count for
    // all. Any difference makes auto and safe skip, and theirs is taken when forced. With no
    // difference, theirs is the answer in each mode.
    struct Case {
        std::vector<Chunk> chunks;
        MergeChoice autoChoice, safeChoice, forceChoice;
        const char *message;
    } cases[] = {
        {{{15, "a\n"}, {10, "t\n"}, {15, "b\n"}}, CMS_SKIP, CMS_SKIP, CMS_THEIRS,
         "Diff chunks: 1 between yours and theirs (no common base)"},
        {{{15, "a\n"}}, CMS_THEIRS, CMS_THEIRS, CMS_THEIRS,
         "Diff chunks: 0 between yours and theirs (no common base)"},
    };
    for (auto &tc : cases) {
        Feed(tc.chunks, 2);
        EXPECT_EQ(m->AutoResolve(MA_AUTO), tc.autoChoice);
        EXPECT_EQ(m->AutoResolve(MA_SAFE), tc.safeChoice);
        EXPECT_EQ(m->AutoResolve(MA_FORCE), tc.forceChoice);
        EXPECT_TRUE(user.Told(tc.message)) << user.Joined();
    }
    // With show-all the result contains markers, so even the forced choice becomes an edit instead
    // of theirs.
    Feed({{15, "a\n"}, {10, "t\n"}}, 2, true);
    EXPECT_EQ(m->AutoResolve(MA_FORCE), CMS_EDIT);
}

// --- digests and the result ------------------------------------------------------

TEST_F(MergeTest, DigestsAreThoseOfEachSide)
{
    // Theirs is everything but the 12 chunk, yours everything but the 10 chunk, and the merged
    // text has both. The last check ties yours' digest to the file actually on disk.
    Feed({{15, "a\n"}, {10, "t\n"}, {15, "b\n"}, {12, "y\n"}, {15, "c\n"}});
    EXPECT_EQ(Md5Of(m->GetTheirDigest()), Md5Hex("a\nt\nb\nc\n"));
    EXPECT_EQ(Md5Of(m->GetYourDigest()), Md5Hex("a\nb\ny\nc\n"));
    EXPECT_EQ(Md5Of(m->GetMergedDigest()), Md5Hex("a\nt\nb\ny\nc\n"));
    EXPECT_EQ(Md5Of(m->GetYourDigest()), Md5Hex(ReadFile(Ws())));
}

TEST_F(MergeTest, AnEditedResultAmountsToTheChoiceItEquals)
{
    struct Case {
        const char *edited; // null: the result as merged
        MergeChoice choice;
    } cases[] = {
        {nullptr, CMS_MERGED},
        {"a\nt\nb\nc\n", CMS_THEIRS},
        {"a\nb\ny\nc\n", CMS_YOURS},
        {"something else\n", CMS_EDIT},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.edited ? tc.edited : "(merged)");
        // Every case feeds a new merge, because the edit overwrites the result file that the
        // previous case worked on.
        Feed({{15, "a\n"}, {10, "t\n"}, {15, "b\n"}, {12, "y\n"}, {15, "c\n"}});
        if (tc.edited) {
            std::ofstream out(m->GetResultFile()->Path()->Text(), std::ios::trunc);
            out << tc.edited;
        }
        // The choice is derived from what the result file holds now. Dropping "y" from the merged
        // text leaves exactly theirs, dropping "t" leaves yours, and a text equal to none of the
        // three is an edit.
        EXPECT_EQ(m->ResolveFromResult(), tc.choice);
    }
}

TEST_F(MergeTest, MarkersAreFoundOnlyAsWholeLines)
{
    // A conflict with no BOTH marker in it, yet the third row expects a BOTH line to be found. A
    // trailing space or a missing "=" makes a line ordinary text.
    Feed({{15, "a\n"}, {17, "o\n"}, {26, "t\n"}, {28, "y\n"}, {15, "c\n"}});
    struct Case {
        const char *text;
        bool found;
    } cases[] = {
        {"a\n<<<<\n", true},
        {"x\n==== THEIRS theirs#2\n", true},
        {"==== BOTH theirs#2 yours\n", true},
        {"<<<< \n=== THEIRS theirs#2\n>>>> ORIGINAL base#1 \n", false},
        {"a\nb\n", false},
        {"", false},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.text);
        {
            // The inner block closes the stream, so the text is on disk before FindMarkers opens
            // the file.
            std::ofstream out(m->GetResultFile()->Path()->Text(), std::ios::trunc);
            out << tc.text;
        }
        Error e;
        EXPECT_EQ(M3()->FindMarkers(m->GetResultFile(), &e), tc.found);
        // HasNoMarkers must follow the file as it is now, not what was written during the merge.
        EXPECT_EQ(m->HasNoMarkers(), !tc.found);
    }
}

// --- the install -----------------------------------------------------------------

TEST_F(MergeTest, TheChosenTextReplacesTheWorkspaceFileAndNothingIsLeftBehind)
{
    // With these chunks the merged text, theirs and yours all differ, so the workspace content
    // identifies which one was installed.
    const std::vector<Chunk> c = {{15, "a\n"}, {10, "t\n"}, {15, "b\n"}, {12, "y\n"}};
    struct Case {
        MergeChoice choice;
        std::string workspace;
    } cases[] = {
        {CMS_MERGED, "a\nt\nb\ny\n"}, {CMS_EDIT, "a\nt\nb\ny\n"}, {CMS_THEIRS, "a\nt\nb\n"},
        {CMS_YOURS, "a\nb\ny\n"},     {CMS_SKIP, "a\nb\ny\n"},    {CMS_QUIT, "a\nb\ny\n"},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.choice);
        Feed(c);
        // Read-only on purpose: the install has to replace the file despite it, and the write bit
        // afterwards tells a replaced file from one left alone.
        chmod(Ws().c_str(), 0444);
        Error e;
        m->InstallResult(tc.choice, &e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        // After the install yours still names the workspace path, even when another text has taken
        // its place.
        EXPECT_EQ(S(*m->GetYourFile()->Path()), Ws());
        // The merge is destroyed before the directory is listed, so its destructor has had its
        // chance to remove working files; the workspace file must be all that remains.
        m.reset();
        EXPECT_EQ(ReadFile(Ws()), tc.workspace);
        EXPECT_EQ(Entries(), std::set<std::string>{"file.txt"});
        struct stat st = {};
        stat(Ws().c_str(), &st);
        // Yours, skip and quit leave the file as it was, so it stays read-only.
        bool replaced = tc.choice == CMS_MERGED || tc.choice == CMS_EDIT || tc.choice == CMS_THEIRS;
        EXPECT_EQ((st.st_mode & S_IWUSR) != 0, replaced);
        // Makes the file writable again, so that the next Feed can write its own text into it.
        chmod(Ws().c_str(), 0644);
    }
}

TEST_F(MergeTest, SetPermsChangesTheWorkspaceFile)
{
    Feed({{15, "a\n"}});
    chmod(Ws().c_str(), 0444);
    Error e;
    // No install takes place here: the permission change has to reach the workspace file directly.
    m->SetPerms("rw", &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    struct stat st = {};
    stat(Ws().c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

// --- the two-way merge -----------------------------------------------------------

class TwoWayTest : public MergeTest {
  protected:
    // A two-way merge of yours against theirs, with the base's digest
    // when base is given.
    void Feed2(const std::string &yours, const std::string &theirs, const char *base,
               int type = TypeBinary)
    {
        dir.Write("file.txt", yours);
        m.reset(ClientMerge::Create(&user, type, type, 0));
        // A fatal assertion needs a function that returns void, which is why Feed2 returns nothing
        // while Feed, which returns the merge, uses EXPECT.
        ASSERT_TRUE(m);
        // The base is known by its digest alone and its text is never supplied. The digest goes in
        // before Open; a null base leaves it out.
        if (base) {
            StrBuf digest(Md5Hex(base).c_str());
            m->SetBaseDigest(&digest);
        }
        Error e;
        StrBuf path(Ws().c_str());
        m->Open(&path, &e, nullptr, 0);
        // Theirs arrives in two pieces to show that writes are joined: "other" is sent as "ot" and
        // "her". A text of one byte gives an empty first piece, so an empty write must do no harm.
        // No bits are passed, as there are no chunks to classify.
        size_t half = theirs.size() / 2;
        for (const std::string &piece : {theirs.substr(0, half), theirs.substr(half)}) {
            StrBuf data(piece.c_str());
            m->Write(&data, nullptr, &e);
        }
        m->Close(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }
};

TEST_F(TwoWayTest, TheDigestsDecideWhoChanged)
{
    // A side whose content equals the base did not change. Base "b", yours "b", theirs "t" counts
    // one change of theirs; three different contents make a conflict, which is skipped. When both
    // sides made the same change, or neither changed, theirs is taken, as the content is the same
    // either way.
    struct Case {
        const char *base, *yours, *theirs;
        int y, t, both, conflict;
        MergeChoice choice;
    } cases[] = {
        {"b", "b", "t", 0, 1, 0, 0, CMS_THEIRS}, {"b", "y", "b", 1, 0, 0, 0, CMS_YOURS},
        {"b", "y", "t", 0, 0, 0, 1, CMS_SKIP},   {"b", "x", "x", 0, 0, 1, 0, CMS_THEIRS},
        {"b", "b", "b", 0, 0, 0, 0, CMS_THEIRS},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(std::string(tc.base) + tc.yours + tc.theirs);
        // Old messages are cleared so that a line from an earlier case cannot satisfy the check
        // below.
        user.events.clear();
        Feed2(tc.yours, tc.theirs, tc.base);
        EXPECT_EQ(m->GetYourChunks(), tc.y);
        EXPECT_EQ(m->GetTheirChunks(), tc.t);
        EXPECT_EQ(m->GetBothChunks(), tc.both);
        EXPECT_EQ(m->GetConflictChunks(), tc.conflict);
        EXPECT_EQ(m->AutoResolve(MA_AUTO), tc.choice);
        char line[100];
        snprintf(line, sizeof line, "Non-text diff: %d yours + %d theirs + %d both + %d conflicting",
                 tc.y, tc.t, tc.both, tc.conflict);
        EXPECT_TRUE(user.Told(line)) << user.Joined();
        EXPECT_EQ(Md5Of(m->GetTheirDigest()), Md5Hex(tc.theirs));
        EXPECT_EQ(Md5Of(m->GetYourDigest()), Md5Hex(tc.yours));
    }
}

TEST_F(TwoWayTest, WithoutABaseOnlyEqualContentsAreTakenAutomatically)
{
    // Equal contents count as one change in both, since without a base digest nothing shows that
    // they are unchanged.
    Feed2("same", "same", nullptr);
    EXPECT_EQ(m->AutoResolve(MA_AUTO), CMS_THEIRS);
    EXPECT_TRUE(user.Told("Non-text diff: 0 yours + 0 theirs + 1 both + 0 conflicting"));
    // No base digest was given, and then no digest of theirs is offered, unlike in the cases with
    // a base.
    EXPECT_EQ(m->GetTheirDigest(), nullptr);

    Feed2("mine", "other", nullptr);
    EXPECT_EQ(m->AutoResolve(MA_AUTO), CMS_SKIP);
    EXPECT_TRUE(user.Told("Must resolve manually."));
    // Forcing does not help here: there is no merged text to fall back on, so a difference without
    // a base is left to the user.
    EXPECT_EQ(m->AutoResolve(MA_FORCE), CMS_SKIP);
    EXPECT_TRUE(user.Told("Non-text file merge."));
}

TEST_F(TwoWayTest, OnlyTheirsIsInstalled)
{
    for (MergeChoice c : {CMS_THEIRS, CMS_YOURS, CMS_MERGED, CMS_SKIP}) {
        Feed2("mine", "their bytes\0x", nullptr);
        Error e;
        // Choices other than theirs succeed without touching the file. That includes merged, for
        // which a two-way merge has no text of its own.
        m->InstallResult(c, &e);
        EXPECT_FALSE(e.Test());
        m.reset();
        EXPECT_EQ(ReadFile(Ws()), c == CMS_THEIRS ? "their bytes" : "mine");
        EXPECT_EQ(Entries(), std::set<std::string>{"file.txt"});
    }
}

// --- the three-way dialogue ------------------------------------------------------

const std::vector<Chunk> kClean = {{15, "a\n"}, {10, "t\n"}, {15, "b\n"}, {12, "y\n"}};
// Yours has no change here, so accepting theirs overrides nothing and asks for no confirmation.
const std::vector<Chunk> kTheirsOnly = {{15, "a\n"}, {10, "t\n"}};
const std::vector<Chunk> kConflict = {{15, "a\n"}, {17, "o\n"}, {26, "t\n"}, {28, "y\n"},
                                      {15, "c\n"}};

// The prompt with its default answer. The brackets around the default in
// the message's format mark a conditional section, which the formatter
// does not print.
std::string PromptWith(const char *def)
{
    // For "am" the text ends in "Help(?) am: ".
    return std::string("Accept(a) Edit(e) Diff(d) Merge (m) Skip(s) Help(?) ") + def + ": ";
}

// Which confirmation appears depends on the answer and the state: the first for "ae" while markers
// remain, the second for "am" on a conflict, the third for "at" when yours has changes that would
// be lost.
const char kConfirmMarkers[] = "There are still change markers: confirm accept (y/n)? ";
const char kConfirmEdit[] = "Use 'ae' to indicate original edits: confirm accept merge (y/n)? ";
const char kConfirmTheirs[] = "This overrides your changes: confirm accept (y/n)? ";

// One scripted conversation. The answers are used up in order, and a prompt that finds none left
// fails. The expected prompts list everything asked, confirmations included, so a missing or extra
// question fails the case.
struct DialogueCase {
    const char *name;
    const std::vector<Chunk> *chunks;
    std::vector<std::string> answers;
    MergeChoice choice;
    std::vector<std::string> prompts;
    const char *told = nullptr; // a message the user gets
};

TEST_F(MergeTest, TheThreeWayDialogueFollowsItsAnswers)
{
    // The default offered follows the recommendation: "am" when both sides merge cleanly, "e" on a
    // conflict, "at" when only theirs changed.
    const std::string clean = PromptWith("am"), edit = PromptWith("e"), at = PromptWith("at");
    // Letter case matters at the main prompt, where "A" is unknown, but not in a confirmation,
    // where "Yes" and "N" are accepted. A refused confirmation returns to the main prompt. For
    // "ae", "", "maybe", "n", "s" that means the main prompt, three confirmations, and the main
    // prompt again, which ends in a skip.
    const std::vector<DialogueCase> cases = {
        {"return takes the default", &kClean, {""}, CMS_MERGED, {clean}},
        {"a takes the recommendation", &kTheirsOnly, {"a"}, CMS_THEIRS, {at}},
        {"ay", &kClean, {"ay"}, CMS_YOURS, {clean}},
        {"s", &kConflict, {"s"}, CMS_SKIP, {edit}},
        {"am on a clean merge", &kClean, {"am"}, CMS_MERGED, {clean}},
        {"at without your changes", &kTheirsOnly, {"at"}, CMS_THEIRS, {at}},
        {"at over your changes is confirmed",
         &kClean, {"at", "n", "at", "Yes"}, CMS_THEIRS,
         {clean, kConfirmTheirs, clean, kConfirmTheirs}},
        {"a on a conflict is ae and confirms the markers",
         &kConflict, {"a", "N", "a", "y"}, CMS_EDIT,
         {edit, kConfirmMarkers, edit, kConfirmMarkers}},
        {"am on a conflict is confirmed", &kConflict, {"am", "y"}, CMS_MERGED,
         {edit, kConfirmEdit}},
        {"a confirmation asks until yes or no",
         &kConflict, {"ae", "", "maybe", "n", "s"}, CMS_SKIP,
         {edit, kConfirmMarkers, kConfirmMarkers, kConfirmMarkers, edit}},
        {"an unknown answer is reported and asked again",
         &kClean, {"zz", "A", "am"}, CMS_MERGED, {clean, clean, clean},
         "Unknown flag.  Try ? for help."},
        {"a failed prompt quits", &kClean, {}, CMS_QUIT, {clean}},
        {"a failed confirmation is no, then the prompt quits",
         &kClean, {"at"}, CMS_QUIT, {clean, kConfirmTheirs, clean}},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        user.prompts.clear();
        user.events.clear();
        user.answers.assign(tc.answers.begin(), tc.answers.end());
        Feed(*tc.chunks);
        Error e;
        EXPECT_EQ(m->Resolve(&e), tc.choice);
        EXPECT_EQ(user.prompts, tc.prompts);
        // An error is set exactly when the dialogue quits; a skip is a normal outcome.
        EXPECT_EQ(e.Test() != 0, tc.choice == CMS_QUIT);
        if (tc.told) {
            EXPECT_TRUE(user.Told(tc.told)) << user.Joined();
        }
    }
}

TEST_F(MergeTest, HelpDiffsEditsAndMergesReachTheUser)
{
    // Ten answers on one merge. The first nine decide nothing and lead back to the prompt, and "s"
    // ends it. Both "?" and "h" bring up the help.
    user.answers = {"?", "h", "d", "dm", "dt", "dy", "et", "ey", "m", "s"};
    Feed(kConflict);
    Error e;
    EXPECT_EQ(m->Resolve(&e), CMS_SKIP);
    EXPECT_EQ(user.helps, 2);
    EXPECT_EQ(user.firstHelpLine, "Three-way merge options:");
    FileSys *base = m->GetBaseFile(), *theirs = m->GetTheirFile(), *yours = m->GetYourFile(),
            *result = m->GetResultFile();
    // The pairs follow the answers d, dm, dt and dy in that order, and the order within a pair
    // matters too, as it decides which file is shown as the old one.
    std::vector<std::pair<const FileSys *, const FileSys *>> diffs = {
        {yours, result}, {base, result}, {base, theirs}, {base, yours}};
    EXPECT_EQ(user.diffs, diffs);
    // The "b" is the flag Feed handed to SetDiffFlags, which must reach each of the four diffs.
    EXPECT_EQ(user.diffFlags, std::vector<std::string>(4, "b"));
    EXPECT_EQ(user.edits, (std::vector<const FileSys *>{theirs, yours}));
    ASSERT_EQ(user.merges.size(), 1u);
    EXPECT_EQ(user.merges[0], (std::vector<const FileSys *>{base, theirs, yours, result}));
}

TEST_F(MergeTest, AnEditThatRemovesTheMarkersTurnsTheDefaultToAccept)
{
    struct Case {
        const char *edited;
        // The default shown at the second prompt, after the edit. It is worked out anew from the
        // edited file, not kept from the first prompt.
        const char *nextDefault;
        std::deque<std::string> answers;
        MergeChoice choice;
        bool markers;
    } cases[] = {
        {"a\nmy own fix\nc\n", "ae", {"e", ""}, CMS_EDIT, false},
        // Theirs still overrides your side of the conflict: confirmed.
        {"a\nt\nc\n", "at", {"e", "", "y"}, CMS_THEIRS, false},
        // An edit back to yours is an edit, not a choice of yours.
        {"a\ny\nc\n", "ae", {"e", ""}, CMS_EDIT, false},
        // A marker left in the result keeps "e" and needs a confirmation.
        {"a\n<<<<\n", "e", {"e", "ae", "y"}, CMS_EDIT, true},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.edited);
        user.prompts.clear();
        // Stands in for the editor by overwriting whatever file the merge asks to edit. It refers
        // to the current case, so it is set again for each one.
        user.onEdit = [&](FileSys *f) {
            std::ofstream out(f->Path()->Text(), std::ios::trunc);
            out << tc.edited;
        };
        user.answers = tc.answers;
        Feed(kConflict);
        Error e;
        // In the second case "e" edits the result into theirs, the empty answer takes the new
        // default "at", and "y" confirms that yours' side is overridden.
        EXPECT_EQ(m->Resolve(&e), tc.choice);
        ASSERT_GE(user.prompts.size(), 2u);
        EXPECT_EQ(user.prompts[1], PromptWith(tc.nextDefault));
        EXPECT_EQ(M3()->MarkersWritten() != 0, tc.markers);
        // No answer may be left over: a skipped confirmation would show up here even if the choice
        // were right.
        EXPECT_TRUE(user.answers.empty());
    }
}

TEST_F(MergeTest, ACallerThatNeverAnswersUsablyIsNotAskedForever)
{
    struct Case {
        const char *name;
        std::string answer;
    } cases[] = {
        {"unknown answers", "zz"},
        // Return on a conflict takes "e", which decides nothing.
        {"return on a conflict", ""},
        {"no to every confirmation", "n"},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        user.prompts.clear();
        // Far more answers than the prompts allowed below, so the dialogue has to stop by its own
        // limit and not because the script ran dry.
        user.answers.assign(1000, tc.answer);
        // Even positions become "ae" and odd ones stay "n", so every round asks to accept the
        // markers and then refuses, which uses two prompts.
        if (tc.answer == "n")
            for (size_t i = 0; i < user.answers.size(); i += 2)
                user.answers[i] = "ae";
        Feed(kConflict);
        Error e;
        // Giving up counts as quitting with an error, like a failed prompt.
        EXPECT_EQ(m->Resolve(&e), CMS_QUIT);
        EXPECT_TRUE(e.Test());
        EXPECT_LE(user.prompts.size(), 250u);
        EXPECT_GT(user.answers.size(), 0u);
    }
}

// --- the two-way dialogue --------------------------------------------------------

TEST_F(TwoWayTest, TheTwoWayDialogue)
{
    const std::string plain = "Accept (at/ay) Skip (s) Help (?) at: ";
    // The edit answers are offered for text files. For binary files the prompt leaves them out,
    // though they are still accepted.
    const std::string editable = "Accept (at/ay) Edit (et/ey) Skip (s) Help (?) at: ";
    struct Case {
        const char *name;
        int type;
        const char *yours;
        std::vector<std::string> answers;
        MergeChoice choice;
        std::string prompt;
    } cases[] = {
        {"return takes theirs", TypeBinary, "same", {""}, CMS_THEIRS, plain},
        {"text can be edited", TypeText, "same", {"ay"}, CMS_YOURS, editable},
        {"binary files still take et and ey", TypeBinary, "same", {"et", "ey", "s"}, CMS_SKIP,
         plain},
        {"an unknown answer is asked again", TypeBinary, "same", {"am", "at"}, CMS_THEIRS,
         plain},
        {"no default without a recommendation", TypeBinary, "mine", {"", "s"}, CMS_SKIP,
         "Accept (at/ay) Skip (s) Help (?) : "},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        user.prompts.clear();
        user.edits.clear();
        user.answers.assign(tc.answers.begin(), tc.answers.end());
        // Theirs is "same" throughout. Where yours equals it the default is "at"; where yours is
        // "mine" there is no recommendation, so an empty answer is asked again.
        Feed2(tc.yours, "same", nullptr, tc.type);
        Error e;
        EXPECT_EQ(m->Resolve(&e), tc.choice);
        ASSERT_FALSE(user.prompts.empty());
        EXPECT_EQ(user.prompts[0], tc.prompt);
        // One prompt per answer: unknown and empty answers cost another prompt, and no choice in
        // these cases is confirmed.
        EXPECT_EQ(user.prompts.size(), tc.answers.size());
    }
    EXPECT_EQ(user.edits.size(), 0u);

    user.answers = {"h", "d", "et", "ey", "s"};
    Feed2("mine", "theirs", nullptr);
    Error e;
    EXPECT_EQ(m->Resolve(&e), CMS_SKIP);
    EXPECT_EQ(user.firstHelpLine, "Two-way merge options:");
    // The diffs are not cleared between the cases above, so a count of one also shows that none of
    // them asked for a diff.
    ASSERT_EQ(user.diffs.size(), 1u);
    // Theirs comes first and yours second, the same order in which "et" and "ey" open the files.
    EXPECT_EQ(user.diffs[0].first, m->GetTheirFile());
    EXPECT_EQ(user.diffs[0].second, m->GetYourFile());
    EXPECT_EQ(user.edits, (std::vector<const FileSys *>{m->GetTheirFile(), m->GetYourFile()}));
}

} // namespace
