#include "web/server/actionquery.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "support/strbuf.h"
#include "web/server/q9wurl.h"

namespace {

// "?ac=" and the code's number, written at run time.
std::string QueryOf(int code) { return "?ac=" + std::to_string(code); }

struct FixedQuery {
    const char *name;
    const char *text;
    size_t length;
    int code;
};

template <int Code> FixedQuery Row(const char *name)
{
    return {name, kActionQuery<Code>.text, kActionQuery<Code>.length, Code};
}

// Every code whose query the writers hold as a fixed text.
const FixedQuery kQueries[] = {
    Row<Ac::ObjectUrl>("ObjectUrl"),
    Row<Ac::DiffRevisions>("DiffRevisions"),
    Row<Ac::Icon>("Icon"),
    Row<Ac::RevisionHistory>("RevisionHistory"),
    Row<Ac::ViewFileRevisionText>("ViewFileRevisionText"),
    Row<Ac::DepotTree>("DepotTree"),
    Row<Ac::SettingsPost>("SettingsPost"),
    Row<Ac::ViewJobs>("ViewJobs"),
    Row<Ac::StartLogout>("StartLogout"),
    Row<Ac::Logout>("Logout"),
    Row<Ac::ThumbnailInUrl>("ThumbnailInUrl"),
    Row<Ac::ChooseClient>("ChooseClient"),
    Row<Ac::LoginPost>("LoginPost"),
    Row<Ac::FileColumnsPost>("FileColumnsPost"),
};

TEST(ActionQuery, EachQueryIsItsCodesNumber)
{
    for (const FixedQuery &q : kQueries) {
        EXPECT_EQ(std::string(q.text), QueryOf(q.code)) << q.name;
        EXPECT_EQ(q.length, strlen(q.text)) << q.name;
    }
    // Codes of one, two and three digits, and the last of the table.
    EXPECT_STREQ(kActionQuery<0>.text, "?ac=0");
    EXPECT_STREQ(kActionQuery<9>.text, "?ac=9");
    EXPECT_STREQ(kActionQuery<10>.text, "?ac=10");
    EXPECT_STREQ(kActionQuery<99>.text, "?ac=99");
    EXPECT_STREQ(kActionQuery<100>.text, "?ac=100");
    EXPECT_EQ(std::string(kActionQuery<Ac::Count - 1>.text), QueryOf(Ac::Count - 1));
}

TEST(ActionQuery, AddressesAreTheObjectAndTheQuery)
{
    constexpr auto history = ActionAddressOf<Ac::RevisionHistory>("//depot/a b");
    EXPECT_EQ(std::string(history.text), "//depot/a b" + QueryOf(Ac::RevisionHistory));
    EXPECT_EQ(history.length, strlen(history.text));

    // The fixed icon address is the one the icon writer makes.
    for (const char *icon : {"/plusBoxIcon", "/clearpixelIcon", "q9Icon"}) {
        StrBuf made;
        q9wURL::IconAddress(made, icon);
        EXPECT_EQ(std::string(made.Text()), icon + QueryOf(Ac::Icon)) << icon;
    }
    constexpr auto plus = IconAddressOf("/plusBoxIcon");
    StrBuf made;
    q9wURL::IconAddress(made, "/plusBoxIcon");
    EXPECT_STREQ(plus.text, made.Text());
    EXPECT_EQ(std::string(q9wURL::ClearPixel()), "/clearpixelIcon" + QueryOf(Ac::Icon));
    EXPECT_EQ(std::string(q9wURL::GrayPixel()), "/grayPixelIcon" + QueryOf(Ac::Icon));
}

TEST(ActionQuery, JoinedTextsStandInTheirOrder)
{
    constexpr auto joined = JoinTexts("<img src=\"", IconAddressOf("/x"), "\">", "", "!");
    EXPECT_STREQ(joined.text, ("<img src=\"/x" + QueryOf(Ac::Icon) + "\">!").c_str());
    EXPECT_EQ(joined.length, strlen(joined.text));
    constexpr auto empty = JoinTexts("");
    EXPECT_STREQ(empty.text, "");
    EXPECT_EQ(empty.length, 0u);
}

// Whether line holds "ac=" followed by a digit.
bool HasBareCode(const std::string &line)
{
    for (size_t at = line.find("ac="); at != std::string::npos; at = line.find("ac=", at + 1))
        if (at + 3 < line.size() && isdigit((unsigned char)line[at + 3]))
            return true;
    return false;
}

// The program's code writes no code's number into an address: each comes
// from the code's name. The help pages are documents, written as they
// are shown, and keep their links as written.
TEST(ActionQuery, NoCodeNumberStandsInTheProgramsTexts)
{
    namespace fs = std::filesystem;
    const fs::path web = fs::path(Q9_SOURCE_DIR) / "web";
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(web)) {
        const fs::path &path = entry.path();
        std::string ext = path.extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::string name = path.filename().string();
        if (path.parent_path().filename() == "session" && name.rfind("help", 0) == 0)
            continue;
        ++files;
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            EXPECT_FALSE(HasBareCode(line)) << path.string() << ":" << number << ": " << line;
    }
    EXPECT_GT(files, 100) << "the program's sources were not found under " << web.string();
}

} // namespace
