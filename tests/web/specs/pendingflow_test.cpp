// A pending changelist's whole road through the real q9web against the
// model depot, as a browser takes it: a file opened for edit shows in the
// default changelist, moves to a new pending changelist, gets a job from
// the job's chooser, is submitted with it, and the change then stands at
// the top of the submitted list, on its own page with the job, and in the
// recent-activity bar. Each step posts what the page's form posts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/webharness.h"
#include "tests/web/modelreader.h"
#include "tests/web/specs/pendingdepot.h"

namespace {

class PendingFlow : public WebHarness {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(ws.path.empty());
        // q9web may run as another user: the workspace is open to it.
        chmod(ws.path.c_str(), 0777);
        for (const char *sub : {"depot", "depot/main"}) {
            mkdir(ws.Path(sub).c_str(), 0777);
            chmod(ws.Path(sub).c_str(), 0777);
        }
        ws.Write("depot/main/a.txt", "a\n");
        chmod(ws.Path("depot/main/a.txt").c_str(), 0444);
        std::string fixture =
            "level 33\n"
            "security none\n"
            "depot depot type=local desc=\"d\\n\" time=1704103200\n"
            "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
            "client alice-ws owner=alice host=\"\" root=" +
            ws.path +
            " desc=\"w\\n\" update=1704103200 access=1704103200\n"
            "    view //depot/... //alice-ws/depot/...\n"
            "    have //depot/main/a.txt 1\n"
            "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Start.\\n\"\n"
            "    add //depot/main/a.txt content=\"a\\n\"\n"
            "job job1 Status=open User=alice Date=\"2024/01/02 10:00:00\" "
            "Description=\"Make a better.\\n\"\n";
        std::string why;
        ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }

    HttpAnswer Submit(const std::string &target, const std::string &body)
    {
        return Post(target, body, {"Origin: " + Url("")});
    }
    std::string Page(const std::string &target)
    {
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        EXPECT_EQ(a.status, 200) << target << "\n" << a.raw;
        return a.body;
    }
    // What the pending form posts for the pressed button: its spec fields,
    // the checked file, the hidden actions, then the button.
    static std::string FormPost(const std::string &change, const std::string &jobs,
                                const std::string &button)
    {
        std::string body =
            "Change=" + change +
            "&Client=alice-ws&User=alice&Status=" + (change == "new" ? "new" : "pending") +
            "&Description=Make+a+better.%0A&Jobs=" + jobs + "&Files=%2F%2Fdepot%2Fmain%2Fa.txt";
        for (const char *a : {"change", "submit", "delete", "reopen", "redisplay", "addjobfix"})
            body += std::string("&formActions=") + a;
        return body + "&" + button;
    }

    // Opens a.txt for edit through the edit form.
    void OpenForEdit()
    {
        HttpAnswer edit = Submit("/@md=d@//depot/main/?ac=87",
                                 "formActions=edit&formActions=redisplay&Files=selected&"
                                 "File=%2F%2Fdepot%2Fmain%2Fa.txt&Option=none&edit=Open+for+Edit");
        ASSERT_EQ(edit.status, 200) << edit.raw;
    }
    // The workspace file can be written (by its owner, whoever q9web runs
    // as).
    bool Writable(const char *path)
    {
        struct stat st;
        return stat(ws.Path(path).c_str(), &st) == 0 && (st.st_mode & 0200);
    }

    clienttest::TempDir ws;
};

TEST_F(PendingFlow, EditMoveFixSubmitAndSeeTheChange)
{
    // Open a.txt for edit through the edit form, and change it.
    HttpAnswer edit = Submit("/@md=d@//depot/main/?ac=87",
                             "formActions=edit&formActions=redisplay&Files=selected&"
                             "File=%2F%2Fdepot%2Fmain%2Fa.txt&Option=none&edit=Open+for+Edit");
    ASSERT_EQ(edit.status, 200) << edit.raw;
    chmod(ws.Path("depot/main/a.txt").c_str(), 0666);
    ws.Write("depot/main/a.txt", "a, better\n");
    std::ifstream written(ws.Path("depot/main/a.txt"));
    std::stringstream text;
    text << written.rdbuf();
    ASSERT_EQ(text.str(), "a, better\n");

    // The default changelist holds it.
    std::string deflt = Page("/@md=d&cd=//depot/main/@/?ac=12");
    ASSERT_TRUE(Has(deflt, "name=\"Files\" value=\"&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt\""))
        << deflt;
    ASSERT_TRUE(Has(deflt, "name=\"change\" value=\"Create Changelist\""));

    // Create a changelist with it: the file moves there.
    HttpAnswer created =
        Submit("/@md=d&cd=//depot/main/@/?ac=6", FormPost("new", "", "change=Create+Changelist"));
    ASSERT_EQ(created.status, 200) << created.raw;
    std::string list = Page("/@md=d&cd=//depot/main/@/?ac=74");
    ASSERT_TRUE(Has(list, "?ac=12&amp;arg=2\">2</a>")) << list;
    EXPECT_FALSE(Has(Page("/@md=d&cd=//depot/main/@/?ac=12"), "name=\"Files\""));
    std::string two = Page("/@md=d&cd=//depot/main/@/?ac=12&arg=2");
    ASSERT_TRUE(Has(two, "name=\"Files\" value=\"&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt\"")) << two;

    // The job's chooser of pending changelists leads to the changelist
    // with the job in its Jobs field; saving it fixes the job.
    std::string chooser = Page("/@md=d&cd=//depot/main/@/?ac=155&jb=job1");
    ASSERT_TRUE(Has(chooser, "?ac=12&amp;arg=2&amp;jb=job1\">2</a>")) << chooser;
    std::string withJob = Page("/@md=d&cd=//depot/main/@/?ac=12&arg=2&jb=job1");
    ASSERT_TRUE(Has(withJob, ">\njob1\n</TextArea>")) << withJob;
    HttpAnswer fixed = Submit("/@md=d&cd=//depot/main/@/?ac=6",
                              FormPost("2", "job1%0A", "change=Update+Changelist"));
    ASSERT_EQ(fixed.status, 200) << fixed.raw;
    EXPECT_TRUE(Has(Page("/@md=d&cd=//depot/main/@/?ac=12&arg=2"), ">\njob1\n</TextArea>"));

    // Submit it.
    HttpAnswer submitted =
        Submit("/@md=d&cd=//depot/main/@/?ac=6",
               FormPost("2", "job1%0A",
                        "submit=Submit&submitOptions=Use+client+spec+SubmitOptions+value"));
    ASSERT_EQ(submitted.status, 200) << submitted.raw;
    EXPECT_TRUE(Has(submitted.body, "Change 2 submitted.")) << submitted.body;

    // At the top of the submitted list, on its page with the job, and in
    // the recent-activity bar.
    std::string submittedList = Page("/@md=d&cd=//depot/@//depot/?ac=43&mx=50");
    size_t first = submittedList.find("?ac=10\">");
    ASSERT_NE(first, std::string::npos) << submittedList;
    EXPECT_EQ(submittedList.compare(first, 10, "?ac=10\">2<"), 0)
        << submittedList.substr(first, 40);
    std::string detail = Page("/@md=d&cd=//depot/@/2?ac=10");
    EXPECT_TRUE(Has(detail, "job1?ac=111\">job1</a> fixed by change 2")) << detail;
    EXPECT_TRUE(Has(detail, "Make a better."));
    std::string bar = Page("/@md=d&ra=s@//depot/main/?ac=83");
    EXPECT_TRUE(Has(bar, "@/2?ac=10\" class=\"nav_link\">2</a>")) << bar;
    // The pending list no longer holds it, and the job is closed.
    EXPECT_FALSE(Has(Page("/@md=d&cd=//depot/main/@/?ac=74"), "arg=2\""));
    EXPECT_TRUE(Has(Page("/@md=d@/job1?ac=111"), "closed"));
}

// Submitting the default changelist with "reopen after submit" leaves the
// file opened for edit and writable, so that the next change to it can be
// saved; without reopen the submitted file is read-only and not opened.
TEST_F(PendingFlow, ASubmitThatReopensLeavesTheFileWritableAndOpened)
{
    OpenForEdit();
    ASSERT_TRUE(Writable("depot/main/a.txt"));
    ws.Write("depot/main/a.txt", "a2\n");
    HttpAnswer reopened = Submit(
        "/@md=d&cd=//depot/main/@/?ac=6",
        FormPost("new", "", "submit=Submit&submitOptions=" +
                                FormEncode("Submit all selected files and reopen after submit")));
    ASSERT_EQ(reopened.status, 200) << reopened.raw;
    EXPECT_TRUE(Has(reopened.body, "Change 2 submitted.")) << reopened.body;
    EXPECT_TRUE(Writable("depot/main/a.txt")) << "the reopened file was made read-only";
    {
        ModelReader model(server.Address(), "alice", "alice-ws");
        EXPECT_EQ(model.Values("opened", {}, "action"), std::vector<std::string>{"edit"});
        EXPECT_EQ(model.Values("opened", {}, "change"), std::vector<std::string>{"default"});
        EXPECT_EQ(model.Values("have", {"//depot/main/a.txt"}, "haveRev"),
                  std::vector<std::string>{"2"});
    }

    // The next change goes in the same way; submitted without reopen, the
    // file is read-only again and no longer opened.
    ws.Write("depot/main/a.txt", "a3\n");
    HttpAnswer plain = Submit("/@md=d&cd=//depot/main/@/?ac=6",
                              FormPost("new", "",
                                       "submit=Submit&submitOptions=" +
                                           FormEncode("Submit all selected files")));
    ASSERT_EQ(plain.status, 200) << plain.raw;
    EXPECT_TRUE(Has(plain.body, "Change 3 submitted.")) << plain.body;
    EXPECT_FALSE(Writable("depot/main/a.txt"));
    {
        ModelReader model(server.Address(), "alice", "alice-ws");
        EXPECT_TRUE(model.Values("opened", {}, "action").empty());
    }

    StopAll();
    EXPECT_EQ(CommandArgs("submit"),
              (std::vector<std::string>{"-i -f submitunchanged+reopen", "-i -f submitunchanged"}));
    const std::string &state = server.ModelState();
    EXPECT_TRUE(Has(state, "content=\"a2\\n\"")) << state;
    EXPECT_TRUE(Has(state, "content=\"a3\\n\"")) << state;
}

// A changelist whose two files are both behind their head: the refused
// submit names each file once.
class RefusedSubmit : public WebHarness {
  protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(
            "level 33\n"
            "security none\n"
            "depot depot type=local desc=\"d\\n\" time=1704103200\n"
            "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
            "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" "
            "update=1704103200 access=1704103200\n"
            "    view //depot/... //alice-ws/depot/...\n"
            "    have //depot/a.txt 1\n"
            "    have //depot/b.txt 1\n"
            "    open //depot/a.txt edit change=2 rev=1\n"
            "    open //depot/b.txt edit change=2 rev=1\n"
            "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Add.\\n\"\n"
            "    add //depot/a.txt content=\"a\\n\"\n"
            "    add //depot/b.txt content=\"b\\n\"\n"
            "change 2 pending user=alice client=alice-ws time=1704106800 desc=\"Both.\\n\"\n"
            "change 3 submitted user=alice client=alice-ws time=1704110400 desc=\"Ahead.\\n\"\n"
            "    edit //depot/a.txt content=\"a2\\n\"\n"
            "    edit //depot/b.txt content=\"b2\\n\"\n",
            &why))
            << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
};

TEST_F(RefusedSubmit, NamesEachFileOnce)
{
    std::string body = "Change=2&Client=alice-ws&User=alice&Status=pending&Description=Both.%0A"
                       "&Files=%2F%2Fdepot%2Fa.txt&Files=%2F%2Fdepot%2Fb.txt";
    for (const char *a : {"change", "submit", "delete", "reopen", "redisplay", "addjobfix"})
        body += std::string("&formActions=") + a;
    body += "&submit=Submit&submitOptions=Use+client+spec+SubmitOptions+value";
    HttpAnswer refused = Post("/@md=d@//depot/?ac=6", body, {"Origin: " + Url("")});
    ASSERT_EQ(refused.status, 200) << refused.raw;
    auto count = [&](const std::string &text) {
        size_t n = 0;
        for (size_t at = refused.body.find(text); at != std::string::npos;
             at = refused.body.find(text, at + 1))
            ++n;
        return n;
    };
    const char *const files[] = {"a.txt", "b.txt"};
    for (const char *file : files)
        EXPECT_EQ(count(std::string("&#x2F;depot&#x2F;") + file +
                        " - must sync&#x2F;resolve #2 before submitting"),
                  1u)
            << file << "\n"
            << refused.body;
    EXPECT_EQ(CommandArgs("submit"), std::vector<std::string>{"-i"});
    EXPECT_TRUE(Has(server.ModelState(), "\nchange 2 pending ")) << server.ModelState();
}

} // namespace
