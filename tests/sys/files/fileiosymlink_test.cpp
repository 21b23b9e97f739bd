/*
 * Tests the file class whose content is a symbolic link. Reading gives the target followed by a
 * line end; writing collects text, and Close makes a link from its first line. WriteLink runs that
 * sequence, and LinkOf asks the system directly what came of it. The tests cover refused targets,
 * the confinement set with SetTargetRoots, and mode and time settings that must not reach through
 * the link. The last one follows temporary links, whose name is chosen before anything exists
 * under it.
 */
#include "sys/files/fileiosymlink.h"

#include <climits>
#include <memory>
#include <string>
#include <utime.h>

#include "support/debug.h"
#include "support/md5.h"
#include "tests/sys/files/filetest.h"

namespace {

std::string Msg(const Error &e)
{
    StrBuf s;
    // The text belongs to s, so it is copied into the returned string before s goes away.
    e.Fmt(&s);
    return s.Text();
}

// The target of a link, or "" when the path is no link.
std::string LinkOf(const std::string &path)
{
    char buf[PATH_MAX];
    // readlink puts no zero byte behind the target, so the string is built from the returned
    // count.
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, n);
}

class SymlinkTest : public FileTest {
  protected:
    std::unique_ptr<FileSys> Link(const std::string &name)
    {
        std::unique_ptr<FileSys> f(FileSys::Create(TypeSymlink));
        f->SetPath(StrRef(At(name).c_str()));
        return f;
    }

    // Writes text as the content of a link object and closes it.
    void WriteLink(FileSys *f, const std::string &text, Error *e)
    {
        f->Open(OpenWrite, e);
        f->Write(text.data(), (int)text.size(), e);
        f->Close(e);
    }
};

TEST_F(SymlinkTest, ReadingGivesTheTargetAndALineEnd)
{
    // The target does not exist, and need not: only the link itself is read.
    ASSERT_EQ(symlink("../lib/x", At("l").c_str()), 0);
    auto f = Link("l");
    StrBuf content;
    Error e;
    f->ReadFile(&content, &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_EQ(std::string(content.Text()), "../lib/x\n");

    // ReadLine and Digest read the same content.
    f->Open(OpenRead, &e);
    StrBuf line;
    EXPECT_EQ(f->ReadLine(&line, &e), 1);
    EXPECT_EQ(std::string(line.Text()), "../lib/x");
    f->Close(&e);
    StrBuf digest, want;
    f->Digest(&digest, &e);
    MD5 md5;
    // Nine bytes, eight of the target and the added line end, which is part of the content for
    // Digest too.
    md5.Update("../lib/x\n", 9);
    md5.Final(&want);
    EXPECT_EQ(std::string(digest.Text()), want.Text());
    // StatExists speaks of the target, so a dangling link has StatSymlink alone.
    EXPECT_EQ(f->Stat() & (StatSymlink | StatExists), StatSymlink) << "dangling";
}

TEST_F(SymlinkTest, LongTargetIsCutAtTheTunable)
{
    ASSERT_EQ(symlink("abcdefghijkl", At("l").c_str()), 0);
    // The limit applies to the target only: 8 of the 12 letters are kept and the line end comes on
    // top. It is unset right after the read, because the setting is global and would reach later
    // tests.
    q9tunable.Set("filesys.maxsymlink=8");
    auto f = Link("l");
    StrBuf content;
    Error e;
    f->ReadFile(&content, &e);
    q9tunable.Unset("filesys.maxsymlink");
    EXPECT_EQ(std::string(content.Text()), "abcdefgh\n");
}

TEST_F(SymlinkTest, ReadingWhatIsNoLinkFails)
{
    Put(At("plain"), "x");
    auto f = Link("plain");
    Error e;
    // The link is read in Open, so the failure comes there and not at the first Read.
    f->Open(OpenRead, &e);
    EXPECT_EQ(Msg(e), "readlink: " + At("plain") + ": Invalid argument");
}

TEST_F(SymlinkTest, WritingMakesTheLinkAtClose)
{
    // One line end behind the target is dropped, and so is everything after the first line, as the
    // last row shows.
    struct {
        std::string name, text, target;
    } table[] = {
        {"a", "t/x", "t/x"},
        {"b", "t/x\n", "t/x"},
        {"c", "t/x\nignored\nlines", "t/x"},
    };
    for (auto &row : table) {
        auto f = Link(row.name);
        Error e;
        // Nothing can be made on disk yet, because a link gets its whole target at once and cannot
        // be extended afterwards.
        f->Open(OpenWrite, &e);
        // In pieces, the way file content arrives.
        for (char c : row.text)
            f->Write(&c, 1, &e);
        EXPECT_FALSE(Exists(At(row.name))) << "nothing before Close";
        f->Close(&e);
        EXPECT_FALSE(e.Test()) << Msg(e);
        EXPECT_EQ(LinkOf(At(row.name)), row.target) << row.name;
    }
    auto none = Link("none");
    Error e;
    WriteLink(none.get(), "", &e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(At("none"))) << "writing nothing makes no link";
}

TEST_F(SymlinkTest, LinkOverAnExistingEntryFails)
{
    Put(At("taken"), "data");
    auto f = Link("taken");
    Error e;
    // Making a link does not replace an entry of the same name. A caller who wants that has to
    // remove the old one first or rename a temporary link over it.
    WriteLink(f.get(), "elsewhere\n", &e);
    EXPECT_EQ(Msg(e), "symlink: " + At("taken") + ": File exists");
    EXPECT_EQ(Get(At("taken")), "data");
}

TEST_F(SymlinkTest, BadTargetsAreRefused)
{
    auto nul = Link("nul");
    Error e;
    // The length is given so that the zero byte stays in the string. The system call would stop at
    // that byte and make a link to "a", so the text has to be checked before the call.
    WriteLink(nul.get(), std::string("a\0b", 3), &e);
    EXPECT_EQ(Msg(e), "symlink: " + At("nul") + ": Invalid argument");
    EXPECT_FALSE(Exists(At("nul")));

    auto longer = Link("long");
    Error e2;
    // PATH_MAX includes the terminating zero, so this many characters are one too many.
    WriteLink(longer.get(), std::string(PATH_MAX, 'x'), &e2);
    EXPECT_EQ(Msg(e2), "symlink: " + At("long") + ": File name too long");
    EXPECT_FALSE(Exists(At("long")));
}

TEST_F(SymlinkTest, TargetsAreConfinedLikeAnyPath)
{
    ASSERT_EQ(mkdir(At("ws").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(At("ws/sub").c_str(), 0755), 0);
    Put(At("outside"), "secret");
    // A relative target counts from the directory of the link, not from the root: "../other" is
    // inside when the link is in ws/sub, while "../outside" leaves from ws. In "sub/../../outside"
    // the first step back returns to ws and the second leaves it.
    struct {
        std::string link, target;
        bool allowed;
    } table[] = {
        {"ws/in", "sub/file", true},
        {"ws/sub/up", "../other", true},
        {"ws/abs", "", true}, // filled below: an absolute path inside
        {"ws/out", "../outside", false},
        {"ws/sub/far", "../../../../../etc/passwd", false},
        {"ws/absout", "/etc/passwd", false},
        {"ws/viaother", "sub/../../outside", false},
    };
    // Index 2 is the row ws/abs, so the number has to follow if rows are put in front of it.
    table[2].target = At("ws/sub/f");
    for (auto &row : table) {
        auto f = Link(row.link);
        // The setter belongs to the symlink class, hence the cast. It has to come before the link
        // is written.
        static_cast<FileIOSymlink *>(f.get())->SetTargetRoots(StrRef(At("ws").c_str()));
        Error e;
        WriteLink(f.get(), row.target + "\n", &e);
        EXPECT_EQ(e.Test(), !row.allowed) << row.link << ": " << Msg(e);
        EXPECT_EQ(Exists(At(row.link)), row.allowed) << row.link;
        if (!row.allowed) {
            // The message names the target as it was written, without the line end, and not the
            // path it resolves to.
            EXPECT_EQ(Msg(e), "File " + row.target + " is not inside permitted filesystem path " +
                                  At("ws"));
        }
    }
    // A link in the way of a later path does not lead out either: the
    // target is resolved through it.
    ASSERT_EQ(symlink(dir.c_str(), At("ws/escape").c_str()), 0);
    auto via = Link("ws/via");
    static_cast<FileIOSymlink *>(via.get())->SetTargetRoots(StrRef(At("ws").c_str()));
    Error e;
    // Judged by its text alone, this target stays below ws.
    WriteLink(via.get(), "escape/outside\n", &e);
    EXPECT_TRUE(e.Test());
    EXPECT_FALSE(Exists(At("ws/via")));
}

TEST_F(SymlinkTest, NoModeAndNoTimeOfItsOwn)
{
    // The target exists, with a mode and a time of its own, so that any call that follows the link
    // would leave a trace on it.
    Put(At("target"), "x");
    chmod(At("target").c_str(), 0644);
    struct utimbuf old = {1000000, 1000000};
    utime(At("target").c_str(), &old);

    auto f = Link("l");
    // An ordinary file would take on both values when written. Here they must change nothing.
    f->perms = PermReadOnly;
    f->modTime = 1234567;
    Error e;
    WriteLink(f.get(), "target", &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_EQ(Mode(At("target")), 0644) << "the target's mode is left alone";
    struct stat st;
    ASSERT_EQ(stat(At("target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000) << "and its time";
    // Both calls must do nothing and report no error. Following the link would make the target
    // writable for others or empty it.
    f->Chmod(PermReadWrite, &e);
    f->Truncate(&e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Get(At("target")), "x");

    // lstat describes the link, while the stat above follows it to the target.
    ASSERT_EQ(lstat(At("l").c_str(), &st), 0);
    EXPECT_EQ(f->ModTime(), (int)st.st_mtime) << "the link's own time";
    EXPECT_NE(f->ModTime(), 1000000);
}

TEST_F(SymlinkTest, TemporaryLinkIsRenamedIntoPlaceOrRemoved)
{
    for (bool rename : {true, false}) {
        auto target = Link("final");
        auto temp = Link("ignored");
        temp->isTemp = 1;
        // Replaces the path given to Link, so the name "ignored" is never used.
        temp->MakeTempBeside(At("final").c_str());
        std::string tempPath = temp->Path()->Text();
        Error e;
        WriteLink(temp.get(), "somewhere\n", &e);
        EXPECT_FALSE(e.Test()) << Msg(e);
        EXPECT_EQ(LinkOf(tempPath), "somewhere");
        if (rename) {
            temp->Rename(target.get(), &e);
            EXPECT_FALSE(e.Test()) << Msg(e);
        }
        // In the first round the link has moved away and the mark is cleared; in the second the
        // destructor removes it. The temporary name is free in both cases.
        temp.reset();
        EXPECT_FALSE(Exists(tempPath));
        EXPECT_EQ(LinkOf(At("final")), rename ? "somewhere" : "");
        // Without this the link of the renaming round would still be there when the second round
        // expects none.
        unlink(At("final").c_str());
    }
    // A temporary name taken meanwhile by somebody else: the link goes
    // to the next name, and the other entry is left alone.
    {
        auto temp = Link("ignored");
        temp->isTemp = 1;
        temp->MakeTempBeside(At("final").c_str());
        std::string taken = temp->Path()->Text();
        Put(taken, "theirs");
        Error e;
        WriteLink(temp.get(), "mine\n", &e);
        EXPECT_FALSE(e.Test()) << Msg(e);
        // The path has changed during the write, so a name taken from the object before Close may
        // be out of date.
        std::string made = temp->Path()->Text();
        EXPECT_NE(made, taken);
        EXPECT_EQ(LinkOf(made), "mine");
        temp.reset();
        EXPECT_FALSE(Exists(made));
        EXPECT_EQ(Get(taken), "theirs");
        unlink(taken.c_str());
    }
    // Named but never written: whatever appears at the name is not ours.
    {
        auto temp = Link("ignored");
        temp->isTemp = 1;
        temp->MakeTempBeside(At("final").c_str());
        std::string taken = temp->Path()->Text();
        Put(taken, "theirs");
        // The destructor removes only an entry that the object made itself; the mark and the name
        // are not enough.
        temp.reset();
        EXPECT_EQ(Get(taken), "theirs");
        unlink(taken.c_str());
    }
    // Deleted while writing: no link.
    auto f = Link("half");
    Error e;
    f->Open(OpenWrite, &e);
    f->Write("t", 1, &e);
    // Only Close makes the link, so the collected text is dropped with the object.
    f.reset();
    EXPECT_FALSE(Exists(At("half")));
}

} // namespace
