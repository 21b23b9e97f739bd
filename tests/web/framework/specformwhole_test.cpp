// A spec form larger than the page-content limit, through the real q9web
// and the model depot: the form comes whole (every byte of the long
// field, then the Save button, the form's end and the page's end), and
// the form posted back saves every byte. The page's other parts keep
// their bound. A form larger than a request body may be is shown
// read-only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

const char kLine[] = "line <of> the description & 0123456789/abcdefghij\n";

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string Times(int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += kLine;
    return out;
}

// The text as the pages write it inside a text area.
std::string Escaped(const std::string &text)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text.data(), (int)text.size()), 0, 0);
    return std::string(escaped.Text(), escaped.Length());
}


// The times the text stands in the whole.
size_t Count(const std::string &whole, const std::string &text)
{
    size_t n = 0;
    for (size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + 1))
        ++n;
    return n;
}

const int kLongLines = 30000; // about 1.5 MB, past the default limit and its slack
const int kShortLines = 3000; // about 150 KB

// The fixture's value of n lines.
std::string Repeated(int n)
{
    return "repeat:" + std::to_string(n) +
           ":\"line <of> the description & 0123456789/abcdefghij\\n\"";
}

std::string Fixture()
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=/tmp desc=\"w\\n\" update=1704103200 "
           "access=1704103200\n"
           "    view //depot/... //alice-ws/depot/...\n"
           "label biglabel owner=alice desc=" +
           Repeated(kShortLines) +
           " options=unlocked update=1704103200 access=1704103200\n"
           "    view //depot/...\n"
           "job big Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=" +
           Repeated(kLongLines) +
           "\n"
           "job big2 Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=" +
           Repeated(kLongLines) + "\n";
}

class SpecFormWhole : public WebHarness {
  protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(), &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
};

TEST_F(SpecFormWhole, ALongFormComesWholeAndSavesWhole)
{
    struct Case {
        const char *what;
        std::string page;  // the edit form
        std::string field; // the long text area
        int lines;
        std::string post; // its save
        std::string body; // what the browser posts, but the long field
    } cases[] = {
        {"job, default limit", "/@md=d@/big?ac=108", "Description", kLongLines, "/big?ac=110",
         "Job=big&Status=open&User=alice&Date=2024%2F01%2F02+10%3A00%3A00"},
        {"job, limit of 1 KB", "/@md=d&pc=1@/big2?ac=108", "Description", kLongLines,
         "/big2?ac=110", "Job=big2&Status=open&User=alice&Date=2024%2F01%2F02+10%3A00%3A00"},
        {"label, limit of 1 KB", "/@md=d&pc=1@/biglabel?ac=117", "Description", kShortLines,
         "/biglabel?ac=119", "Label=biglabel&Owner=alice&Options=unlocked&View=%2F%2Fdepot%2F..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpAnswer a = Get(c.page, {"Referer: " + Url("/")});
        ASSERT_EQ(a.status, 200) << a.raw.substr(0, 300);
        std::string area = "<TextArea name=\"" + c.field + "\"";
        size_t at = a.body.find(area);
        ASSERT_NE(at, std::string::npos) << a.body.substr(0, 3000);
        size_t text = a.body.find(">\n", at) + 2;
        size_t end = a.body.find("</TextArea>", text);
        ASSERT_NE(end, std::string::npos) << "the text area is cut";
        EXPECT_TRUE(a.body.compare(text, end - text, Escaped(Times(c.lines))) == 0)
            << "the text area does not hold the whole text";
        size_t save = a.body.find("value=\"Save\"", end);
        EXPECT_NE(save, std::string::npos) << a.body.substr(end, 2000);
        EXPECT_NE(a.body.find("</Form>", save), std::string::npos);
        EXPECT_TRUE(Has(a.body.substr(a.body.size() - 100), "</Html>"));

        // The text edited at its end, as the user would.
        HttpAnswer saved =
            Post(c.post, c.body + "&" + c.field + "=" + FormEncode(Times(c.lines) + "edited\n"),
                 {"Origin: " + Url("")});
        ASSERT_EQ(saved.status, 200) << saved.raw.substr(0, 300);
        EXPECT_TRUE(Has(saved.body, " saved.")) << saved.body.substr(0, 5000);
    }
    StopAll();
    // Every line is in the depot, with the edit at its end: the job's
    // (saved twice) and the label's.
    const std::string &state = server.ModelState();
    EXPECT_EQ(Count(state, "line <of> the description & 0123456789/abcdefghij\\n"),
              (size_t)(2 * kLongLines + kShortLines));
    EXPECT_EQ(Count(state, "0123456789/abcdefghij\\nedited\\n"), 3u);
}

// What is not a form keeps its bound: the job's read-only page is cut
// past the limit and its slack.
TEST_F(SpecFormWhole, TheReadOnlyPageKeepsItsBound)
{
    HttpAnswer a = Get("/@md=d&pc=1@/big?ac=111", {"Referer: " + Url("/")});
    ASSERT_EQ(a.status, 200);
    EXPECT_LE(a.raw.size(), (size_t)(1024 + q9wRequest::kPageSlack));
}

// The long forms above, a short job and a pending changelist with a long
// description.
std::string LimitFixture()
{
    return Fixture() +
           "job small Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=" +
           Repeated(100) +
           "\n"
           "change 3 pending user=alice client=alice-ws time=1704103200 desc=" +
           Repeated(kShortLines) + "\n";
}

class SpecFormLimit : public WebHarness {
  protected:
    void SetUp() override
    {
        web.SetEnv("Q9WEBMAXBODY", std::to_string(kLimit));
        std::string why;
        ASSERT_TRUE(server.StartModel(LimitFixture(), &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
    static const int kLimit = 100000;
};

// A spec or job form larger than a request body may be (here 100000
// bytes) could not be posted back whole: it is shown read-only under a
// line that names its size and the limit, without a Save button or any
// text area, and the page keeps its bound. A form within the limit is
// still offered.
TEST_F(SpecFormLimit, AFormTooLargeToPostBackIsShownReadOnly)
{
    struct Case {
        const char *what;
        std::string page;
        int pageLimit; // bytes
    } cases[] = {
        {"job", "/@md=d@/big?ac=108", 1048576},
        {"job, limit of 1 KB", "/@md=d&pc=1@/big?ac=108", 1024},
        {"label", "/@md=d@/biglabel?ac=117", 1048576},
        {"pending changelist", "/@md=d@//depot/?ac=12&arg=3", 1048576},
    };
    const std::string sentence = " bytes) is too large to edit in the browser: its form would be "
                                 "posted back as more than " +
                                 std::to_string(kLimit) + " bytes";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpAnswer a = Get(c.page, {"Referer: " + Url("/")});
        ASSERT_EQ(a.status, 200) << a.raw.substr(0, 300);
        EXPECT_LE(a.raw.size(), (size_t)(c.pageLimit + q9wRequest::kPageSlack));
        size_t at = a.body.find(sentence);
        ASSERT_NE(at, std::string::npos) << a.body.substr(0, 5000);
        // The size it names is the form's: more than the description alone.
        size_t open = a.body.rfind("This form (", at);
        ASSERT_NE(open, std::string::npos);
        long long bytes = atoll(a.body.c_str() + open + 11);
        EXPECT_GT(bytes, (long long)(kShortLines * (sizeof kLine - 1)));
        EXPECT_TRUE(Has(a.body, "It is shown read-only."));
        EXPECT_FALSE(Has(a.body, "<TextArea")) << "a field is still editable";
        EXPECT_FALSE(Has(a.body, "value=\"Save\""));
        EXPECT_EQ(a.body.find("type=\"submit\"", at), std::string::npos)
            << a.body.substr(at, 3000);
        // The values are there to read.
        EXPECT_TRUE(Has(a.body, Escaped(kLine).substr(0, 20)));
    }
    // A form within the limit is offered, and its post is within it.
    HttpAnswer small = Get("/@md=d@/small?ac=108", {"Referer: " + Url("/")});
    EXPECT_TRUE(Has(small.body, "<TextArea name=\"Description\"")) << small.body.substr(0, 3000);
    EXPECT_TRUE(Has(small.body, "value=\"Save\""));
    HttpAnswer saved = Post("/small?ac=110",
                            "Job=small&Status=open&User=alice&Date=2024%2F01%2F02+10%3A00%3A00"
                            "&Description=" +
                                FormEncode(Times(100) + "edited\n"),
                            {"Origin: " + Url("")});
    EXPECT_TRUE(Has(saved.body, " saved.")) << saved.body.substr(0, 3000);
}

} // namespace
