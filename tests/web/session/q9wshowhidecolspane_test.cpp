// The column chooser through the real q9web: the checkboxes by the hidden
// columns mask, the viewer modes' joined pending columns, and the form
// posted as a browser posts it (its checked boxes and hidden inputs, less
// the boxes a user unchecks) coming back as the new mask; then the
// chooser in Chromium.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "tests/web/session/alicedepot.h"
#include "web/session/q9wshowhidecolspane.h"

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The tests' masks fit one bit per name, counted down from 16384 for the first: shType, the
// second, gives 8192, and shSize, the fifth, gives 1024. All fifteen together give 32767.
const char *const kBoxes[] = {"shRev",         "shType",      "shNewType",    "shOtherOpen",
                              "shSize",        "shChg",       "shAction",     "shDate",
                              "shTime",        "shYourChg",   "shYourAction", "shOtherChg",
                              "shOtherAction", "shOtherUser", "shOtherClient"};

// The value of name="..." after at, up to its closing quote.
std::string Attribute(const std::string &tag, const std::string &name)
{
    // The key takes the opening quote along, so in name="shRev" value="y" the value starts right
    // after it and ends before the next quote, giving y. A missing attribute and an empty one both
    // give an empty string.
    std::string key = name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    return tag.substr(at, tag.find('"', at) - at);
}

// What a browser posts for the chooser's form: its checked boxes (less
// the unchecked ones) and hidden inputs, then the pressed button.
std::string FormBody(const std::string &page, const std::set<std::string> &uncheck,
                     const std::string &button)
{
    std::string body;
    for (size_t at = page.find("<Input"); at != std::string::npos;
         at = page.find("<Input", at + 1)) {
        std::string tag = page.substr(at, page.find('>', at) - at);
        std::string type = Attribute(tag, "type"), name = Attribute(tag, "name");
        // Only checkboxes are looked up in uncheck; a hidden input is posted regardless, as a user
        // has no way to clear it. Submit buttons are left out because a browser sends only the
        // pressed one.
        bool take = (type == "checkbox" && Has(tag, " checked") && !uncheck.count(name)) ||
                    type == "hidden";
        if (take && !name.empty())
            body += name + "=" + Attribute(tag, "value") + "&";
    }
    // Every field before it ends in an ampersand, so button needs no separator and may hold more
    // than one field. Nothing is percent-encoded on the way, so names and values must be plain.
    return body + button;
}

// Each test calls StartWith itself, since the arguments differ and the Chromium test may skip
// before anything is started.
class ColumnChooser : public WebHarness {
  protected:
    void StartWith(const std::vector<std::string> &args)
    {
        std::string why;
        // ASSERT_TRUE leaves the function with a bare return, so this helper has to stay void.
        ASSERT_TRUE(server.StartModel(kAliceDepot, &why)) << why;
        ASSERT_TRUE(StartWeb(args));
    }
    HttpAnswer PostForm(const std::string &target, const std::string &body)
    {
        return Post(
            target, body,
            {"Origin: http://" + HostPort(), "Content-Type: application/x-www-form-urlencoded"});
    }
    std::string Location(const HttpAnswer &a)
    {
        const std::string *l = a.Header("location");
        return l ? *l : "";
    }
    int CheckedCount(const std::string &page)
    {
        int n = 0;
        // The three parts must stand in this order and spacing. An unchecked box has something
        // else after its value and adds 0.
        for (const char *box : kBoxes)
            n += Has(page, std::string("name=\"") + box + "\" value=\"y\" checked");
        return n;
    }
};

const std::vector<std::string> kViewer = {"-b", "-u", "alice", "-c", "alice-ws"};

TEST(ColumnMask, ViewerJoinsThePendingColumns)
{
    // Bits 8 and 32 are joined, so either gives 40, and so are 4 and 16, giving 20. 7 = 4 + 2 + 1
    // goes further than 4 alone would: it hides all six low bits, 63. 3 and 8192 pass through
    // unchanged.
    struct Case {
        int hd, shown;
    } cases[] = {{0, 0}, {7, 63}, {8, 40}, {0x20, 40}, {4, 20}, {0x10, 20}, {3, 3}, {8192, 8192}};
    for (const Case &c : cases)
        EXPECT_EQ(q9wShowHideColsPane::ViewerMask(c.hd), c.shown) << c.hd;
}

TEST_F(ColumnChooser, CheckboxesFollowTheMaskAndThePostSetsIt)
{
    StartWith(kAsAlice);
    HttpAnswer all = Get("/@md=d@//depot/?ac=199");
    ASSERT_EQ(all.status, 200);
    EXPECT_EQ(CheckedCount(all.body), 15) << all.body;
    for (const char *s : {"<!-- BEGIN SHOW/HIDE COLS PANE -->", "Show Detailed Listview Columns:",
                          "Your Pending Changes", "Other Clients' Pending Changes", "?ac=200\"",
                          "name=\"showhidecols\"", "name=\"pathbrowser\"",
                          "<!-- END SHOW/HIDE COLS PANE -->", "pathbrowser?ac=21"})
        EXPECT_TRUE(Has(all.body, s)) << s;

    HttpAnswer typeHidden = Get("/@md=d&hd=8192@//depot/?ac=199");
    EXPECT_EQ(CheckedCount(typeHidden.body), 14);
    EXPECT_TRUE(Has(typeHidden.body, "name=\"shType\" value=\"y\" id=\"shType\""));

    struct Post {
        std::set<std::string> uncheck;
        const char *hd; // null: no hd
    } posts[] = {
        {{}, nullptr},
        {{"shType"}, "hd=8192"},
        {{"shRev", "shType"}, "hd=24576"},
        {std::set<std::string>(std::begin(kBoxes), std::end(kBoxes)), "hd=32767"},
    };
    for (const Post &p : posts) {
        // The address carries no hd, so the mask in the redirect comes from the posted boxes.
        // Leaving out shRev and shType gives 16384 + 8192 = 24576.
        HttpAnswer a =
            PostForm("/@md=d@//depot/?ac=200", FormBody(all.body, p.uncheck, "showhidecols=OK"));
        EXPECT_EQ(a.status / 100, 3) << a.raw;
        std::string loc = Location(a);
        // This also shows that a Location came back; without one, loc is empty and the check that
        // hd is absent would hold for the wrong reason.
        EXPECT_TRUE(Has(loc, "?ac=83")) << loc;
        // The ampersands on both sides pin the whole number, so that hd=8192 can't match the start
        // of a longer one.
        if (p.hd)
            EXPECT_TRUE(Has(loc, "&" + std::string(p.hd) + "&")) << loc;
        else
            EXPECT_FALSE(Has(loc, "hd=")) << loc;
    }
}

TEST_F(ColumnChooser, ViewerJoinsPendingColumns)
{
    StartWith(kViewer);
    HttpAnswer a = Get("/@md=d&hd=7@//depot/?ac=199");
    ASSERT_EQ(a.status, 200);
    EXPECT_FALSE(Has(a.body, "Your Pending Changes"));
    EXPECT_FALSE(Has(a.body, "Other Clients'"));
    // This text is also part of both longer labels, so it shows the joined column only because the
    // two checks above rule those out.
    EXPECT_TRUE(Has(a.body, "Pending Changes"));
    EXPECT_TRUE(Has(a.body, ">Pending actions"));
    EXPECT_FALSE(Has(a.body, "name=\"shOtherChg\"")) << "hidden with the others";
    EXPECT_FALSE(Has(a.body, "name=\"shYourChg\""));
    // Nothing is unchecked, yet 7 comes back as 63, the same widening that ViewerMask gives in the
    // table above.
    HttpAnswer ok =
        PostForm("/@md=d&hd=7@//depot/?ac=200", FormBody(a.body, {}, "showhidecols=OK"));
    EXPECT_TRUE(Has(Location(ok), "&hd=63&")) << Location(ok);

    HttpAnswer none = Get("/@md=d@//depot/?ac=199");
    // With nothing hidden, the viewer's page carries shOtherChg as a hidden input. FormBody posts
    // it along with the checked boxes, and the mask stays empty.
    EXPECT_TRUE(Has(none.body, "<Input type=\"hidden\" name=\"shOtherChg\" value=\"y\">"));
    HttpAnswer unchanged =
        PostForm("/@md=d@//depot/?ac=200", FormBody(none.body, {}, "showhidecols=OK"));
    EXPECT_FALSE(Has(Location(unchanged), "hd=")) << Location(unchanged);
}

// From the chooser's own window (scripts post "javascript"), OK sets the
// opener to the folder and closes the window; Cancel only closes it.
TEST_F(ColumnChooser, PopupWindowClosesItself)
{
    StartWith(kAsAlice);
    HttpAnswer page = Get("/@md=d@//depot/?ac=199");
    // The javascript field travels in the button string. It turns the answer from a redirect into
    // a 200 page whose script does the work, with 1024 for the unchecked shSize.
    HttpAnswer ok = PostForm("/@md=d@//depot/?ac=200",
                             FormBody(page.body, {"shSize"}, "javascript=1&showhidecols=OK"));
    EXPECT_EQ(ok.status, 200) << ok.raw;
    EXPECT_TRUE(Has(ok.body, "opener.location = '")) << ok.body;
    EXPECT_TRUE(Has(ok.body, "hd=1024")) << ok.body;
    EXPECT_TRUE(Has(ok.body, "self.close();"));
    HttpAnswer cancel = PostForm("/@md=d@//depot/?ac=200",
                                 FormBody(page.body, {}, "javascript=1&pathbrowser=Cancel"));
    EXPECT_TRUE(Has(cancel.body, "self.close();"));
    EXPECT_FALSE(Has(cancel.body, "opener.location"));
}

TEST_F(ColumnChooser, InChromiumNoScriptErrorAndNoBrokenImage)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartWith(kAsAlice);
    DevToolsPage page = DevToolsPage::Load(Url("/@md=d&hd=24576@//depot/?ac=199&jse=1&sho=131"),
                                           DevToolsPage::BrokenImagesScript());
    ASSERT_TRUE(page.loaded) << page.error;
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions.front();
    EXPECT_EQ(page.value.find('\n'), std::string::npos) << "broken images:\n" << page.value;
}

} // namespace
