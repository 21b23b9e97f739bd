#include "web/dispatch/q9wrelocate.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/browserrequest.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wserverlist.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurlcommand.h"

// The relocation of form posts and object URLs, on requests built from
// what a browser sends over a loopback connection. Nothing here needs a
// version-control server: the rules that run a command are tested in
// q9wrelocate_server_test.cpp.

namespace {

std::string Str(const StrPtr *p) { return p ? std::string(p->Text(), p->Length()) : "(none)"; }

struct Browser {
    int viewerMode = 0;
    std::string tabs;
    std::string headers;
    std::string user;
    std::string client;
    std::vector<std::string> args;
};

std::unique_ptr<BrowserRequest> Build(const std::string &raw, const Browser &s = Browser())
{
    std::unique_ptr<BrowserRequest> b(new BrowserRequest(raw, s.args));
    b->modes.viewerMode = s.viewerMode;
    b->modes.tabs = s.tabs;
    if (!s.user.empty())
        b->api.SetUser(s.user.c_str());
    if (!s.client.empty())
        b->api.SetClient(s.client.c_str());
    EXPECT_TRUE(b->Build());
    return b;
}

std::unique_ptr<BrowserRequest> Get(const std::string &url, const Browser &s = Browser())
{
    return Build("GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n" + s.headers + "\r\n", s);
}

std::unique_ptr<BrowserRequest> Post(const std::string &url, const std::string &body,
                                     const Browser &s = Browser())
{
    return Build("POST " + url + " HTTP/1.0\r\nHost: web:8080\r\n" + s.headers +
                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                 s);
}

// A state argument; "path" is the object path the state block goes with.
std::string StateOf(BrowserRequest &b, const char *name)
{
    if (!strcmp(name, "path"))
        return b->path.Text();
    return Str(b->state.GetVar(name));
}

// The state arguments named in the list, as "name=value" joined by
// blanks ("name=(none)" when absent).
std::string States(BrowserRequest &b, const std::vector<const char *> &names)
{
    std::string out;
    for (const char *n : names)
        out += std::string(out.empty() ? "" : " ") + n + "=" + StateOf(b, n);
    return out;
}

std::string Location(const std::string &answer)
{
    size_t at = answer.find("location: ");
    if (at == std::string::npos)
        return "(no redirect)";
    size_t end = answer.find("\r\n", at);
    return answer.substr(at + 10, end - at - 10);
}

std::string SetCookie(const std::string &answer)
{
    size_t at = answer.find("Set-Cookie: ");
    if (at == std::string::npos)
        return "";
    size_t end = answer.find("\r\n", at);
    return answer.substr(at + 12, end - at - 12);
}

// Runs the relocation for the request's own action code.
struct Outcome {
    bool relocated;
    std::string target;
    int action;
    int failed;
    std::string message;
};

Outcome Relocate(BrowserRequest &b)
{
    q9wRelocate r(&b.Get(), b->action);
    bool ok = r.Relocate();
    return {ok, r.target.Text(), r.action, r.failed, r.message.Text()};
}

} // namespace

TEST(RelocateDefaultRule, ObjectUrls)
{
    struct Case {
        const char *url;
        bool relocated;
        const char *target;
        const char *states; // names and values of "cd", "path", "pat", "rev1", "sr"
    } cases[] = {
        // A file with a revision: the file's page with the revision in the state.
        {"/@md=d@//depot/main/a.c%233", true, "a.c",
         "cd=//depot/main/ path=//depot/main/ pat=(none) rev1=3 sr=(none)"},
        // A range of revisions: the file's changes between them.
        {"/@md=d@//depot/main/a.c%233,5", true, "a.c?ac=69&rev1=3&rev2=5",
         "cd=//depot/main/ path=//depot/main/ pat=(none) rev1=(none) sr=(none)"},
        {"/@md=d@//depot/main/a.c%233,%235", true, "a.c?ac=69&rev1=3&rev2=5",
         "cd=//depot/main/ path=//depot/main/ pat=(none) rev1=(none) sr=(none)"},
        // "@" names a change, a label or a date.
        {"/@md=d@//depot/main/a.c%40100", true, "a.c",
         "cd=//depot/main/ path=//depot/main/ pat=(none) rev1=(none) sr=100"},
        {"/@md=d@//depot/main/a.c%40100,200", true, "a.c?ac=69&sr=100&sr2=200",
         "cd=//depot/main/ path=//depot/main/ pat=(none) rev1=(none) sr=(none)"},
        // A folder at a change range: the submitted changes between them.
        {"/@md=d@//depot/main/%401000,2000/", true, "?ac=43&sr=1000&sr2=2000",
         "cd=//depot/main/ path=//depot/main/ pat=(none) rev1=(none) sr=(none)"},
        // A folder at one change: the folder page at that change.
        {"/@md=d@//depot/main/%401000/", true, "?ac=83",
         "cd=//depot/main/ path=//depot/main/ pat=(none) rev1=(none) sr=1000"},
        // Wildcards: the file list of the folder with the pattern.
        {"/@md=d@//depot/main/*.c", true, "?ac=30",
         "cd=//depot/main/ path=//depot/main/ pat=*.c rev1=(none) sr=(none)"},
        {"/@md=d@//depot/main/.../*.h", true, "?ac=30",
         "cd=//depot/main/.../ path=//depot/main/ pat=.../*.h rev1=(none) sr=(none)"},
        {"/@md=d@//depot/main/*.c%40500", true, "?ac=30&sr=500",
         "cd=//depot/main/ path=//depot/main/ pat=*.c@500 rev1=(none) sr=(none)"},
        // A plain file is shown as it is.
        {"/@md=d@//depot/main/a.c", false, "",
         "cd=//depot/main/ path=//depot/main/a.c pat=(none) rev1=(none) sr=(none)"},
        // A folder goes to the home page of the tabs.
        {"/@md=d@//depot/main/", true, "?ac=83",
         "cd=//depot/main/ path=//depot/main/ pat=(none) rev1=(none) sr=(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        auto b = Get(c.url);
        Outcome o = Relocate(*b);
        EXPECT_EQ(o.relocated, c.relocated);
        EXPECT_EQ(o.target, c.target);
        EXPECT_EQ(States(*b, {"cd", "path", "pat", "rev1", "sr"}), c.states);
    }
}

TEST(RelocateDefaultRule, RawCommandUrlsKeepTheirWildcardsAndFolders)
{
    // 160, 161 and 201 are command URLs: "*" is an argument, and a trailing
    // "/" of 160 is no folder.
    for (const char *url : {"/@md=d@//depot/*.c?ac=160", "/@md=d@//depot/x/?ac=160"}) {
        SCOPED_TRACE(url);
        auto b = Get(url);
        EXPECT_FALSE(Relocate(*b).relocated);
    }
}

TEST(RelocateDefaultRule, HomePageOfTheTabs)
{
    struct Case {
        const char *tabs;
        const char *target;
    } cases[] = {
        {"fpsblcuj", "?ac=83"}, {"ljc", "?ac=77"},  {"sj", "?ac=43&mx=50"}, {"jf", "?ac=83"},
        {"j", "?ac=107&mx=25"}, {"b", "?ac=82"},    {"c", "?ac=80"},        {"p", "?ac=74"},
        {"u", "?ac=81"},        {"x", "?ac=79"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tabs);
        Browser s;
        s.tabs = c.tabs;
        auto b = Get("/", s);
        Outcome o = Relocate(*b);
        EXPECT_TRUE(o.relocated);
        EXPECT_EQ(o.target, c.target);
    }
}

TEST(RelocateDefaultRule, FolderTakesTheSavedStateIntoTheBase)
{
    auto b = Get("/@md=d&pc=50@//depot/");
    // As a sent address held it: "a&c" in the state, escaped twice.
    (*b)->defaultsCookie.Set("@md=c&thc=3&pat=a%2526c@");
    {
        q9wRelocate r(&b->Get(), (*b)->action);
        EXPECT_TRUE(r.Check());
        std::string base = (*b)->baseUrl.Text();
        EXPECT_EQ(base.find("pc=50"), std::string::npos);
    }
    // The same address goes out again, escaped once, not twice more.
    std::string loc = Location(b->Answer());
    EXPECT_EQ(loc.substr(0, 27), "http://web:8080/@md=c&thc=3");
    EXPECT_NE(loc.find("&pat=a%2526c@//depot/?ac=83"), std::string::npos) << loc;
}

TEST(RelocateTargets, RulesOfTheirOwn)
{
    struct Case {
        const char *what;
        const char *request; // "GET url" or "POST url body"
        bool relocated;
        const char *target;
        int action;
    } cases[] = {
        {"annotate with mu and rev1", "GET /@md=d@//depot/a.c?ac=142&mu=1&rev1=3", true,
         "a.c?ac=142", 142},
        {"annotate without mu", "GET /@md=d@//depot/a.c?ac=193&rev1=3", false, "", 193},
        {"annotate by letters o and d", "GET /@md=d&M=od@//depot/a.c?ac=203", true, "a.c?ac=143",
         143},
        {"annotate by letter d", "GET /@md=d&M=d@//depot/a.c?ac=203", true, "a.c?ac=194", 194},
        {"annotate without letters", "GET /@md=d@//depot/a.c?ac=203", true, "a.c?ac=193", 193},
        {"switch-to-client link", "GET /@md=d@//depot/ws1?ac=102", true, "?ac=103", 102},
        {"job fix list, submitted", "POST /@md=d@//depot/job1?ac=157 sub=1", true,
         "?ac=156&mx=50&jb=job1", 157},
        {"job fix list, pending", "POST /@md=d@//depot/job1?ac=157 pend=1", true,
         "?ac=155&jb=job1", 157},
        {"job fix list without body", "GET /@md=d@//depot/job1?ac=157", false, "", 157},
        {"diff vs previous", "GET /@md=d@//depot/a.c?ac=185&rev1=4", true,
         "?ac=19&rev1=3&rev2=4", 185},
        {"diff vs selected", "POST /@md=d@//depot/a.c?ac=191 revs=2&rev2=5", true,
         "?ac=19&rev1=2&rev2=5", 191},
        {"existing client: yes", "POST /@md=d@//depot/?ac=198 editexistingyes=Yes", true,
         "?ac=83", 198},
        {"existing client: no", "POST /@md=d@//depot/?ac=198 editexistingno=No", true,
         "?ac=182", 198},
        {"multi-button: label", "POST /@md=d@/rel1?ac=139 formActions=job%0Alabel&label=Go",
         true, "rel1?ac=16", 16},
        {"multi-button: path", "POST /@md=d@/rel1?ac=139 formActions=job%0Apath&path=Go",
         true, "?ac=83", 83},
        {"multi-button: unknown", "POST /@md=d@/rel1?ac=139 formActions=other&other=Go",
         true, "rel1?ac=22", 139},
        {"multi-button: none pressed", "POST /@md=d@/?ac=139 formActions=job", true,
         "?ac=83", 139},
        {"go-to: job", "POST /@md=d@//depot/?ac=204 type=Job&q9=job000123", true,
         "job000123?ac=111", 204},
        {"go-to: change", "POST /@md=d@//depot/?ac=204 type=S&q9=42", true, "42?ac=10", 204},
        {"go-to: unknown kind", "POST /@md=d@//depot/?ac=204 type=X&q9=42", false, "", 204},
        {"go-to: missing field", "POST /@md=d@//depot/?ac=204 type=J", false, "", 204},
        {"two files, one current", "POST /@md=d@//depot/a.c?ac=206 File1=//depot/a.c&File2=//depot/b.c&Rev1=rev&revVal1=3&Rev2=have",
         true, "a.c?ac=207&rev1=3&rev2=have&fil2=%2F%2Fdepot%2Fb.c", 206},
        {"two files, revisions typed after a \"#\"", "POST /@md=d@//depot/a.c?ac=206 File1=//depot/a.c&File2=//depot/b.c&Rev1=rev&revVal1=%233&Rev2=rev&revVal2=%23head",
         true, "a.c?ac=207&rev1=3&rev2=head&fil2=%2F%2Fdepot%2Fb.c", 206},
        {"two folders", "POST /@md=d@//depot/a.c?ac=206 File1=//depot/x/...&File2=//depot/y/...",
         true, "?ac=209&fil1=%2F%2Fdepot%2Fx%2F...&fil2=%2F%2Fdepot%2Fy%2F...", 206},
        {"two files by URL", "GET /@md=d@//depot/?ac=207&fil1=//depot/a&fil2=//depot/b&sr1=5&rev2=2",
         true, "?ac=207&rev2=2&sr1=5&fil1=%2F%2Fdepot%2Fa&fil2=%2F%2Fdepot%2Fb", 207},
        {"two files by URL, current file", "GET /@md=d&cdf=//depot/a@//depot/?ac=207&fil1=//depot/a&fil2=//depot/b",
         false, "", 207},
        {"file page state", "GET /@md=d@//depot/a.c?ac=22&x=1", true, "?ac=22&x=1", 22},
        {"file page with a current file", "GET /@md=d&cdf=//depot/a.c@//depot/a.c?ac=22", false,
         "", 22},
        {"file list columns: hide", "GET /@md=d&hd=4@//depot/?ac=211&hide=3", true, "?ac=83", 211},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string req = c.request;
        std::unique_ptr<BrowserRequest> b;
        if (req.compare(0, 4, "GET ") == 0) {
            b = Get(req.substr(4));
        } else {
            size_t blank = req.find(' ', 5);
            b = Post(req.substr(5, blank - 5), req.substr(blank + 1));
        }
        Outcome o = Relocate(*b);
        EXPECT_EQ(o.relocated, c.relocated);
        EXPECT_EQ(o.target, c.target);
        EXPECT_EQ(o.action, c.action);
    }
}

// The diff against the previous revision names the revision before the
// browser's as a number of 64 bits: at and past 2^31 it is the number
// less one (an int overflowed, or kept the low 32 bits), and a revision no
// 64 bits hold, like one that is no number, goes on without revisions to
// the page, which calls its address invalid.
TEST(RelocateTargets, DiffAgainstThePreviousRevisionOfAnyNumber)
{
    const struct {
        const char *rev;
        const char *target;
    } cases[] = {
        {"1", "?ac=19&rev1=0&rev2=1"},
        {"2147483647", "?ac=19&rev1=2147483646&rev2=2147483647"},
        {"2147483648", "?ac=19&rev1=2147483647&rev2=2147483648"},
        {"4294967297", "?ac=19&rev1=4294967296&rev2=4294967297"},
        {"9223372036854775807", "?ac=19&rev1=9223372036854775806&rev2=9223372036854775807"},
        {"9223372036854775808", "?ac=19"},
        {"99999999999999999999", "?ac=19"},
        {"head", "?ac=19"},
        {"", "?ac=19"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rev);
        auto b = Get(std::string("/@md=d@//depot/a.c?ac=185&rev1=") + c.rev);
        {
            q9wRelocate r(&b->Get(), (*b)->action);
            EXPECT_TRUE(r.Check());
            EXPECT_EQ(std::string(r.target.Text()), c.target);
        }
        // The address sent ends in the same target.
        std::string loc = Location(b->Answer());
        ASSERT_GE(loc.size(), strlen(c.target)) << loc;
        EXPECT_EQ(loc.substr(loc.size() - strlen(c.target)), c.target) << loc;
    }
}

TEST(RelocateTargets, StateChangesOfTheirRules)
{
    auto files = Post("/@md=d@//depot/a.c?ac=206", "File1=//depot/x/a.c&File2=//depot/y/b.c");
    EXPECT_TRUE(Relocate(*files).relocated);
    EXPECT_EQ(States(*files, {"cdf", "path"}), "cdf=//depot/y/b.c path=//depot/y/b.c");

    auto folders = Post("/@md=d@//depot/a.c?ac=206", "File1=//depot/src/x/*.c&File2=//depot/src/y/*.c");
    EXPECT_TRUE(Relocate(*folders).relocated);
    EXPECT_EQ(StateOf(*folders, "path"), "//depot/src");

    auto goTo = Post("/@md=d@//depot/?ac=204", "type=Label&q9=rel1");
    EXPECT_TRUE(Relocate(*goTo).relocated);
    EXPECT_EQ(StateOf(*goTo, "rg"), "l");

    auto page = Get("/@md=d@//depot/a.c?ac=22");
    EXPECT_TRUE(Relocate(*page).relocated);
    EXPECT_EQ(States(*page, {"cdf", "path"}), "cdf=//depot/a.c path=//depot/a.c");

    struct Columns {
        const char *url;
        const char *hd;
    } columns[] = {
        {"/@md=d&hd=4@//depot/?ac=211&hide=4", "4"}, // already hidden: unchanged
        {"/@md=d&hd=4@//depot/?ac=211&hide=3", "7"},
        {"/@md=d&hd=7@//depot/?ac=211&show=5", "2"},
        {"/@md=d&hd=4@//depot/?ac=211&show=4", "(none)"},
    };
    for (const Columns &c : columns) {
        SCOPED_TRACE(c.url);
        auto b = Get(c.url);
        EXPECT_TRUE(Relocate(*b).relocated);
        EXPECT_EQ(StateOf(*b, "hd"), c.hd);
    }
}

TEST(RelocateTargets, CommandBar)
{
    struct Case {
        const char *body;
        bool relocated;
        const char *target;
    } cases[] = {
        {"q9=files+//depot/...&q9go=Go", true, "q9%20files%20//depot/...?ac=160"},
        {"q9=q9+info&q9go=Go&tagged=tagged", true, "q9%20info?ac=161"},
        {"q9=changes&q9go=Go&tagged=xml", true, "q9%20changes?ac=201"},
        // Each typed byte in one escape or none: a revision marker, a "%"
        // (and a hexadecimal digit after it, which would be read as one
        // more escape), a "+" and a quoted blank.
        {"q9=files+//depot/a.c%23head&q9go=Go", true, "q9%20files%20//depot/a.c%23head?ac=160"},
        {"q9=changes+-m1+%40now&q9go=Go", true, "q9%20changes%20-m1%20%40now?ac=160"},
        {"q9=files+x%2540y.txt+a%2Bb+%22a+b%22&q9go=Go", true,
         "q9%20files%20x%25%340y.txt%20a+b%20%22a%20b%22?ac=160"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        auto b = Post("/@md=d@//depot/?ac=163", c.body);
        Outcome o = Relocate(*b);
        EXPECT_EQ(o.relocated, c.relocated);
        EXPECT_EQ(o.target, c.target);
    }

    // 125 arguments are the most.
    std::string words = "q9=x";
    for (int i = 0; i < 125; ++i)
        words += "+a";
    auto most = Post("/@md=d@//depot/?ac=163", words + "&q9go=Go");
    EXPECT_TRUE(Relocate(*most).relocated);
    auto over = Post("/@md=d@//depot/?ac=163", words + "+a&q9go=Go");
    Outcome o = Relocate(*over);
    EXPECT_FALSE(o.relocated);
    EXPECT_EQ(o.failed, 1);
    EXPECT_EQ(o.message, "Error: Maximum number of Q9 command arguments is 125.");
}

TEST(RelocateSavedDefaults, ListPages)
{
    struct Case {
        const char *url;
        const char *saved;
        bool relocated;
        const char *target;
    } cases[] = {
        {"/@md=d@//depot/?ac=77", "&lnm=rel*&bnm=x&cfl=1", true, "?ac=77&lnm=rel*"},
        {"/@md=d@//depot/?ac=77", "&lfl=3&unm=a", true, "?ac=127&lfl=3"},
        {"/@md=d@//depot/?ac=77", "&lfl=2", true, "?ac=127"},
        {"/@md=d@//depot/?ac=77", "&bnm=x", false, ""},
        {"/@md=d@//depot/?ac=77&lnm=y", "&lnm=x", false, ""},
        {"/@md=d@//depot/?ac=80", "&cnm=ws*&lnm=x", true, "?ac=80&cnm=ws*"},
        {"/@md=d@//depot/?ac=81", "&unm=bob&cnm=ws*", true, "?ac=81&unm=bob"},
        {"/@md=d@//depot/?ac=82", "&bnm=dev&unm=bob", true, "?ac=82&bnm=dev"},
        {"/@md=d@//depot/?ac=127", "&lnm=a&lfl=2", true, "?ac=127&lnm=a"},
        {"/@md=d@//depot/?ac=107&mx=25", "&mx=10&jfp=1", true, "?ac=107&mx=10&jfp=1"},
        {"/@md=d@//depot/?ac=107&mx=25", "&mx=25", false, ""},
        {"/@md=d@//depot/?ac=107", "&mx=10", false, ""},
        {"/@md=d@//depot/?ac=43&mx=50", "&mx=20&u=bob", true, "?ac=43&mx=20&u=bob"},
        {"/@md=d@//depot/?ac=43&mx=20", "&mx=20&u=bob", false, ""},
        {"/@md=d@//depot/?ac=77", "", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.saved);
        auto b = Get(c.url);
        (*b)->defaultsCookie.Set(c.saved);
        Outcome o = Relocate(*b);
        EXPECT_EQ(o.relocated, c.relocated);
        EXPECT_EQ(o.target, c.target);
    }
}

TEST(RelocateSavedDefaults, CookieTextsAreTakenOnlyWhole)
{
    struct Case {
        const char *cookie;
        const char *name;
        bool taken;
    } cases[] = {
        {"Q9WFilters=&lnm=rel*&cfl=1", "Q9WFilters", true},
        {"a=b; Q9WChgsDefs=&mx=20&u=bob%20x; c=d", "Q9WChgsDefs", true},
        {"Q9WJobsDefs=&mx=25&jsf=Status", "Q9WJobsDefs", true},
        {"Q9WDefaults=@md=c&cd=//depot/a/&thc=3@", "Q9WDefaults", true},
        {"Q9WDefaults=@md=c&thc=3@rest", "Q9WDefaults", true},
        // Malformed: not a query fragment, a raw separator, a bad escape,
        // a name that is no word, a value that would leave the URL.
        {"Q9WFilters=lnm=x", "Q9WFilters", false},
        {"Q9WFilters=&lnm=a\"b", "Q9WFilters", false},
        {"Q9WFilters=&lnm=%zz", "Q9WFilters", false},
        {"Q9WFilters=&l-nm=x", "Q9WFilters", false},
        {"Q9WFilters=&lnm", "Q9WFilters", false},
        {"Q9WFilters=&lnm=a#b", "Q9WFilters", false},
        {"Q9WFilters=&lnm=<script>", "Q9WFilters", false},
        {"Q9WDefaults=md=c", "Q9WDefaults", false},
        {"Q9WDefaults=@md=c&x", "Q9WDefaults", false},
        {"Q9WDefaults=@md=c&cd=a?b@", "Q9WDefaults", false},
        {"Q9WFilters=", "Q9WFilters", false},
        {"Other=&lnm=x", "Q9WFilters", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cookie);
        Browser s;
        s.headers = std::string("Cookie: ") + c.cookie + "\r\n";
        auto b = Get("/@md=d@//depot/?ac=77", s);
        (*b)->defaultsCookie.Set("unchanged");
        EXPECT_EQ(q9wRelocate::LoadSavedText(&b->Get(), c.name), c.taken);
        if (!c.taken) {
            EXPECT_EQ(std::string((*b)->defaultsCookie.Text()), "unchanged");
        }
    }

    // Oversized: ignored as a whole.
    std::string big = "&lnm=" + std::string(5000, 'a');
    Browser s;
    s.headers = "Cookie: Q9WFilters=" + big + "\r\n";
    auto b = Get("/@md=d@//depot/?ac=77", s);
    EXPECT_FALSE(q9wRelocate::LoadSavedText(&b->Get(), "Q9WFilters"));
    EXPECT_EQ((*b)->defaultsCookie.Length(), 0);

    // The state block ends at its second "@".
    Browser d;
    d.headers = "Cookie: Q9WDefaults=@md=c&thc=3@//depot/x\r\n";
    auto block = Get("/", d);
    EXPECT_TRUE(q9wRelocate::LoadSavedText(&block->Get(), "Q9WDefaults"));
    EXPECT_EQ(std::string((*block)->defaultsCookie.Text()), "@md=c&thc=3@");
}

// --- open redirects ---------------------------------------------------

TEST(RelocateDelivery, OwnTargets)
{
    struct Case {
        const char *target;
        int https;
        bool own;
    } cases[] = {
        {"/@md=d@//depot/?ac=83", 0, true},
        {"/", 0, true},
        {"http://web:8080/@md=d@//depot/", 0, true},
        {"http://web:8080", 0, true},
        {"https://web:8080/x", 1, true},
        {"//evil.example", 0, false},
        {"//evil.example/x", 0, false},
        {"https://evil.example/", 0, false},
        {"http://web:8080.evil.example/", 0, false},
        {"http://web:8080@evil.example/", 0, false},
        {"https://web:8080/x", 0, false},
        {"http://web:8080/x", 1, false},
        {"/\\evil.example", 0, false},
        {"javascript:alert(1)", 0, false},
        {"JAVASCRIPT:alert(1)", 0, false},
        {"/x\r\nSet-Cookie: a=b", 0, false},
        {"/x\tb", 0, false},
        {"", 0, false},
        {"relative?ac=83", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        std::unique_ptr<BrowserRequest> b(new BrowserRequest(
            "GET / HTTP/1.0\r\nHost: web:8080\r\n\r\n", {}));
        b->modes.https = c.https;
        ASSERT_TRUE(b->Build());
        EXPECT_EQ(q9wRelocate::IsOwnTarget(StrRef(c.target), b->Get()), c.own);
    }
}

TEST(RelocateDelivery, ViewMenuSendsOnlyOwnAddresses)
{
    struct Case {
        const char *viewValue; // as posted (form-encoded)
        const char *location;
        bool ownDefault = false;
    } cases[] = {
        {"http%3A%2F%2Fweb%3A8080%2F%40md%3Dd%40%2F%2Fdepot%2F%3Fac%3D43",
         "http://web:8080/@md=d@//depot/?ac=43"},
        {"%2F%40md%3Dd%40%2F%2Fdepot%2F%3Fac%3D77", "/@md=d@//depot/?ac=77"},
        // Probes: each lands on the default target behind this server's base.
        {"%2F%2Fevil.example", "", true},
        {"https%3A%2F%2Fevil.example%2F", "", true},
        {"%2F%5Cevil", "", true},
        {"javascript%3Aalert(1)", "", true},
        {"%2Fx%0D%0ASet-Cookie%3A+a%3Db", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.viewValue);
        auto b = Post("/@md=d@//depot/?ac=84", std::string("viewValue=") + c.viewValue);
        {
            q9wRelocate r(&b->Get(), 84);
            EXPECT_TRUE(r.Check());
        }
        std::string answer = b->Answer();
        std::string loc = Location(answer);
        if (c.ownDefault) {
            // The default target behind this server's base (with its
            // cache-busting "c").
            EXPECT_EQ(loc.substr(0, 36), "http://web:8080/@md=d&cd=//depot/&c=") << loc;
            EXPECT_EQ(loc.substr(loc.size() - 15), "@//depot/?ac=83") << loc;
        } else {
            EXPECT_EQ(loc, c.location);
        }
        EXPECT_EQ(answer.find("a=b"), std::string::npos);
    }
}

TEST(RelocateDelivery, RedirectIsTheBasePlusTheTarget)
{
    auto b = Post("/@md=d@//depot/?ac=204", "type=Client&q9=ws1");
    {
        q9wRelocate r(&b->Get(), 204);
        EXPECT_TRUE(r.Check());
    }
    std::string answer = b->Answer();
    EXPECT_EQ(answer.substr(0, 24), "HTTP/1.0 303 See Other\r\n");
    std::string loc = Location(answer);
    // The go-to bar keeps the base up to its state block, then "/".
    EXPECT_EQ(loc.substr(0, 16), "http://web:8080/");
    EXPECT_NE(loc.find("rg=c"), std::string::npos) << loc;
    EXPECT_EQ(loc.substr(loc.size() - 11), "@/ws1?ac=15") << loc;
}

// --- state from the Q9WDefaults cookie -------------------------------

TEST(RelocateCookieState, ApplyCookieState)
{
    auto b = Get("//depot/a.c?ac=22");
    (*b)->defaultsCookie.Set("@md=c&thc=3&D=1@");
    q9wRelocate r(&b->Get(), 22);
    ASSERT_TRUE(r.ApplyCookieState());
    std::string base = (*b)->baseUrl.Text();
    EXPECT_EQ(base, "http://web:8080/@md=c&thc=3@");
    EXPECT_EQ(std::string(r.target.Text()), std::string((*b)->url.Text()));

    auto none = Get("//depot/a.c?ac=22");
    q9wRelocate n(&none->Get(), 22);
    EXPECT_FALSE(n.ApplyCookieState());

    auto login = Post("/?ac=202", "u=bob");
    login->Get().defaultsCookie.Set("@md=c@");
    q9wRelocate l(&login->Get(), 202);
    EXPECT_FALSE(l.ApplyCookieState());
}

TEST(RelocateCookieState, ApplyForcedDefaults)
{
    // Saved values that the URL already has: nothing to do.
    auto same = Get("/@md=d&thc=3&D=1@//depot/?ac=83");
    (*same)->defaultsCookie.Set("@md=c&thc=3&D=1@");
    q9wRelocate s(&same->Get(), 83);
    EXPECT_FALSE(s.ApplyForcedDefaults());
    EXPECT_EQ(StateOf(*same, "D"), "(none)");

    // A saved value that differs is forced; the mode and folder stay.
    auto diff = Get("/@md=d&cd=//depot/x/&pc=50@//depot/x/?ac=83");
    (*diff)->defaultsCookie.Set("@md=c&thc=3@");
    q9wRelocate d(&diff->Get(), 83);
    ASSERT_TRUE(d.ApplyForcedDefaults());
    EXPECT_EQ(States(*diff, {"md", "cd", "thc", "pc"}), "md=d cd=//depot/x/ thc=3 pc=(none)");
    std::string t = d.target.Text();
    EXPECT_EQ(t.substr(0, 16), "http://web:8080/");
    EXPECT_NE(t.find("thc=3"), std::string::npos) << t;
    EXPECT_EQ(t.substr(t.size() - 17), "@//depot/x/?ac=83") << t;

    auto noBlock = Get("//depot/?ac=83");
    (*noBlock)->defaultsCookie.Set("@thc=3@");
    q9wRelocate n(&noBlock->Get(), 83);
    EXPECT_FALSE(n.ApplyForcedDefaults());
}

// --- constructor rules -------------------------------------------------

TEST(RelocateSettings, FieldTable)
{
    struct Case {
        const char *what;
        const char *start; // state block
        const char *body;
        std::vector<const char *> names;
        const char *want;
    } cases[] = {
        {"no body removes the check boxes", "md=d&pc=50&pgc=y&jf=y&lno=y&thc=3&thm=y&M=chox&dw=b&X=1",
         nullptr, {"pc", "pgc", "jf", "lno", "thc", "thm", "M", "dw", "X"},
         "pc=(none) pgc=(none) jf=(none) lno=(none) thc=(none) thm=(none) M=x dw=b X=1"},
        {"defaults are not stored", "md=d", "contentLimit=1024&thumbCols=4", {"pc", "thc"},
         "pc=(none) thc=(none)"},
        {"other numbers are", "md=d", "contentLimit=300&thumbCols=7", {"pc", "thc"},
         "pc=300 thc=7"},
        {"thumbCols out of range", "md=d&thc=3", "thumbCols=11", {"thc"}, "thc=(none)"},
        {"context 0 is stored", "md=d", "contextLines=0", {"dc"}, "dc=0"},
        {"context 15 is the default", "md=d&dc=3", "contextLines=15", {"dc"}, "dc=(none)"},
        {"negative context", "md=d&dc=3", "contextLines=-1", {"dc"}, "dc=(none)"},
        {"context that reads as 0", "md=d&dc=3", "contextLines=abc", {"dc"}, "dc=(none)"},
        {"mode letters added", "md=d&M=x", "showQ9Cmds=1&oldAnnotate=1", {"M"}, "M=xco"},
        {"mode letter removed once", "md=d&M=chc", "showContentHist=1", {"M"}, "M=hc"},
        {"forceDefaults alone", "md=d&D=0", "forceDefaults=1", {"D"}, "D=0"},
        {"forceDefaults with defaults", "md=d", "forceDefaults=1&defaults=Save", {"D"}, "D=1"},
        {"release by date", "md=d", "arclRadio=on&atVal=%402004%2F01%2F01++", {"sr"},
         "sr=2004/01/01"},
        {"release off", "md=d&sr=5", "arclRadio=off", {"sr"}, "sr=(none)"},
        {"release other", "md=d&sr=5", "arclRadio=maybe&atVal=7", {"sr"}, "sr=5"},
        {"release markup cut", "md=d", "arclRadio=on&atVal=5%3CScript%3Ex", {"sr"}, "sr=5"},
        {"diff flags", "md=d", "diffFlag=b&diffOutFlag=u", {"dw"}, "dw=bu"},
        {"diff flags none", "md=d&dw=b", "diffFlag=none&diffOutFlag=none", {"dw"}, "dw=(none)"},
        {"diff out none", "md=d", "diffFlag=w&diffOutFlag=none", {"dw"}, "dw=w"},
        {"diff wrap default", "md=d&dl=5", "diffLiWrap=default", {"dl"}, "dl=(none)"},
        {"resolve flag", "md=d", "resFlag=am", {"rw"}, "rw=am"},
        {"thumb size none", "md=d&thz=3", "thumbSize=none", {"thz"}, "thz=(none)"},
        {"page cache outside viewer mode", "md=d", "pageCache=1", {"pgc"}, "pgc=(none)"},
        {"hidden columns and browse-only", "md=d", "hideCols=12&browseOnly=1", {"hd", "bo"},
         "hd=12 bo=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string url = std::string("/@") + c.start + "@//depot/?ac=97";
        auto b = c.body ? Post(url, c.body) : Get(url);
        q9wRelocate r(&b->Get(), 97);
        EXPECT_EQ(r.failed, 0);
        EXPECT_EQ(States(*b, c.names), c.want);
    }
}

TEST(RelocateSettings, ClientMarkupCut)
{
    struct Case {
        const char *posted;
        const char *cl;
    } cases[] = {
        {"abc%3Cscript%3E", "abc"},
        {"abc%3CIFRAME+src%3Dx%3E", "abc"},
        {"ws%3Cb%3E", "(none)"}, // whole, and then no valid client name: refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.posted);
        auto b = Post("/@md=d@//depot/?ac=97", std::string("Client=") + c.posted);
        q9wRelocate r(&b->Get(), 97);
        EXPECT_EQ(StateOf(*b, "cl"), c.cl);
    }
}

TEST(RelocateSettings, RestoreDefaults)
{
    auto b = Post("/@md=d&sr=4&pt=x:1&dw=b&pc=50&thc=3&M=cx&cdf=//depot/a&X=1@//depot/?ac=97",
                  "restore=Restore+Defaults&contentLimit=300&defaults=1");
    q9wRelocate r(&b->Get(), 97);
    EXPECT_EQ(States(*b, {"md", "sr", "pt", "dw", "pc", "thc", "M", "cdf", "X", "cl"}),
              "md=c sr=(none) pt=(none) dw=(none) pc=(none) thc=(none) M=x cdf=(none) X=1 "
              "cl=(none)");
    EXPECT_EQ((*b)->cookieActions[q9wRequest::CookieDefaults], 2);
    ASSERT_TRUE(r.Relocate());
    EXPECT_EQ(std::string(r.target.Text()), "?ac=79");
}

TEST(RelocateSettings, SaveAsDefaultWritesTheCookie)
{
    auto b = Post("/@md=d&thc=3@//depot/a.c?ac=97", "thumbCols=3&defaults=Save+as+Default");
    {
        q9wRelocate r(&b->Get(), 97);
        EXPECT_EQ((*b)->cookieActions[q9wRequest::CookieDefaults], 1);
        EXPECT_TRUE(r.Check());
    }
    std::string answer = b->Answer();
    EXPECT_NE(SetCookie(answer).find("Q9WDefaults=@md=d"), std::string::npos) << answer;
    EXPECT_NE(Location(answer).find("a.c?ac=79"), std::string::npos) << answer;
}

TEST(RelocateSettings, PortOnlyFromTheAllowList)
{
    q9wAllowedServers.Clear();
    q9wAllowedServers.Add(StrRef("listed:4000"));
    struct Case {
        const char *port;
        int noAuth;
        const char *pt;
    } cases[] = {
        {"listed:4000", 1, "listed:4000"},
        {"other:4000", 1, "(none)"},
        {"rsh:evil", 1, "(none)"},
        {"listed:4000", 0, "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        std::string body = std::string("Port=") + c.port;
        std::unique_ptr<BrowserRequest> b(new BrowserRequest(
            "POST /@md=d@//depot/?ac=97 HTTP/1.0\r\nHost: web:8080\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body,
            {}));
        b->modes.noAuth = c.noAuth;
        ASSERT_TRUE(b->Build());
        q9wRelocate r(&b->Get(), 97);
        EXPECT_EQ(StateOf(*b, "pt"), c.pt);
    }
    q9wAllowedServers.Clear();
}

TEST(RelocateSettings, PasswordRules)
{
    struct Case {
        const char *body;
        int viewerMode;
        const char *message;
    } cases[] = {
        // Without the old password and the second new one nothing is
        // asked for.
        {"NewPass1=a", 0, ""},
        {"OldPassword=x&NewPass1=a", 0, "Error: Must type new password twice."},
        {"NewPass2=a", 0, "Error: Must type new password twice."},
        {"NewPass1=a&NewPass2=b", 0, "Error: New password strings do not match."},
        {"OldPassword=x&NewPass1=a&NewPass2=b", 0, "Error: New password strings do not match."},
        {"NewPass1=a&NewPass2=b", 1, ""},
        {"NewPass1=&NewPass2=", 0, ""},
        // A change the server never saw (no server here) is never
        // reported as done: the connection's error.
        {"NewPass1=a&NewPass2=a", 0, nullptr},
        {"OldPassword=x", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        Browser s;
        s.viewerMode = c.viewerMode;
        auto b = Post("/@md=d@//depot/?ac=97", c.body, s);
        q9wRelocate r(&b->Get(), 97);
        if (!c.message) {
            EXPECT_NE(r.message.Length(), 0);
            EXPECT_EQ(r.failed, 1);
            EXPECT_EQ(r.passwordChanged, 0);
            EXPECT_FALSE(r.Relocate());
            continue;
        }
        EXPECT_EQ(std::string(r.message.Text()), c.message);
        EXPECT_EQ(r.failed, *c.message ? 1 : 0);
        // A refused change is shown, not redirected.
        EXPECT_EQ(r.Relocate(), !*c.message);
    }
}

TEST(RelocateClientChoice, Rules)
{
    struct Case {
        const char *body;
        const char *cl;
        bool create;
    } cases[] = {
        {"Client=ws2&save=OK", "ws2", false},
        {"cliList=ws3&cliListBtn=Go&Client=ws2", "ws3", false},
        // Enter in the new-client box asks to create it.
        {"newClient=ws9", "ws9", true},
        {"newClient=ws9&create=1", "ws9", true},
        {"newClient=&create=1&Client=ws2", "(none)", false},
        {"Client=ws1&save=OK", "(none)", false}, // the current client
        {"Client=-x&save=OK", "(none)", false},  // no client name
        {"Client=12&save=OK", "(none)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        Browser s;
        s.client = "ws1";
        auto b = Post("/@md=d@//depot/?ac=183", c.body, s);
        q9wRelocate r(&b->Get(), 183);
        EXPECT_EQ(StateOf(*b, "cl"), c.cl);
        EXPECT_EQ(r.createClient != nullptr, c.create);
    }

    Browser s;
    s.client = "ws1";
    s.headers = "Referer: http://web:8080/@md=d@//depot/?ac=77\r\n";
    auto back = Post("/@md=d@//depot/?ac=183", "Client=ws2&save=OK", s);
    q9wRelocate r(&back->Get(), 183);
    ASSERT_TRUE(r.Relocate());
    EXPECT_EQ(std::string(r.target.Text()), "?ac=77");

    auto create = Post("/@md=d@//depot/?ac=183", "newClient=ws9", s);
    q9wRelocate c(&create->Get(), 183);
    ASSERT_TRUE(c.Relocate());
    EXPECT_EQ(std::string(c.target.Text()), "?ac=186");
    EXPECT_EQ((*create)->newClient, 1);
    std::string base = (*create)->baseUrl.Text();
    EXPECT_EQ(base.back(), '@') << base;
}

TEST(RelocatePathField, GoPaths)
{
    struct Case {
        const char *goField;
        int fileChosen;
        const char *states;
        const char *target;
    } cases[] = {
        {"%2F%2Fdepot%2Fmain%2F...", 0, "cd=//depot/main/ cdf=(none) path=//depot/main/",
         "?ac=83"},
        {"%2F%2Fdepot%2Fa.c", 1, "cd=// cdf=//depot/a.c path=//depot/a.c", "?ac=22"},
        {"%2F%2Fdepot%2Fmain%2F", 0, "cd=//depot/main/ cdf=(none) path=//depot/main/", "?ac=83"},
        {"", 0, "cd=// cdf=(none) path=//", "?ac=83"},
        // A revision after the folder's "..." lists the folder at it.
        {"%2F%2Fdepot%2Fmain%2F...%4022", 0, "cd=//depot/main/ cdf=(none) path=//depot/main/",
         "?ac=83&sr=22"},
        {"%2F%2Fdepot%2Frel%2F1.0%2F...%40rel-1.0", 0,
         "cd=//depot/rel/1.0/ cdf=(none) path=//depot/rel/1.0/", "?ac=83&sr=rel-1.0"},
        {"%2F%2Fdepot%2Fmain%2F...%233", 0, "cd=//depot/main/ cdf=(none) path=//depot/main/",
         "?ac=83&rev1=3"},
        {"%2F%2Fdepot%2Fmain%2F...%402024%2F01%2F02", 0,
         "cd=//depot/main/ cdf=(none) path=//depot/main/", "?ac=83&sr=2024%2F01%2F02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.goField);
        auto b = Post("/@md=d@//depot/x/?ac=152", std::string("goField=") + c.goField);
        q9wRelocate r(&b->Get(), 152);
        EXPECT_EQ(r.fileChosen, c.fileChosen);
        EXPECT_EQ(States(*b, {"cd", "cdf", "path"}), c.states);
        ASSERT_TRUE(r.Relocate());
        EXPECT_EQ(std::string(r.target.Text()), c.target);
    }
    auto none = Get("/@md=d@//depot/x/?ac=152");
    q9wRelocate r(&none->Get(), 152);
    EXPECT_EQ(r.failed, 1);
    EXPECT_FALSE(r.Relocate());
}

TEST(RelocateDiffForms, SelectedRevisionIsRequired)
{
    auto b = Post("/@md=d@//depot/a.c?ac=191", "rev2=5");
    q9wRelocate r(&b->Get(), 191);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(std::string(r.message.Text()),
              "Before choosing the \"Diff vs. Selected Revision\" option, you must select a "
              "revision by clicking its radio button.");
    EXPECT_FALSE(r.Relocate());
    EXPECT_EQ(StateOf(*b, "path"), "//depot/a.c");
}

TEST(RelocateExistingClient, NeitherAnswer)
{
    auto b = Post("/@md=d@//depot/?ac=198", "other=1");
    q9wRelocate r(&b->Get(), 198);
    EXPECT_EQ(r.failed, 1);
}

// --- filter and display-option forms ---------------------------------

namespace {

struct FilterCase {
    const char *what;
    const char *url;
    const char *body;
    const char *saved; // the cookie text loaded before the rule
    const char *target;
    int cookieIndex;
    int cookieAction;
    const char *savedAfter; // nullptr: not looked at
};

void RunFilterCases(const std::vector<FilterCase> &cases, const Browser &s = Browser())
{
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto b = Post(c.url, c.body, s);
        (*b)->defaultsCookie.Set(c.saved);
        q9wRelocate r(&b->Get(), (*b)->action);
        EXPECT_TRUE(r.Relocate());
        EXPECT_EQ(std::string(r.target.Text()), c.target);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ((*b)->cookieActions[i], i == c.cookieIndex ? c.cookieAction : 0) << i;
        if (c.savedAfter) {
            EXPECT_EQ(std::string((*b)->defaultsCookie.Text()), c.savedAfter);
        }
    }
}

} // namespace

TEST(RelocateFilters, SubmittedChanges)
{
    const int k = q9wRequest::CookieChanges;
    RunFilterCases({
        {"clear deletes a saved text", "/@md=d&pat=x@//depot/?ac=93", "Clear=1&Max=10&User=bob",
         "&mx=10", "?ac=43&mx=50", k, 2, nullptr},
        {"clear without a saved text", "/@md=d@//depot/?ac=93", "Clear=1", "", "?ac=43&mx=50", k,
         0, nullptr},
        {"max 50 with AllC deletes", "/@md=d@//depot/?ac=93", "Max=50&AllC=on", "&mx=20",
         "?ac=43&mx=50", k, 2, nullptr},
        {"max and user write", "/@md=d@//depot/?ac=93", "Max=20&AllC=on&User=bob", "",
         "?ac=43&mx=20&u=bob", k, 1, nullptr},
        {"without AllC", "/@md=d@//depot/?ac=93", "Max=50", "", "?ac=43&mx=50&al=y", k, 1,
         nullptr},
        {"integrations", "/@md=d@//depot/?ac=93", "Int=-i&AllC=on", "", "?ac=43&fl=-i", k, 1,
         nullptr},
        {"range by revisions", "/@md=d@//depot/a.c?ac=158", "UpToVal=%233%2C%235&AllC=on&IsFile=1",
         "", "a.c?ac=69&rev1=3&rev2=5", k, 1, nullptr},
        {"range by changes", "/@md=d@//depot/?ac=93", "UpToVal=%40100%2C%40200&AllC=on", "",
         "?ac=43&sr=100&sr2=200", k, 1, nullptr},
        {"a single change", "/@md=d@//depot/?ac=93", "UpToVal=%40100&AllC=on", "", "?ac=43&sr=100",
         k, 1, nullptr},
        {"from a file's changes", "/@md=d@//depot/a.c?ac=158&jb=job1", "AllC=on", "",
         "a.c?ac=156&jb=job1", k, 0, nullptr},
    });
    auto pat = Post("/@md=d@//depot/?ac=93", "PatVal=*.c&AllC=on");
    q9wRelocate r(&pat->Get(), 93);
    EXPECT_TRUE(r.Relocate());
    EXPECT_EQ(StateOf(*pat, "pat"), "*.c");
    auto dots = Post("/@md=d&pat=x@//depot/?ac=93", "PatVal=...&AllC=on");
    q9wRelocate d(&dots->Get(), 93);
    EXPECT_TRUE(d.Relocate());
    EXPECT_EQ(StateOf(*dots, "pat"), "(none)");
}

TEST(RelocateFilters, Jobs)
{
    const int k = q9wRequest::CookieJobs;
    RunFilterCases({
        {"filter", "/@md=d@//depot/?ac=109", "Max=10&Filter=status%3Dopen", "",
         "?ac=107&mx=10&ft=status%3Dopen", k, 1, nullptr},
        {"integ without fp", "/@md=d@//depot/?ac=109", "Integ=1", "", "?ac=107&jfp=1&jin=1", k, 2,
         nullptr},
        {"ascending", "/@md=d@//depot/?ac=109", "Asc=lo&Fp=1", "", "?ac=107&jasc=1&jfp=1", k, 2,
         nullptr},
        {"clear", "/@md=d@//depot/?ac=109", "Clear=1&Filter=x&Integ=1", "", "?ac=107&mx=25", k, 2,
         nullptr},
        {"columns", "/@md=d@//depot/?ac=109", "Jsf=Status%0ADate", "",
         "?ac=107&jsf=Status&jsf=Date", k, 1, nullptr},
        {"for a change: no cookie", "/@md=d@//depot/?ac=109&pcl=12", "Filter=x", "",
         "?ac=107&pcl=12&ft=x", k, 0, nullptr},
    });
}

TEST(RelocateFilters, Files)
{
    struct Case {
        const char *what;
        const char *start;
        const char *body;
        int viewerMode;
        const char *target;
        const char *states;
    } cases[] = {
        {"menu: opened", "md=d&pat=x&is=y", "fileFilter=menu&filter=148", 0, "?ac=83",
         "md=d pat=(none) is=(none) po=h cf=(none) pb=(none) df=(none)"},
        {"menu: in client", "md=d", "fileFilter=menu&filter=149&showClient=1", 0, "?ac=83",
         "md=c pat=(none) is=(none) po=(none) cf=h pb=(none) df=(none)"},
        {"menu: a change", "md=d", "fileFilter=menu&filter=12", 0, "?ac=83",
         "md=d pat=(none) is=(none) po=(none) cf=(none) pb=12 df=(none)"},
        {"menu: all", "md=d&po=h", "fileFilter=menu&filter=147&showDeleted=1", 0, "?ac=83",
         "md=d pat=(none) is=(none) po=(none) cf=(none) pb=(none) df=s"},
        {"clear", "md=d&po=h&df=s", "Clear=1&showDeleted=1", 0, "?ac=83",
         "md=c pat=(none) is=(none) po=(none) cf=(none) pb=(none) df=(none)"},
        {"clear in viewer mode", "md=c", "Clear=1", 1, "?ac=83",
         "md=d pat=(none) is=(none) po=(none) cf=(none) pb=(none) df=(none)"},
        {"pattern", "md=d&po=h", "pattern=*.c%40100&incSubfolders=1", 0, "?ac=30&sr=100",
         "md=d pat=*.c@100 is=y po=(none) cf=(none) pb=(none) df=(none)"},
        {"empty pattern", "md=d", "pattern=", 0, "?ac=30",
         "md=d pat=* is=(none) po=(none) cf=(none) pb=(none) df=(none)"},
        {"no pattern", "md=d&pat=x", "other=1", 0, "?ac=30",
         "md=d pat=(none) is=(none) po=(none) cf=(none) pb=(none) df=(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Browser s;
        s.viewerMode = c.viewerMode;
        auto b = Post(std::string("/@") + c.start + "@//depot/?ac=146", c.body, s);
        q9wRelocate r(&b->Get(), 146);
        EXPECT_TRUE(r.Relocate());
        EXPECT_EQ(std::string(r.target.Text()), c.target);
        EXPECT_EQ(States(*b, {"md", "pat", "is", "po", "cf", "pb", "df"}), c.states);
    }
}

TEST(RelocateFilters, Lists)
{
    const int k = q9wRequest::CookieFilters;
    Browser me;
    me.user = "me";
    RunFilterCases({
        {"labels: name", "/@md=d@//depot/?ac=150", "lnm=rel*", "", "?ac=77&lnm=rel*", k, 1,
         "&lnm=rel*"},
        {"labels: own and all", "/@md=d@//depot/?ac=150", "low=me&AllC=on", "&lnm=x&bnm=y",
         "?ac=127&lfl=3", k, 1, "&bnm=y&lfl=3"},
        {"labels: other owner", "/@md=d@//depot/?ac=150", "low=bob", "", "?ac=77&low=bob", k, 1,
         "&low=bob"},
        {"labels: flags toggled", "/@md=d@//depot/?ac=150", "lfl=2", "", "?ac=77", k, 0, ""},
        {"labels: flags with AllC", "/@md=d@//depot/?ac=150", "lfl=0&AllC=on", "",
         "?ac=127&lfl=2", k, 1, "&lfl=2"},
        {"labels: dates", "/@md=d@//depot/?ac=150",
         "ldu=2004%2F01%2F01&Updated=on&lda=yyyy%2Fmm%2Fdd&Accessed=on", "",
         "?ac=77&ldu=_2004%2F01%2F01", k, 1, "&ldu=_2004%2F01%2F01"},
        {"labels: before", "/@md=d@//depot/?ac=150", "lda=2004%2F01%2F01&Accessed=before", "",
         "?ac=77&lda=-2004%2F01%2F01", k, 1, nullptr},
        {"labels: clear keeps the others", "/@md=d@//depot/?ac=150", "Clear=1",
         "&lnm=x&bnm=y&unm=z", "?ac=77", k, 1, "&bnm=y&unm=z"},
        {"labels: clear of the last", "/@md=d@//depot/?ac=150", "Clear=1", "&lnm=x", "?ac=77", k,
         2, ""},
        {"labels: clear with nothing saved", "/@md=d@//depot/?ac=150", "Clear=1", "", "?ac=77",
         k, 0, ""},
        {"branches", "/@md=d@//depot/?ac=187", "bnm=dev*&bow=me", "&bnm=old",
         "?ac=82&bnm=dev*&bow=me", k, 1, "&bnm=dev*&bow=me"},
        {"clients: mine and usable", "/@md=d@//depot/?ac=188", "cow=me&canuse=1", "",
         "?ac=80&cfl=3", k, 1, "&cfl=3"},
        {"clients: empty host", "/@md=d@//depot/?ac=188", "cho=%22%22", "", "?ac=80&cho=NULL", k,
         1, "&cho=NULL"},
        {"clients: name with a blank", "/@md=d@//depot/?ac=188", "cnm=a+b%26c", "",
         "?ac=80&cnm=a%20b%26c", k, 1, "&cnm=a%20b%26c"},
        {"users", "/@md=d@//depot/?ac=189", "unm=b*&udu=2005%2F02%2F03", "&unm=a&lnm=x",
         "?ac=81&unm=b*&udu=2005%2F02%2F03", k, 1, "&lnm=x&unm=b*&udu=2005%2F02%2F03"},
    }, me);
}

TEST(RelocateFilters, ListFilterUsesTheConnectionUser)
{
    Browser s;
    s.user = "alice";
    auto b = Post("/@md=d@//depot/?ac=150", "low=alice", s);
    q9wRelocate r(&b->Get(), 150);
    EXPECT_TRUE(r.Relocate());
    EXPECT_EQ(std::string(r.target.Text()), "?ac=77&lfl=1");
}

TEST(RelocateFilters, AnnotateOptions)
{
    struct Case {
        const char *start;
        const char *body;
        const char *target;
        const char *m;
    } cases[] = {
        {"md=d", "showUser=1&showRevNo=y", "a.c?ac=193", "ur"},
        {"md=d&M=urd", "showRevNo=n", "a.c?ac=193", "(none)"},
        {"md=d&M=c", "showDelLi=1&noDetails=1", "a.c?ac=143", "cd"},
        {"md=d", "noDetails=1&RevRange=%232%2C%234", "a.c?ac=142&rev1=2&rev2=4", "(none)"},
        {"md=d", "showDelLi=1&RevRange=%40100", "a.c?ac=194&sr=100", "d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        auto b = Post(std::string("/@") + c.start + "@//depot/a.c?ac=195", c.body);
        q9wRelocate r(&b->Get(), 195);
        EXPECT_TRUE(r.Relocate());
        EXPECT_EQ(std::string(r.target.Text()), c.target);
        EXPECT_EQ(StateOf(*b, "M"), c.m);
    }
}

TEST(RelocateFilters, ColumnChooser)
{
    const char *all = "shRev=1&shType=1&shNewType=1&shOtherOpen=1&shSize=1&shChg=1&shAction=1&"
                      "shDate=1&shTime=1&shYourChg=1&shYourAction=1&shOtherChg=1&shOtherAction=1&"
                      "shOtherUser=1&shOtherClient=1";
    auto every = Post("/@md=d&hd=5@//depot/?ac=200", std::string(all) + "&showhidecols=Apply");
    q9wRelocate e(&every->Get(), 200);
    EXPECT_TRUE(e.Relocate());
    EXPECT_EQ(StateOf(*every, "hd"), "(none)");
    EXPECT_EQ(std::string(e.target.Text()), "?ac=83");

    auto none = Post("/@md=d@//depot/?ac=200", "showhidecols=Apply");
    q9wRelocate n(&none->Get(), 200);
    EXPECT_TRUE(n.Relocate());
    EXPECT_EQ(StateOf(*none, "hd"), "32767");

    // Viewer mode: "your" columns follow the "other" ones.
    Browser viewer;
    viewer.viewerMode = 1;
    auto v = Post("/@md=d@//depot/?ac=200", "showhidecols=Apply&shOtherChg=1&shYourChg=1&"
                                            "shYourAction=1", viewer);
    q9wRelocate vr(&v->Get(), 200);
    EXPECT_TRUE(vr.Relocate());
    EXPECT_EQ(StateOf(*v, "hd"), std::to_string(32767 - 32 - 8));

    // From a popup: the opener reloads with the full address.
    auto popup = Post("/@md=d@//depot/?ac=200", "showhidecols=Apply&javascript=1&shRev=1");
    q9wRelocate p(&popup->Get(), 200);
    EXPECT_FALSE(p.Relocate());
    EXPECT_EQ(p.reloadOpener, 1);
    std::string t = p.target.Text();
    EXPECT_EQ(t.substr(0, 17), "http://web:8080/@");
    EXPECT_EQ(t.substr(t.size() - 15), "@//depot/?ac=83") << t;

    auto cancel = Post("/@md=d@//depot/?ac=200", "javascript=1");
    q9wRelocate c(&cancel->Get(), 200);
    EXPECT_FALSE(c.Relocate());
    EXPECT_EQ(c.closeWindow, 1);

    auto cancelPage = Post("/@md=d@//depot/?ac=200", "x=1");
    q9wRelocate cp(&cancelPage->Get(), 200);
    EXPECT_TRUE(cp.Relocate());
    EXPECT_EQ(std::string(cp.target.Text()), "?ac=83");
}

TEST(RelocateFilters, JobColumns)
{
    struct Case {
        const char *url;
        const char *headers;
        const char *target;
    } cases[] = {
        {"/@md=d@//depot/?ac=210&show=Date",
         "Referer: http://web:8080/@md=d@//depot/?ac=107&mx=10&jsf=Status\r\n",
         "?ac=107&mx=10&jsf=Status&jsf=Date"},
        {"/@md=d@//depot/?ac=210&hide=Status",
         "Referer: http://web:8080/@md=d@//depot/?ac=107&jsf=Status&mx=10\r\n", "?ac=107&mx=10"},
        {"/@md=d@//depot/?ac=210&hide=Date", "Cookie: Q9WJobsDefs=&mx=5&jsf=Date\r\n",
         "?ac=107&mx=5"},
        {"/@md=d@//depot/?ac=210&hide=Date", "Cookie: Q9WJobsDefs=&mx=5<x>\r\n", "?ac=107"},
        {"/@md=d@//depot/?ac=210&show=Date", "", "?ac=107"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        Browser s;
        s.headers = c.headers;
        auto b = Get(c.url, s);
        q9wRelocate r(&b->Get(), 210);
        EXPECT_TRUE(r.Relocate());
        EXPECT_EQ(std::string(r.target.Text()), c.target);
        EXPECT_EQ((*b)->cookieActions[q9wRequest::CookieJobs], 1);
    }
}

TEST(RelocateProbes, WithoutTheirProbesNothingIsClaimed)
{
    // The workspace switch, a local go-to path outside workspace mode and
    // the login form need the server probes: they answer no redirect.
    auto ws = Get("/@md=d@//depot/main/?ac=73");
    q9wRelocate w(&ws->Get(), 73);
    EXPECT_EQ(w.failed, 1);
    EXPECT_FALSE(w.Relocate());
    EXPECT_EQ(StateOf(*ws, "md"), "d");

    auto local = Post("/@md=d@//depot/?ac=152", "goField=%2Fhome%2Fu%2Fws");
    q9wRelocate l(&local->Get(), 152);
    EXPECT_EQ(l.failed, 1);
    EXPECT_FALSE(l.Relocate());

    auto login = Post("/?ac=202", "u=bob&p=secret");
    q9wRelocate g(&login->Get(), 202);
    EXPECT_FALSE(g.Relocate());
    EXPECT_EQ((*login)->cookieActions[q9wRequest::CookieLogin], 0);
}
