// The Settings page through the real q9web against the model depot: the
// sections by mode and server level, the form's controls with the
// current state, a post (action 97) that comes back as the page with
// the new state, the password decisions with the server's passwd, and
// hostile state values written back only as attribute text; then the
// page in Chromium.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/htmlnesting.h"
#include "tests/lib/webharness.h"

namespace {

// The match is byte for byte: letter case, blanks and attribute order count, so a harmless
// reordering of attributes in the page fails the tests that use it.
bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Two workspaces belong to alice, and the depot holds one submitted change. Security is "none"
// whatever the level, so a test varies just the level and alice's password.
std::string Fixture(int level, const char *alicePassword = nullptr)
{
    // The leading blank parts the field from name=Alice before it: "secret" gives "name=Alice
    // password=secret update=...". With null the field is left out altogether, which is not the
    // same as writing an empty password.
    std::string password = alicePassword ? std::string(" password=") + alicePassword : "";
    return "level " + std::to_string(level) +
           "\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice" +
           password +
           " update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" update=1704103200 "
           "access=1704103200\n"
           "    view //depot/... //alice-ws/depot/...\n"
           "client other-ws owner=alice host=\"\" root=ws/other desc=\"o\\n\" update=1704103200 "
           "access=1704103200\n"
           "    view //depot/... //other-ws/depot/...\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/main/a.txt content=\"a\\n\"\n";
}

// The default start of the tests here. The workspace has to be one the fixture defines, and the
// page shows it back as the value of the Client field.
const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

class SettingsPage : public WebHarness {
  protected:
    // The model server must be up before q9web, which is started against it. An ASSERT that fails
    // in here marks the test failed but returns from this helper alone, not from the test that
    // called it.
    void StartWith(int level, const std::vector<std::string> &args = kAsAlice,
                   const char *password = nullptr)
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(level, password), &why)) << why;
        ASSERT_TRUE(StartWeb(args));
    }
    // Sends what a browser sends for a form on one of this server's own pages: an Origin naming
    // this host and port, and the form content type. The body goes out as given, so callers encode
    // it themselves, as in %402 for "@2".
    HttpAnswer PostSettings(const std::string &target, const std::string &body)
    {
        return Post(
            target, body,
            {"Origin: http://" + HostPort(), "Content-Type: application/x-www-form-urlencoded"});
    }
    // The path and query of a redirect to this server.
    std::string Followed(const HttpAnswer &a)
    {
        // Without a Location header the result is empty, so a later check that some state is
        // present in it fails too. The address must begin with this server's own; that part is cut
        // off so the rest can go straight to Get.
        const std::string *loc = a.Header("location");
        if (!loc)
            return "";
        std::string own = "http://" + HostPort();
        EXPECT_EQ(loc->compare(0, own.size(), own), 0) << *loc;
        return loc->substr(own.size());
    }
};

// One row is one test: q9web is started at the level with the args, the target is fetched, and its
// body must hold every string of "present" and none of "absent". The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct Sections {
    const char *name;
    int level;
    std::vector<std::string> args;
    const char *target;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// The level rows bracket where a section appears. Thumbnails is missing at 19 and there at 20;
// Diff/Resolve is missing at 13 and there at 16, still without the dfl control, which shows at 19.
// The later rows stay at 33 and vary the mode or the state: -b adds page caching and drops the
// port and password sections, md=w drops the Archive Lens, and X=d adds forceDefaults and a hidden
// field that carries X on.
const Sections kSections[] = {
    {"level33",
     33,
     kAsAlice,
     "/@md=d@//depot/?ac=79",
     {"<!-- BEGIN SPEC PANE -->", "Settings:", "Change Client</b>", "Change Port</b>",
      "Change Password</b>", "Archive Lens&#174;</b>", "Diff/Resolve</b>", "id=\"dfl\"",
      "Thumbnails</b>", "Miscellaneous</b>", "name=\"contentLimit\"", "name=\"save\"",
      "name=\"defaults\"", "name=\"restore\"", "<!-- END SETTINGS PANE -->",
      "?ac=97\" name=\"spec\"", "settings?ac=21"},
     {"name=\"pageCache\"", "You must set your client", "name=\"forceDefaults\""}},
    {"level13",
     13,
     kAsAlice,
     "/@md=d@//depot/?ac=79",
     {"Miscellaneous</b>"},
     {"Diff/Resolve</b>", "Thumbnails</b>"}},
    {"level16",
     16,
     kAsAlice,
     "/@md=d@//depot/?ac=79",
     {"Diff/Resolve</b>"},
     {"id=\"dfl\"", "Thumbnails</b>"}},
    {"level19", 19, kAsAlice, "/@md=d@//depot/?ac=79", {"id=\"dfl\""}, {"Thumbnails</b>"}},
    {"level20", 20, kAsAlice, "/@md=d@//depot/?ac=79", {"Thumbnails</b>"}, {}},
    {"viewer",
     33,
     {"-b", "-u", "alice", "-c", "alice-ws"},
     "/@md=d@//depot/?ac=79",
     {"name=\"pageCache\"", "Enable page caching", "Change Client</b>"},
     {"Change Port</b>", "Change Password</b>"}},
    {"workspace", 33, kAsAlice, "/@md=w@//depot/?ac=79", {"Change Password</b>"}, {"Archive Lens"}},
    {"experimental",
     33,
     kAsAlice,
     "/@md=d&X=d@//depot/?ac=79",
     {"name=\"forceDefaults\"", "<Input type=\"hidden\" name=\"X\" value=\"d\">"},
     {}},
};

// The fixture is built anew for each row, so no server or q9web is shared between rows.
class SettingsSections : public SettingsPage, public ::testing::WithParamInterface<Sections> {};

TEST_P(SettingsSections, ByModeAndServerLevel)
{
    const Sections &c = GetParam();
    StartWith(c.level, c.args);
    HttpAnswer a = Get(c.target);
    EXPECT_EQ(a.status, 200);
    for (const std::string &s : c.present)
        EXPECT_TRUE(Has(a.body, s)) << s << "\n" << a.body;
    // Absence would also hold for an empty answer. It means something because every row also names
    // at least one string that must be present.
    for (const std::string &s : c.absent)
        EXPECT_FALSE(Has(a.body, s)) << s;
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsSections, ::testing::ValuesIn(kSections),
                         [](const ::testing::TestParamInfo<Sections> &info) {
                             return std::string(info.param.name);
                         });

// The form shows the state it was opened with.
TEST_F(SettingsPage, ControlsShowTheState)
{
    StartWith(33);
    // The state sits between "/@" and the next "@", and one key may drive two controls: dw=wu
    // checks "w" in diffFlag and "u" in diffOutFlag, and sr both turns arclRadio on and fills
    // atVal. Values differ from each other where they can, such as dc=7, thc=3 and hd=12, so a
    // mixed-up pair shows.
    HttpAnswer a = Get("/@md=d&sr=2024/01/02&dw=wu&dc=7&dl=n&rw=db&thz=s&thw=y&thc=3&pc=2048&"
                       "lno=y&jf=y&M=ch&hd=12&thx=y@//depot/?ac=79");
    ASSERT_EQ(a.status, 200);
    for (const char *s : {
             "name=\"arclRadio\" value=\"on\" checked id=\"arclRadioon\"",
             "name=\"atVal\" value=\"2024/01/02\"",
             "name=\"diffOutFlag\" value=\"u\" checked id=\"dou\"",
             "name=\"diffFlag\" value=\"w\" checked id=\"dfw\"",
             "name=\"contextLines\" value=\"7\"",
             "name=\"diffLiWrap\" value=\"n\" checked id=\"diffliwn\"",
             "name=\"resFlag\" value=\"db\" checked id=\"db\"",
             "name=\"thumbSize\" value=\"s\" checked id=\"ths\"",
             "name=\"thumbWrap\" value=\"y\" checked id=\"thumbWrap\"",
             "name=\"thumbCols\" value=\"3\"",
             "name=\"contentLimit\" value=\"2048\"",
             "name=\"showLineNo\" value=\"y\" checked",
             "name=\"fixesAlways\" value=\"y\" checked",
             "name=\"showQ9Cmds\" value=\"y\" checked",
             "name=\"showContentHist\" value=\"y\" checked",
             "name=\"thumbNoCSS\" value=\"y\" checked",
             "name=\"hideCols\" value=\"12\"",
             "name=\"Client\" value=\"alice-ws\"",
             "<label for=\"dfl\">Ignore line endings",
         })
        EXPECT_TRUE(Has(a.body, s)) << s << "\n" << a.body;
    // The form holds the table of the sections, inside one cell.
    EXPECT_EQ(HtmlNestingFault(a.body), "");
    // The other choices of a radio group must not be checked as well: with two checked, a browser
    // keeps the last one, and the page would show a state it was not given. The state also says
    // nothing that would turn oldAnnotate on.
    for (const char *s : {"name=\"arclRadio\" value=\"off\" checked",
                          "name=\"diffOutFlag\" "
                          "value=\"none\" checked",
                          "name=\"oldAnnotate\" value=\"y\" checked"})
        EXPECT_FALSE(Has(a.body, s)) << s;
}

// A post comes back as the Settings page with the new state; Save as
// Default also writes the defaults cookie, Restore Defaults deletes it.
TEST_F(SettingsPage, PostRoundTripsThroughTheProgram)
{
    StartWith(33);
    // The encoded "@2" comes back as sr=2, without its "@", and diffFlag and diffOutFlag are
    // joined into dw=wu. Not every field travels on: 15 context lines and 11 thumbnail columns
    // leave no dc or thc in the redirect, and the page fetched next shows 4 columns.
    HttpAnswer posted = PostSettings("/@md=d@//depot/?ac=97",
                                     "Client=alice-ws&arclRadio=on&atVal=%402&diffFlag=w&"
                                     "diffOutFlag=u&contextLines=15&diffLiWrap=m&resFlag=dw&"
                                     "thumbCols=11&contentLimit=2048&showLineNo=y&showQ9Cmds=y&"
                                     "thumbSize=m&save=Save");
    ASSERT_EQ(posted.status, 303) << posted.raw;
    std::string next = Followed(posted);
    for (const char *s : {"sr=2", "dw=wu", "dl=m", "rw=dw", "pc=2048", "lno=y", "thz=m", "?ac=79"})
        EXPECT_TRUE(Has(next, s)) << s << " in " << next;
    for (const char *s : {"dc=", "thc=", "pt="})
        EXPECT_FALSE(Has(next, s)) << s << " in " << next;
    // Plain Save keeps the settings in the address alone; a cookie is written just for the
    // defaults and restore buttons below.
    EXPECT_EQ(posted.HeaderCount("Set-Cookie"), 0);

    // Following the redirect with no cookie shows that the address by itself carries the saved
    // state back into the form.
    HttpAnswer page = Get(next);
    ASSERT_EQ(page.status, 200) << next;
    for (const char *s :
         {"name=\"atVal\" value=\"2\"", "name=\"diffOutFlag\" value=\"u\" checked",
          "name=\"diffFlag\" value=\"w\" checked", "name=\"diffLiWrap\" value=\"m\" checked",
          "name=\"resFlag\" value=\"dw\" checked", "name=\"contentLimit\" value=\"2048\"",
          "name=\"thumbCols\" value=\"4\"", "name=\"showQ9Cmds\" value=\"y\" checked",
          "name=\"thumbSize\" value=\"m\" checked"})
        EXPECT_TRUE(Has(page.body, s)) << s;

    // Everything before the "?" is the state and path just saved; the action after it is changed
    // from 79 to 97, so this post starts from that state. The name "defaults" in the body stands
    // for the button pressed.
    HttpAnswer saved = PostSettings(next.substr(0, next.find('?')) + "?ac=97",
                                    "contentLimit=2048&defaults=Save+as+Default");
    ASSERT_EQ(saved.status, 303) << saved.raw;
    // This has to be an ASSERT, since the next lines dereference the pointer.
    ASSERT_NE(saved.Header("Set-Cookie"), nullptr);
    EXPECT_TRUE(Has(*saved.Header("Set-Cookie"), "Q9WDefaults=@")) << *saved.Header("Set-Cookie");
    EXPECT_TRUE(Has(*saved.Header("Set-Cookie"), "pc=2048"));

    // Restore drops pc, which is one of the defaults, but leaves hd=5 in the state. The cookie is
    // deleted by sending it with an expiry date in 1999, which makes a browser discard it.
    HttpAnswer restored = PostSettings("/@md=d&pc=2048&hd=5@//depot/?ac=97", "restore=Restore");
    ASSERT_EQ(restored.status, 303) << restored.raw;
    ASSERT_NE(restored.Header("Set-Cookie"), nullptr);
    EXPECT_TRUE(Has(*restored.Header("Set-Cookie"), "1999")) << *restored.Header("Set-Cookie");
    std::string back = Followed(restored);
    EXPECT_TRUE(Has(back, "hd=5")) << back;
    EXPECT_FALSE(Has(back, "pc=")) << back;
}

// An error and a run of passwd do not exclude each other: a mismatch is settled before the server
// is asked, while a wrong old password reaches the server and its refusal is what the page shows.
struct PasswordCase {
    const char *name;
    const char *body;
    const char *error; // the error page's text, or null for a redirect
    bool passwdRuns;   // the server's passwd was asked
    bool newPassword;  // the redirect carries pw=1
};

// The two new-password fields are not treated alike. The first one alone counts as no request and
// redirects, the second alone is an error, and the first together with an old password is an error
// too. A missing old password is still sent to the server, which refuses it just like a wrong one.
const PasswordCase kPasswords[] = {
    {"nothing", "save=Save", nullptr, false, false},
    {"onlyNew1", "NewPass1=n&save=Save", nullptr, false, false},
    {"onlyNew2", "NewPass2=n&save=Save", "Error: Must type new password twice.", false, false},
    {"mismatch", "NewPass1=a&NewPass2=b&save=Save", "Error: New password strings do not match.",
     false, false},
    {"oldAndNew1", "OldPassword=secret&NewPass1=n&save=Save",
     "Error: Must type new password twice.", false, false},
    {"change", "OldPassword=secret&NewPass1=n&NewPass2=n&save=Save", nullptr, true, true},
    {"wrongOld", "OldPassword=wrong&NewPass1=n&NewPass2=n&save=Save", "Password invalid.", true,
     false},
    {"noOld", "NewPass1=n&NewPass2=n&save=Save", "Password invalid.", true, false},
};

class PasswordDecisions : public SettingsPage,
                          public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordDecisions, ThroughThePost)
{
    const PasswordCase &c = GetParam();
    // Must be the OldPassword of the "change" row, or the server would refuse that change as well.
    StartWith(33, kAsAlice, "secret");
    HttpAnswer a = PostSettings("/@md=d@//depot/?ac=97", c.body);
    // An error is shown as an ordinary page with status 200 in place of the redirect.
    if (c.error) {
        EXPECT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, c.error)) << a.body;
    } else {
        EXPECT_EQ(a.status, 303) << a.raw;
        // Compared in both directions: pw must be there after a change and must be missing after
        // any other post that redirects.
        EXPECT_EQ(Has(Followed(a), "&pw"), c.newPassword) << Followed(a);
        if (c.newPassword) {
            EXPECT_TRUE(Has(Followed(a), "?ac=79&pw=1")) << Followed(a);
        }
    }
    StopAll();
    // The count is exact, so a second passwd for one post fails, and so does a call made for input
    // that should be settled without the server.
    EXPECT_EQ(server.Received("user-passwd").size(), c.passwdRuns ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, PasswordDecisions, ::testing::ValuesIn(kPasswords),
                         [](const ::testing::TestParamInfo<PasswordCase> &info) {
                             return std::string(info.param.name);
                         });

// A new password typed once, with no old password, asks for nothing:
// no error, no "passwd", and the rest of the post is saved.
TEST_F(SettingsPage, NewPasswordOnceWithoutOldOneSavesTheRest)
{
    StartWith(33, kAsAlice, "secret");
    HttpAnswer a = PostSettings("/@md=d@//depot/?ac=97",
                                "NewPass1=n&contentLimit=2048&showLineNo=y&save=Save");
    ASSERT_EQ(a.status, 303) << a.raw;
    std::string next = Followed(a);
    EXPECT_TRUE(Has(next, "pc=2048")) << next;
    EXPECT_TRUE(Has(next, "lno=y")) << next;
    // Looks for the bare letters anywhere in the address, which is stricter than the "&pw" of the
    // table test.
    EXPECT_FALSE(Has(next, "pw")) << next;
    HttpAnswer page = Get(next);
    EXPECT_EQ(page.status, 200) << page.raw;
    EXPECT_TRUE(Has(page.body, "name=\"contentLimit\" value=\"2048\"")) << page.body;
    StopAll();
    EXPECT_TRUE(server.Received("user-passwd").empty());
}

// Hostile state values reach the form only as attribute text: no value
// closes its attribute, so markup in it stays inert text of the value.
TEST_F(SettingsPage, HostileStateValuesStayText)
{
    StartWith(33);
    // Decoded, sr is a double quote and a bracket followed by a script element, dc is both kinds
    // of quote and a tag, and hd is 1, a double quote and an event handler. Each tries to end its
    // attribute and go on as markup.
    HttpAnswer a = Get("/@md=d&sr=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E&dc=%27%22%3Cb%3E&"
                       "hd=1%22%20onmouseover%3Dx&X=%3Cimg%3E&sho=%26quot%3B@//depot/?ac=79");
    ASSERT_EQ(a.status, 200);
    for (const char *s : {"\"><script>", "\" onmouseover=x", "value=\"'\"<b>"})
        EXPECT_FALSE(Has(a.body, s)) << s;
    // Just the double quote is turned into an entity. Angle brackets and the single quote stay as
    // they are, because inside a double-quoted attribute nothing but a double quote can end the
    // value.
    for (const char *s :
         {"name=\"atVal\" value=\"&quot;><script>alert(1)</script>\"",
          "name=\"contextLines\" value=\"'&quot;<b>\"",
          "name=\"hideCols\" value=\"1&quot; onmouseover=x\"", "name=\"X\" value=\"<img>\""})
        EXPECT_TRUE(Has(a.body, s)) << s << "\n" << a.body;
}

TEST_F(SettingsPage, InChromiumNoScriptErrorAndNoBrokenImage)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartWith(33);
    DevToolsPage page =
        DevToolsPage::Load(Url("/@md=d@//depot/?ac=79"), DevToolsPage::BrokenImagesScript());
    ASSERT_TRUE(page.loaded) << page.error;
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions.front();
    // The script's result has a line break in it when there are broken images to list, so a value
    // without one means that none was found.
    EXPECT_EQ(page.value.find('\n'), std::string::npos) << "broken images:\n" << page.value;
}

} // namespace
