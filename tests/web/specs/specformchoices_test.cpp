// The choices of the spec forms (selects and check boxes) over every value
// their records hold: the edit form of a client, label, branch and job
// selects or ticks exactly what the record holds, and posting the form
// unchanged leaves the server's spec as it was; the pending changelist
// form selects the job status of the changelist's fixes, and Update sends
// that status back with the rest of the spec unchanged; its list radios
// follow the page's arguments and a Redisplay keeps them. One model
// server and one q9web serve each table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/formreader.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

// Records whose choices take every value their fields allow: the
// clients' submit options and line ends, options on and off, the labels'
// and branches' locks, the jobs' statuses and severities; pending
// changelists 5 to 7 of alice on alice-ws fix jobs whose fix status is
// open, suspended and closed.
const char kDepot[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\" time=1296000000\n"
    "jobspec\n"
    "    field 101 Job word 32 required\n"
    "    field 102 Status select 10 required values=open/suspended/closed preset=open\n"
    "    field 103 User word 32 required\n"
    "    field 104 Date date 20 always\n"
    "    field 105 Description text 0 required\n"
    "    field 106 Severity select 10 optional values=A/B/C\n"
    "user alice email=alice@example.com name=\"Alice A\" update=1296432000 access=1296604800\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"Mine.\\n\" "
    "options=\"noallwrite noclobber nocompress unlocked nomodtime normdir\" "
    "submitoptions=submitunchanged lineend=local update=1296432000 access=1296604800\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "    open //depot/a.txt edit change=5\n"
    "    open //depot/b.txt edit change=6\n"
    "    open //depot/c.txt edit change=7\n"
    "client c-two owner=alice host=\"\" root=/ws/two desc=\"Two.\\n\" "
    "options=\"allwrite clobber compress locked modtime rmdir\" "
    "submitoptions=revertunchanged+reopen lineend=win update=1296432000 access=1296604800\n"
    "    view //depot/... //c-two/depot/...\n"
    "client c-three owner=alice host=\"\" root=/ws/three desc=\"Three.\\n\" "
    "options=\"noallwrite clobber nocompress unlocked modtime normdir\" "
    "submitoptions=leaveunchanged lineend=share update=1296432000 access=1296604800\n"
    "    view //depot/... //c-three/depot/...\n"
    "client c-four owner=alice host=\"\" root=/ws/four desc=\"Four.\\n\" "
    "options=\"allwrite noclobber compress unlocked nomodtime rmdir\" "
    "submitoptions=submitunchanged+reopen lineend=mac update=1296432000 access=1296604800\n"
    "    view //depot/... //c-four/depot/...\n"
    "client c-five owner=alice host=\"\" root=/ws/five desc=\"Five.\\n\" "
    "submitoptions=revertunchanged lineend=unix update=1296432000 access=1296604800\n"
    "    view //depot/... //c-five/depot/...\n"
    "client c-six owner=alice host=\"\" root=/ws/six desc=\"Six.\\n\" "
    "submitoptions=leaveunchanged+reopen lineend=local update=1296432000 access=1296604800\n"
    "    view //depot/... //c-six/depot/...\n"
    "change 1 submitted user=alice client=alice-ws time=1296432000 desc=\"A.\\n\"\n"
    "    add //depot/a.txt content=\"a\\n\"\n"
    "    add //depot/b.txt content=\"b\\n\"\n"
    "    add //depot/c.txt content=\"c\\n\"\n"
    "change 5 pending user=alice client=alice-ws time=1296604800 desc=\"Fixes open.\\n\"\n"
    "change 6 pending user=alice client=alice-ws time=1296604800 desc=\"Fixes suspended.\\n\"\n"
    "change 7 pending user=alice client=alice-ws time=1296604800 desc=\"Fixes closed.\\n\"\n"
    "label l-open owner=alice desc=\"Open.\\n\" options=unlocked update=1296604800 "
    "access=1296604800\n"
    "    view //depot/...\n"
    "label l-locked owner=alice desc=\"Locked.\\n\" options=locked update=1296604800 "
    "access=1296604800\n"
    "    view //depot/...\n"
    "branch b-open owner=alice desc=\"Open.\\n\" options=unlocked update=1296604800 "
    "access=1296604800\n"
    "    view //depot/a/... //depot/b/...\n"
    "branch b-locked owner=alice desc=\"Locked.\\n\" options=locked update=1296604800 "
    "access=1296604800\n"
    "    view //depot/a/... //depot/c/...\n"
    "job job-o Status=open User=alice Date=\"2011/02/01 10:00:00\" Description=\"O.\\n\" "
    "Severity=B\n"
    "job job-s Status=suspended User=alice Date=\"2011/02/01 10:00:00\" Description=\"S.\\n\" "
    "Severity=C\n"
    "job job-c Status=closed User=alice Date=\"2011/02/01 10:00:00\" Description=\"C.\\n\" "
    "Severity=A\n"
    "fix job-o change=5 status=open\n"
    "fix job-s change=6 status=suspended\n"
    "fix job-c change=7 status=closed\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// The option words that say an option is off (a form leaves an option
// off by not ticking its box).
const std::set<std::string> kOffWords = {"noallwrite", "noclobber", "nocompress", "unlocked",
                                         "nomodtime",  "normdir",   "noindirect"};

std::vector<std::string> OnWords(const std::string &options)
{
    std::vector<std::string> out;
    std::istringstream words(options);
    for (std::string w; words >> w;)
        if (!kOffWords.count(w))
            out.push_back(w);
    return out;
}

// The fields the server sets itself at a save.
bool ServerSet(const std::string &field)
{
    return field == "Update" || field == "Access" || field == "Date";
}

struct Spec {
    const char *kind, *name, *page;
    // The choice fields and the value the form must post for each (the
    // selected option, or the ticked boxes in sorted order joined by
    // blanks); what the record holds, written out from the fixture.
    std::map<std::string, std::string> choices;
};

// From the spec forms: a select per select field of the spec with the
// record's value selected; the client's and branch's options and the
// label's lock as check boxes, ticked for the words that turn an option
// on.
const Spec kSpecs[] = {
    {"client",
     "alice-ws",
     "/@md=d@/alice-ws?ac=75",
     {{"SubmitOptions", "submitunchanged"}, {"LineEnd", "local"}, {"Options", ""}}},
    {"client",
     "c-two",
     "/@md=d@/c-two?ac=75",
     {{"SubmitOptions", "revertunchanged+reopen"},
      {"LineEnd", "win"},
      {"Options", "allwrite clobber compress locked modtime rmdir"}}},
    {"client",
     "c-three",
     "/@md=d@/c-three?ac=75",
     {{"SubmitOptions", "leaveunchanged"}, {"LineEnd", "share"}, {"Options", "clobber modtime"}}},
    {"client",
     "c-four",
     "/@md=d@/c-four?ac=75",
     {{"SubmitOptions", "submitunchanged+reopen"},
      {"LineEnd", "mac"},
      {"Options", "allwrite compress rmdir"}}},
    {"client",
     "c-five",
     "/@md=d@/c-five?ac=75",
     {{"SubmitOptions", "revertunchanged"}, {"LineEnd", "unix"}}},
    {"client",
     "c-six",
     "/@md=d@/c-six?ac=75",
     {{"SubmitOptions", "leaveunchanged+reopen"}, {"LineEnd", "local"}}},
    {"label", "l-open", "/@md=d@/l-open?ac=117", {{"Options", ""}}},
    {"label", "l-locked", "/@md=d@/l-locked?ac=117", {{"Options", "locked"}}},
    {"branch", "b-open", "/@md=d@/b-open?ac=121", {{"Options", ""}}},
    {"branch", "b-locked", "/@md=d@/b-locked?ac=121", {{"Options", "locked"}}},
    {"job", "job-o", "/@md=d@/job-o?ac=108", {{"Status", "open"}, {"Severity", "B"}}},
    {"job", "job-s", "/@md=d@/job-s?ac=108", {{"Status", "suspended"}, {"Severity", "C"}}},
    {"job", "job-c", "/@md=d@/job-c?ac=108", {{"Status", "closed"}, {"Severity", "A"}}},
};

// Each field whose value differs (options compared by the words that
// turn an option on), with both values.
std::string Differences(const ModelReader::Record &before, const ModelReader::Record &after)
{
    std::set<std::string> names;
    for (const auto &f : before)
        names.insert(f.first);
    for (const auto &f : after)
        names.insert(f.first);
    std::string out;
    for (const std::string &n : names) {
        if (ServerSet(n))
            continue;
        auto b = before.find(n), a = after.find(n);
        std::string was = b == before.end() ? "(absent)" : b->second;
        std::string now = a == after.end() ? "(absent)" : a->second;
        if (n == "Options" ? OnWords(was) != OnWords(now) : was != now)
            out += "  " + n + ": \"" + was + "\" became \"" + now + "\"\n";
    }
    return out;
}

class SpecFormChoices : public ArgTable {};

TEST_F(SpecFormChoices, EditFormsSelectTheRecordsValuesAndAnUnchangedPostKeepsThem)
{
    ASSERT_TRUE(StartTable(kDepot, kAsAlice));
    for (const Spec &s : kSpecs) {
        std::string name = std::string(s.kind) + " " + s.name;
        ModelReader::Record before = Model().Spec(s.kind, s.name);
        ASSERT_FALSE(before.empty()) << name;
        std::string page = Page(s.page);
        FormFields form = FormFields::Read(page, "spec");
        ASSERT_TRUE(form.found) << name << "\n" << page;
        for (const auto &c : s.choices)
            EXPECT_EQ(form.Joined(c.first), c.second) << name << ": " << c.first;
        HttpAnswer saved = Send(form.Target(s.page), form.Body(), false);
        EXPECT_EQ(saved.status, 200) << name << "\n" << saved.raw;
        EXPECT_EQ(Differences(before, Model().Spec(s.kind, s.name)), "")
            << name << ": the form posted " << form.Body();
    }
}

// The text a command read from its client (a spec form given to "-i"),
// by the command's name, in order.
std::vector<std::string> SpecTexts(const TestServer &server)
{
    std::vector<std::string> out;
    for (const TestServerRecord *r : server.Received())
        for (const auto &v : r->vars)
            if (v.first == "data" && v.second.find("Change:\t") != std::string::npos)
                out.push_back(v.second);
    return out;
}

// A field of a spec text ("JobStatus:\tclosed" gives "closed").
std::string SpecField(const std::string &text, const std::string &field)
{
    std::string lines = "\n" + text;
    size_t at = lines.find("\n" + field + ":");
    if (at == std::string::npos)
        return "(absent)";
    at += field.size() + 2;
    std::string value = lines.substr(at, lines.find('\n', at) - at);
    size_t start = value.find_first_not_of(" \t");
    return start == std::string::npos ? "" : value.substr(start);
}

TEST_F(SpecFormChoices, PendingFormSelectsTheFixStatusAndUpdateSendsItBack)
{
    ASSERT_TRUE(StartTable(kDepot, kAsAlice));
    struct Pending {
        const char *change, *status, *job, *file;
    } pendings[] = {
        {"5", "open", "job-o", "//depot/a.txt"},
        {"6", "suspended", "job-s", "//depot/b.txt"},
        {"7", "closed", "job-c", "//depot/c.txt"},
    };
    for (const Pending &p : pendings) {
        std::string target = std::string("/@md=d@//depot/?ac=12&arg=") + p.change;
        std::string page = Page(target);
        FormFields form = FormFields::Read(page, "spec");
        ASSERT_TRUE(form.found) << page;
        EXPECT_EQ(form.Get("JobStatus"), p.status) << p.change;
        EXPECT_EQ(form.Get("submitOptions"), "Use client spec SubmitOptions value") << p.change;
        HttpAnswer a = Send(form.Target(target), form.Body("&change=Update+Changelist"), false);
        EXPECT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, std::string("Change ") + p.change + " updated")) << a.body;
    }
    StopAll();
    std::vector<std::string> texts = SpecTexts(server);
    ASSERT_EQ(texts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Pending &p = pendings[i];
        EXPECT_EQ(SpecField(texts[i], "Change"), p.change) << texts[i];
        EXPECT_EQ(SpecField(texts[i], "JobStatus"), p.status) << texts[i];
        EXPECT_EQ(SpecField(texts[i], "Client"), "alice-ws") << texts[i];
        EXPECT_TRUE(Has(texts[i], std::string("Jobs:\n\t") + p.job + "\n")) << texts[i];
        EXPECT_TRUE(Has(texts[i], std::string("Files:\n\t") + p.file + "\n")) << texts[i];
    }
}

// The list radios of the pending form follow the page's arguments (uch:
// the boxes start unchecked; bp: the files of the current path), and a
// Redisplay posted unchanged asks for the same page again.
TEST_F(SpecFormChoices, PendingFormListRadiosFollowThePageAndRedisplayKeepsThem)
{
    ASSERT_TRUE(StartTable(kDepot, kAsAlice));
    for (const char *uch : {"0", "1"}) {
        for (const char *bp : {"0", "1"}) {
            std::string target =
                std::string("/@md=d@//depot/?ac=12&arg=5&uch=") + uch + "&bp=" + bp;
            std::string page = Page(target);
            FormFields form = FormFields::Read(page, "spec");
            ASSERT_TRUE(form.found) << page;
            bool unchecked = *uch == '1', byPath = *bp == '1';
            EXPECT_EQ(form.Get("CheckOption"), unchecked ? "unchecked" : "checked") << target;
            EXPECT_EQ(form.Get("ByPath"), byPath ? "checked" : "unchecked") << target;
            EXPECT_EQ(form.HasField("Files"), !unchecked) << target;
            HttpAnswer a = Send(form.Target(target), form.Body("&redisplay=Redisplay"), false);
            ASSERT_NE(a.Header("location"), nullptr) << a.raw;
            std::string location = *a.Header("location");
            EXPECT_TRUE(Has(location, "?ac=12")) << location;
            EXPECT_TRUE(Has(location, "arg=5")) << location;
            EXPECT_TRUE(Has(location, std::string("uch=") + uch)) << location;
            EXPECT_EQ(Has(location, "bp=1"), byPath) << location;
        }
    }
}

} // namespace
