// Workspace switches, the where mapping, the saved defaults of the road
// and the settings form's password change, through the real q9web against
// the model depot of the test server. Each answers with its redirect; the
// state it carries comes from what the server said ("info", "where",
// "passwd").
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/md5.h"
#include "tests/client/clienttest.h"
#include "tests/lib/webharness.h"

namespace {

// Every test of this file starts the model server from this text, and the expected addresses
// follow from it. The client ws maps only //depot/main, so //depot/other lies outside its view;
// ws2 maps the whole depot to another root; noroot has no root at all. A changed root or view
// changes the redirects below.
const char kFixture[] = "level 33\n"
                        "security none\n"
                        "depot depot type=local\n"
                        "user alice password=s3cr3tpw\n"
                        "user bob password=bobpw\n"
                        "client ws owner=alice host=\"\" root=/ws/alice\n"
                        "    view //depot/main/... //ws/main/...\n"
                        "client ws2 owner=alice host=\"\" root=/ws/two\n"
                        "    view //depot/... //ws2/...\n"
                        "client noroot owner=alice host=\"\" root=null\n"
                        "    view //depot/... //noroot/...\n"
                        "change 1 submitted user=alice client=ws time=1704106800 "
                        "desc=\"First.\\n\"\n"
                        "    add //depot/main/a.txt type=text content=\"a\\n\"\n";

// Gives the digest in the text form that MD5::Final writes, so that a password can be looked for
// in the model's state, which names it by digest.
std::string Digest(const char *text)
{
    MD5 md5;
    md5.Update(StrRef(text));
    StrBuf out;
    md5.Final(&out);
    return out.Text();
}

// A test calls StartAs first, then sends requests with the helpers and takes the redirect apart
// with Location, State and Has.
class Workspace : public WebHarness {
  protected:
    // Returns void because gtest's ASSERT macros return from the function they stand in: when the
    // model does not start, q9web is not started either.
    void StartAs(const char *client, std::vector<std::string> more = {})
    {
        ASSERT_TRUE(server.StartModel(kFixture));
        std::vector<std::string> args = {"-a", "-u", "alice", "-c", client};
        // Extra flags follow the common ones: {"-P", "s3cr3tpw"} gives -a -u alice -c ws -P
        // s3cr3tpw.
        args.insert(args.end(), more.begin(), more.end());
        ASSERT_TRUE(StartWeb(args));
    }

    HttpAnswer PostForm(const std::string &target, const std::string &body,
                        std::vector<std::string> headers = {})
    {
        // A post without an Origin, or with a foreign one, is answered 403, so the helper names
        // this server. The list is a copy; the caller's stays as it was.
        headers.push_back("Origin: http://" + HostPort());
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
        return Post(target, body, headers);
    }

    // A link followed from a page of this server.
    HttpAnswer Follow(const std::string &target, std::vector<std::string> headers = {})
    {
        headers.push_back("Referer: " + Url("/"));
        return Get(target, headers);
    }

    // Follows url; its answer must redirect to an address ending in tail.
    HttpAnswer FollowTo(const char *url, const char *tail)
    {
        HttpAnswer a = Follow(url);
        std::string loc = Location(a);
        EXPECT_EQ(a.status, 302) << url << "\n" << a.raw;
        // The size is compared first because the subtraction is unsigned: "(none)", 6 characters,
        // against the 9 of "@//?ac=83" would wrap.
        EXPECT_TRUE(loc.size() > strlen(tail) &&
                    loc.compare(loc.size() - strlen(tail), std::string::npos, tail) == 0)
            << url << " went to " << loc;
        return a;
    }

    // A missing header gives "(none)", which can be printed and searched without a null check and
    // holds no '@', so State answers "(none)" for it too.
    static std::string Location(const HttpAnswer &a)
    {
        const std::string *l = a.Header("location");
        return l ? *l : "(none)";
    }

    // The state block of the answer's redirect address.
    static std::string State(const HttpAnswer &a)
    {
        std::string loc = Location(a);
        size_t first = loc.find('@');
        // Without a first '@' npos is passed on as it is; npos + 1 would wrap to 0 and search from
        // the start.
        size_t second = first == std::string::npos ? first : loc.find('@', first + 1);
        return second == std::string::npos ? "(none)" : loc.substr(first, second + 1 - first);
    }

    // Matches a whole item only. Both end marks become '&', so "@md=w&wr=/ws/alice/@" is searched
    // as "&md=w&wr=/ws/alice/&": "md=w" is found, "wr=/ws" is not. The state must not be empty,
    // which State never returns.
    static bool Has(const std::string &state, const std::string &item)
    {
        std::string s = state;
        s.back() = '&';
        s[0] = '&';
        return s.find("&" + item + "&") != std::string::npos;
    }

    // The arguments of every "where" the server was asked.
    std::vector<std::string> WhereArgs()
    {
        std::vector<std::string> out;
        for (auto *m : server.Received("user-where"))
            for (const std::string &a : m->Args())
                out.push_back(a);
        return out;
    }

    clienttest::ScopedEnv env;
};

// After the state block comes a slash and then the path. In "@//ws/alice/main" that path is the
// local /ws/alice/main, not the client path //ws/main.
TEST_F(Workspace, SwitchMapsTheFolderIntoTheClientRoot)
{
    StartAs("ws");
    struct Case {
        const char *url;
        const char *path;
    } cases[] = {
        {"/@md=c@//depot/main/?ac=73", "@//ws/alice/main?ac=83"},
        // The depot root is not mapped: the client root itself.
        {"/@md=c@//?ac=73", "@//ws/alice/?ac=83"},
        // Outside the client's view: the client root.
        {"/@md=c@//depot/other/?ac=73", "@//ws/alice/?ac=83"},
    };
    for (const Case &c : cases) {
        HttpAnswer a = FollowTo(c.url, c.path);
        // The root and the current directory are the same in each case, whichever folder the link
        // came from; both end in a slash that the fixture's root lacks.
        for (const char *item : {"md=w", "wr=/ws/alice/", "cd=/ws/alice/"})
            EXPECT_TRUE(Has(State(a), item)) << item << " in " << State(a);
        EXPECT_FALSE(Has(State(a), "md=c")) << State(a);
    }
}

// Uses Follow, as FollowTo expects a 302 and the refusal is a page with status 200.
TEST_F(Workspace, ClientWithoutRootCannotSwitch)
{
    StartAs("noroot");
    HttpAnswer a = Follow("/@md=c@//depot/main/?ac=73");
    EXPECT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(a.Header("location"), nullptr);
    EXPECT_NE(a.body.find("Cannot switch to workspace mode"), std::string::npos) << a.body;
}

// A folder is asked for by a name inside it: /ws/alice/main/ is sent as /ws/alice/main/x, and the
// redirect goes to the folder //depot/main. The second path is outside the view of ws and falls
// back to the depot root.
TEST_F(Workspace, WhereMapsALocalPathToTheDepot)
{
    StartAs("ws");
    struct Case {
        const char *url;
        const char *path;
    } cases[] = {
        {"/@md=w&wr=/ws/alice/@//ws/alice/main/?ac=180", "@//depot/main?ac=83"},
        {"/@md=w&wr=/ws/alice/@//ws/alice/elsewhere/?ac=180", "@//?ac=83"},
        // A path that would read as a flag is never asked.
        {"/@md=w&wr=/ws/alice/@/-a/?ac=180", "@//?ac=83"},
    };
    for (const Case &c : cases)
        FollowTo(c.url, c.path);
    StopAll();
    std::vector<std::string> asked = WhereArgs();
    // Three links but two questions: "-a" was not sent. Asserted, since the lines below index the
    // list.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "/ws/alice/main/x");
    EXPECT_EQ(asked[1], "/ws/alice/elsewhere/x");
}

// The post starts in a state without wr. The root in the answer is the client's, not the path
// typed into the field.
TEST_F(Workspace, LocalGoToPathSwitchesToWorkspaceMode)
{
    StartAs("ws");
    HttpAnswer a = PostForm("/@md=c@//depot/?ac=152", "goField=/ws/alice/main/");
    ASSERT_EQ(a.status, 303) << a.raw;
    for (const char *item : {"md=w", "wr=/ws/alice/", "cd=/ws/alice/"})
        EXPECT_TRUE(Has(State(a), item)) << item << " in " << State(a);
    EXPECT_NE(Location(a).find("@//ws/alice/main/?ac=83"), std::string::npos) << Location(a);
}

// The old wr belongs to ws, so a switch to ws2 must replace it along with cl, by the link and by
// the form alike.
TEST_F(Workspace, ClientSwitchInWorkspaceModeReadsTheNewRoot)
{
    StartAs("ws");
    // The switch-to-client link.
    HttpAnswer a = Follow("/@md=w&wr=/ws/alice/@ws2?ac=102");
    ASSERT_EQ(a.status, 302) << a.raw;
    for (const char *item : {"cl=ws2", "wr=/ws/two/", "cd=/ws/two/"})
        EXPECT_TRUE(Has(State(a), item)) << item << " in " << State(a);
    // The settings form's client.
    HttpAnswer b = PostForm("/@md=w&wr=/ws/alice/@//ws/alice/?ac=97", "Client=ws2&Submit=Save");
    ASSERT_EQ(b.status, 303) << b.raw;
    for (const char *item : {"cl=ws2", "wr=/ws/two/"})
        EXPECT_TRUE(Has(State(b), item)) << item << " in " << State(b);
    // Outside workspace mode nothing is read.
    HttpAnswer c = Follow("/@md=c@ws2?ac=102");
    ASSERT_EQ(c.status, 302) << c.raw;
    EXPECT_TRUE(Has(State(c), "cl=ws2")) << State(c);
    // A plain search instead of Has, because a wr item with whatever value would be wrong here.
    EXPECT_EQ(State(c).find("wr="), std::string::npos) << State(c);
}

TEST_F(Workspace, SavedDefaultsOfTheRoad)
{
    StartAs("ws");
    // A URL without a state block takes the saved state.
    HttpAnswer a = Get("/?ac=83", {"Cookie: Q9WDefaults=@md=d&ra=s@"});
    ASSERT_EQ(a.status, 302) << a.raw;
    EXPECT_TRUE(Has(State(a), "md=d")) << State(a);
    EXPECT_TRUE(Has(State(a), "ra=s")) << State(a);
    EXPECT_NE(Location(a).find("?ac=83"), std::string::npos) << Location(a);

    // A malformed saved text is ignored as a whole; a URL with its own
    // state keeps it.
    for (const char *cookie : {"Q9WDefaults=@md=d&ra=<b>@", "Q9WDefaults=@md=d&ra=s"}) {
        // The first text has a '<' in a value, the second lacks the closing '@'. Status 200 shows
        // that not even the valid md=d was taken, which would have redirected.
        HttpAnswer b = Get("/?ac=83", {std::string("Cookie: ") + cookie});
        EXPECT_EQ(b.status, 200) << cookie << "\n" << b.raw;
    }
    HttpAnswer c = Get("/@md=c@//depot/?ac=83", {"Cookie: Q9WDefaults=@md=d&ra=s@"});
    EXPECT_EQ(c.status, 200) << c.raw;
}

TEST_F(Workspace, PasswordChangeOfTheSettingsForm)
{
    StartAs("ws", {"-P", "s3cr3tpw"});
    HttpAnswer wrong = PostForm("/@md=c@//depot/?ac=97",
                                "OldPassword=nope&NewPass1=n3wpw&NewPass2=n3wpw&Submit=Save");
    EXPECT_EQ(wrong.status, 200) << wrong.raw;
    EXPECT_NE(wrong.body.find("Password invalid"), std::string::npos) << wrong.body;

    HttpAnswer a = PostForm("/@md=c@//depot/?ac=97",
                            "OldPassword=s3cr3tpw&NewPass1=n3wpw&NewPass2=n3wpw&Submit=Save");
    ASSERT_EQ(a.status, 303) << a.raw;
    EXPECT_NE(Location(a).find("?ac=79"), std::string::npos) << Location(a);
    EXPECT_NE(Location(a).find("?ac=79&pw"), std::string::npos) << Location(a);
    // The raw answer is searched, so neither password may appear in a header, a cookie or the
    // body.
    EXPECT_EQ(a.raw.find("n3wpw"), std::string::npos);
    EXPECT_EQ(a.raw.find("s3cr3tpw"), std::string::npos);
    StopAll();
    // Two, because the attempt with the wrong old password reached the server as well and was
    // refused there.
    EXPECT_EQ(server.Received("user-passwd").size(), 2u);
    // The model keeps the new password's digest.
    EXPECT_NE(server.ModelState().find("password-digest=" + Digest("n3wpw")), std::string::npos)
        << server.ModelState();
    // The old digest must be gone: the new one replaces it.
    EXPECT_EQ(server.ModelState().find("password-digest=" + Digest("s3cr3tpw")),
              std::string::npos);
}

} // namespace
