// The filetype chooser of the change-filetype form over the types a file
// can have: for each opened file the form selects its base type, its
// storage format and its revision count and ticks its modifiers, and
// posting the form unchanged reopens the file with the same type; for a
// local and a remote browser (which may not reopen a file as a symlink,
// even one that is a symlink already). One model server and one q9web
// serve the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/formreader.h"

namespace {

// alice has one file open for each type.
const char kFixture[] = "level 33\n"
                        "security none\n"
                        "depot depot type=local desc=\"d\\n\" time=1704103200\n"
                        "user alice email=a@example.com name=Alice update=1704103200 "
                        "access=1704103200\n"
                        "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" "
                        "update=1704103200 access=1704103200\n"
                        "    view //depot/... //alice-ws/depot/...\n"
                        "    open //depot/t/text.txt add type=text\n"
                        "    open //depot/t/fl.bin add type=binary+Fl\n"
                        "    open //depot/t/dkx.txt add type=text+Dkx\n"
                        "    open //depot/t/s8w.bin add type=binary+S8w\n"
                        "    open //depot/t/s.txt add type=text+S\n"
                        "    open //depot/t/uni.txt add type=unicode\n"
                        "    open //depot/t/u16.txt add type=utf16\n"
                        "    open //depot/t/link add type=symlink\n"
                        "    open //depot/t/mwl.txt add type=text+mwl\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

struct Type {
    const char *file, *type;
    // What the chooser must post: the base, the storage radio, the ticked
    // modifiers (sorted, joined by blanks) and the revision count; then
    // the type the unchanged post gives "reopen".
    const char *base, *storage, *modifiers, *count, *posted;
};

// From the chooser: the base is the text before "+"; a leading C, D or F
// after "+" selects that storage
// ("def" otherwise); m, w, x, l, k (ko), S and S's count are ticked and
// selected. The post's type is the base, the storage (or "+" before any
// modifier) and the modifiers in the order m w x k/ko l S, S with its
// count.
const Type kTypes[] = {
    {"//depot/t/text.txt", "text", "text", "def", "", "1", "text"},
    {"//depot/t/fl.bin", "binary+Fl", "binary", "+F", "l", "1", "binary+Fl"},
    {"//depot/t/dkx.txt", "text+Dkx", "text", "+D", "k x", "1", "text+Dxk"},
    {"//depot/t/s8w.bin", "binary+S8w", "binary", "def", "S w", "8", "binary+wS8"},
    {"//depot/t/s.txt", "text+S", "text", "def", "S", "1", "text+S1"},
    {"//depot/t/uni.txt", "unicode", "unicode", "def", "", "1", "unicode"},
    {"//depot/t/u16.txt", "utf16", "utf16", "def", "", "1", "utf16"},
    {"//depot/t/link", "symlink", "symlink", "def", "", "1", "symlink"},
    {"//depot/t/mwl.txt", "text+mwl", "text", "def", "l m w", "1", "text+mwl"},
};

std::string Modifiers(const FormFields &form)
{
    std::vector<std::string> ticked;
    for (const char *box : {"mmod", "wmod", "xmod", "kmod", "komod", "lmod", "Smod"})
        for (const std::string &v : form.All(box))
            ticked.push_back(v);
    std::sort(ticked.begin(), ticked.end());
    std::string out;
    for (const std::string &t : ticked)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

class OpFormChoices : public ArgTable {};

TEST_F(OpFormChoices, FiletypeChooserHoldsEachTypeAndAnUnchangedPostKeepsIt)
{
    ASSERT_TRUE(StartTable(kFixture, kAsAlice));
    for (bool remote : {false, true}) {
        for (const Type &t : kTypes) {
            std::string target = std::string("/@md=d&cdf=") + t.file + "@" + t.file + "?ac=48";
            std::string name = RowName(target, remote, "");
            std::string page = Page(target, remote);
            FormFields form = FormFields::Read(page, "Run");
            ASSERT_TRUE(form.found) << name << "\n" << page;
            EXPECT_EQ(form.Get("basicType"), t.base) << name;
            EXPECT_EQ(form.Get("fileRevs"), t.storage) << name;
            EXPECT_EQ(Modifiers(form), t.modifiers) << name;
            EXPECT_EQ(form.Get("NbrRevs"), t.count) << name;
            HttpAnswer a = Send(form.Target(target), form.Body("&reopen=Change+Filetype"), remote);
            EXPECT_EQ(a.status, 200) << name << "\n" << a.raw;
            // A remote browser may not make a file a symlink, not even by
            // keeping its type; otherwise the server tells whether the type
            // it got is the one the file has (after the local browser's
            // pass, the type as the chooser writes it).
            bool refused = remote && std::string(t.base) == "symlink";
            std::string answer = refused ? "Remote user cannot change a file to a symlink filetype."
                                 : std::string(t.posted) == (remote ? t.posted : t.type)
                                     ? "#none - nothing changed"
                                     : "reopened";
            EXPECT_TRUE(Has(a.body, answer)) << name << ": " << answer << "\n" << a.body;
            EndRow(name, refused ? std::vector<std::string>{}
                                 : std::vector<std::string>{std::string("reopen -t ") + t.posted +
                                                            " " + t.file});
        }
    }
    CheckRows({"reopen"});
}

} // namespace
