// The operation forms' posted fields turned into the arguments of their
// commands (sync, edit, lock, unlock, reopen, revert, delete, integrate,
// add), for a local and a remote browser, with and without -s i (no
// integrate for remote browsers) and -s L (remote browsers may make
// symlinks): each row gives exactly the arguments the model server
// received, and the result page shows that answer. The rows leave the
// workspace as they found it, so that every browser and every set of -s
// letters runs them on the same depot; one model server and one q9web
// (per set of letters) serve the table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/web/argtable.h"

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string Fixture(const std::string &root)
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=" +
           root +
           " desc=\"w\\n\" update=1704103200 access=1704103200\n"
           "    view //depot/... //alice-ws/depot/...\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/main/a.txt content=\"a\\n\"\n"
           "    add //depot/main/sub/b.txt content=\"b\\n\"\n"
           "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
           "    branch //depot/rel/a.txt content=\"a\\n\" from=//depot/main/a.txt#1,#1\n"
           "change 3 submitted user=alice client=alice-ws time=1704114000 desc=\"three\\n\"\n"
           "    edit //depot/main/a.txt content=\"a3\\n\"\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// A form's file and button fields, URL-encoded as a browser posts them.
const char kFileA[] = "&Files=selected&File=%2F%2Fdepot%2Fmain%2Fa.txt";

struct Row {
    const char *action; // the form's action code
    std::string body;
    // The command the post runs ("" for none), the page's title and a text
    // of the answer the page must show.
    std::string command;
    const char *title;
    const char *shows;
    // What a remote browser gets without the rule's letter (-s L) or with
    // it (-s i); null when the rules change nothing.
    const char *remoteRefusal;
    bool refusedUnderLetters;
};

// From the processors' rules: "-n" for a preview; sync "-f" with Force;
// edit, add and delete "-c" changelistVal with OptionChg, edit and add
// "-t" and the filetype text with OptionFt, add "-f" above server level
// 17; reopen "-t" and the filetype always; revert "-a" with OptionUnch and
// "-c" with OptionChg; then the files: the checked File entries with the
// revision suffix, "//..." (revert) or the suffix alone (others) for
// "all", "-c" changelistVal for "changelist", Path with "..." or "*" for
// "in". The filetype text is basicType, fileRevs (or "+" before any
// modifier) and the modifiers in the order m w x k/ko l S.
std::vector<Row> Rows(const std::string &ws)
{
    return {
        {"86",
         "Files=in&Path=%2F%2Fdepot%2Fmain%2F&dirVal=and+subdirectories&Option=rev&revVal=1"
         "&formActions=preview&formActions=sync&formActions=redisplay&preview=Preview+Sync",
         "sync -n //depot/main/...#1", "Sync Preview Result", "main&#x2F;a.txt#1 - ", nullptr,
         false},
        {"86", "Files=all&Option=head&Force=force&formActions=sync&sync=Sync", "sync -f #head",
         "Sync Result", "main&#x2F;a.txt#2 - ", nullptr, false},
        {"86",
         std::string(kFileA) + "&Option=atChange&atChangeVal=1&OptionSync=restricted"
                               "&formActions=preview&formActions=sync&preview=Preview+Sync",
         "sync -n //depot/main/a.txt@1,1", "Sync Preview Result",
         "Sync -n &#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt@1,1", nullptr, false},
        {"87",
         std::string("OptionChg=changelist&changelistVal=default&OptionFt=filetype"
                     "&basicType=text&fileRevs=def&kmod=k") +
             kFileA + "&formActions=edit&edit=Open+for+edit",
         "edit -c default -t text+k //depot/main/a.txt", "Edit Result",
         "main&#x2F;a.txt#2 - opened for edit", nullptr, false},
        {"91", std::string(kFileA) + "&formActions=lock&lock=Lock", "lock //depot/main/a.txt",
         "Lock Result", "locking", nullptr, false},
        {"92", "Files=changelist&changelistVal=default&formActions=unlock&unlock=Unlock",
         "unlock -c default", "Unlock Result", "unlocking", nullptr, false},
        {"96",
         std::string("basicType=binary&fileRevs=%2BF&lmod=l") + kFileA +
             "&formActions=reopen&reopen=Change+Filetype",
         "reopen -t binary+Fl //depot/main/a.txt", "Reopen Result", "reopened", nullptr, false},
        {"96",
         std::string("basicType=symlink&fileRevs=def") + kFileA +
             "&formActions=reopen&reopen=Change+Filetype",
         "reopen -t symlink //depot/main/a.txt", "Reopen Result", "reopened",
         "Remote user cannot change a file to a symlink filetype.", false},
        {"90",
         "OptionUnch=unchanged&Files=in&Path=%2F%2Fdepot%2Fmain%2F&dirVal=at+this+level+only"
         "&formActions=revert&formActions=redisplay&formActions=preview&preview=Preview+Revert",
         "revert -n -a //depot/main/*", "Revert Preview Result", "Revert -n -a", nullptr, false},
        {"90", "Files=all&formActions=revert&revert=Revert", "revert //...", "Revert Result",
         "reverted", nullptr, false},
        {"88",
         "OptionChg=changelist&changelistVal=default&Files=in"
         "&Path=%2F%2Fdepot%2Fmain%2Fsub%2F&dirVal=at+this+level+only"
         "&formActions=delete&delete=Delete",
         "delete -c default //depot/main/sub/*", "Delete Result", "opened for delete", nullptr,
         false},
        {"90", "Files=changelist&changelistVal=default&formActions=revert&revert=Revert",
         "revert -c default", "Revert Result", "reverted", nullptr, false},
        {"95",
         "Use=p&Path1=%2F%2Fdepot%2Fmain%2F&Path2=%2F%2Fdepot%2Frel%2F&DestDir=from"
         "&Pattern=...&Changelist=default&Rev1=&Rev2=&integType=1&formActions=preview"
         "&formActions=integrate&preview=Preview+Integration",
         "integrate -n //depot/main/... //depot/rel/...", "Integrate Preview Result",
         "rel&#x2F;a.txt#1 - integrate from &#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt#2",
         "Integrations currently are not allowed.", true},
        {"85",
         "Files=selected&File=" + FormEncode(ws + "/depot/main/new.txt") +
             "&formActions=add&add=Open+for+add",
         "add -f " + std::string(ws) + "/depot/main/new.txt", "Add Result", "opened for add",
         nullptr, false},
        {"90", "Files=selected&File=%2F%2Fdepot%2Fmain%2Fnew.txt&formActions=revert&revert=Revert",
         "revert //depot/main/new.txt", "Revert Result", "abandoned", nullptr, false},
    };
}

class OpFormArgs : public ArgTable {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(ws.path.empty());
        // q9web may run as another user: the workspace is open to it.
        chmod(ws.path.c_str(), 0777);
        for (const char *dir : {"depot", "depot/main"}) {
            mkdir(ws.Path(dir).c_str(), 0777);
            chmod(ws.Path(dir).c_str(), 0777);
        }
        ws.Write("depot/main/new.txt", "new\n");
        chmod(ws.Path("depot/main/new.txt").c_str(), 0666);
    }
    clienttest::TempDir ws;
};

TEST_F(OpFormArgs, EveryFormForEveryBrowserWithAndWithoutTheRules)
{
    std::vector<Row> rows = Rows(ws.path);
    ASSERT_TRUE(StartTable(Fixture(ws.path), kAsAlice));
    for (const char *flags : {"", "iL"}) {
        if (*flags) {
            ASSERT_TRUE(RestartWeb({"-a", "-u", "alice", "-c", "alice-ws", "-s", flags}));
        }
        for (bool remote : {false, true}) {
            for (const Row &r : rows) {
                std::string target = std::string("/@md=d@//depot/main/?ac=") + r.action;
                std::string name = RowName(target + " " + r.body, remote, flags);
                bool refused = remote && r.remoteRefusal && (r.refusedUnderLetters == !!*flags);
                HttpAnswer a = Send(target, r.body, remote);
                EXPECT_EQ(a.status, 200) << name << "\n" << a.raw;
                if (refused) {
                    EXPECT_TRUE(Has(a.body, r.remoteRefusal)) << name << "\n" << a.body;
                } else {
                    EXPECT_TRUE(Has(a.body, std::string("<Title>Q9Web - ") + r.title))
                        << name << "\n"
                        << a.body;
                    EXPECT_TRUE(Has(a.body, r.shows)) << name << ": " << r.shows << "\n" << a.body;
                }
                EndRow(name,
                       refused ? std::vector<std::string>{} : std::vector<std::string>{r.command});
            }
        }
    }
    CheckRows({"sync", "edit", "lock", "unlock", "reopen", "revert", "delete", "integrate", "add"});
}

} // namespace
