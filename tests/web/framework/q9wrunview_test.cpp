// The readings of an operation form's post that every processor shares:
// the filetype chooser's text, the revision suffix, the pressed button
// and the redisplay address. Each request is built from the bytes a
// browser sends; no server is needed.
#include "web/framework/q9wrunview.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "support/strdict.h"
#include "tests/lib/browserrequest.h"
#include "tests/web/operations/postedform.h"

namespace {

// Copies by length instead of stopping at a null byte, so the comparisons see the whole text.
std::string S(const StrPtr &p) { return std::string(p.Text(), p.Length()); }


TEST(RunView, FileTypeTextTable)
{
    // The body is what the browser posts, so %2BF arrives as "+F". Its plus is not doubled: with
    // lmod the result is "binary+Fl", one plus before all the modifiers. The storage choice "def"
    // adds nothing, and neither does its absence.
    struct Case {
        const char *body, *type;
    } cases[] = {
        {"basicType=text&xmod=x&kmod=k", "text+xk"},
        {"basicType=binary&fileRevs=%2BF&lmod=l", "binary+Fl"},
        {"basicType=text&Smod=S&NbrRevs=4", "text+S4"},
        {"basicType=text&fileRevs=def", "text"},
        {"basicType=text&wmod=w", "text+w"},
        {"basicType=text&fileRevs=def&wmod=w", "text+w"},
        {"basicType=unicode&fileRevs=%2BC", "unicode+C"},
        // Every modifier in its fixed order, whatever the posted order.
        {"basicType=text&Smod=S&lmod=l&xmod=x&wmod=w&mmod=m", "text+mwxlS"},
        // ko wins over k; ko alone stands too.
        {"basicType=text&kmod=k&komod=ko", "text+ko"},
        {"basicType=text&komod=ko", "text+ko"},
        // The number of revisions only after S.
        {"basicType=binary&NbrRevs=8", "binary"},
        {"basicType=symlink", "symlink"},
        // No base type posted: an empty base, the modifiers still read.
        {"xmod=x", "+x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        auto b = PostedForm("/@md=d@//depot/a.c?ac=96", c.body);
        q9wRunView view(&b->Get());
        // FileTypeText works on the parsed form, so the parse has to succeed first; the assertion
        // ends the test if it does not.
        ASSERT_EQ(view.ParseForm(), 1);
        StrBuf type;
        view.FileTypeText(type);
        EXPECT_EQ(S(type), c.type);
    }
}

TEST(RunView, RevisionSuffixTable)
{
    // Option chooses the kind of revision and field names the variable holding its text. A leading
    // # or @ may be typed or left out, so "3" and "#3" both give "#3". With the sync option
    // "restricted" a single change becomes a range of itself, 123 giving "@123,123", while
    // "100,200" is already a range and only gains the @.
    struct Case {
        const char *option, *field, *value, *sync;
        int full;
        const char *suffix; // null: refused
    } cases[] = {
        {"rev", "revVal", "#3", nullptr, 1, "#3"},
        {"rev", "revVal", "3", nullptr, 1, "#3"},
        {"rev", "revVal", "3x", nullptr, 1, nullptr},
        {"rev", "revVal", "", nullptr, 1, nullptr},
        {"rev", "revVal", "#-1", nullptr, 1, nullptr},
        {"at", "atVal", "rel1", nullptr, 1, "@rel1"},
        {"at", "atVal", "@2024/01/02", nullptr, 1, "@2024/01/02"},
        {"at", "atVal", "2024/01/02:10:00:00", nullptr, 1, "@2024/01/02:10:00:00"},
        {"at", "atVal", "a b", nullptr, 1, nullptr},
        {"at", "atVal", "-x", nullptr, 1, nullptr},
        {"at", "atVal", "x#head", nullptr, 1, nullptr},
        {"at", "atVal", "x*", nullptr, 1, nullptr},
        {"atChange", "atChangeVal", "123", "restricted", 1, "@123,123"},
        {"atChange", "atChangeVal", "@123", "restricted", 1, "@123,@123"},
        {"atChange", "atChangeVal", "100,200", "restricted", 1, "@100,200"},
        {"atChange", "atChangeVal", "123", nullptr, 1, "@123"},
        {"atChange", "atChangeVal", "12a", nullptr, 1, nullptr},
        {"atChange", "atChangeVal", "1,@x", nullptr, 1, nullptr},
        {"have", nullptr, nullptr, nullptr, 1, "#have"},
        {"head", nullptr, nullptr, nullptr, 1, "#head"},
        {"none", nullptr, nullptr, nullptr, 1, ""},
        {"default", nullptr, nullptr, nullptr, 1, ""},
        // The text for a terminal knows neither "head" nor "atChange".
        {"head", nullptr, nullptr, nullptr, 0, ""},
        {"atChange", "atChangeVal", "123", nullptr, 0, ""},
        {"have", nullptr, nullptr, nullptr, 0, "#have"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + (c.value ? c.value : ""));
        StrBufDict form;
        form.SetVar("Option", c.option);
        // A null in the table leaves the variable out of the form altogether, which is a different
        // input from an empty value such as the refused empty revVal.
        if (c.field)
            form.SetVar(c.field, c.value);
        if (c.sync)
            form.SetVar("OptionSync", c.sync);
        StrBuf suffix, error;
        // The call is static and takes a plain dictionary, so no request or view has to be built
        // for this table.
        int ok = q9wRunView::RevisionSuffix(form, c.full, suffix, error);
        // A refusal returns 0 and quotes the value just as it was entered. The value is joined to
        // the message here, so a case that expects a refusal must have a non-null one.
        if (!c.suffix) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(S(error), std::string("Error: Invalid revision: ") + c.value);
            continue;
        }
        EXPECT_EQ(ok, 1) << S(error);
        EXPECT_EQ(S(suffix), c.suffix);
    }
    // A form without any Option is accepted and gives an empty suffix, as "none" and "default" do.
    StrBufDict none;
    StrBuf suffix, error;
    EXPECT_EQ(q9wRunView::RevisionSuffix(none, 1, suffix, error), 1);
    EXPECT_EQ(S(suffix), "");
}

TEST(RunView, PressedButton)
{
    // The repeated formActions values list the button names in order, and a button counts as
    // pressed when a variable of that name was posted too. In the third case "preview" is listed
    // first and preview=P was posted, so preview is 1. Both flags at 0 stand for the command's own
    // button.
    struct Case {
        const char *body;
        int redisplay, preview;
    } cases[] = {
        {"formActions=preview&formActions=sync&formActions=redisplay&sync=Sync", 0, 0},
        {"formActions=preview&formActions=sync&formActions=redisplay&redisplay=R", 1, 0},
        {"formActions=preview&formActions=sync&formActions=redisplay&preview=P", 0, 1},
        // The first listed name that was posted counts.
        {"formActions=sync&formActions=preview&sync=S&preview=P", 0, 0},
        // No list, or a listed button that was not posted: the command's
        // own button.
        {"preview=P&redisplay=R", 0, 0},
        {"formActions=redisplay&sync=S", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        auto b = PostedForm("/@md=d@//depot/?ac=86", c.body);
        q9wRunView view(&b->Get());
        // ReadFormAction is called without ParseForm before it, so it must be able to reach the
        // posted fields by itself.
        view.ReadFormAction();
        EXPECT_EQ(view.redisplayRequested, c.redisplay);
        EXPECT_EQ(view.preview, c.preview);
    }
}

TEST(RunView, RedisplayAddress)
{
    // The new address carries over parts of the old form. CheckOption becomes uch, 1 only for
    // "unchecked", except that target 113 gets no uch at all. A numbered Change becomes arg and a
    // checked ByPath becomes bp=1, while the change "new" adds no arg. An sr argument of the old
    // address is kept with its escaping, so a%26b does not turn into two arguments.
    struct Case {
        const char *url, *body;
        int target;
        const char *location; // what the location ends with
    } cases[] = {
        {"/@md=d@//depot/a/?ac=90", "CheckOption=unchecked", 42, "?ac=42&uch=1"},
        {"/@md=d@//depot/a/?ac=90", "CheckOption=checked", 42, "?ac=42&uch=0"},
        {"/@md=d@//depot/a/?ac=90", "", 40, "?ac=40&uch=0"},
        {"/@md=d@//depot/a/?ac=86&sr=a%26b", "CheckOption=checked", 31,
         "?ac=31&uch=0&sr=a%26b"},
        {"/@md=d@//depot/a/?ac=120", "CheckOption=unchecked", 113, "?ac=113"},
        {"/@md=d@//depot/a/?ac=6", "Change=12&ByPath=checked&CheckOption=unchecked", 12,
         "?ac=12&arg=12&bp=1&uch=1"},
        {"/@md=d@//depot/a/?ac=6", "Change=new", 12, "?ac=12&uch=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.body);
        // The extra field keeps the posted body from being empty even in the case whose own body
        // is "".
        auto b = PostedForm(c.url, std::string(c.body) + "&x=1");
        {
            q9wRunView view(&b->Get());
            view.redisplayAction = c.target;
            view.RedirectRedisplay();
        }
        // The view was built on this request and its block has already ended, so nothing still
        // refers to the request when it is released. The answer is read only after that.
        b->request.reset();
        std::string answer = b->Answer();
        EXPECT_EQ(answer.rfind("HTTP/1.0 303", 0), 0u) << answer;
        // The searched text is 11 characters long, counting the line feed and the space, so the
        // address starts at at + 11 and runs up to the carriage return that ends the line.
        size_t at = answer.find("\nlocation: ");
        ASSERT_NE(at, std::string::npos) << answer;
        std::string location = answer.substr(at + 11, answer.find('\r', at) - at - 11);
        // Compares only the tail of the address. The minimum matters when the address is shorter
        // than the expected tail: the plain subtraction would wrap around and substr would throw,
        // whereas this compares the whole address and fails normally.
        EXPECT_EQ(location.substr(location.size() - std::min(location.size(),
                                                             strlen(c.location))),
                  c.location)
            << location;
        // Outside workspace mode the page's own base: this host, its state.
        EXPECT_EQ(location.rfind("http://web:8080/@md=d", 0), 0u) << location;
    }
}

TEST(RunView, RedisplayWithoutAPostIsInvalid)
{
    // A GET request with no body, aimed at a page that redirects when its form is posted.
    std::unique_ptr<BrowserRequest> b(
        new BrowserRequest("GET /@md=d@//depot/?ac=90 HTTP/1.0\r\nHost: web:8080\r\n\r\n"));
    ASSERT_TRUE(b->Build());
    {
        q9wRunView view(&b->Get());
        // The target is set just as in the posted cases, so the refusal comes from the missing
        // post and not from a missing target.
        view.redisplayAction = 42;
        view.RedirectRedisplay();
    }
    b->request.reset();
    std::string answer = b->Answer();
    EXPECT_NE(answer.find("Requested URL is invalid in this context."), std::string::npos)
        << answer;
    // The first letter is left out so that the check catches the header written with either a
    // capital or a small l.
    EXPECT_EQ(answer.find("ocation:"), std::string::npos) << answer;
}

} // namespace
