// The integrate form's post turned into the arguments of "integrate":
// each starting point (file, folder, branch spec) by path and by branch
// spec, the revision range, the file pattern, the changelist and the
// advanced flags; the missing-argument texts; names and flags that would
// change what the command does are refused. Then the forms and the
// processor through the real q9web against the model depot: the main line
// integrated into the release branch and submitted, refusals, a remote
// browser under -s i, and the forms in Chromium.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/strbuf.h"
#include "support/strdict.h"
#include "tests/lib/chromium.h"
#include "tests/web/operations/workspacedepot.h"
#include "web/operations/q9wintegprocessorview.h"

namespace {

struct Field {
    const char *name;
    const char *value;
};

std::string BuildArgs(int integType, int preview, std::vector<Field> fields, std::string *error)
{
    StrBufDict form;
    int flags = 0;
    for (const Field &f : fields) {
        if (std::string(f.name) == "fl") {
            StrBuf name("fl");
            name << flags++;
            form.SetVar(name.Text(), f.value);
        } else {
            form.SetVar(f.name, f.value);
        }
    }
    q9wIntegArgs built;
    int ok = built.Build(form, integType, preview);
    *error = built.error.Text();
    std::string joined;
    for (const StrBuf &a : built.args)
        joined += (joined.empty() ? "" : " ") + std::string(a.Text());
    EXPECT_EQ(ok, error->empty()) << joined;
    return joined;
}

TEST(IntegArgs, FormsGiveTheirArguments)
{
    struct Case {
        int integType;
        int preview;
        std::vector<Field> fields;
        const char *args;
    } cases[] = {
        // Folder, by path, into the current path, with a pattern.
        {1,
         0,
         {{"Use", "p"},
          {"DestDir", "to"},
          {"Path1", "//depot/main/"},
          {"Path2", "//depot/rel/"},
          {"Pattern", "*.c"}},
         "//depot/rel/*.c //depot/main/*.c"},
        // From the current path; folder paths ending in "..." keep it.
        {1,
         0,
         {{"Use", "p"},
          {"DestDir", "from"},
          {"Path1", "//depot/main/..."},
          {"Path2", "//depot/rel/..."},
          {"Pattern", "..."}},
         "//depot/main/... //depot/rel/..."},
        // Branch spec, reversed, the whole branch, from change 100 on.
        {2,
         0,
         {{"Use", "b"}, {"Branch", "rel"}, {"Dir", "reverse"}, {"Pattern", "..."}, {"Rev1", "100"}},
         "-r -b rel @100"},
        {2,
         0,
         {{"Use", "b"}, {"Branch", "rel"}, {"Dir", "forward"}, {"Pattern", "src/..."}},
         "-b rel //src/..."},
        // A single file, a revision, into the default changelist.
        {0,
         0,
         {{"Use", "p"},
          {"DestDir", "from"},
          {"Path1", "//depot/main/a.c"},
          {"Path2", "//depot/rel/a.c"},
          {"Rev1", "#3"},
          {"Changelist", "default"}},
         "//depot/main/a.c#3 //depot/rel/a.c"},
        {0,
         0,
         {{"Use", "p"},
          {"DestDir", "to"},
          {"Path1", "//depot/main/a.c"},
          {"Path2", "//depot/rel/a.c"},
          {"Rev1", "label1"},
          {"Rev2", "label2"}},
         "//depot/rel/a.c@label1,label2 //depot/main/a.c"},
        {0,
         0,
         {{"Use", "p"},
          {"DestDir", "to"},
          {"Path1", "//depot/main/a.c"},
          {"Path2", "//depot/rel/a.c"},
          {"Rev2", "@7"}},
         "//depot/rel/a.c@7 //depot/main/a.c"},
        // The preview, the flags in their order and a numbered changelist.
        {0,
         1,
         {{"Use", "p"},
          {"DestDir", "from"},
          {"Path1", "//depot/main/a.c"},
          {"Path2", "//depot/rel/a.c"},
          {"fl", "-i"},
          {"fl", "-Dt"},
          {"fl", "-h"},
          {"Changelist", "12"}},
         "-n -i -Dt -h -c 12 //depot/main/a.c //depot/rel/a.c"},
        // A file with a branch spec: the branch's source side of the file.
        {0,
         0,
         {{"Use", "b"}, {"DestDir", "to"}, {"Path1", "//depot/rel/a.c"}, {"Branch", "rel"}},
         "-b rel -s //... //depot/rel/a.c"},
        // A folder, only its files of the branch spec, from the folder.
        {1,
         0,
         {{"Use", "b"},
          {"In", "p"},
          {"DestDir", "from"},
          {"Path1", "//depot/main/"},
          {"Branch", "rel"},
          {"Pattern", "*.h"}},
         "-b rel -s //depot/main/*.h //..."},
        // A folder, all files of the branch spec.
        {1,
         0,
         {{"Use", "b"},
          {"In", "all"},
          {"Path1", "//depot/main/"},
          {"Branch", "rel"},
          {"Pattern", "..."}},
         "-b rel"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(BuildArgs(c.integType, c.preview, c.fields, &error), c.args) << c.args;
        EXPECT_EQ(error, "") << c.args;
    }
}

TEST(IntegArgs, MissingArgumentsRunNothing)
{
    struct Case {
        int integType;
        std::vector<Field> fields;
        const char *error;
    } cases[] = {
        {1,
         {{"Use", "p"}, {"Path1", "//depot/main/"}},
         "Error: Required path argument is missing."},
        {0,
         {{"Use", "p"}, {"Path2", "//depot/rel/a.c"}},
         "Error: Required file argument is missing."},
        {2, {{"Use", "b"}, {"Pattern", "..."}}, "Error: Required branch argument is missing."},
        {1,
         {{"Use", "b"}, {"In", "p"}, {"Path1", "//depot/main/"}},
         "Error: Required path or branch argument is missing."},
        {0,
         {{"Use", "b"}, {"Path1", "//depot/main/a.c"}, {"Branch", ""}},
         "Error: Required file or branch argument is missing."},
        {0, {}, "Error: Required file or branch argument is missing."},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(BuildArgs(c.integType, 0, c.fields, &error), "") << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Only the eight flags of the form's check boxes pass, each as one
// argument before the files; whatever else is posted as a flag (another
// option of the command, a near miss, a flag with more text) refuses the
// post. No name may stand as a flag.
TEST(IntegArgs, FlagsAndNamesThatWouldBeOptionsAreRefused)
{
    const std::vector<Field> files = {{"Use", "p"},
                                      {"DestDir", "from"},
                                      {"Path1", "//depot/main/a.c"},
                                      {"Path2", "//depot/rel/a.c"}};
    const struct {
        const char *flag;
        bool allowed;
    } flags[] = {
        // The form's advanced options.
        {"-i", true},
        {"-d", true},
        {"-Dt", true},
        {"-Ds", true},
        {"-f", true},
        {"-v", true},
        {"-t", true},
        {"-h", true},
        // Options of the command that the form does not offer: a preview
        // only by its button, a branch or a changelist only by their fields.
        {"-n", false},
        {"-r", false},
        {"-b", false},
        {"-s", false},
        {"-c", false},
        {"-D", false},
        {"-Di", false},
        {"-m", false},
        {"-q", false},
        {"-o", false},
        // Near misses of the form's own.
        {"-dt", false},
        {"-DT", false},
        {"-I", false},
        {"-F", false},
        {"-H", false},
        {"-ii", false},
        {"-if", false},
        {"-i ", false},
        {" -i", false},
        {"-i\n", false},
        {"i", false},
        {"-", false},
        {"--", false},
        {"", false},
        {"--help", false},
        {"-c 5", false},
        {"-d -n", false},
    };
    for (const auto &f : flags) {
        std::vector<Field> fields = files;
        fields.push_back({"fl", f.flag});
        std::string error;
        std::string args = BuildArgs(0, 0, fields, &error);
        if (f.allowed) {
            EXPECT_EQ(args, std::string(f.flag) + " //depot/main/a.c //depot/rel/a.c") << f.flag;
            EXPECT_EQ(error, "") << f.flag;
        } else {
            EXPECT_EQ(args, "") << "[" << f.flag << "]";
            EXPECT_EQ(error, std::string("Error: Invalid integrate flag: ") + f.flag)
                << "[" << f.flag << "]";
        }
    }
    struct Case {
        int integType;
        std::vector<Field> extra;
        const char *error;
    } cases[] = {
        {0, {{"fl", "-x"}}, "Error: Invalid integrate flag: -x"},
        {0, {{"fl", "-i"}, {"fl", "--help"}}, "Error: Invalid integrate flag: --help"},
        {0, {{"fl", "-c 5"}}, "Error: Invalid integrate flag: -c 5"},
        {0, {{"fl", "i"}}, "Error: Invalid integrate flag: i"},
        {0, {{"Changelist", "1 -f"}}, "Error: Invalid changelist: 1 -f"},
        {0, {{"Changelist", "-c"}}, "Error: Invalid changelist: -c"},
    };
    for (const Case &c : cases) {
        std::vector<Field> fields = files;
        fields.insert(fields.end(), c.extra.begin(), c.extra.end());
        std::string error;
        EXPECT_EQ(BuildArgs(c.integType, 0, fields, &error), "") << c.error;
        EXPECT_EQ(error, c.error);
    }
    struct Named {
        int integType;
        std::vector<Field> fields;
        const char *error;
    } named[] = {
        {0, {{"Use", "p"}, {"Path1", "//depot/a.c"}, {"Path2", "-f"}}, "Error: Invalid path: -f"},
        {1, {{"Use", "p"}, {"Path1", "-n"}, {"Path2", "//depot/rel/"}}, "Error: Invalid path: -n"},
        {2, {{"Use", "b"}, {"Branch", "-r"}}, "Error: Invalid branch name: -r"},
        {0,
         {{"Use", "b"}, {"Path1", "//depot/a.c"}, {"Branch", "-i"}},
         "Error: Invalid branch name: -i"},
        {0, {{"Use", "b"}, {"Path1", "-d"}, {"Branch", "rel"}}, "Error: Invalid path: -d"},
        {0,
         {{"Use", "p"}, {"Path1", "//depot/a.c\n-f"}, {"Path2", "//depot/b.c"}},
         "Error: Invalid path: //depot/a.c\n-f"},
    };
    for (const Named &c : named) {
        std::string error;
        EXPECT_EQ(BuildArgs(c.integType, 0, c.fields, &error), "") << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(IntegArgs, AppendPattern)
{
    struct Case {
        const char *path;
        const char *pattern;
        const char *result;
    } cases[] = {
        {"//depot/main/...", "...", "//depot/main/..."},
        {"//depot/main/...", "", "//depot/main/..."},
        {"//depot/main/...", "*.c", "//depot/main/*.c"},
        {"//depot/main/", "*.c", "//depot/main/*.c"},
        {"//depot/main", "*.c", "//depot/main/*.c"},
        {"//depot/main", "", "//depot/main/..."},
        {"//", "...", "//..."},
    };
    for (const Case &c : cases) {
        StrBuf path(c.path);
        q9wIntegArgs::AppendPattern(path, StrRef(c.pattern));
        EXPECT_STREQ(path.Text(), c.result) << c.path << " " << c.pattern;
    }
}

} // namespace

// Through the real q9web against the model depot.
namespace {

class Integrate : public WorkspaceDepot {};

const char kIntegrateRel[] = "Use=b&Branch=rel&Dir=forward&Path1=%2F%2Fdepot%2F&DestDir=to&"
                             "Rev1=&Rev2=&Pattern=...&Changelist=default&integType=2&"
                             "formActions=preview&formActions=integrate&integrate=Integrate";

// The main line integrated into the release branch: the new file is
// opened for branch and lands in the workspace; after the submit its
// history holds the integration record.
TEST_F(Integrate, MainLineIntoTheReleaseBranchThenSubmit)
{
    std::string form = Page("/@md=d@//depot/?ac=124&bv=rel");
    EXPECT_TRUE(Has(form, "BEGIN INTEG PANE")) << form;
    EXPECT_TRUE(Has(form, "Integrate Using Branch:")) << form;
    EXPECT_TRUE(Has(form, "name=\"Branch\" value=\"rel\"")) << form;
    EXPECT_TRUE(Has(form, "?ac=95&amp;bv=rel")) << form;
    EXPECT_TRUE(Has(form, "END INTEGRATE PANE")) << form;

    HttpAnswer preview = Submit("/@md=d@//depot/?ac=95",
                                std::string(kIntegrateRel) + "&preview=Preview+Integration");
    ASSERT_EQ(preview.status, 200) << preview.raw;
    EXPECT_TRUE(Has(preview.body, "<Title>Q9Web - Integrate Preview Result")) << preview.body;
    EXPECT_TRUE(Has(preview.body, "Integrate -n -b rel")) << preview.body;
    // The preview offers to carry the same integration out.
    EXPECT_TRUE(Has(preview.body, "name=\"Branch\" value=\"rel\"")) << preview.body;
    EXPECT_TRUE(Has(preview.body, "name=\"integrate\" value=\"Integrate\"")) << preview.body;
    EXPECT_TRUE(Has(preview.body, "branch&#x2F;sync from")) << preview.body;
    EXPECT_EQ(Read(Local("depot/rel/c.txt")), "(missing)") << "a preview changes nothing";

    HttpAnswer run = Submit("/@md=d@//depot/?ac=95", kIntegrateRel);
    ASSERT_EQ(run.status, 200) << run.raw;
    EXPECT_TRUE(Has(run.body, "<Title>Q9Web - Integrate Result")) << run.body;
    EXPECT_TRUE(Has(run.body, "Integrate -b rel")) << run.body;
    EXPECT_TRUE(Has(run.body, "branch&#x2F;sync from")) << run.body;
    EXPECT_EQ(Read(Local("depot/rel/c.txt")), "c\n");

    SubmitDefault("Integrate c into the release.", {"//depot/rel/c.txt"});
    std::string changes = Page("/@md=d@//depot/?ac=43");
    EXPECT_TRUE(Has(changes, "Integrate c into the release.")) << changes;
    std::string history = Page("/@md=d@//depot/rel/c.txt?ac=22");
    EXPECT_TRUE(Has(history, "branch from")) << history;
    EXPECT_TRUE(Has(history, Shown("//depot/main/c.txt"))) << history;
    EXPECT_EQ(CommandArgs("integrate"), (std::vector<std::string>{"-n -b rel", "-b rel"}));
}

// A folder by path, into the current path, with a pattern and a revision.
TEST_F(Integrate, FolderByPathRunsWithThePatternOnBothSides)
{
    std::string form = Page("/@md=d@//depot/rel/?ac=38");
    EXPECT_TRUE(Has(form, "Current path:")) << form;
    EXPECT_TRUE(Has(form, "name=\"Pattern\" value=\"...\"")) << form;
    EXPECT_TRUE(Has(form, "name=\"integType\" value=\"1\"")) << form;
    HttpAnswer a = Submit("/@md=d@//depot/rel/?ac=95",
                          "Use=p&DestDir=to&Path1=%2F%2Fdepot%2Frel%2F&Path2=%2F%2Fdepot%2Fmain%2F&"
                          "Pattern=*.txt&Rev1=%233&Changelist=default&fl=-f&integType=1&"
                          "formActions=preview&formActions=integrate&integrate=Integrate");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(Read(Local("depot/rel/c.txt")), "c\n");
    EXPECT_EQ(CommandArgs("integrate"),
              std::vector<std::string>{"-f //depot/main/*.txt#3 //depot/rel/*.txt"});
}

// From the file page (its state names the current file) the file form's
// preview shows inside the file page.
TEST_F(Integrate, AFileFromItsPageShowsThePreviewInIt)
{
    std::string form = Page("/@md=d&cdf=//depot/main/a.txt@//depot/main/a.txt?ac=50");
    EXPECT_TRUE(Has(form, "Current file:")) << form;
    EXPECT_TRUE(Has(form, "Integrate with this file:")) << form;
    EXPECT_TRUE(Has(form, "name=\"integType\" value=\"0\"")) << form;
    EXPECT_FALSE(Has(form, "name=\"Pattern\"")) << form;
    HttpAnswer a = Submit("/@md=d&cdf=//depot/main/a.txt@//depot/main/a.txt?ac=95",
                          "Use=p&DestDir=from&Path1=%2F%2Fdepot%2Fmain%2Fa.txt&"
                          "Path2=%2F%2Fdepot%2Fnew%2Fa.txt&integType=0&formActions=preview&"
                          "formActions=integrate&preview=Preview+Integration");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "BEGIN FILEBROWSER PANE")) << a.body;
    EXPECT_TRUE(Has(a.body, "BEGIN PREVIEW PANE")) << a.body;
    EXPECT_TRUE(Has(a.body, Shown("//depot/new/a.txt") + "#1 - branch&#x2F;sync from")) << a.body;
    EXPECT_EQ(Read(Local("depot/new/a.txt")), "(missing)");
    EXPECT_EQ(CommandArgs("integrate"),
              std::vector<std::string>{"-n //depot/main/a.txt //depot/new/a.txt"});
}

// Flags outside the form's list, and names that would be flags, are
// refused with nothing run; so is every post of another site.
TEST_F(Integrate, RefusedPostsRunNothing)
{
    struct Case {
        const char *body;
        const char *shown;
    } cases[] = {
        {"Use=b&Branch=rel&integType=2&fl=-x&integrate=Integrate&formActions=integrate",
         "Error: Invalid integrate flag: -x"},
        {"Use=b&Branch=-n&integType=2&integrate=Integrate&formActions=integrate",
         "Error: Invalid branch name: -n"},
        {"Use=p&Path1=%2F%2Fdepot%2Fmain%2F&Path2=-c&integType=1&integrate=Integrate",
         "Error: Invalid path: -c"},
        {"Use=p&Path1=%2F%2Fdepot%2Fmain%2F&integType=1&integrate=Integrate",
         "Error: Required path argument is missing."},
        {"Use=b&integType=0&Path1=%2F%2Fdepot%2Fmain%2Fa.txt&integrate=Integrate",
         "Error: Required file or branch argument is missing."},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Submit("/@md=d@//depot/?ac=95", c.body);
        EXPECT_EQ(a.status, 200) << c.body;
        EXPECT_TRUE(Has(a.body, c.shown)) << c.body << "\n" << a.body;
    }
    HttpAnswer get = Get("/@md=d@//depot/?ac=95", {"Referer: " + Url("/")});
    EXPECT_TRUE(Has(get.body, "Requested URL is invalid in this context.")) << get.body;
    EXPECT_TRUE(Has(get.body, "<Title>Q9Web - Error")) << get.body;

    HttpAnswer cross =
        Post("/@md=d@//depot/?ac=95", kIntegrateRel, {"Origin: http://evil.example"});
    EXPECT_EQ(cross.status, 403) << cross.raw;
    HttpAnswer crossGet = Get(std::string("/@md=d@//depot/?ac=95&") + kIntegrateRel,
                              {"Referer: http://evil.example/page"});
    EXPECT_EQ(crossGet.status, 403) << crossGet.raw;
    // The form itself, asked for by another site, is refused too.
    HttpAnswer crossForm =
        Get("/@md=d@//depot/?ac=124&bv=rel", {"Referer: http://evil.example/page"});
    EXPECT_EQ(crossForm.status, 403) << crossForm.raw;
    // Nothing was opened: the opened list the server holds is empty.
    std::string opened = Page("/@md=d@//depot/rel/?ac=83");
    EXPECT_EQ(Read(Local("depot/rel/c.txt")), "(missing)");
    EXPECT_TRUE(CommandArgs("integrate").empty());
}

// A remote browser under -s i gets the refusal instead of the form.
class RemoteIntegrate : public WorkspaceDepot {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(ws.path.empty());
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(), &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws", "-s", "i"}));
    }
};

TEST_F(RemoteIntegrate, IntegrationsAreRefusedToRemoteBrowsers)
{
    HttpAnswer form = GetFrom("127.0.0.2", "/@md=d@//depot/?ac=38", {"Referer: " + Url("/")});
    EXPECT_TRUE(Has(form.body, "Integrations currently are not allowed.")) << form.body;
    EXPECT_FALSE(Has(form.body, "BEGIN INTEG PANE")) << form.body;
    HttpAnswer post =
        PostFrom("127.0.0.2", "/@md=d@//depot/?ac=95", kIntegrateRel, {"Origin: " + Url("")});
    EXPECT_TRUE(Has(post.body, "Integrations currently are not allowed.")) << post.body;
    std::string local = Page("/@md=d@//depot/?ac=38");
    EXPECT_TRUE(Has(local, "BEGIN INTEG PANE")) << local;
    EXPECT_TRUE(CommandArgs("integrate").empty());
}

TEST_F(Integrate, TheFormsBuildInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    for (const char *target : {"/@md=d@//depot/main/a.txt?ac=50", "/@md=d@//depot/main/?ac=38",
                               "/@md=d@//depot/?ac=124&bv=rel"}) {
        DevToolsPage page = InBrowser(target);
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_TRUE(page.exceptions.empty()) << target << "\n" << page.exceptions[0];
        EXPECT_TRUE(Has(page.value, "Preview Integration")) << target << "\n" << page.value;
    }
}

} // namespace
