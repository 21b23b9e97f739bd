// The route of every action code: the page class, the connection check
// and the relocation of each code in one table; codes outside the table;
// and through the real q9web against the test server, that each kind of
// route answers with exactly one page.
#include "web/dispatch/q9wdispatch.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "web/server/actioncodes.h"

namespace {

struct Expected {
    std::vector<int> codes;
    const char *page; // null: the relocation alone answers
    int connects;
    int relocates;
};

// Every code of 0 to 211, as the routing table gives them.
const std::vector<Expected> kRoutes = {
    {{0}, "q9wMimeContentView", 1, 1}, // as 98, unless the URL is the site icon
    {{1, 3, 4, 5, 6, 7, 8, 9, 24, 25, 26, 27, 28, 29, 49, 52, 53, 54, 78, 119, 125, 192, 196},
     "q9wCmdView",
     1,
     0},
    {{2, 89}, "q9wResolveProcessorView", 1, 0},
    {{10, 133, 153, 154}, "q9wDescribeView", 1, 0},
    {{11, 12}, "q9wChangePendingEditView", 1, 0},
    {{14}, "q9wBranchView", 1, 0},
    {{15, 103}, "q9wClientView", 1, 0},
    {{16}, "q9wLabelView", 1, 0},
    {{17}, "q9wUserView", 1, 0},
    {{18}, "q9wPrintView", 1, 0},
    {{19, 22, 64, 65, 66, 67, 68, 70, 104, 142, 143, 175, 177, 190, 193, 194, 203, 205, 207},
     "q9wFileBrowserView",
     1,
     1},
    {{20}, "q9wIconView", 0, 0},
    {{21}, "q9wHelpView", 0, 0},
    {{23}, "q9wSubmitView", 1, 0},
    {{30, 56, 57, 58, 59, 60, 62, 71, 72, 83, 208}, "q9wPathBrowserView", 1, 0},
    {{13,  31,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  44,  45,  46,
      47,  48,  50,  51,  55,  63,  74,  79,  105, 112, 113, 114, 115, 116, 118,
      122, 123, 124, 126, 128, 129, 132, 134, 140, 155, 162, 182, 184, 209},
     "q9wMenuProcessorView",
     1,
     0},
    {{32, 61, 136, 137, 138, 145, 199}, "q9wMenuProcessorView", 0, 0},
    {{43, 69, 156}, "q9wChangesProcessorView", 1, 0},
    {{73}, "q9wErrorView", 1, 1},
    {{75, 186}, "q9wClientEditView", 1, 0},
    {{76}, "q9wUserEditView", 1, 0},
    {{77, 127}, "q9wLabelsView", 1, 0},
    {{80}, "q9wClientsView", 1, 0},
    {{81}, "q9wUsersView", 1, 0},
    {{82}, "q9wBranchesView", 1, 0},
    {{84,  93,  97,  102, 109, 139, 146, 150, 152, 158,
      183, 185, 187, 188, 189, 191, 195, 198, 200, 211},
     "q9wErrorView",
     0,
     1},
    {{85}, "q9wAddProcessorView", 1, 0},
    {{86}, "q9wSyncProcessorView", 1, 0},
    {{87}, "q9wEditProcessorView", 1, 0},
    {{88}, "q9wDeleteProcessorView", 1, 0},
    {{90}, "q9wRevertProcessorView", 1, 0},
    {{91}, "q9wLockProcessorView", 1, 0},
    {{92}, "q9wUnlockProcessorView", 1, 0},
    {{94, 180}, nullptr, 0, 1},
    {{95}, "q9wIntegProcessorView", 1, 0},
    {{96}, "q9wFTProcessorView", 1, 0},
    {{98, 141, 147, 148, 149, 157, 159, 160, 161, 163, 197, 201, 204, 206, 210},
     "q9wMimeContentView",
     1,
     1},
    {{99}, "q9wAuthView", 0, 0},
    {{100, 144}, "q9wErrorView", 0, 0},
    {{101}, "q9wAddSelectView", 1, 0},
    {{106}, "q9wMimeContentView", 1, 0},
    {{107}, "q9wJobsView", 1, 0},
    {{108}, "q9wJobEditView", 1, 0},
    {{110}, "q9wJobCmdView", 1, 0},
    {{111, 135}, "q9wJobView", 1, 0},
    {{117}, "q9wLabelEditView", 1, 0},
    {{120}, "q9wLabSyncProcView", 1, 0},
    {{121}, "q9wBranchEditView", 1, 0},
    {{130, 131}, "q9wJobSpecView", 1, 0},
    {{151}, "q9wAboutView", 1, 0},
    {{164}, "q9wRSSView", 1, 0},
    {{165}, "q9wRSSJobsView", 1, 0},
    {{166}, "q9wRSSJobviewView", 1, 0},
    {{167}, "q9wRSSUserView", 1, 0},
    {{168}, "q9wLogoutStartView", 1, 0},
    {{169}, "q9wLogoutView", 1, 0},
    {{170, 171}, "q9wThumbnailView", 1, 0},
    {{172, 173}, "q9wWorkspaceFileView", 1, 0},
    {{174}, "q9wChangeEditView", 1, 0},
    {{176}, "q9wEditLocalProcessorView", 0, 0},
    {{178}, "q9wUploadLocalProcessorView", 0, 0},
    {{179}, "q9wResolveIAProcessorView", 1, 0},
    {{181}, "q9wDescribeDefaultView", 1, 0},
    {{202}, "q9wAuthView", 1, 1},
};

std::string Text(const char *s) { return s ? s : "(relocation only)"; }

TEST(Dispatch, EveryCodeHasItsRoute)
{
    std::map<int, const Expected *> byCode;
    for (const Expected &e : kRoutes)
        for (int code : e.codes)
            EXPECT_TRUE(byCode.emplace(code, &e).second) << "code " << code << " listed twice";
    ASSERT_EQ(byCode.size(), 212u);
    for (const auto &entry : byCode) {
        int code = entry.first;
        ASSERT_TRUE(code >= 0 && code < 212) << code;
        q9wDispatch::Route r = q9wDispatch::RouteOf(code);
        EXPECT_EQ(Text(r.pageClass), Text(entry.second->page)) << "code " << code;
        EXPECT_EQ(r.connects, entry.second->connects) << "code " << code;
        EXPECT_EQ(r.relocates, entry.second->relocates) << "code " << code;
    }
}

TEST(Dispatch, CodesOutsideTheTableGoAs98)
{
    struct Case {
        int action;
        int row;
    } cases[] = {{13, 74},  {0, 0},       {211, 211}, {212, 98},
                 {213, 98}, {100000, 98}, {-1, 98},   {-212, 98}};
    q9wDispatch::Route as98 = q9wDispatch::RouteOf(98);
    for (const Case &c : cases) {
        EXPECT_EQ(NormalAction(c.action), c.row) << c.action;
        if (c.row == 98) {
            q9wDispatch::Route r = q9wDispatch::RouteOf(c.action);
            EXPECT_EQ(Text(r.pageClass), Text(as98.pageClass)) << c.action;
            EXPECT_EQ(r.connects, 1) << c.action;
            EXPECT_EQ(r.relocates, 1) << c.action;
        }
    }
}

// Every page id has its class in the top layer's map, and every route
// that builds its page through the map finds a constructor there.
TEST(Dispatch, EveryPageIdHasItsClass)
{
    EXPECT_EQ(q9wDispatch::PageClassName(PageId::None), nullptr);
    EXPECT_EQ(q9wDispatch::PageClassName(PageId::Count), nullptr);
    std::map<std::string, int> ids;
    for (int id = 1; id < (int)PageId::Count; ++id) {
        const char *name = q9wDispatch::PageClassName((PageId)id);
        ASSERT_NE(name, nullptr) << "page id " << id;
        EXPECT_TRUE(ids.emplace(name, id).second) << name << " named by two ids";
    }
    for (int code = 0; code < Ac::Count; ++code) {
        const ActionRoute &route = ActionRowOf(code).route;
        EXPECT_EQ(route.page == PageId::None, route.kind == RouteKind::RelocOnly) << code;
        if (route.kind == RouteKind::Show || route.kind == RouteKind::CaptureFile)
            EXPECT_TRUE(q9wDispatch::HasConstructor(route.page)) << "code " << code;
    }
}

// Through the real program: the page each kind of route answers with.
class DispatchPages : public WebHarness {
  protected:
    std::vector<std::string> Same() { return {"Referer: " + Url("/")}; }
};

const char kAnyCommand[] = "command *\n"
                           "    send client-OutputInfo data=ran\n";

int Count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(DispatchPages, EachRouteAnswersWithOnePage)
{
    ASSERT_TRUE(Start(kAnyCommand));
    struct Case {
        const char *target;
        std::vector<std::string> shown;  // each once in the body
        std::vector<std::string> absent; // none in the body
    } cases[] = {
        {"/?ac=21", {"Internal help file missing for: "}, {}},
        {"/@md=d@//depot/?ac=208", {"BEGIN DIFF2 FILES PANE"}, {}},
        {"/?ac=100&arg=%3Cscript%3Ex",
         {"Command &lt;script&gt;x currently not supported."},
         {"<script>x"}},
        {"/?ac=100", {"Command  currently not supported."}, {}},
        {"/?ac=144", {"Operation cancelled by user."}, {}},
        {"/@md=d@//depot/a?ac=192", {"Requested URL is invalid in this context"}, {}},
        {"/?ac=13", {"BEGIN CHANGES PANE"}, {}},
        {"/?ac=176", {"Unable to save the file: -a flag incompatible."}, {}},
        {"/?ac=178", {"Unable to upload the file: -a flag incompatible."}, {}},
        {"/@md=d@//depot/a.c?ac=179", {"Unable to resolve the file: -a flag incompatible."}, {}},
        // Without a current file the processor has its own page; with one
        // its result is embedded in the file page.
        {"/@md=d@//depot/a.c?ac=85",
         {"Requested URL is invalid in this context."},
         {"BEGIN FILEBROWSER PANE"}},
        {"/@md=d&cdf=//depot/a.c@//depot/a.c?ac=85",
         {"Requested URL is invalid in this context.", "BEGIN FILEBROWSER PANE"},
         {}},
        {"/@md=d&cdf=//depot/a.c@//depot/a.c?ac=86&lac=1",
         {"Requested URL is invalid in this context."},
         {"BEGIN FILEBROWSER PANE"}},
        // A file action runs on its own page, or, with a current file,
        // inside the file page.
        {"/@md=d@//depot/a.c?ac=24",
         {"BEGIN STATUS PANE", "<Title>Q9Web - sync "},
         {"BEGIN FILEBROWSER PANE"}},
        {"/@md=d&cdf=//depot/a.c@//depot/a.c?ac=24",
         {"BEGIN STATUS PANE", "BEGIN FILEBROWSER PANE"},
         {}},
        {"/@md=d&cdf=//depot/a.c@//depot/a.c?ac=1",
         {"BEGIN STATUS PANE", "BEGIN FILEBROWSER PANE"},
         {}},
        {"/?ac=95",
         {"Requested URL is invalid in this context."},
         {"not allowed", "not available"}},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Get(c.target, Same());
        EXPECT_EQ(a.status, 200) << c.target;
        EXPECT_EQ(Count(a.raw, "HTTP/1.0 "), 1) << c.target << ": more than one answer";
        EXPECT_EQ(Count(a.body, "<Html>"), 1) << c.target;
        for (const std::string &s : c.shown)
            EXPECT_EQ(Count(a.body, s), 1) << c.target << ": " << s << "\n" << a.body;
        for (const std::string &s : c.absent)
            EXPECT_EQ(a.body.find(s), std::string::npos) << c.target << ": " << s;
    }
}

TEST_F(DispatchPages, RelocatedRoutesAnswerWithARedirect)
{
    // 94 without its posted pattern takes the default rule, and codes
    // beyond the table and negative codes are relocated as 98: a folder
    // address goes to the folder page, and nothing else is written.
    ASSERT_TRUE(Start(kAnyCommand));
    for (const char *target : {"/?ac=94", "/", "/?ac=300", "/?ac=-4", "/?ac=abc"}) {
        HttpAnswer a = Get(target, Same());
        EXPECT_EQ(a.status, 302) << target;
        ASSERT_NE(a.Header("location"), nullptr) << target;
        const std::string &loc = *a.Header("location");
        EXPECT_EQ(loc.substr(loc.size() - 7), "/?ac=83") << target << ": " << loc;
        EXPECT_EQ(a.body, "") << target;
    }
}

TEST_F(DispatchPages, ConnectionCheckComesFirstWhereTheTableSaysSo)
{
    // No server listens at the address q9web is given. Without browser
    // authentication the request road checks the connection of every
    // request before the dispatch, so every route answers with the
    // connection's error.
    ASSERT_TRUE(server.Start(kAnyCommand));
    std::string address = server.Address();
    StopAll();
    ASSERT_TRUE(web.Start({"-p", address, "-a"}));
    for (const char *target : {"/@md=d@//depot/?ac=83", "/?ac=151", "/?ac=21", "/?ac=32",
                               "/?ac=99", "/?ac=20"}) {
        HttpAnswer a = Get(target, Same());
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_NE(a.body.find("Connection refused"), std::string::npos) << target << a.body;
    }
    ASSERT_TRUE(web.Stop());
    EXPECT_EQ(web.ExitStatus(), 0);
}

} // namespace
