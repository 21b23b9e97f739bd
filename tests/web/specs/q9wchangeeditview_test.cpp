// The change spec form through the real q9web against the model depot:
// the command for "arg" and for the object path, the form without its
// file list posting to 5, refused numbers, and a refused spec.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/specs/pendingdepot.h"

namespace {

// Both tests use the shared pending depot at level 33, as alice on client ws, where changes 1 to 4
// are submitted and there is no change 99.
class ChangeSpecForm : public WebHarness {
  protected:
    bool StartForm()
    {
        // q9web is started only once the model server is up; the tests assert the result.
        return server.StartModel(PendingDepot(33)) && StartWeb({"-a", "-u", "alice", "-c", "ws"});
    }
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
};

TEST_F(ChangeSpecForm, FormOfASubmittedChangelist)
{
    ASSERT_TRUE(StartForm());
    std::string b = Page("/@md=d@/3?ac=174&arg=3").body;
    EXPECT_TRUE(Has(b, "<Title>Q9Web - Edit Change Spec 3 - ")) << b;
    EXPECT_TRUE(Has(b, "<!-- BEGIN SPEC PANE -->"));
    EXPECT_TRUE(Has(b, "action=\"3?ac=5\"")) << b;
    EXPECT_TRUE(Has(b, "name=\"Description\""));
    EXPECT_TRUE(Has(b, "Three."));
    EXPECT_TRUE(Has(b, "name=\"Change\" value=\"3\""));
    // No file list.
    EXPECT_FALSE(Has(b, "name=\"Files\""));
    // Change 3 edited x.c, so its name anywhere on the page would mean that the file list had come
    // through in some other form.
    EXPECT_FALSE(Has(b, "x.c"));
    EXPECT_TRUE(Has(b, "value=\"Save\""));
    EXPECT_TRUE(Has(b, "<!-- END SPEC PANE -->"));
    // Without arg the number comes from the path, and both addresses must lead to the same
    // command, "-o 3".
    std::string leaf = Page("/@md=d@/3?ac=174").body;
    EXPECT_TRUE(Has(leaf, "name=\"Change\" value=\"3\"")) << leaf;
    EXPECT_EQ(CommandArgs("change"), (std::vector<std::string>{"-o 3", "-o 3"}));
}

TEST_F(ChangeSpecForm, RefusedNumbersAndSpecs)
{
    ASSERT_TRUE(StartForm());
    // The last two have a good number in the path but a bad arg, and are refused all the same: arg
    // is not passed over in favour of the path. The %20 is a space, so "3 -f" would carry an
    // option behind a valid number.
    for (const char *bad : {"/@md=d@/?ac=174", "/@md=d@/-i?ac=174", "/@md=d@/3?ac=174&arg=-d",
                            "/@md=d@/3?ac=174&arg=3%20-f"}) {
        std::string b = Page(bad).body;
        EXPECT_TRUE(Has(b, "Invalid changelist number.")) << bad << b;
        EXPECT_FALSE(Has(b, "BEGIN SPEC PANE")) << bad;
    }
    // 99 is a well-formed number, so it does reach the server, which has no such change. The pane
    // is still closed, but without a Save button.
    std::string missing = Page("/@md=d@/99?ac=174").body;
    EXPECT_TRUE(Has(missing, "99")) << missing;
    EXPECT_FALSE(Has(missing, "value=\"Save\"")) << missing;
    EXPECT_TRUE(Has(missing, "<!-- END SPEC PANE -->"));
    // The single entry is from 99; none of the four refused addresses ran a change command.
    EXPECT_EQ(CommandArgs("change"), (std::vector<std::string>{"-o 99"}));
}

} // namespace
