// The filter and display-option forms over the values a page can hold
// (the folder filter, the submitted-changelist filter, the job filter,
// the branch, client, label and user filters, the annotate options): the
// form selects, ticks and fills in exactly the page's current filter, and
// posting it unchanged leads back to a page with that same filter, for a
// local and a remote browser, and for the two choices that -s h takes
// from remote browsers with and without it. One model server and one
// q9web (per set of -s letters) serve the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/formreader.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

std::string Fixture()
{
    return std::string(kSpecPagesDepot) +
           "job job1 Status=open User=alice Date=\"2011/02/01 10:00:00\" Description=\"J1.\\n\"\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

struct Row {
    const char *target;
    const char *action; // the form's action code
    // The choices the form posts ("field" -> the values in sorted order
    // joined by blanks; "" for a box not ticked).
    std::map<std::string, std::string> choices;
    // The page the post leads to: its action code, and the arguments it
    // carries ("name=value", state or query) and must not carry ("name").
    const char *to;
    std::vector<std::string> carries, lacks;
    // A choice that -s h takes from remote browsers: the field, and the
    // argument it gives.
    const char *ruleField, *ruleArg;
};

// From the forms: the folder filter selects the listing code (147 for the
// plain listing, 148 with po, 149 with cf), ticks "showDeleted" with df s
// and "showClient" in the client view, and checks "matching" with its
// pattern; the changelist filter fills Max, ticks Int with fl -i and AllC
// without al, and writes the range ("#rev1,#rev2" or "@sr,@sr2"); the job filter fills Max and
// Filter, selects Asc "lo" with jasc, ticks Fp with jfp and Integ with jin, and selects the shown
// fields; the spec list filters fill their fields and check the radio of the date's prefix ("_" on,
// "-" before, none after); the annotate options check showRevNo with r, tick showUser with u and
// showDelLi for the layouts with deleted lines, and write the range
// ("#rev1,rev2" or "@sr,sr2").
const Row kRows[] = {
    {"/@md=d@//depot/main/?ac=83",
     "146",
     {{"fileFilter", "menu"}, {"filter", "147"}, {"showDeleted", ""}, {"showClient", ""}},
     "83",
     {"md=d"},
     {"pb", "po", "cf", "pat", "df"},
     nullptr,
     nullptr},
    {"/@md=c&pb=56@//depot/main/?ac=83",
     "146",
     {{"fileFilter", "menu"}, {"filter", "56"}, {"showClient", "showClient"}},
     "83",
     {"md=c", "pb=56"},
     {"po", "cf", "pat"},
     nullptr,
     nullptr},
    {"/@md=d&po=h@//depot/main/?ac=83",
     "146",
     {{"fileFilter", "menu"}, {"filter", "148"}},
     "83",
     {"po=h"},
     {"pb", "cf"},
     nullptr,
     nullptr},
    {"/@md=d&cf=h@//depot/main/?ac=83",
     "146",
     {{"fileFilter", "menu"}, {"filter", "149"}},
     "83",
     {"cf=h"},
     {"pb", "po"},
     nullptr,
     nullptr},
    {"/@md=d&pb=62&df=s@//depot/main/?ac=83",
     "146",
     {{"filter", "62"}, {"showDeleted", "showDeleted"}},
     "83",
     {"pb=62", "df=s"},
     {"po", "cf"},
     nullptr,
     nullptr},
    {"/@md=c&pat=*.txt&is=y@//depot/main/?ac=30",
     "146",
     {{"fileFilter", "matching"},
      {"pattern", "*.txt"},
      {"incSubfolders", "subfolders"},
      {"showClient", "showClient"}},
     "30",
     {"pat=*.txt", "is=y", "md=c"},
     {"pb"},
     nullptr,
     nullptr},
    // Submitted changelists.
    {"/@md=d@//depot/?ac=43&mx=50",
     "93",
     {{"Max", "50"}, {"AllC", "y"}, {"Int", ""}, {"User", ""}, {"Client", ""}},
     "43",
     {"mx=50"},
     {"al", "fl", "u", "cl", "rev1", "sr"},
     nullptr,
     nullptr},
    {"/@md=d@//depot/rel/?ac=43&mx=10&fl=-i&al=y&u=alice&cl=alice-ws&rev1=1&rev2=3",
     "93",
     {{"Max", "10"},
      {"Int", "-i"},
      {"AllC", ""},
      {"User", "alice"},
      {"Client", "alice-ws"},
      {"UpToVal", "#1,#3"}},
     "43",
     {"mx=10", "fl=-i", "al=y", "u=alice", "cl=alice-ws", "rev1=1", "rev2=3"},
     {"sr"},
     "Int",
     "fl"},
    {"/@md=d@//depot/?ac=43&mx=5&sr=2011/01/01&sr2=2011/02/01",
     "93",
     {{"Max", "5"}, {"AllC", "y"}},
     "43",
     {"mx=5", "sr=2011/01/01", "sr2=2011/02/01"},
     {"rev1", "al"},
     nullptr,
     nullptr},
    {"/@md=d@//depot/main/a.txt?ac=69&mx=5&fl=-i",
     "93",
     {{"Max", "5"}, {"Int", "-i"}, {"IsFile", "yes"}},
     "69",
     {"mx=5", "fl=-i"},
     {"al"},
     "Int",
     "fl"},
    // Jobs.
    {"/@md=d@//depot/?ac=107&mx=25",
     "109",
     {{"Max", "25"}, {"Asc", "hi"}, {"Fp", ""}, {"Integ", ""}, {"Filter", ""}},
     "107",
     {"mx=25"},
     {"jasc", "jfp", "jin", "ft"},
     nullptr,
     nullptr},
    {"/@md=d@//depot/rel/?ac=107&mx=10&jasc=1&jfp=1&ft=status=open",
     "109",
     {{"Max", "10"}, {"Asc", "lo"}, {"Fp", "checked"}, {"Filter", "status=open"}},
     "107",
     {"mx=10", "jasc=1", "jfp=1", "ft=status=open"},
     {"jin"},
     nullptr,
     nullptr},
    {"/@md=d@//depot/rel/?ac=107&mx=10&jin=1&jfp=1",
     "109",
     {{"Fp", "checked"}, {"Integ", "checked"}},
     "107",
     {"mx=10", "jin=1", "jfp=1"},
     {"jasc"},
     "Integ",
     "jin"},
    {"/@md=d@//depot/?ac=107&mx=25&jsf=Status&jsf=User",
     "109",
     {{"Jsf", "Status User"}},
     "107",
     {"mx=25", "jsf=Status", "jsf=User"},
     {"jsf=Job"},
     nullptr,
     nullptr},
    // The spec lists.
    {"/@md=d@//depot/?ac=82&bnm=re&bow=alice&bdu=-2011/02/03&bda=_2011/02",
     "187",
     {{"bnm", "re"},
      {"bow", "alice"},
      {"Updated", "before"},
      {"bdu", "2011/02/03"},
      {"Accessed", "on"},
      {"bda", "2011/02"}},
     "82",
     {"bnm=re", "bow=alice", "bdu=-2011/02/03", "bda=_2011/02"},
     {},
     nullptr,
     nullptr},
    {"/@md=d@//depot/?ac=82&bdu=2011/02/03",
     "187",
     {{"Updated", "after"}, {"bdu", "2011/02/03"}, {"bnm", ""}},
     "82",
     {"bdu=2011/02/03"},
     {"bnm", "bow", "bda"},
     nullptr,
     nullptr},
    {"/@md=d@//depot/?ac=80&cfl=2&cnm=ws&cho=h1",
     "188",
     {{"canuse", "checked"}, {"cnm", "ws"}, {"cho", "h1"}},
     "80",
     {"cfl=2", "cnm=ws", "cho=h1"},
     {"cow"},
     nullptr,
     nullptr},
    {"/@md=d@//depot/?ac=80&cow=bob&cda=-2011/02",
     "188",
     {{"canuse", ""}, {"cow", "bob"}, {"Accessed", "before"}, {"cda", "2011/02"}},
     "80",
     {"cow=bob", "cda=-2011/02"},
     {"cfl"},
     nullptr,
     nullptr},
    {"/@md=d@//depot/main/?ac=77&lfl=2&lnm=v",
     "150",
     {{"AllC", "n"}, {"lnm", "v"}},
     "127",
     {"lfl=2", "lnm=v"},
     {"low"},
     nullptr,
     nullptr},
    {"/@md=d@//depot/?ac=81&unm=bo&udu=_2011",
     "189",
     {{"unm", "bo"}, {"Updated", "on"}, {"udu", "2011"}},
     "81",
     {"unm=bo", "udu=_2011"},
     {"uda"},
     nullptr,
     nullptr},
    // The annotate options.
    {"/@md=d&M=d@//depot/main/a.txt?ac=143&rev1=2",
     "195",
     {{"noDetails", "y"}, {"showDelLi", "y"}, {"RevRange", "#2"}},
     "143",
     {"M=d", "rev1=2"},
     {"sr"},
     nullptr,
     nullptr},
    {"/@md=d&M=ru@//depot/main/a.txt?ac=193&sr=1&sr2=3",
     "195",
     {{"showRevNo", "y"}, {"showUser", "y"}, {"showDelLi", ""}, {"RevRange", "@1,3"}},
     "193",
     {"M=ru", "sr=1", "sr2=3"},
     {"rev1"},
     nullptr,
     nullptr},
    {"/@md=d&M=ud@//depot/main/a.txt?ac=194",
     "195",
     {{"showRevNo", "n"}, {"showUser", "y"}, {"showDelLi", "y"}, {"RevRange", ""}},
     "194",
     {"M=du"},
     {"rev1", "sr"},
     nullptr,
     nullptr},
};

// The form of the page whose action goes to that action code.
FormFields FormTo(const std::string &page, const std::string &action)
{
    for (size_t at = page.find("<Form"); at != std::string::npos; at = page.find("<Form", at + 1)) {
        size_t end = page.find('>', at);
        std::string tag = page.substr(at, end - at);
        if (tag.find("ac=" + action + "\"") != std::string::npos ||
            tag.find("ac=" + action + "&") != std::string::npos)
            return FormFields::Read(page.substr(at));
    }
    return FormFields();
}

class FilterFormChoices : public ArgTable {
  protected:
    // The rows of the forms that post to these action codes.
    void RunRows(const std::vector<std::string> &actions)
    {
        ASSERT_TRUE(StartTable(Fixture(), kAsAlice));
        bool ruled = false;
        for (const Row &r : kRows)
            ruled = ruled || (r.ruleField &&
                              std::find(actions.begin(), actions.end(), r.action) != actions.end());
        for (const char *flags : {"", "h"}) {
            if (*flags && !ruled)
                break;
            if (*flags) {
                ASSERT_TRUE(RestartWeb({"-a", "-u", "alice", "-c", "alice-ws", "-s", flags}));
            }
            for (bool remote : {false, true}) {
                for (const Row &r : kRows) {
                    if (std::find(actions.begin(), actions.end(), r.action) == actions.end() ||
                        (*flags && !r.ruleField))
                        continue;
                    Check(r, remote, flags);
                }
            }
        }
        StopAll();
    }

    void Check(const Row &r, bool remote, const char *flags)
    {
        bool ruled = remote && *flags && r.ruleField;
        std::string name = RowName(r.target, remote, flags);
        std::string page = Page(r.target, remote);
        FormFields form = FormTo(page, r.action);
        ASSERT_TRUE(form.found) << name << "\n" << page;
        for (const auto &c : r.choices) {
            std::string want = ruled && c.first == r.ruleField ? "" : c.second;
            EXPECT_EQ(form.Joined(c.first), want) << name << ": " << c.first;
        }
        HttpAnswer a = Send(form.Target(r.target), form.Body(), remote);
        const std::string *location = a.Header("location");
        ASSERT_NE(location, nullptr) << name << "\n" << a.raw;
        std::vector<std::string> args = AddressArguments(*location);
        EXPECT_TRUE(Carries(args, std::string("ac=") + r.to)) << name << ": " << *location;
        for (const std::string &c : r.carries) {
            bool taken =
                ruled && c.compare(0, strlen(r.ruleArg) + 1, std::string(r.ruleArg) + "=") == 0;
            EXPECT_EQ(Carries(args, c), !taken) << name << ": " << c << " in " << *location;
        }
        for (const std::string &l : r.lacks)
            EXPECT_FALSE(Carries(args, l)) << name << ": " << l << " in " << *location;
    }
};

TEST_F(FilterFormChoices, FolderFilterAndAnnotateOptions) { RunRows({"146", "195"}); }

TEST_F(FilterFormChoices, ChangelistAndJobFiltersWithAndWithoutTheBranchRule)
{
    RunRows({"93", "109"});
}

TEST_F(FilterFormChoices, SpecListFilters) { RunRows({"150", "187", "188", "189"}); }

} // namespace
