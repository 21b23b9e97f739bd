// A label's display and edit pages, the new-label forms, the label's files
// and the add/replace form, through the real q9web against the model
// depot: the options box, the view choice of a new label, where each form
// posts, the icons and links of each file (and the plain list), files
// added to a label and then replaced through the form's post, and names
// that never reach the server.
#include "web/specs/q9wlabelview.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

// The two rules are static calls that need no server. In these rows the text icon needs a textual
// type (a symlink counts) and an action other than delete; the diff icon needs a revision above 1
// and an action that edits or integrates. So "binary" edited at revision 3 gives a diff but no
// text, and "move/add" gives no diff even at revision 2.
TEST(LabelFiles, IconRules)
{
    // The last two fields are the expected answers for the row: text goes with type and action,
    // diff with revision and action.
    struct Case {
        const char *type, *action;
        int rev;
        bool text, diff;
    } cases[] = {
        {"text", "add", 1, true, false},           {"binary", "edit", 3, false, true},
        {"text", "delete", 4, false, false},       {"xtext", "integrate", 2, true, true},
        {"ktext", "branch", 2, true, false},       {"symlink", "edit", 1, true, false},
        {"unicode", "edit", 2, true, true},        {"utf16", "add", 1, true, false},
        {"binary+F", "move/add", 2, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(q9wLabelFilesPane::ShowsText(c.type, c.action), c.text) << c.type << c.action;
        EXPECT_EQ(q9wLabelFilesPane::ShowsDiff(c.rev, c.action), c.diff) << c.rev << c.action;
    }
}

using LabelPages = SpecPages;

TEST_F(LabelPages, DisplayAndEditPages)
{
    ASSERT_TRUE(StartPages());
    // In the address, the settings stand between "/@" and the next "@", the label name follows as
    // the path, and ac picks the page. Here 16 is the display page, and 117 below is the edit
    // form.
    HttpAnswer shown = Page("/@md=d@/v1?ac=16");
    EXPECT_TRUE(Has(shown.body, "<Title>Q9Web - Label v1 - ")) << shown.body;
    std::string pane = PaneOf(shown.body, "SPEC");
    EXPECT_TRUE(Has(pane, "Label Spec"
                          "ification:"))
        << pane;
    // The line break right after the pre tag is part of the expected markup. An HTML parser drops
    // one leading newline there, so the reader sees the description without a blank first line.
    EXPECT_TRUE(Has(pane, "<pre class=\"normal\">\nFirst.\n</pre>")) << pane;

    std::string v1 = PaneOf(Page("/@md=d@/v1?ac=117").body, "SPEC");
    EXPECT_TRUE(Has(v1, "Edit Label Spec:")) << v1;
    // The form posts to a relative address that carries the label's name, so a save goes back to
    // the same label.
    EXPECT_TRUE(Has(v1, "action=\"v1?ac=119\" name=\"spec\"")) << v1;
    EXPECT_TRUE(Has(v1, "v1<Input type=\"hidden\" name=\"Label\" value=\"v1\">")) << v1;
    EXPECT_TRUE(Has(v1, "<Input type=\"checkbox\" name=\"Options\" value=\"locked\" checked "
                        "id=\"locked\">\n<label for=\"locked\">locked</label>"))
        << v1;
    // An existing label gets no view choice: ViewOpt is a hidden field fixed to "selected", so the
    // posted View text is what counts. Slashes appear as character references, which a browser
    // turns back into "/" before it posts.
    EXPECT_TRUE(Has(v1, "<Input type=\"hidden\" name=\"ViewOpt\" value=\"selected\">\n"
                        "<TextArea name=\"View\" rows=\"6\" cols=\"72\">\n"
                        "&#x2F;&#x2F;depot&#x2F;...\n</TextArea>"))
        << v1;
    // The label open is not locked. The string has id directly after value, so it cannot match a
    // ticked box, where "checked" stands between the two.
    std::string open = PaneOf(Page("/@md=d@/open?ac=117").body, "SPEC");
    EXPECT_TRUE(Has(open, "value=\"locked\" id=\"locked\">")) << open;
}

TEST_F(LabelPages, NewLabelForms)
{
    ASSERT_TRUE(StartPages());
    // The folder in cd is what produces the radio choice "in" checked below, together with a
    // hidden dirVal that carries the folder's view line, //depot/main/...
    std::string fresh = PaneOf(Page("/@md=d&cd=//depot/main/@/?ac=115").body, "SPEC");
    EXPECT_TRUE(Has(fresh, "Create Label Spec:")) << fresh;
    EXPECT_TRUE(Has(fresh, "action=\"?ac=119\" name=\"spec\"")) << fresh;
    EXPECT_TRUE(Has(fresh, "<Input type=\"text\" name=\"Label\" value=\"\"")) << fresh;
    EXPECT_TRUE(Has(fresh, "<Input type=\"radio\" name=\"ViewOpt\" value=\"in\" checked "
                           "id=\"ViewOptin\">\n<label for=\"ViewOptin\">&#x2F;&#x2F;depot&#x2F;"
                           "main&#x2F;...</label>\n<Input type=\"hidden\" name=\"dirVal\" "
                           "value=\"&#x2F;&#x2F;depot&#x2F;main&#x2F;...\">"))
        << fresh;
    // With id directly after value, this matches an unticked radio button: the typed view is
    // offered too, but the folder is the default.
    EXPECT_TRUE(Has(fresh, "value=\"selected\" id=\"ViewOptselected\">")) << fresh;
    // In workspace mode only the hidden choice.
    std::string workspace = PaneOf(Page("/@md=w&cd=//depot/main/@/?ac=115").body, "SPEC");
    // The same folder is given in cd, so the difference from the form above comes from md=w alone.
    EXPECT_TRUE(Has(workspace, "<Input type=\"hidden\" name=\"ViewOpt\" value=\"selected\">"))
        << workspace;
    EXPECT_FALSE(Has(workspace, "ViewOptin"));

    std::string templ = PaneOf(Page("/@md=d@/v1?ac=116").body, "SPEC");
    EXPECT_TRUE(Has(templ, "Use Label v1 as Template:")) << templ;
    // The extra lac=116 in the post address is the ac of this template page, and no label name
    // stands before the "?", since the new label has none yet.
    EXPECT_TRUE(Has(templ, "action=\"?ac=119&amp;lac=116\" name=\"spec\"")) << templ;
    EXPECT_TRUE(Has(templ, "<Input type=\"text\" name=\"Label\" value=\"\"")) << templ;
    // Each of the three forms ran one "label -o", in the order of the requests. A fixed unlikely
    // name stands in for the label still to be named, and it must not leak into the form, which is
    // why the Name fields above are checked to be blank. The template form adds "-t v1" to the
    // same command.
    EXPECT_EQ(CommandArgs("label"),
              (std::vector<std::string>{"-o xxx_An_Unlikely_SPEC_Name_xxx",
                                        "-o xxx_An_Unlikely_SPEC_Name_xxx",
                                        "-o -t v1 xxx_An_Unlikely_SPEC_Name_xxx"}));
}

// The item of a file on the label's files page, from "<dd>" to its line end.
std::string Item(const std::string &pane, const std::string &path)
{
    // The path must be given as the page shows it, already HTML-escaped. The slash in front and
    // the closing tag behind tie the match to a whole trailing path, so "a.txt" does not match
    // "aa.txt"; with several files of that name, the first one wins unless the caller adds the
    // folder.
    size_t at = pane.find("&#x2F;" + path + "</a>");
    if (at == std::string::npos)
        return "";
    // The search hits the link's text in the middle of the item, so it steps back to the tag that
    // opens the item to take in the icons before it. The result stops short of the newline.
    size_t begin = pane.rfind("<dd>", at);
    return pane.substr(begin, pane.find('\n', at) - begin);
}

TEST_F(LabelPages, FilesPageLinksEachRevision)
{
    ASSERT_TRUE(StartPages());
    std::string pane = PaneOf(Page("/@md=d@/v1?ac=118").body, "LABELFILES");
    EXPECT_TRUE(Has(pane, "<span class=\"title\">View Files in Label v1:</span>")) << pane;
    std::string text = Item(pane, "a.txt");
    // The label holds a.txt at revision 2, and the text link names that revision instead of
    // leaving it to the head.
    EXPECT_TRUE(Has(text, "<a href=\"depot/main/a.txt?ac=64&amp;rev1=2\" title=\"View file text\">"
                          "<img src=\"/showtextsmallIcon?ac=20\""))
        << text;
    // The diff compares the labelled revision with the one before it: 2 against 1, so rev1=1 and
    // rev2=2.
    EXPECT_TRUE(Has(text, "<a href=\"depot/main/a.txt?ac=19&amp;rev1=1&amp;rev2=2\"><img "
                          "src=\"/rundiffprevsmallIcon?ac=20\" height=\"18\" width=\"25\" "
                          "border=\"0\" alt=\"Diff rev #1 vs. rev #2\""))
        << text;
    EXPECT_TRUE(Has(text, "<a href=\"depot/main/a.txt?ac=22\">&#x2F;&#x2F;depot&#x2F;main&#x2F;"
                          "a.txt</a>#2"))
        << text;
    // An added binary file: two blank places, then its path.
    std::string binary = Item(pane, "b.bin");
    // b.bin fails both icon rules: its type is not text, and an added first revision has nothing
    // before it to compare with.
    EXPECT_FALSE(Has(binary, "showtextsmallIcon")) << binary;
    EXPECT_FALSE(Has(binary, "rundiffprevsmallIcon")) << binary;
    size_t blanks = 0;
    // The assignment inside the condition moves at to each match, and ++at steps past its first
    // character so that the next search finds a later one.
    for (size_t at = 0; (at = binary.find("/clearpixelIcon?ac=20", at)) != std::string::npos; ++at)
        ++blanks;
    EXPECT_EQ(blanks, 2u) << binary;

    // The history link leads to the file's history (whose page first
    // sends the browser to its own address).
    HttpAnswer page = Page("/@md=d@/v1?ac=118");
    // The file links are relative, so they only mean something together with the page's Base
    // address. The test joins the two by hand as a browser would.
    size_t base = page.body.find("<Base href=\"");
    ASSERT_NE(base, std::string::npos);
    // 12 is the length of the searched text up to and including the opening quote, so base now
    // points at the address itself.
    base += 12;
    std::string folder = page.body.substr(base, page.body.find('"', base) - base);
    // Page takes a path on the server, so the scheme and host in front of "/@" are cut off.
    folder = folder.substr(folder.find("/@"));
    HttpAnswer history = Page(folder + "depot/main/a.txt?ac=22");
    // One redirect is followed by hand. The pointer to the header is checked before it is used, as
    // the answer may carry no location.
    if (history.status == 302) {
        const std::string *location = history.Header("location");
        ASSERT_NE(location, nullptr);
        history = Page(location->substr(location->find("/@")));
    }
    EXPECT_EQ(history.status, 200);
    EXPECT_TRUE(Has(history.body, "Edit.")) << history.body;

    // The plain list.
    std::string plain = PaneOf(Page("/@md=d@/v1?ac=184").body, "LABELFILES");
    // In the plain list the revision follows the path directly and the line ends there, without a
    // link between them.
    EXPECT_TRUE(Has(plain, "<dd>&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt#2\n")) << plain;
    EXPECT_FALSE(Has(plain, "<a "));

    // From the workspace the links switch to the depot view.
    std::string fromWorkspace = PaneOf(Page("/@md=w@/v1?ac=118").body, "LABELFILES");
    // A relative link would inherit md=w from the page's address. So from the workspace each link
    // is written out in full with md=d, and names the file by its depot path after the settings.
    EXPECT_TRUE(Has(fromWorkspace, "<a href=\"/@md=d&amp;cd=//&amp;c=")) << fromWorkspace;
    EXPECT_TRUE(Has(fromWorkspace, "@//depot/main/a.txt?ac=22\">")) << fromWorkspace;
    EXPECT_FALSE(Has(fromWorkspace, "md=w")) << fromWorkspace;
    EXPECT_FALSE(Has(fromWorkspace, "href=\"depot/")) << fromWorkspace;

    // An empty label, and one the server does not know.
    // The server's own note is all an empty label shows.
    std::string empty = PaneOf(Page("/@md=d@/open?ac=118").body, "LABELFILES");
    // The message comes through as plain text, in contrast to the unknown label below, whose
    // answer is shown in red as an error.
    EXPECT_TRUE(Has(empty, "@open - no file(s) at that revision.")) << empty;
    EXPECT_FALSE(Has(empty, "<a "));
    std::string unknown = PaneOf(Page("/@md=d@/nolabel?ac=118").body, "LABELFILES");
    EXPECT_TRUE(Has(unknown, "<dd><Font color=\"red\">")) << unknown;
    // Index 0 is the first "files" command of this test, run for the first page requested. The
    // label is passed as a revision specifier without a path, "@v1", which covers the files in the
    // label.
    EXPECT_EQ(CommandArgs("files")[0], "@v1");
}

TEST_F(LabelPages, AddReplaceForm)
{
    ASSERT_TRUE(StartPages());
    // No cd is given here, so there is no current folder; the second request below differs in
    // that.
    std::string root = PaneOf(Page("/@md=d@/v1?ac=113").body, "LABELREPLACE");
    EXPECT_TRUE(Has(root, "Add/Replace Files for v1:")) << root;
    // The form's name matters beyond the markup: the onClick scripts further down look the form up
    // as document.forms['Run'].
    EXPECT_TRUE(Has(root, "action=\"v1?ac=120\" name=\"Run\"")) << root;
    EXPECT_TRUE(Has(root, "name=\"Option\" value=\"default\" checked id=\"default\"")) << root;
    EXPECT_TRUE(Has(root, "name=\"OptionLS\" value=\"default\" checked id=\"Replace label "
                          "contents completely\""))
        << root;
    // Clicking into the revision field also selects the "at" radio button, so a typed value is not
    // left beside a different choice.
    EXPECT_TRUE(Has(root, "<Input type=\"text\" name=\"atVal\" size=\"20\" "
                          "onClick=\"setCheckedValue(document.forms['Run'].elements['Option'], "
                          "'at')\">"))
        << root;
    // Without a folder, "all" is offered but not ticked, there is no folder list, and "selected"
    // is the default. A careless submit therefore does not take in the whole depot.
    EXPECT_TRUE(Has(root, "name=\"Files\" value=\"all\" id=\"Filesall\"")) << root;
    EXPECT_FALSE(Has(root, "name=\"dirVal\""));
    EXPECT_TRUE(Has(root, "name=\"Files\" value=\"selected\" checked id=\"Filesselected\""));
    EXPECT_TRUE(Has(root, "<TextArea name=\"File\" rows=\"10\" cols=\"40\" "
                          "onClick=\"setCheckedValue(document.forms['Run'].elements['Files'], "
                          "'selected')\">"))
        << root;
    EXPECT_TRUE(Has(root, "Click <a href=\"v1?ac=118\">here</a> to see the list of files "
                          "currently in label \"v1\"."))
        << root;
    EXPECT_TRUE(Has(root, "<Input type=\"submit\" name=\"labelsync\" value=\"Add/Replace\">"));
    std::string folder = PaneOf(Page("/@md=d&cd=//depot/main/@/v1?ac=113").body, "LABELREPLACE");
    // With a current folder the form gains the choice "Files in", and dirVal becomes a list to
    // pick from, unlike the hidden field of the new-label form.
    EXPECT_TRUE(Has(folder, "<label for=\"Filesin\">Files in &#x2F;&#x2F;depot&#x2F;main&#x2F;"))
        << folder;
    EXPECT_TRUE(Has(folder, "<Select name=\"dirVal\"")) << folder;
}

TEST_F(LabelPages, FilesAddedToALabelAndReplacedShowOnItsPage)
{
    ASSERT_TRUE(StartPages());
    // Reads a label's files back from the plain list, each as the page shows it, such as
    // "&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt#2".
    auto files = [this](const char *label) {
        std::string pane =
            PaneOf(Page(std::string("/@md=d@/") + label + "?ac=184").body, "LABELFILES");
        std::vector<std::string> out;
        // Asking for an escaped slash right after the tag leaves out items that hold a message
        // instead of a path, so a label without files gives an empty vector. The 4 is the length
        // of the tag.
        for (size_t at = 0; (at = pane.find("<dd>&#x2F;", at)) != std::string::npos; at += 4)
            out.push_back(pane.substr(at + 4, pane.find('\n', at) - at - 4));
        return out;
    };
    auto post = [this](const char *option, const char *file) {
        // The body is put together as a browser would send it, so file must arrive already
        // URL-encoded. formActions lists both buttons, and the pressed one is told by its own
        // field, here labelsync.
        std::string body = std::string("Option=head&atVal=&OptionLS=") + option +
                           "&Path=%2F%2F&Files=selected&File=" + file +
                           "&formActions=preview&formActions=labelsync&labelsync=Add%2FReplace";
        return PostForm("/@md=d@/open?ac=120", body);
    };
    EXPECT_TRUE(files("open").empty());
    EXPECT_EQ(post("add", "%2F%2Fdepot%2Fmain%2Fa.txt").status, 200);
    EXPECT_EQ(post("add", "%2F%2Fdepot%2Frel%2Fa.txt").status, 200);
    // Option=head takes the latest revisions, 2 for main/a.txt and 1 for rel/a.txt. The second add
    // keeps the first file.
    EXPECT_EQ(files("open"), (std::vector<std::string>{"&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt#2",
                                                       "&#x2F;&#x2F;depot&#x2F;rel&#x2F;a.txt#1"}));
    // Replacing the files under //depot/main/ by those of change 1.
    std::string replace = "Option=at&atVal=1&OptionLS=default&Path=%2F%2F&Files=selected&"
                          "File=%2F%2Fdepot%2Fmain%2F...&formActions=preview&"
                          "formActions=labelsync&labelsync=Add%2FReplace";
    EXPECT_EQ(PostForm("/@md=d@/open?ac=120", replace).status, 200);
    EXPECT_EQ(files("open"), (std::vector<std::string>{"&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt#1",
                                                       "&#x2F;&#x2F;depot&#x2F;main&#x2F;b.bin#1",
                                                       "&#x2F;&#x2F;depot&#x2F;rel&#x2F;a.txt#1"}));
    // Removing files.
    EXPECT_EQ(post("remove", "%2F%2Fdepot%2Frel%2F...").status, 200);
    // The pattern rel/... takes out the one file under it and leaves the other two at their
    // revisions.
    EXPECT_EQ(files("open"),
              (std::vector<std::string>{"&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt#1",
                                        "&#x2F;&#x2F;depot&#x2F;main&#x2F;b.bin#1"}));
}

// A preview of an add or a replace runs "labelsync -n" and shows what it
// would do: the label keeps its files and its update date.
TEST_F(LabelPages, APreviewChangesNothing)
{
    ASSERT_TRUE(StartPages());
    // Both modes are previewed, because they differ in the command: "add" gives "-a", "default"
    // gives no flag. The pressed button is now the preview field, which brings in "-n".
    for (const char *option : {"add", "default"}) {
        std::string body = std::string("Option=at&atVal=1&OptionLS=") + option +
                           "&Path=%2F%2F&Files=selected&File=%2F%2Fdepot%2Fmain%2F..."
                           "&formActions=preview&formActions=labelsync"
                           "&preview=Preview+Add%2FReplace";
        HttpAnswer a = PostForm("/@md=d@/v1?ac=120", body);
        EXPECT_EQ(a.status, 200) << option;
        // v1 holds a.txt at 2, so asking for change 1 has something to report: the file would move
        // to revision 1.
        EXPECT_TRUE(Has(a.body, "a.txt#1 - updated")) << option << "\n" << a.body;
    }
    EXPECT_EQ(CommandArgs("labelsync"), (std::vector<std::string>{"-n -a -l v1 //depot/main/...@1",
                                                                  "-n -l v1 //depot/main/...@1"}));
    // The label's lines of the saved state: its own, then its indented ones.
    const std::string &state = server.ModelState();
    // The newline in front ties the match to the start of a line, so mentions of the label
    // elsewhere are passed over.
    size_t at = state.find("\nlabel v1 ");
    ASSERT_NE(at, std::string::npos) << state;
    size_t end = at + 1;
    // Each pass moves end to the start of the next line. It stops at the first line not indented
    // by four spaces, which belongs to the next record.
    do
        end = state.find('\n', end) + 1;
    while (state.compare(end, 4, "    ") == 0);
    // The cut keeps the last line's newline, so the search for a whole line below also works when
    // that line is the final one.
    std::string label = state.substr(at + 1, end - at - 1);
    // The date is looked for in the first line alone, where the label's own fields stand, so no
    // indented line can satisfy the check by chance.
    EXPECT_TRUE(Has(label.substr(0, label.find('\n')), " update=1296604800 ")) << label;
    EXPECT_TRUE(Has(label, "\n    file //depot/main/a.txt 2\n")) << label;
}

// Saving the label form: the confirmation names the label as a link to
// its page, and that page shows what was saved, for a changed label, an
// unchanged one and a new one.
TEST_F(LabelPages, SavedLabelIsLinkedToItsPage)
{
    ASSERT_TRUE(StartPages());
    // The order of the rows matters. The second posts the same values as the first and expects
    // "not changed", which holds only because the first has already saved them.
    struct Case {
        const char *target;
        const char *label;
        const char *description; // posted, URL-encoded
        const char *shown;       // the description on the label's page
        const char *result;      // the server's word after the link
    } cases[] = {
        {"/@md=d@/open?ac=119", "open", "Reopened%20%3Cnow%3E.", "Reopened &lt;now&gt;.",
         " saved."},
        {"/@md=d@/open?ac=119", "open", "Reopened%20%3Cnow%3E.", "Reopened &lt;now&gt;.",
         " not changed."},
        {"/@md=d@//depot/?ac=119", "fresh&amp;1", "Made%20here.", "Made here.", " saved."},
    };
    // The third name is literally "fresh&amp;1", text that looks like an escaped "&". It shows up
    // escaping that is left out or done once too often.
    for (const Case &c : cases) {
        std::string label = c.label;
        std::string encoded;
        // "&" would end the field in a form body, so it must be encoded. "fresh&amp;1" is sent as
        // "fresh%26amp%3B1".
        for (char ch : label)
            encoded += ch == '&'   ? std::string("%26")
                       : ch == ';' ? std::string("%3B")
                                   : std::string(1, ch);
        std::string body = "Label=" + encoded + "&Owner=bob&Description=" + c.description +
                           "&Options=unlocked&ViewOpt=all&View=%2F%2Fdepot%2F...";
        HttpAnswer a = PostForm(c.target, body);
        ASSERT_EQ(a.status, 200) << c.target;
        // The name as the page shows it, then the server's word.
        std::string shown;
        // The page escapes the name's own "&" once more, so "fresh&amp;1" must appear as
        // "fresh&amp;amp;1".
        for (char ch : label)
            shown += ch == '&' ? std::string("&amp;") : std::string(1, ch);
        // The command names the label, wherever the form was posted from.
        EXPECT_TRUE(Has(a.body, "<dd>\nLabel " + shown + "\n")) << a.body;
        // The link's text, its end and the server's word are matched as one string, so the word
        // has to follow this label's link directly.
        size_t text = a.body.find("\">" + shown + "</a>" + c.result);
        ASSERT_NE(text, std::string::npos) << label << "\n" << a.body;
        // From the link's text, the nearest anchor before it is the one that holds it. The 9 below
        // is the length of the searched text.
        size_t start = a.body.rfind("<a href=\"", text);
        ASSERT_NE(start, std::string::npos);
        std::string href = a.body.substr(start + 9, text - start - 9);
        // Undoes the HTML escaping as a browser does before it follows a link. Stepping past each
        // replaced "&" decodes once, so "&amp;amp;" becomes "&amp;" and not "&".
        for (size_t at = 0; (at = href.find("&amp;", at)) != std::string::npos; ++at)
            href.replace(at, 5, "&");
        HttpAnswer page = Page(href);
        ASSERT_EQ(page.status, 200) << href;
        EXPECT_TRUE(Has(page.body, "<Title>Q9Web - Label " + shown + " - ")) << href << "\n"
                                                                             << page.body;
        EXPECT_TRUE(Has(page.body, c.shown)) << href << "\n" << page.body;
    }
}

// A file typed with its own revision keeps it: the form's revision
// choice is not added to it (the server would refuse "a.txt#1#head").
TEST_F(LabelPages, TypedFileWithARevisionKeepsIt)
{
    ASSERT_TRUE(StartPages());
    struct Case {
        const char *option, *file, *sent;
    } cases[] = {
        {"Option=head&atVal=", "%2F%2Fdepot%2Fmain%2Fa.txt%231", "//depot/main/a.txt#1"},
        {"Option=at&atVal=3", "%2F%2Fdepot%2Fmain%2Fb.bin%401", "//depot/main/b.bin@1"},
        {"Option=head&atVal=", "%2F%2Fdepot%2Frel%2Fa.txt", "//depot/rel/a.txt#head"},
    };
    // Every row is posted in "add" mode, so the label gathers the three files and can be read once
    // at the end. The first two type "#1" and "@1" (%23 and %40); the third has no revision and
    // takes the form's.
    for (const Case &c : cases) {
        std::string body = std::string(c.option) +
                           "&OptionLS=add&Path=%2F%2F&Files=selected&File=" + c.file +
                           "&formActions=preview&formActions=labelsync&labelsync=Add%2FReplace";
        HttpAnswer a = PostForm("/@md=d@/open?ac=120", body);
        EXPECT_EQ(a.status, 200) << c.file;
        EXPECT_FALSE(Has(a.body, "Invalid revision")) << c.file << "\n" << a.body;
    }
    std::string pane = PaneOf(Page("/@md=d@/open?ac=184").body, "LABELFILES");
    EXPECT_TRUE(Has(pane, "&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt#1\n")) << pane;
    // The typed "@1" won over atVal=3 for this file.
    EXPECT_TRUE(Has(pane, "&#x2F;&#x2F;depot&#x2F;main&#x2F;b.bin#1\n")) << pane;
    EXPECT_TRUE(Has(pane, "&#x2F;&#x2F;depot&#x2F;rel&#x2F;a.txt#1\n")) << pane;
    std::vector<std::string> runs = CommandArgs("labelsync");
    // The size is asserted first because the loop uses the same index for the three cases; the
    // commands stand in the order of the posts.
    ASSERT_EQ(runs.size(), 3u);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], std::string("-a -l open ") + cases[i].sent);
}

// A name with a leading dash would be read by the server's command line as an option. The display,
// edit and template pages are each tried with one.
TEST_F(LabelPages, NamesTheServerWouldMisreadNeverReachIt)
{
    ASSERT_TRUE(StartPages());
    for (const char *target : {"/@md=d@/-d?ac=16", "/@md=d@/-f?ac=117", "/@md=d@/-t?ac=116"}) {
        HttpAnswer a = Page(target);
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_TRUE(Has(a.body, "Invalid label name.")) << target << a.body;
    }
    // No "label" command was run at all, so the names are refused before the server is asked, not
    // by its answer.
    EXPECT_TRUE(CommandArgs("label").empty());
}

} // namespace

namespace {

// Rows of files at different revisions, a path that needs escaping among
// them: each row's icons, links and revision are its own.
TEST_F(LabelPages, EachFileRowHasItsOwnLinks)
{
    // The added change gives same/a.txt its third revision and creates a path with "&", "<" and
    // ">". The label holds revisions 2, 1, 3 and 1, so a value carried over from a neighbouring
    // row would show.
    std::string fixture = kSpecPagesDepot;
    fixture += "change 4 submitted user=alice client=alice-ws time=1296691200 desc=\"More.\\n\"\n"
               "    add //depot/x/a&b<c>.txt content=\"x\\n\"\n"
               "    edit //depot/same/a.txt content=\"a3\\n\"\n"
               "label many owner=alice desc=\"Many.\\n\" options=unlocked update=1296604800 "
               "access=1296604800\n"
               "    view //depot/...\n"
               "    file //depot/main/a.txt 2\n"
               "    file //depot/main/b.bin 1\n"
               "    file //depot/same/a.txt 3\n"
               "    file //depot/x/a&b<c>.txt 1\n";
    ASSERT_TRUE(StartPages({}, fixture));
    std::string pane = PaneOf(Page("/@md=d@/many?ac=118").body, "LABELFILES");
    const char *const blank = "<img src=\"/clearpixelIcon?ac=20\" height=\"18\" width=\"25\" "
                              "border=\"0\" alt=\"\" title=\"\" align=\"absmiddle\">";
    // The object is passed as it stands in the link: "<" and ">" percent-encoded, "&" as a
    // character reference. The text shown to the reader uses character references for all three.
    auto text = [](const std::string &object, const std::string &rev) {
        return "<a href=\"" + object + "?ac=64&amp;rev1=" + rev +
               "\" title=\"View file text\"><img src=\"/showtextsmallIcon?ac=20\"";
    };
    auto diff = [](const std::string &object, const std::string &before, const std::string &rev) {
        return "<a href=\"" + object + "?ac=19&amp;rev1=" + before + "&amp;rev2=" + rev +
               "\"><img src=\"/rundiffprevsmallIcon?ac=20\" height=\"18\" width=\"25\" "
               "border=\"0\" alt=\"Diff rev #" + before + " vs. rev #" + rev + "\" title=\"Diff rev #" +
               before + " vs. rev #" + rev + "\" align=\"absmiddle\"></a>";
    };
    // The string ends in a newline, so revision "1" cannot match the start of a longer number.
    auto history = [](const std::string &object, const std::string &shown, const std::string &rev) {
        return "<a href=\"" + object + "?ac=22\">" + shown + "</a>#" + rev + "\n";
    };
    // Path finds the row and includes the folder, since two files are called a.txt. The parts for
    // b.bin start at the item's opening tag, which proves that its two blanks come first and the
    // link follows at once.
    struct Row {
        std::string path, parts[3];
    } rows[] = {
        {"main&#x2F;a.txt",
         {text("depot/main/a.txt", "2"), diff("depot/main/a.txt", "1", "2"),
          history("depot/main/a.txt", "&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt", "2")}},
        {"main&#x2F;b.bin",
         {std::string("<dd>") + blank + blank + "<a href=\"depot/main/b.bin?ac=22\">",
          history("depot/main/b.bin", "&#x2F;&#x2F;depot&#x2F;main&#x2F;b.bin", "1"), "#1\n"}},
        {"same&#x2F;a.txt",
         {text("depot/same/a.txt", "3"), diff("depot/same/a.txt", "2", "3"),
          history("depot/same/a.txt", "&#x2F;&#x2F;depot&#x2F;same&#x2F;a.txt", "3")}},
        {"x&#x2F;a&amp;b&lt;c&gt;.txt",
         {text("depot/x/a&amp;b%3Cc%3E.txt", "1"), blank,
          history("depot/x/a&amp;b%3Cc%3E.txt",
                  "&#x2F;&#x2F;depot&#x2F;x&#x2F;a&amp;b&lt;c&gt;.txt", "1")}},
    };
    for (const Row &row : rows) {
        std::string item = Item(pane, row.path);
        ASSERT_FALSE(item.empty()) << row.path << pane;
        // Item cuts the row before its newline, so it is put back here for the parts that end in
        // one.
        for (const std::string &part : row.parts)
            EXPECT_TRUE(Has(item + "\n", part)) << row.path << ": " << part << " in " << item;
    }
}

TEST_F(LabelPages, ListLinksANameHoldingAQuestionMarkWhole)
{
    std::string fixture = kSpecPagesDepot;
    fixture += "label \"what?now\" owner=alice desc=\"Odd.\\n\" options=unlocked update=1296604800 "
               "access=1296604800\n";
    ASSERT_TRUE(StartPages({}, fixture));
    std::string list = Page("/@md=d@//depot/?ac=77").body;
    // The raw link holds the name path-escaped (%3F), and the link that
    // escaped once more (%253F).
    size_t at = list.find("/what%253Fnow?ac=16\">");
    ASSERT_NE(at, std::string::npos) << list;
    // 6 is the length of the searched text, so begin is the first character of the address.
    size_t begin = list.rfind("href=\"", at) + 6;
    // 19 is the length of "/what%253Fnow?ac=16", so the target runs to just before the closing
    // quote.
    std::string target = list.substr(begin, at + 19 - begin);
    // Following the link proves the escaping. With a bare "?" the path would end at "what" and the
    // rest would be taken as the query.
    std::string page = Page(target.substr(target.find("/@"))).body;
    EXPECT_TRUE(Has(page, "<Title>Q9Web - Label what?now - ")) << target << page;
    EXPECT_TRUE(Has(PaneOf(page, "SPEC"), "Odd.")) << page;
}

} // namespace

namespace {

// The steps build on one another: the label made first is filled through the form and then
// replaced. After each step the result is read with a separate request instead of being taken from
// the browser.
TEST_F(LabelPages, DevToolsCreatesALabelAddsFilesReplacesThemAndListsThem)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartPages());
    // The new-label form from the folder //depot/main/: its view is that
    // folder.
    DevToolsPage created = DevToolsPage::Load(
        Url("/@md=d&cd=//depot/main/@/?ac=115"),
        SpecFormScript("f.elements['Label'].value='made';"
                       "f.elements['Description'].value='Made in the browser.\\n';"),
        180000, Url("/@md=d@//depot/main/?ac=83"));
    ASSERT_TRUE(created.loaded) << created.error;
    EXPECT_TRUE(Has(created.value, "200|")) << created.value;
    std::string label = PaneOf(Page("/@md=d@/made?ac=16").body, "SPEC");
    EXPECT_TRUE(Has(label, "Made in the browser.")) << label;
    // The script did not touch the view, so this line comes from the form's preselected folder
    // choice.
    EXPECT_TRUE(Has(label, "&#x2F;&#x2F;depot&#x2F;main&#x2F;...<br>")) << label;

    // Add the head revisions of the folder, through the add/replace form.
    const std::string button = "&labelsync=Add%2FReplace";
    DevToolsPage added = DevToolsPage::Load(
        Url("/@md=d@/made?ac=113"),
        SpecFormScript("f.elements['Option'].value='head';f.elements['OptionLS'].value='add';"
                       "f.elements['File'].value='//depot/main/...';",
                       "Run", button),
        180000, Url("/@md=d@/made?ac=16"));
    ASSERT_TRUE(added.loaded) << added.error;
    EXPECT_TRUE(Has(added.value, "200|")) << added.value;
    std::string files = PaneOf(Page("/@md=d@/made?ac=118").body, "LABELFILES");
    EXPECT_TRUE(Has(files, "a.txt</a>#2\n")) << files;
    EXPECT_TRUE(Has(files, "b.bin</a>#1\n")) << files;

    // Replace its contents by the files as change 1 left them.
    DevToolsPage replaced = DevToolsPage::Load(
        Url("/@md=d@/made?ac=113"),
        SpecFormScript("f.elements['Option'].value='at';f.elements['atVal'].value='1';"
                       "f.elements['File'].value='//depot/main/a.txt';",
                       "Run", button),
        180000, Url("/@md=d@/made?ac=16"));
    ASSERT_TRUE(replaced.loaded) << replaced.error;
    // The script left OptionLS alone, so the form's preselected "default" did the replacing. a.txt
    // goes from revision 2 to 1, and the old revision must not remain beside it.
    std::string after = PaneOf(Page("/@md=d@/made?ac=118").body, "LABELFILES");
    EXPECT_TRUE(Has(after, "a.txt</a>#1\n")) << after;
    EXPECT_FALSE(Has(after, "a.txt</a>#2")) << after;
}

} // namespace

namespace {

TEST_F(LabelPages, PastThePageLimitTheFilesOfferTheTextList)
{
    ASSERT_TRUE(StartPages());
    // A content limit of 1 KB: the page is past it before the first file.
    std::string pane = PaneOf(Page("/@md=d&pc=1@/v1?ac=118").body, "LABELFILES");
    EXPECT_TRUE(Has(pane, "page content limit was exceeded")) << pane;
    size_t at = pane.find("Redisplay the files as a simple text list</a>");
    ASSERT_NE(at, std::string::npos) << pane;
    // The offer is made once for the page, not again for each file that was left out.
    EXPECT_EQ(pane.find("Redisplay the files", at + 1), std::string::npos) << pane;
    EXPECT_TRUE(Has(pane, "/v1?ac=184\">Redisplay")) << pane;
    EXPECT_FALSE(Has(pane, "a.txt")) << pane;
    // The comparison stops listing too, and does not say nothing differs.
    std::string diff = PaneOf(Page("/@md=d&pc=1@/rel?ac=126").body, "BRANCHDIFF");
    EXPECT_TRUE(Has(diff, "page content limit was exceeded")) << diff;
    EXPECT_FALSE(Has(diff, "a.txt")) << diff;
    // An early stop leaves no differences printed, which must not be reported as a finished
    // comparison that found none.
    EXPECT_FALSE(Has(diff, "No files differ.")) << diff;
}

} // namespace
