/*
 * Checks the text that a q9wHtml writer produces, from page tags, forms and login fields to the
 * lines of an HTTP head. Most tests are tables of a name, a lambda that calls the writer and the
 * exact expected output; CheckTable runs every row through Write, which gives each lambda a new
 * writer, so rows share no state. The compact setting, which drops line ends, is tested beside the
 * normal form. Escaping runs through all of it: attribute values, script strings, head lines and
 * cookies each have their own rules. The cookie tests compare dates against fixed times and
 * against the clock.
 */
#include "web/framework/q9whtml.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "sys/timer.h"

namespace {

using Writer = std::function<void(q9wHtml &)>;

// The writer lives only inside the call, so its text is returned as a copy. Tests that look at the
// writer's state afterwards have to make their own.
std::string Write(const Writer &fn, int compact = 0)
{
    q9wHtml h(compact);
    fn(h);
    return h.Text();
}

struct Case {
    const char *what;
    Writer fn;
    std::string out;
};

// Failures are reported with the row's name and do not stop the loop, so one run shows every row
// that differs.
void CheckTable(std::initializer_list<Case> table)
{
    for (const Case &row : table)
        EXPECT_EQ(Write(row.fn), row.out) << row.what;
}

TEST(q9wHtml, DocumentFrame)
{
    CheckTable({
        {"start", [](q9wHtml &h) { h.HtmlStart(); },
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
         "\"http://www.w3.org/TR/REC-html40/loose.dtd\">\n<Html>\n<Head>\n"},
        {"start with charset", [](q9wHtml &h) { h.HtmlStart("utf-8"); },
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
         "\"http://www.w3.org/TR/REC-html40/loose.dtd\">\n<Html>\n<Head>\n\n"
         "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\" />\n"},
        {"title", [](q9wHtml &h) { h.Title("a <b> & caf\xC3\xA9\nx"); },
         "<Title>a &lt;b&gt; &amp; caf&#233;\nx</Title>\n"},
        {"rss", [](q9wHtml &h) { h.RssLink("Changes \"x\"", "/feed?ac=5&x=1"); },
         "  <link rel=\"alternate\" type=\"application/rss+xml\" "
         "title=\"Changes &quot;x&quot;\" href=\"/feed?ac=5&amp;x=1\">\n"},
        {"base", [](q9wHtml &h) { h.Base("http://h/@md=d@//d", 0); },
         "  <Base href=\"http://h/@md=d@//d/\">\n"},
        {"base https", [](q9wHtml &h) { h.Base("http://h/x/", 1); },
         "  <Base href=\"https://h/x/\">\n"},
        {"base https kept", [](q9wHtml &h) { h.Base("https://h/x", 1); },
         "  <Base href=\"https://h/x/\">\n"},
        {"base relative", [](q9wHtml &h) { h.Base("/x", 0); }, "  <Base href=\"/x\">\n"},
        {"head end", [](q9wHtml &h) { h.HeadEnd(); },
         "<meta name=\"viewport\" content=\"width=760, initial-scale=0.4, minimum-scale=0.4\" "
         "/>\n</Head>\n"},
        {"head end with host", [](q9wHtml &h) { h.HeadEnd("h:80"); },
         "<link rel=\"shortcut icon\" href=\"http://h:80/favicon.ico\" type=\"image/x-icon\">\n"
         "<meta name=\"viewport\" content=\"width=760, initial-scale=0.4, minimum-scale=0.4\" "
         "/>\n</Head>\n"},
        {"body",
         [](q9wHtml &h) {
             // The writer skips each null argument instead of writing an empty attribute, so only
             // the four values given here appear. The last two are an event name and its code.
             h.BodyStart("#fff", nullptr, "#00c", "0", nullptr, nullptr, "2", "onLoad", "init()");
         },
         "<Body bgcolor=\"#fff\" vlink=\"#00c\" leftmargin=\"0\" marginheight=\"2\" "
         "onLoad=\"init()\">\n"},
        {"body, event without code",
         [](q9wHtml &h) {
             // An event name without code writes no attribute at all, which leaves a bare tag.
             h.BodyStart(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "onLoad");
         },
         "<Body>\n"},
        {"end", [](q9wHtml &h) { h.HtmlEnd(); }, "</Body>\n</Html>\n"},
        {"comment", [](q9wHtml &h) { h.Comment("BEGIN SPEC PANE"); }, "<!-- BEGIN SPEC PANE -->\n"},
        {"h1", [](q9wHtml &h) { h.H1("Title"); }, "<h1>Title</h1>\n"},
    });
}

TEST(q9wHtml, Tables)
{
    // The attributes come out in a fixed order and nulls are left out, so a caller that wants only
    // a late one, such as nowrap, has to pass nulls for all those before it. Width alone gives a
    // table tag with no border or padding attributes.
    CheckTable({
        {"table width", [](q9wHtml &h) { h.Table(nullptr, "10"); }, "<Table Width=\"10\">\n"},
        {"table all", [](q9wHtml &h) { h.Table("0", "100%", "4", "0", "#eee", "list"); },
         "<Table Border=\"0\" Width=\"100%\" Cellpadding=\"4\" Cellspacing=\"0\" "
         "Bgcolor=\"#eee\" class=\"list\">\n"},
        {"table end", [](q9wHtml &h) { h.TableEnd(); }, "</Table>\n"},
        {"tr", [](q9wHtml &h) { h.Tr("top", nullptr, nullptr, "row"); },
         "<tr valign=\"top\" class=\"row\">\n"},
        {"tr end", [](q9wHtml &h) { h.TrEnd(); }, "</tr>\n"},
        {"td nowrap",
         [](q9wHtml &h) { h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1); },
         "<td nowrap>\n"},
        {"td all",
         [](q9wHtml &h) { h.Td("top", "left", "2", "3", "#fff", "50", "9", 1, "c", "s"); },
         "<td valign=\"top\" align=\"left\" colspan=\"2\" rowspan=\"3\" bgcolor=\"#fff\" "
         "width=\"50\" height=\"9\" nowrap class=\"c\" style=\"s\">\n"},
        {"th", [](q9wHtml &h) { h.Th(nullptr, "right"); }, "<th align=\"right\">\n"},
        {"cell ends", [](q9wHtml &h) { h.TdEnd().ThEnd(); }, "</td>\n</th>\n"},
    });
}

TEST(q9wHtml, BlocksAndInline)
{
    // Calls can be chained because each writer method returns the writer. Line ends differ by
    // element: div and span write none on either tag, nobr only after its end tag, and block tags
    // after both. White space inside inline elements can show on the page, so these differences
    // are part of what is checked.
    CheckTable({
        {"div", [](q9wHtml &h) { h.Div("id1", "c", "s").DivEnd(); },
         "<div id=\"id1\" class=\"c\" style=\"s\"></div>"},
        {"span", [](q9wHtml &h) { h.Span("c", nullptr, "i").SpanEnd(); },
         "<span class=\"c\" id=\"i\"></span>"},
        {"font", [](q9wHtml &h) { h.Font("2", "red").FontEnd(); },
         "<font size=\"2\" color=\"red\">\n</font>\n"},
        {"tags", [](q9wHtml &h) { h.StartTag("b").EndTag("b"); }, "<b>\n</b>\n"},
        {"pre", [](q9wHtml &h) { h.Pre("code", "n").PreEnd(); },
         "<pre class=\"code\" name=\"n\">\n</pre>\n"},
        {"p br", [](q9wHtml &h) { h.P().Br(); }, "<p>\n<br>\n"},
        {"hr", [](q9wHtml &h) { h.Hr("80%").Hr(); }, "<hr width=\"80%\">\n<hr>\n"},
        {"nobr", [](q9wHtml &h) { h.Nobr().NobrEnd(); }, "<nobr></nobr>\n"},
        {"dl", [](q9wHtml &h) { h.Dl().Dt().Dd().DlEnd(); }, "<dl>\n<dt>\n<dd>\n</dl>\n"},
    });
    // The same two calls as in the font row, without the line ends.
    EXPECT_EQ(Write([](q9wHtml &h) { h.Font("2").FontEnd(); }, 1), "<font size=\"2\"></font>");
}

TEST(q9wHtml, LinksAndImages)
{
    // An image always gets alt and title, both from one argument and empty when it is null, while
    // height and width appear only if given. The anchor's last two arguments are a free attribute
    // name and its value; a name without a value is dropped, as the second row shows.
    CheckTable({
        {"anchor",
         [](q9wHtml &h) {
             // The ampersand in the url is written as an entity in the href, which a browser turns
             // back when the link is followed.
             h.Anchor("/x?ac=1&b=2", "n", "c", "over()", "t", "i", "target", "_blank").AnchorEnd();
         },
         "<a href=\"/x?ac=1&amp;b=2\" name=\"n\" class=\"c\" onmouseover=\"over()\" title=\"t\" "
         "id=\"i\" target=\"_blank\"></a>\n"},
        {"anchor, extra without value", [](q9wHtml &h) { h.Anchor("/x", 0, 0, 0, 0, 0, "x"); },
         "<a href=\"/x\">"},
        {"img height only", [](q9wHtml &h) { h.Img("/i", "17", nullptr, "alt", 0); },
         "<img src=\"/i\" height=\"17\" alt=\"alt\" title=\"alt\">"},
        {"img neither", [](q9wHtml &h) { h.Img("/i", nullptr, nullptr, nullptr, 0); },
         "<img src=\"/i\" alt=\"\" title=\"\">"},
        {"img all", [](q9wHtml &h) { h.Img("/i", "1", "2", "a", 1, "3", "4", "top", "c", "d"); },
         "<img src=\"/i\" height=\"1\" width=\"2\" border=\"0\" alt=\"a\" title=\"a\" "
         "vspace=\"3\" hspace=\"4\" align=\"top\" class=\"c\" id=\"d\">"},
    });
    EXPECT_EQ(Write([](q9wHtml &h) { h.Anchor("/x").AnchorEnd(); }, 1), "<a href=\"/x\"></a>");
}

// Values cannot leave their double quotes, whatever a caller passes.
TEST(q9wHtml, AttributeValuesStayQuoted)
{
    // In these rows the double quote is the character that gets replaced, because it alone can end
    // a double-quoted value; angle brackets pass unchanged. Text that already holds entities is
    // not escaped a second time, so a caller may pass prepared text as a title.
    CheckTable({
        {"href", [](q9wHtml &h) { h.Anchor("x\" onclick=\"evil()"); },
         "<a href=\"x&quot; onclick=&quot;evil()\">"},
        {"option", [](q9wHtml &h) { h.Option(1, "a b\"><script>"); },
         "<Option selected value=\"a b&quot;><script>\">\n"},
        {"hidden", [](q9wHtml &h) { h.HiddenInput("k", "v\"><x"); },
         "<Input type=\"hidden\" name=\"k\" value=\"v&quot;><x\">\n"},
        {"img alt", [](q9wHtml &h) { h.Img("/i", nullptr, nullptr, "\"", 0); },
         "<img src=\"/i\" alt=\"&quot;\" title=\"&quot;\">"},
        {"escaped text passes",
         [](q9wHtml &h) { h.Anchor(nullptr, nullptr, nullptr, nullptr, "a &amp; &lt;b&gt;"); },
         "<a title=\"a &amp; &lt;b&gt;\">"},
    });
}

TEST(q9wHtml, Text)
{
    // The layers nest in a fixed order whatever is left out: the tag outside, then the font, then
    // the label, then the text. The font appears if either a size or a color is given, and a label
    // holds the text without a line end of its own.
    CheckTable({
        {"plain", [](q9wHtml &h) { h.Text("hi"); }, "hi\n"},
        {"tag", [](q9wHtml &h) { h.Text("hi", "strike"); }, "<strike>hi\n</strike>\n"},
        {"font and label", [](q9wHtml &h) { h.Text("hi", nullptr, "2", "red", "f1"); },
         "<Font size=\"2\" color=\"red\">\n<label for=\"f1\">hi</label>\n</Font>\n"},
        {"all", [](q9wHtml &h) { h.Text("hi", "b", nullptr, "red", "f"); },
         "<b><Font color=\"red\">\n<label for=\"f\">hi</label>\n</Font>\n</b>\n"},
    });
    // Compact output has the same nesting with all line ends gone.
    EXPECT_EQ(Write([](q9wHtml &h) { h.Text("hi", "b", "2", nullptr, "f"); }, 1),
              "<b><Font size=\"2\"><label for=\"f\">hi</label></Font></b>");
}

TEST(q9wHtml, TextWithLink)
{
    // Only the text before the first link and after the last one is wrapped in a label, so a click
    // on a link follows it instead of choosing the form field. With two links the text between
    // them stays bare. An end tag without a start tag makes the text go out unlabelled, and so
    // does an image that comes first.
    CheckTable({
        {"no link", [](q9wHtml &h) { h.TextWithLink("plain", "f"); },
         "<label for=\"f\">plain</label>\n"},
        {"end without start", [](q9wHtml &h) { h.TextWithLink("x</a>", "f"); }, "x</a>\n"},
        {"three parts", [](q9wHtml &h) { h.TextWithLink("see <a href=\"u\">it</a>.", "f"); },
         "<label for=\"f\">see </label><a href=\"u\">it</a><label for=\"f\">.</label>\n"},
        {"link first", [](q9wHtml &h) { h.TextWithLink("<a href=\"u\">it</a> now", "f"); },
         "<a href=\"u\">it</a><label for=\"f\"> now</label>\n"},
        {"link last", [](q9wHtml &h) { h.TextWithLink("go <a href=\"u\">it</a>", "f"); },
         "<label for=\"f\">go </label><a href=\"u\">it</a>\n"},
        {"image first",
         [](q9wHtml &h) { h.TextWithLink("<img src=\"i\"> <a href=\"u\">it</a>!", "f"); },
         "<img src=\"i\"> <a href=\"u\">it</a><label for=\"f\">!</label>\n"},
        {"two links",
         [](q9wHtml &h) { h.TextWithLink("a <a href=\"1\">x</a> b <a href=\"2\">y</a> c", "f"); },
         "<label for=\"f\">a </label><a href=\"1\">x</a> b <a href=\"2\">y</a>"
         "<label for=\"f\"> c</label>\n"},
    });
    // A writer of its own, since Write would discard it before its state could be read. The pieces
    // of a linked text are joined without line ends, and the setting must be 0 again afterwards or
    // later calls would lose theirs.
    q9wHtml h;
    h.TextWithLink("see <a href=\"u\">it</a>.", "f");
    EXPECT_EQ(h.compact, 0) << "the writer's own setting comes back";
}

// Null and empty values differ: an empty string writes value="" while null writes no value
// attribute. A select size of 0 is left out, and a form without an action is a bare tag with no
// method or encoding.
TEST(q9wHtml, Forms)
{
    // A radio button without a given id takes its value as id, because the buttons of one group
    // share a name and ids made from it would repeat. A checkbox takes its name instead. The
    // password field turns autocomplete off on its own, whereas the general input writes it only
    // when asked.
    CheckTable({
        {"form", [](q9wHtml &h) { h.Form("/x?ac=5", "Run").FormEnd(); },
         "<Form method=\"POST\" enctype=\"application/x-www-form-urlencoded\" "
         "action=\"/x?ac=5\" name=\"Run\">\n</Form>\n"},
        {"form bare", [](q9wHtml &h) { h.Form(nullptr); }, "<Form>\n"},
        {"select", [](q9wHtml &h) { h.Select("s", 6, 1, "ch()", "fo()", "i").SelectEnd(); },
         "<Select name=\"s\" size =\"6\" multiple onChange=\"ch()\" onFocus=\"fo()\" id "
         "=\"i\">\n</Select>\n"},
        {"select plain", [](q9wHtml &h) { h.Select("s", 0, 0); }, "<Select name=\"s\">\n"},
        {"option", [](q9wHtml &h) { h.Option(0, "v").Option(1, nullptr); },
         "<Option value=\"v\">\n<Option selected>\n"},
        {"textarea", [](q9wHtml &h) { h.TextArea("Edit", 25, 90, "c()").TextAreaEnd(); },
         "<TextArea name=\"Edit\" rows=\"25\" cols=\"90\" onClick=\"c()\">\n</TextArea>\n"},
        {"input all",
         [](q9wHtml &h) { h.Input("text", "n", "v", 1, 8, "i", "c()", "f()", "b()", "off"); },
         "<Input type=\"text\" name=\"n\" value=\"v\" size=\"8\" checked id=\"i\" "
         "onClick=\"c()\" onFocus=\"f()\" onBlur=\"b()\" autocomplete=\"off\">\n"},
        {"text input", [](q9wHtml &h) { h.TextInput("q9", "", 40); },
         "<Input type=\"text\" name=\"q9\" value=\"\" size=\"40\">\n"},
        {"password", [](q9wHtml &h) { h.PasswordInput("p", nullptr, 25); },
         "<Input type=\"password\" name=\"p\" size=\"25\" autocomplete=\"off\">\n"},
        {"submit", [](q9wHtml &h) { h.SubmitButton(nullptr, "Go"); },
         "<Input type=\"submit\" value=\"Go\">\n"},
        {"reset", [](q9wHtml &h) { h.ResetButton("Clear"); },
         "<Input type=\"reset\" value=\"Clear\">\n"},
        {"radio id from value", [](q9wHtml &h) { h.RadioButton("Option", "rev", 1, "s()"); },
         "<Input type=\"radio\" name=\"Option\" value=\"rev\" checked id=\"rev\" "
         "onClick=\"s()\">\n"},
        {"radio id given", [](q9wHtml &h) { h.RadioButton("o", "v", 0, nullptr, "x"); },
         "<Input type=\"radio\" name=\"o\" value=\"v\" id=\"x\">\n"},
        {"checkbox id from name", [](q9wHtml &h) { h.CheckBox("Force", "force", 0); },
         "<Input type=\"checkbox\" name=\"Force\" value=\"force\" id=\"Force\">\n"},
    });
}

TEST(q9wHtml, Login)
{
    // Leaves the form and the table open; LoginButtons writes the last rows and closes both, so
    // the two have to be called in this order. The script that sets the focus comes after the user
    // name field, since the element must exist before it can be looked up.
    std::string fields = Write([](q9wHtml &h) { h.LoginFields("/?ac=168"); });
    EXPECT_EQ(fields, "<Form method=\"POST\" enctype=\"application/x-www-form-urlencoded\" "
                      "action=\"/?ac=168\" name=\"l\">\n"
                      "<Table Cellpadding=\"5\" Cellspacing=\"0\">\n<tr>\n<td>\nUser name:\n</td>\n"
                      "<td>\n<Input type=\"text\" name=\"u\" size=\"25\" id=\"user\" "
                      "autocomplete=\"off\">\n"
                      "<script language=\"JavaScript\" type=\"text/javascript\">\n"
                      "if(document.getElementById) document.getElementById('user').focus();\n"
                      "</script>\n</td>\n</tr>\n<tr>\n<td>\nPassword:&nbsp;\n</td>\n<td>\n"
                      "<Input type=\"password\" name=\"p\" size=\"25\" autocomplete=\"off\">\n"
                      "</td>\n</tr>\n");
    // The url to return to after login travels in a hidden field. It is escaped more strictly than
    // the ordinary hidden input above: slashes and angle brackets become entities too.
    std::string buttons = Write([](q9wHtml &h) { h.LoginButtons("/@md=d@//d/?ac=83&a=\"<x>"); });
    EXPECT_EQ(buttons, "<tr>\n<td>\n</td>\n<td>\n<Input type=\"submit\" name=\"Submit\" "
                       "value=\"Log In\">\n</td>\n</tr>\n"
                       "<Input type=\"hidden\" name=\"orgurl\" "
                       "value=\"&#x2F;@md=d@&#x2F;&#x2F;d&#x2F;?ac=83&amp;a=&quot;&lt;x&gt;\">\n"
                       "</Table>\n</Form>\n");
    // For these three actions no return url is written, but the buttons must still close the form.
    for (const char *url : {"/x?ac=168", "/x?ac=202", "/x?ac=0"}) {
        std::string out = Write([url](q9wHtml &h) { h.LoginButtons(url); });
        EXPECT_EQ(out.find("orgurl"), std::string::npos) << url;
        EXPECT_NE(out.find("</Form>"), std::string::npos) << url;
    }
}

TEST(q9wHtml, SelectAllScript)
{
    // Without a field name the script takes every box of the form except the one named ByPath;
    // with a name it takes only the boxes that bear it. The last argument decides whether the
    // master box starts checked, as the two outputs below show.
    std::string all = Write([](q9wHtml &h) { h.SelectAllScript("files", nullptr, 1); });
    EXPECT_EQ(all.find("<script language=javascript>\n"), 0u);
    EXPECT_NE(all.find("document.forms['files']"), std::string::npos);
    EXPECT_NE(all.find("e.name!='ByPath'"), std::string::npos);
    EXPECT_NE(all.find("value=\"checked\" checked onClick=\"CA(0)\" "
                       "title=\"Select or de-select all files\""),
              std::string::npos);
    EXPECT_NE(all.find("select all files</label>"), std::string::npos);
    EXPECT_NE(all.find("/clearpixelIcon?ac=20\" height=\"2\""), std::string::npos);
    std::string field = Write([](q9wHtml &h) { h.SelectAllScript("f", "Sel", 0); });
    EXPECT_NE(field.find("e.name=='Sel'"), std::string::npos);
    EXPECT_EQ(field.find("ByPath"), std::string::npos);
    EXPECT_EQ(field.find(" checked onClick"), std::string::npos);
    // Names reach the script only as escaped string contents.
    std::string hostile = Write([](q9wHtml &h) { h.SelectAllScript("a'];</script><b>", "x'", 0); });
    EXPECT_NE(hostile.find("document.forms['a\\x27];\\x3C/script\\x3E\\x3Cb\\x3E']"),
              std::string::npos);
    EXPECT_NE(hostile.find("e.name=='x\\x27'"), std::string::npos);
    EXPECT_EQ(hostile.find("</script><b>"), std::string::npos);
}

TEST(q9wHtml, HeadLines)
{
    // For SetCookie the flags after the value are, in order: remove the cookie, end the head with
    // an empty line, leave out the expiry, and, for https, add Secure. Removing writes a date in
    // 1999 and takes precedence over leaving the expiry out. Login cookies get HttpOnly and
    // SameSite, while settings cookies such as Filters and States do not. ContentLength and
    // RedirectHead end the head, so no header may follow them.
    CheckTable({
        {"status 200", [](q9wHtml &h) { h.StatusLine(200); }, "HTTP/1.0 200 OK\r\n"},
        {"status 301 keeps the phrase", [](q9wHtml &h) { h.StatusLine(301); },
         "HTTP/1.0 301 OK\r\n"},
        {"authenticate", [](q9wHtml &h) { h.AuthenticateHead(); },
         "HTTP/1.0 401 Authenticate\r\nWWW-Authenticate: Basic realm=\"Q9Web\"\r\n"},
        {"server", [](q9wHtml &h) { h.ServerHeader(); },
         "Server: Q9Web/2012.1/FREEBSD70X86/538104\r\n"},
        {"cache control", [](q9wHtml &h) { h.CacheControl(86400); },
         "Cache-Control: max-age=86400\r\n"},
        {"content type", [](q9wHtml &h) { h.ContentType("text/html", 0, nullptr); },
         "Content-Type: text/html \r\n"},
        {"content type with charset, ending the head",
         [](q9wHtml &h) { h.ContentType("text/html", 1, "utf-8"); },
         "Content-Type: text/html; charset=utf-8 \r\n\r\n"},
        {"content length ends the head", [](q9wHtml &h) { h.ContentLength(0); },
         "Content-Length: 0\r\n\r\n"},
        {"redirect", [](q9wHtml &h) { h.RedirectHead("http://h/@md=d@//depot/"); },
         "Content-Length: 0\r\nlocation: http://h/@md=d@//depot/\r\n\r\n"},
        {"type then cookie: one empty line, after the cookie",
         [](q9wHtml &h) {
             // The type is written with its end flag at 0 and the cookie with its own at 1. An
             // empty line after the type would close the head and push the cookie line into the
             // body.
             h.ContentType("text/html", 0, nullptr).SetCookie("Filters", "x", 1, 1, 0);
         },
         "Content-Type: text/html \r\nSet-Cookie: Q9WFilters=x; expires=Fri, 1-Dec-1999 "
         "23:59:59 GMT; path=/ \r\n\r\n"},
        {"remove the login cookie of port 8080",
         [](q9wHtml &h) { h.SetCookie("8080", "", 1, 1, 0); },
         "Set-Cookie: Q9W8080=; expires=Fri, 1-Dec-1999 23:59:59 GMT; path=/; HttpOnly; "
         "SameSite=Lax \r\n\r\n"},
        {"remove wins over no expiry", [](q9wHtml &h) { h.SetCookie("States", "5", 1, 0, 1); },
         "Set-Cookie: Q9WStates=5; expires=Fri, 1-Dec-1999 23:59:59 GMT; path=/ \r\n"},
        {"session login cookie, https", [](q9wHtml &h) { h.SetCookie("", "v=", 0, 0, 1, 1); },
         "Set-Cookie: Q9W=v=; path=/; HttpOnly; SameSite=Lax; Secure \r\n"},
    });
}

// Whatever a caller passes, no head line gains a CR or LF, and a cookie
// value gains no attribute.
TEST(q9wHtml, HeadValuesCannotAddLines)
{
    // Two different rules apply. Location and content type simply lose CR and LF, so the rest
    // joins the same line; cookie names and values keep every byte but percent-encode blanks,
    // semicolons, commas, quotes, backslashes, control characters and bytes from 0x80. In the
    // third row ";Domain=x" therefore stays part of the value as "%3BDomain=x". The odd name in
    // the last row is no settings name, so it gets the login attributes.
    CheckTable({
        {"location", [](q9wHtml &h) { h.RedirectHead("/x\r\nSet-Cookie: a=b"); },
         "Content-Length: 0\r\nlocation: /xSet-Cookie: a=b\r\n\r\n"},
        {"content type", [](q9wHtml &h) { h.ContentType("text/html\r\nX: y", 0, "a\nb"); },
         "Content-Type: text/htmlX: y; charset=ab \r\n"},
        {"cookie value",
         [](q9wHtml &h) { h.SetCookie("Defaults", "@a b;Domain=x,\"\\\r\n\x80@", 0, 0, 1); },
         "Set-Cookie: Q9WDefaults=@a%20b%3BDomain=x%2C%22%5C%0D%0A%80@; path=/ \r\n"},
        {"cookie name",
         [](q9wHtml &h) { h.SetCookie("80;\r\nX", "v", 0, 0, 1); },
         "Set-Cookie: Q9W80%3B%0D%0AX=v; path=/; HttpOnly; SameSite=Lax \r\n"},
    });
}

TEST(q9wHtml, CookieDates)
{
    // The rows are chosen for their limits: the epoch, a leap day in a century year, the last
    // second that fits a signed 32-bit time, and the last second of the year 9999. The fourth row
    // starts one second past the 32-bit limit and adds the settings lifetime of 3654 days, which
    // leads from 19 January 2038 to 21 January 2048.
    struct Case {
        int64_t t;
        const char *text;
    } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00"},
        {951782400, "Tue, 29 Feb 2000 00:00:00"},
        {2147483647, "Tue, 19 Jan 2038 03:14:07"},
        {2147483648LL + 315705600, "Tue, 21 Jan 2048 03:14:08"},
        {253402300799LL, "Fri, 31 Dec 9999 23:59:59"},
    };
    for (const Case &c : cases) {
        StrBuf out;
        // The date comes without its time zone; SetCookie writes the " GMT" after it.
        q9wHtml::CookieDate(c.t, out);
        EXPECT_STREQ(out.Text(), c.text) << c.t;
    }
}

// The expiry is the time of writing plus the cookie's lifetime: the
// settings cookies by their exact names, every other name the login
// cookie's.
TEST(q9wHtml, CookieLifetimes)
{
    // 604800 seconds are 7 days and 315705600 are 3654 days. "Filter", "Filters1" and "filters"
    // miss a settings name by one letter, one digit or the case, and so must be treated as login
    // cookies in both lifetime and attributes.
    struct Case {
        const char *name;
        int64_t life;
        bool login;
    } cases[] = {
        {"Defaults", 315705600, false}, {"JobsDefs", 315705600, false},
        {"ChgsDefs", 315705600, false}, {"States", 315705600, false},
        {"Filters", 315705600, false},  {"Filter", 604800, true},
        {"Filters1", 604800, true},     {"filters", 604800, true},
        {"8080", 604800, true},
    };
    for (const Case &c : cases) {
        MicroTime before, after;
        // The clock is read on both sides of the call because the writer reads it in between and a
        // second may pass.
        MicroTime::Now(before);
        std::string line = Write([&](q9wHtml &h) { h.SetCookie(c.name, "v", 0, 0, 0); });
        MicroTime::Now(after);
        std::string tail = c.login ? " GMT; path=/; HttpOnly; SameSite=Lax \r\n" : " GMT; path=/ \r\n";
        bool matched = false;
        // Tries each second the writer could have used. If the clock showed 100 before and 101
        // after, a login cookie may expire at 604900 or 604901, and a match with either is enough.
        for (int64_t t = before.seconds; t <= after.seconds; ++t) {
            StrBuf date;
            q9wHtml::CookieDate(t + c.life, date);
            std::string want =
                std::string("Set-Cookie: Q9W") + c.name + "=v; expires=" + date.Text() + tail;
            matched = matched || line == want;
        }
        EXPECT_TRUE(matched) << c.name << ": " << line;
    }
}

// The paragraph tag written before Reset must be gone, so a writer can serve again without
// carrying over old text.
TEST(q9wHtml, ReuseAfterReset)
{
    q9wHtml h;
    h.P();
    h.Reset();
    h.Br();
    EXPECT_STREQ(h.Text(), "<br>\n");
    EXPECT_EQ(h.request, nullptr);
    EXPECT_EQ(h.separatorPending, 0);
}

} // namespace
