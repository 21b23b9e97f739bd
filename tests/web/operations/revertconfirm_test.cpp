// The revert that a user confirms on the confirmation page ("You are
// about to revert ..."), reached from a folder's file row, through the
// real q9web against the model depot and a workspace on disk: Yes
// reverts the named file (the command the server gets, the file's bytes
// and opened state afterwards); a confirmed revert of a folder's files
// that reverts nothing says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/operations/workspacetree.h"

namespace {

// The client's files and the depot's changes.
const char kFixture[] =
    "    have //depot/main/README.txt 1\n"
    "    open //depot/main/README.txt edit\n"
    "    have //depot/keep/notes.txt 1\n"
    "    open //depot/keep/notes.txt edit\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Start.\\n\"\n"
    "    add //depot/main/README.txt content=\"read me\\n\"\n"
    "    add //depot/keep/notes.txt content=\"notes\\n\"\n";

class RevertConfirm : public WorkspaceTree {
  protected:
    // The text between the first from and the to after it.
    static std::string Between(const std::string &text, const std::string &from,
                               const std::string &to)
    {
        size_t at = text.find(from);
        if (at == std::string::npos)
            return "";
        at += from.size();
        size_t end = text.find(to, at);
        return end == std::string::npos ? "" : text.substr(at, end - at);
    }
    void SetUp() override { ASSERT_TRUE(StartOn(kFixture)); }
    void Prepare() override
    {
        Write(Local("main/README.txt"), "my change\n");
        Write(Local("keep/notes.txt"), "my notes\n");
    }
    // The confirmation page of the object from its folder's listing, Yes
    // pressed, and the redirect followed: the page it leads to.
    std::string ConfirmYes(const std::string &folder, const std::string &object)
    {
        std::string state = "/@md=d&cd=" + folder + "@";
        HttpAnswer confirm = Page(state + object + "?ac=145");
        EXPECT_EQ(confirm.status, 200) << confirm.raw;
        EXPECT_TRUE(Has(confirm.body, "You are about to revert ")) << confirm.body;
        const std::string tag = "action=\"";
        size_t at = confirm.body.find(tag, confirm.body.find("BEGIN DELETE CONFIRM PANE"));
        if (at == std::string::npos) {
            ADD_FAILURE() << confirm.body;
            return "";
        }
        at += tag.size();
        std::string action = confirm.body.substr(at, confirm.body.find('"', at) - at);
        // The form as the browser posts it when Yes is pressed: the Yes
        // button and every hidden formActions field.
        std::string form = confirm.body.substr(at, confirm.body.find("</Form>", at) - at);
        std::string yes = Between(form, "type=\"submit\" name=\"", "\" value=\"Yes\"");
        EXPECT_FALSE(yes.empty()) << form;
        std::string body = yes + "=Yes";
        const std::string hidden = "type=\"hidden\" name=\"formActions\" value=\"";
        for (size_t h = form.find(hidden); h != std::string::npos; h = form.find(hidden, h + 1))
            body += "&formActions=" +
                    form.substr(h + hidden.size(),
                                form.find('"', h + hidden.size()) - h - hidden.size());
        HttpAnswer yesPressed = Submit(action, body);
        const std::string *location = yesPressed.Header("location");
        if (yesPressed.status != 303 || !location) {
            ADD_FAILURE() << yesPressed.raw;
            return "";
        }
        std::string target = location->substr(location->find('/', location->find("//") + 2));
        HttpAnswer result = Page(target);
        EXPECT_EQ(result.status, 200) << result.raw;
        return Pane(result.body, "STATUS");
    }
};

TEST_F(RevertConfirm, YesRevertsTheNamedFile)
{
    std::string status = ConfirmYes("//depot/main/", "//depot/main/README.txt");
    EXPECT_TRUE(Has(status, "Revert Status:")) << status;
    EXPECT_TRUE(Has(status, Shown("//depot/main/README.txt#1 - was edit, reverted"))) << status;
    EXPECT_EQ(Read(Local("main/README.txt")), "read me\n");
    EXPECT_FALSE(Writable(Local("main/README.txt")));
    StopAll();
    EXPECT_EQ(CommandArgs("revert"), std::vector<std::string>{"//depot/main/README.txt"});
    EXPECT_TRUE(StateLines("open //depot/main/README.txt").empty()) << server.ModelState();
    EXPECT_EQ(StateLines("open //depot/keep/notes.txt").size(), 1u) << server.ModelState();
}

TEST_F(RevertConfirm, AFolderRevertThatRevertsNothingSaysSo)
{
    std::string status = ConfirmYes("//depot/keep/", "//depot/keep/...");
    EXPECT_TRUE(Has(status, "Revert Unchanged Files Status:")) << status;
    EXPECT_TRUE(Has(status, "<dd>No file was reverted.")) << status;
    EXPECT_EQ(Read(Local("keep/notes.txt")), "my notes\n");
    StopAll();
    EXPECT_EQ(CommandArgs("revert"), std::vector<std::string>{"-a //depot/keep/..."});
    EXPECT_EQ(StateLines("open //depot/keep/notes.txt").size(), 1u) << server.ModelState();
}

// Each way to revert the unchanged files of a changed file reverts
// nothing, and each page says so.
TEST_F(RevertConfirm, EveryRevertOfNothingSaysSo)
{
    const std::string file = "//depot/keep/notes.txt";
    std::vector<HttpAnswer> pages = {
        Page("/@md=d@" + file + "?ac=4"),
        Page("/@md=d&cdf=" + file + "@" + file + "?ac=54"),
        Submit("/@md=d@//depot/keep/?ac=90",
               "formActions=revert&formActions=redisplay&Files=selected&File=%2F%2Fdepot%2Fkeep%"
               "2Fnotes.txt&OptionUnch=unchanged&Option=none&revert=Revert"),
    };
    for (const HttpAnswer &page : pages) {
        ASSERT_EQ(page.status, 200) << page.raw;
        std::string status = Pane(page.body, "STATUS");
        EXPECT_TRUE(Has(status, "Revert -a " + Shown(file))) << status;
        EXPECT_TRUE(Has(status, "<dd>No file was reverted.")) << status;
    }
    EXPECT_EQ(Read(Local("keep/notes.txt")), "my notes\n");
    StopAll();
    EXPECT_EQ(CommandArgs("revert"), std::vector<std::string>(3, "-a " + file));
    EXPECT_EQ(StateLines("open //depot/keep/notes.txt").size(), 1u) << server.ModelState();
}

} // namespace
