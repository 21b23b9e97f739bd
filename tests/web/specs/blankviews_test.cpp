// A label or branch whose View names a folder with a blank in its name,
// saved through the real q9web against the model depot and read back
// from the server: the folder choice of a new label, a View typed with
// quotes on the new label and new branch forms, and the edit forms of a
// label and a branch that hold such a View, posted as they were shown.
#include <gtest/gtest.h>

#include <string>

#include "tests/web/formreader.h"
#include "tests/web/modelreader.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

const char kDepot[] = "level 33\n"
                      "security none\n"
                      "depot depot type=local desc=\"d\" time=1296000000\n"
                      "user alice email=alice@example.com name=\"Alice A\" update=1296432000 "
                      "access=1296604800\n"
                      "client alice-ws owner=alice host=\"\" root=/ws/alice update=1296432000 "
                      "access=1296604800\n"
                      "    view //depot/... //alice-ws/depot/...\n"
                      "change 1 submitted user=alice client=alice-ws time=1296432000 desc=\"A.\\n\"\n"
                      "    add \"//depot/main/sub dir/a.txt\" content=\"a\\n\"\n"
                      "    add \"//depot/rel/sub dir/a.txt\" content=\"a\\n\"\n"
                      "label old owner=alice desc=\"Old.\\n\" options=unlocked update=1296604800 "
                      "access=1296604800\n"
                      "    view \"//depot/main/sub dir/...\"\n"
                      "branch old owner=alice desc=\"Old.\\n\" options=unlocked update=1296604800 "
                      "access=1296604800\n"
                      "    view \"//depot/main/sub dir/...\" \"//depot/rel/sub dir/...\"\n";

const char kMain[] = "\"//depot/main/sub dir/...\"";
const char kBranchView[] = "\"//depot/main/sub dir/...\" \"//depot/rel/sub dir/...\"";

struct Row {
    const char *what;
    const char *kind, *page;
    const char *name;     // typed into the name field of a new spec; null: the page's own
    const char *viewOpt;  // the View choice of the label form; null: as shown
    const char *view;     // the View typed; null: as shown
    const char *expected; // View0 as the server then holds it
};

const Row kRows[] = {
    {"new label in this folder", "label", "/@md=d&cd=//depot/main/sub%20dir/@/?ac=115", "infolder",
     nullptr, nullptr, kMain},
    {"new label, the View typed", "label", "/@md=d&cd=//depot/main/sub%20dir/@/?ac=115", "typed",
     "selected", kMain, kMain},
    {"new branch, the View typed", "branch", "/@md=d&cd=//depot/main/sub%20dir/@/?ac=123",
     "typed", nullptr, kBranchView, kBranchView},
    {"label edited", "label", "/@md=d@/old?ac=117", nullptr, nullptr, nullptr, kMain},
    {"branch edited", "branch", "/@md=d@/old?ac=121", nullptr, nullptr, nullptr, kBranchView},
};

void PrintTo(const Row &r, std::ostream *os) { *os << r.what; }

class BlankViews : public SpecPages, public ::testing::WithParamInterface<Row> {};

TEST_P(BlankViews, TheServerHoldsTheFolderAsOneWord)
{
    const Row &row = GetParam();
    ASSERT_TRUE(StartPages({}, kDepot));
    HttpAnswer page = Page(row.page);
    ASSERT_EQ(page.status, 200) << page.raw;
    FormFields form = FormFields::Read(page.body, "spec");
    ASSERT_TRUE(form.found) << page.body;
    if (row.name)
        form.Set(row.kind == std::string("label") ? "Label" : "Branch", row.name);
    if (row.viewOpt)
        form.Set("ViewOpt", row.viewOpt);
    if (row.view)
        form.Set("View", std::string(row.view) + "\n");
    HttpAnswer saved = PostForm(form.Target(row.page), form.Body());
    ASSERT_EQ(saved.status, 200) << saved.raw;
    EXPECT_FALSE(Has(saved.body, "Wrong number of words")) << saved.body;

    ModelReader model(server.Address(), "alice", "alice-ws");
    ModelReader::Record spec = model.Spec(row.kind, row.name ? row.name : "old");
    EXPECT_EQ(spec["View0"], row.expected) << "form posted: " << form.Body();
    EXPECT_EQ(spec.count("View1"), 0u) << spec["View1"];
}

INSTANTIATE_TEST_SUITE_P(FromSubDir, BlankViews, ::testing::ValuesIn(kRows));

} // namespace
