#include "web/server/securityletters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each letter of -s: its name, whether it holds for remote users only,
// and what the usage text says it means.
struct Row {
    char letter;
    Sec::Letter name;
    bool remoteOnly;
    const char *meaning;
};

const Row kRows[] = {
    {'a', Sec::NoClientSwitch, true, "Don't allow switching clients"},
    {'B', Sec::UnownedClients, true, "Allow unowned clients"},
    {'C', Sec::AllClients, true, "Allow all clients"},
    {'D', Sec::CreateClients, true, "Allow creating clients"},
    {'E', Sec::EditRootsAndOwner, true, "Allow editing client's Root/Altroots/Owner"},
    {'F', Sec::ShowFlags, true, "Show startup flags"},
    {'G', Sec::HostlessClients, true, "Allow clients with empty Host field"},
    {'h', Sec::NoBranchHistory, true, "Don't allow displaying branching history"},
    {'i', Sec::NoInteg, true, "Don't allow integ"},
    {'L', Sec::Symlinks, true, "Allow creating/changing symlinks"},
    {'N', Sec::NullRoots, true, "Allow clients with null roots"},
    {'P', Sec::DotsInRoots, true, "Allow clients with .. in their roots"},
    {'q', Sec::LinksToFiles, false, "Link directly to file from Path Browser page"},
    {'r', Sec::NoRawCommands, true, "Don't allow running raw q9 commands"},
    {'s', Sec::Https, false, "Use https"},
    {'w', Sec::NoWorkspaceLinks, true, "Don't show Workspace links"},
    {'x', Sec::HideEmail, true, "Don't show Email addresses"},
};

int BitsOf(const std::string &arg) { return SecurityBits(StrRef(arg.c_str(), (int)arg.size())); }

} // namespace

// A letter given alone sets one bit, the one its name asks, and no other
// name's question answers yes to it: no two letters share a bit and no
// letter means two things.
TEST(SecurityLetters, EachLetterIsAskedByItsNameAlone)
{
    ASSERT_EQ(std::size(kSecurityLetters), std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const Row &r = kRows[i];
        SCOPED_TRACE(std::string(1, r.letter));
        EXPECT_EQ(kSecurityLetters[i].letter, r.letter);
        int bits = BitsOf(std::string(1, r.letter));
        ASSERT_NE(bits, 0);
        EXPECT_EQ(bits & (bits - 1), 0) << "more than one bit: " << bits;
        EXPECT_EQ(bits, SecurityBit(r.letter));
        for (const Row &other : kRows)
            EXPECT_EQ(SecurityOn(bits, other.name), &other == &r) << "asked as " << other.letter;
        const SecurityLetter *found = FindSecurityLetter(r.letter);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->remoteOnly, r.remoteOnly);
        EXPECT_STREQ(found->meaning, r.meaning);
    }
}

// Every other character adds nothing, alone or among letters; a letter
// given twice or out of order counts once.
TEST(SecurityLetters, OtherCharactersAddNothing)
{
    std::string all;
    int every = 0;
    for (const Row &r : kRows) {
        all += r.letter;
        every |= r.name;
    }
    EXPECT_EQ(BitsOf(all), every);
    EXPECT_EQ(BitsOf(std::string(all.rbegin(), all.rend()) + all), every);
    for (int c = 0; c < 256; ++c) {
        if (all.find((char)c) != std::string::npos)
            continue;
        std::string one(1, (char)c);
        EXPECT_EQ(BitsOf(one), 0) << "character " << c;
        EXPECT_EQ(FindSecurityLetter((char)c), nullptr) << "character " << c;
        EXPECT_EQ(BitsOf(all + one), every) << "character " << c;
    }
}

// The usage text lists the letters in the table's order, then one line a
// letter saying what it means, marked "*" when it holds for remote
// users only.
TEST(SecurityLetters, UsageLinesSayWhatEachLetterMeans)
{
    std::string letters, lines;
    for (const Row &r : kRows) {
        letters += r.letter;
        lines += std::string("\t                ") + r.letter + " = " + r.meaning +
                 (r.remoteOnly ? " *\n" : "\n");
    }
    StrBuf list, usage;
    SecurityLetterList(list);
    SecurityUsageLines(usage);
    EXPECT_EQ(list.Text(), letters);
    EXPECT_EQ(usage.Text(), lines);
}
