// The preview pane: its title by operation and by the page that led
// there, the path row, the items of the "-n" run, and the form that posts
// the previewed fields again with the operation's own button. Each
// request is built from the bytes a browser sends; the pane's callbacks
// are called as a command's output would call them.
#include "web/operations/q9wpreviewpane.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "support/error.h"
#include "tests/lib/browserrequest.h"
#include "tests/web/operations/postedform.h"

namespace {

// Drives the pane directly, with no server: PostedForm makes a request from a URL and a body, a
// pane is built on it with the command's text, and the test plays the command's part by calling
// BeginPane, InfoLine or HandleError, and EndPane. With capture set before the pane writes, the
// output is read from the captured buffer and the pane behaves as part of the file page; without
// it, the page is read through Answer once the request is finished. Checks are plain substring
// searches on escaped HTML, so expected texts spell slashes and angle brackets as references.
bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The search restarts one byte after each hit, so overlapping matches count too: "aa" in "aaa"
// gives 2.
size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}


// The pane's whole output, inside the file page, for a run that printed
// nothing.
std::string Preview(const std::string &url, const std::string &body, const char *command)
{
    // Capture has to be on before BeginPane, because the text returned here is taken from the
    // captured buffer and not from an answer.
    auto b = PostedForm(url, body);
    (*b)->capture = 1;
    q9wPreviewPane pane(nullptr, &b->Get(), command);
    pane.BeginPane();
    pane.EndPane();
    // Built from pointer and length, so a NUL byte in the output would not cut the text short.
    std::string out((*b)->captured.Text(), (*b)->captured.Length());
    return out;
}

// The title follows "ac" first and is then refined by the rest of the URL. With ac=86, lac=134 and
// lac=114 each get a longer title, 37 and 49 share one, and 31 falls back to the plain "Preview
// Sync:". With ac=95 the presence of "bv" makes the difference.
TEST(PreviewPane, Titles)
{
    struct Case {
        const char *url, *command, *title;
    } cases[] = {
        {"/@md=d@//depot/?ac=90", "Revert -n //depot/a.c ", "Preview Revert:"},
        {"/@md=d@//depot/?ac=86", "Sync -n //depot/a.c ", "Preview Sync:"},
        {"/@md=d@//depot/?ac=86&lac=134", "Sync -n x", "Preview Sync to Changelist:"},
        {"/@md=d@//depot/?ac=86&lac=114", "Sync -n x", "Preview Sync Workspace to Label:"},
        {"/@md=d@//depot/?ac=86&lac=37", "Sync -n x", "Preview Remove from Workspace:"},
        {"/@md=d@//depot/?ac=86&lac=49", "Sync -n x", "Preview Remove from Workspace:"},
        {"/@md=d@//depot/?ac=86&lac=31", "Sync -n x", "Preview Sync:"},
        {"/@md=d@/rel1?ac=120", "labelsync -n -a -l rel1 ", "Preview Add/Replace:"},
        {"/@md=d@//depot/?ac=95&bv=br1", "Integrate -n x", "Preview Integrate Using Branch:"},
        {"/@md=d@//depot/?ac=95", "integrate -n x", "Preview Integrate:"},
        {"/@md=d@//depot/?ac=89", "resolve -n x", "Preview Resolve:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        auto b = PostedForm(c.url, "x=1");
        q9wPreviewPane pane(nullptr, &b->Get(), c.command);
        StrBuf title;
        // Title is called with no callback before it, so it has to work from what the constructor
        // was given.
        pane.Title(title);
        EXPECT_EQ(std::string(title.Text()), c.title);
    }
}

TEST(PreviewPane, CommandResultAndPathRow)
{
    // No capture here: the pane stands on a page of its own and writes its title, which EmptyRun
    // expects to be absent from captured output.
    auto b = PostedForm("/@md=d&cd=//depot/main/@//depot/main/?ac=90", "Files=all&revert=Revert");
    q9wPreviewPane pane(nullptr, &b->Get(), "Revert -n <x> ");
    pane.BeginPane();
    pane.InfoLine("//depot/main/a.c#1 - was edit, reverted", 0);
    pane.InfoLine("//depot/main/<b>.c#1 - was edit, reverted", 0);
    pane.EndPane();
    // The request is finished before the answer is read, so no pane callback may come after this.
    b->request.reset();
    std::string page = b->Answer();
    EXPECT_TRUE(Has(page, "<!-- BEGIN PREVIEW PANE -->")) << page;
    EXPECT_TRUE(Has(page, "<span class=\"title\">Preview Revert:</span>")) << page;
    EXPECT_TRUE(Has(page, "<span class=\"path\">&nbsp;")) << page;
    EXPECT_TRUE(Has(page, "Command:")) << page;
    EXPECT_TRUE(Has(page, "Revert -n &lt;x&gt; ")) << page;
    // Items are escaped more widely than the command line above: slashes become references as well
    // as the angle brackets.
    EXPECT_TRUE(Has(page, "<dd>&#x2F;&#x2F;depot&#x2F;main&#x2F;&lt;b&gt;.c#1 - was edit, "
                          "reverted"))
        << page;
    EXPECT_FALSE(Has(page, "<b>.c")) << page;
    EXPECT_TRUE(Has(page, "<!-- END PREVIEW PANE -->")) << page;
    // The result stands before the form. A missing "Result:" fails here too, since npos is the
    // largest size_t.
    EXPECT_LT(page.find("Result:"), page.find("name=\"formActions\" value=\"revert\"")) << page;
}

// A labelsync reached without "lac" shows no path row.
TEST(PreviewPane, LabelsyncHasNoPathRow)
{
    std::string out = Preview("/@md=d@/rel1?ac=120", "Files=all&OptionLS=add", "labelsync -n ");
    EXPECT_FALSE(Has(out, "class=\"path\"")) << out;
    // The button keeps this text whatever OptionLS holds; the RepostForms row with OptionLS=remove
    // expects the same.
    EXPECT_TRUE(Has(out, "name=\"labelsync\" value=\"Add/Replace\"")) << out;
}

TEST(PreviewPane, RepostForms)
{
    // Hidden fields come in an order fixed for the operation, not in the posted order: the first
    // row posts Files, File, File, Force, Option and expects Option, Force, Files, File, File.
    // Fields the operation does not know, such as "other", or Force on a revert, are dropped, and
    // formActions comes last.
    struct Case {
        // A File value is split at its line ends: "a CRLF b CRLF" gives File=a, File=b and an
        // empty File. For resolve, headType and actionFile are written when one file was posted
        // and left out when there are two.
        const char *url, *body;
        const char *fields; // the hidden inputs, name=value each followed by ";"
        const char *target; // what the form's action holds; null: no form target
        const char *button;
    } cases[] = {
        {"/@md=d@//depot/?ac=86",
         "Files=selected&File=%2F%2Fdepot%2Fa&File=%2F%2Fdepot%2Fb&Force=force&Option=head&"
         "other=1&preview=P",
         "Option=head;Force=force;Files=selected;File=&#x2F;&#x2F;depot&#x2F;a;"
         "File=&#x2F;&#x2F;depot&#x2F;b;formActions=sync;",
         "?ac=86", "name=\"sync\" value=\"Sync\""},
        {"/@md=d@//depot/?ac=86&lac=37&sr=r1",
         "isRemove=1&Files=in&Path=%2F%2Fdepot%2F&dirVal=and+subdirectories",
         "Path=&#x2F;&#x2F;depot&#x2F;;Files=in;dirVal=and subdirectories;isRemove=1;"
         "formActions=sync;",
         "?ac=86&amp;sr=r1&amp;lac=37", "name=\"sync\" value=\"Remove\""},
        {"/@md=d@//depot/?ac=90",
         "Files=selected&File=a%0D%0Ab%0D%0A&OptionUnch=unchanged&OptionChg=changelist&"
         "changelistVal=12&Force=f",
         "Files=selected;OptionUnch=unchanged;OptionChg=changelist;changelistVal=12;"
         "File=a;File=b;File=;formActions=revert;",
         "?ac=90", "name=\"revert\" value=\"Revert\""},
        {"/@md=d@//depot/?ac=89", "Files=selected&File=a&headType=text&OptionRes=am",
         "Files=selected;OptionRes=am;File=a;headType=text;actionFile=a;formActions=resolve;",
         "?ac=89", "name=\"resolve\" value=\"Resolve\""},
        {"/@md=d@//depot/?ac=89", "Files=selected&File=a&File=b&headType=text",
         "Files=selected;File=a;File=b;formActions=resolve;", "?ac=89",
         "name=\"resolve\" value=\"Resolve\""},
        {"/@md=d@//depot/?ac=95&bv=br%261", "Branch=br%261&integType=branch&fl=x&fl=y&Option=rev",
         "Branch=br&amp;1;integType=branch;fl=x;fl=y;formActions=integrate;",
         "?ac=95&amp;bv=br%261", "name=\"integrate\" value=\"Integrate\""},
        {"/@md=d@/rel1?ac=120", "Files=all&OptionLS=remove&atVal=%3Cx%22",
         "Files=all;atVal=&lt;x&quot;;OptionLS=remove;formActions=labelsync;", "?ac=120",
         "name=\"labelsync\" value=\"Add/Replace\""},
        // An operation without a preview: a form with no target, no field,
        // no button.
        {"/@md=d@//depot/?ac=91", "Files=all&File=a", "", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.body);
        std::string out = Preview(c.url, c.body, "Op -n ");
        // Everything before the form is cut off. With no form at all, find gives npos and substr
        // throws, which fails the test.
        std::string form = out.substr(out.find("<Form"));
        std::string hidden;
        const std::string tag = "type=\"hidden\" name=\"";
        // The scan relies on the attribute order type, name, value. Values are collected still
        // escaped, which is why the expected strings hold references.
        for (size_t at = form.find(tag); at != std::string::npos; at = form.find(tag, at + 1)) {
            size_t name = at + tag.size(), nameEnd = form.find('"', name);
            // The 7 is the length of value=" and moves the position to the first byte of the
            // value.
            size_t value = form.find("value=\"", nameEnd) + 7;
            hidden += form.substr(name, nameEnd - name) + "=" +
                      form.substr(value, form.find('"', value) - value) + ";";
        }
        EXPECT_EQ(hidden, c.fields) << form;
        if (c.target) {
            EXPECT_TRUE(Has(form, "method=\"POST\"")) << form;
            // The closing quote and bracket are part of the search, so the action must end with
            // the target: a parameter added after "?ac=86" would fail.
            EXPECT_TRUE(Has(form, std::string(c.target) + "\">")) << form;
            EXPECT_TRUE(Has(form, c.button)) << form;
            EXPECT_EQ(Count(form, "type=\"submit\""), 1u) << form;
        } else {
            EXPECT_FALSE(Has(form, "action=")) << form;
            EXPECT_FALSE(Has(form, "type=\"submit\"")) << form;
        }
    }
}

// A run that printed nothing still shows the command, an empty result
// and the form.
TEST(PreviewPane, EmptyRun)
{
    std::string out = Preview("/@md=d@//depot/?ac=90", "Files=all", "Revert -n //... ");
    EXPECT_TRUE(Has(out, "Command:")) << out;
    EXPECT_TRUE(Has(out, "Result:")) << out;
    // An item would begin with the escaped slash of a depot path, as in CommandResultAndPathRow.
    EXPECT_FALSE(Has(out, "<dd>&#x2F;")) << out;
    EXPECT_TRUE(Has(out, "name=\"revert\" value=\"Revert\"")) << out;
    // Inside the file page: no title of its own.
    EXPECT_FALSE(Has(out, "class=\"title\"")) << out;
}

TEST(PreviewPane, EveryErrorAndTheEmptyLabelsyncText)
{
    auto b = PostedForm("/@md=d@/rel1?ac=120", "Files=all");
    (*b)->capture = 1;
    q9wPreviewPane pane(nullptr, &b->Get(), "labelsync -n ");
    const ErrorId kEmpty = {ErrorId::Code(E_FAILED, 0, 1, 0, 99),
                            "Usage: labelsync; empty string is not allowed"};
    const ErrorId kOther = {ErrorId::Code(E_FAILED, 0, 17, 0, 98), "No such <label>."};
    const ErrorId kThird = {ErrorId::Code(E_FAILED, 0, 17, 0, 97), "Another one."};
    // Three errors in a row show that a later one does not replace an earlier one. Each round has
    // its own Error object, so nothing carries over from the previous Set.
    for (const ErrorId *id : {&kEmpty, &kOther, &kThird}) {
        Error e;
        e.Set(*id);
        pane.HandleError(&e);
    }
    pane.EndPane();
    std::string out((*b)->captured.Text(), (*b)->captured.Length());
    // The first error's text is replaced by this advice, whose <BR> is real markup, while the
    // texts of the other two errors are escaped.
    EXPECT_TRUE(Has(out, "You did not specify which files to labelsync.<BR>Please go back to the "
                         "form and correct your entries under the 'Files' heading."))
        << out;
    EXPECT_FALSE(Has(out, "empty string is not allowed")) << out;
    EXPECT_TRUE(Has(out, "No such &lt;label&gt;.")) << out;
    EXPECT_TRUE(Has(out, "Another one.")) << out;
}

} // namespace
