// The submit page of the default changelist through the real q9web
// against the model depot: the submit selection posts the files to pick
// from (a folder, with or without subfolders, or one file), the page shows
// the changelist's form in submit mode with those opened files, and its
// post submits them; the submitted list and the file's history then show
// the change. Changelist numbers from the URL and posted paths that would
// be flags are refused with nothing run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/htmlnesting.h"
#include "tests/web/operations/workspacedepot.h"

namespace {

class SubmitPage : public WorkspaceDepot {
  protected:
    void AddNew(const std::string &rest)
    {
        NewFile(rest, "new\n");
        HttpAnswer add =
            Submit("/@md=d@//depot/?ac=85", "File=" + Encoded(Local(rest)) + "&add=Open+for+add");
        ASSERT_TRUE(Has(add.body, "opened for add")) << add.body;
    }
};

const char kFolderSelection[] = "Files=in&Path=%2F%2Fdepot%2Fmain%2F&dirVal=and+subdirectories&"
                                "CheckOption=checked&submitFiles=Continue";

TEST_F(SubmitPage, TheSelectionShowsTheFormThatSubmits)
{
    AddNew("depot/main/new.txt");
    AddNew("depot/other.txt");
    HttpAnswer a = Submit("/@md=d@//?ac=23", kFolderSelection);
    ASSERT_EQ(a.status, 200) << a.raw;
    const std::string &page = a.body;
    EXPECT_TRUE(Has(page, "<Title>Q9Web - Pending Changelist - ")) << page;
    EXPECT_TRUE(Has(page, "action=\"?ac=6\" name=\"spec\"")) << page;
    EXPECT_TRUE(Has(page, "name=\"Files\" value=\"" + Shown("//depot/main/new.txt") + "\" checked"))
        << page;
    EXPECT_FALSE(Has(page, Shown("//depot/other.txt"))) << page;
    EXPECT_TRUE(Has(page, "name=\"submit\" value=\"Submit\"")) << page;
    // The form holds the table of the fields and files, inside one cell.
    EXPECT_EQ(HtmlNestingFault(page), "");

    SubmitDefault("Submitted from the submit page.", {"//depot/main/new.txt"});
    EXPECT_TRUE(Has(Page("/@md=d@//depot/?ac=43"), "Submitted from the submit page."));
    EXPECT_TRUE(Has(Page("/@md=d@//depot/main/new.txt?ac=22"), "Submitted from the submit page."));
    EXPECT_EQ(CommandArgs("opened"), std::vector<std::string>{"-c default //depot/main/..."});
}

// The default changelist's Submit creates a changelist and submits it:
// the number of "Change N created with ..." leads to the submitted
// changelist's page (10), where its files are, not to a pending form
// without them; a changelist that Create makes stays pending and leads
// to its form (12).
TEST_F(SubmitPage, CreatedChangeLinksByWhatBecameOfIt)
{
    AddNew("depot/main/new.txt");
    std::string body = SubmitDefault("Submitted from the form.", {"//depot/main/new.txt"});
    size_t created = body.find("created with 1 open file(s).");
    ASSERT_NE(created, std::string::npos) << body;
    size_t href = body.rfind("href=\"", created);
    ASSERT_NE(href, std::string::npos);
    std::string link = body.substr(href + 6, body.find('"', href + 6) - href - 6);
    for (size_t at; (at = link.find("&amp;")) != std::string::npos;)
        link.replace(at, 5, "&");
    ASSERT_GT(link.size(), 8u);
    EXPECT_EQ(link.substr(link.size() - 8), "/4?ac=10") << link;
    EXPECT_TRUE(Has(body, "\">4</a> created with")) << body;
    std::string page = Page(link);
    EXPECT_TRUE(Has(page, "Submitted from the form.")) << page;
    EXPECT_TRUE(Has(page, "new.txt")) << page;
    EXPECT_TRUE(Has(page, "#1 add")) << page;
    EXPECT_FALSE(Has(page, "Update Changelist")) << page;

    AddNew("depot/main/two.txt");
    HttpAnswer pending =
        Submit("/@md=d@//depot/?ac=6", "Change=new&Client=alice-ws&User=alice&Status=new&"
                                       "Description=later&Files=%2F%2Fdepot%2Fmain%2Ftwo.txt&"
                                       "formActions=change&change=Create+Changelist");
    ASSERT_EQ(pending.status, 200) << pending.raw;
    EXPECT_TRUE(Has(pending.body, "?ac=12&amp;arg=5\">5</a> created with 1 open file(s)."))
        << pending.body;
    StopAll();
    EXPECT_EQ(CommandArgs("submit").size(), 1u);
    EXPECT_TRUE(Has(server.ModelState(), "change 4 submitted")) << server.ModelState();
    EXPECT_TRUE(Has(server.ModelState(), "change 5 pending")) << server.ModelState();
}

TEST_F(SubmitPage, SelectionsAndRefusals)
{
    AddNew("depot/main/new.txt");
    ASSERT_EQ(Submit("/@md=d@//?ac=23", "Files=in&Path=%2F%2Fdepot%2Fmain%2F&"
                                        "dirVal=at+this+level+only&CheckOption=unchecked")
                  .status,
              200);
    HttpAnswer one = Submit("/@md=d@//?ac=23", "Files=file&File=%2F%2Fdepot%2Fmain%2Fnew.txt");
    EXPECT_TRUE(Has(one.body, Shown("//depot/main/new.txt"))) << one.body;
    struct Case {
        const char *target;
        const char *body;
        const char *shown;
    } cases[] = {
        {"/@md=d@//?ac=23", "Files=in&Path=-a&dirVal=at+this+level+only",
         "Error: Invalid path: -a"},
        {"/@md=d@//?ac=23", "Files=file&File=-m", "Error: Invalid file name: -m"},
        {"/@md=d@//?ac=23&arg=1%20-x", "Files=all", "Invalid changelist number."},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Submit(c.target, c.body);
        EXPECT_EQ(a.status, 200) << c.body;
        EXPECT_TRUE(Has(a.body, c.shown)) << c.body << "\n" << a.body;
    }
    HttpAnswer cross = Post("/@md=d@//?ac=23", kFolderSelection, {"Origin: http://evil.example"});
    EXPECT_EQ(cross.status, 403) << cross.raw;
    HttpAnswer crossSubmit = Post("/@md=d@//depot/?ac=6",
                                  "Change=new&Client=alice-ws&User=alice&Status=new&"
                                  "Description=x&Files=%2F%2Fdepot%2Fmain%2Fnew.txt&"
                                  "formActions=submit&submit=Submit",
                                  {"Origin: http://evil.example"});
    EXPECT_EQ(crossSubmit.status, 403) << crossSubmit.raw;
    EXPECT_TRUE(Has(Page("/@md=d@//depot/main/new.txt?ac=22"), "alt=\"Opened for Add\""));
    EXPECT_EQ(CommandArgs("opened"), (std::vector<std::string>{"-c default //depot/main/*",
                                                               "-c default //depot/main/new.txt"}));
    EXPECT_TRUE(CommandArgs("submit").empty());
}

// In Chromium: the submit page is fetched as the selection posts it,
// built with its scripts, and its own form posted with its Submit button.
TEST_F(SubmitPage, TheSubmitPageSubmitsInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    AddNew("depot/main/new.txt");
    const std::string script =
        std::string("(function(){var x=new XMLHttpRequest();x.open('POST','/@md=d@//?ac=23',false);"
                    "x.setRequestHeader('Content-Type','application/x-www-form-urlencoded');"
                    "x.send('") +
        kFolderSelection +
        "');if(x.status!=200)return 'status '+x.status;"
        "document.open();document.write(x.responseText);document.close();"
        "var f=document.forms['spec'];if(!f)return 'no form';"
        "f.elements['Description'].value='Submitted in the browser.';"
        "var data=new URLSearchParams(new FormData(f));data.append('submit','Submit');"
        "var p=new XMLHttpRequest();p.open('POST',new URL(f.getAttribute('action'),"
        "location.href).href,false);"
        "p.setRequestHeader('Content-Type','application/x-www-form-urlencoded');"
        "p.send(data.toString());"
        "return document.title+'|'+p.status+'|'+(p.responseText.indexOf('Change 4 submitted.')>=0);"
        "})()";
    DevToolsPage page = DevToolsPage::Load(Url("/@md=d@//depot/?ac=83"), script);
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
    EXPECT_TRUE(Has(page.value, "Q9Web - Pending Changelist")) << page.value;
    EXPECT_TRUE(Has(page.value, "|200|true")) << page.value;
    EXPECT_TRUE(Has(Page("/@md=d@//depot/?ac=43"), "Submitted in the browser."));
}

} // namespace
