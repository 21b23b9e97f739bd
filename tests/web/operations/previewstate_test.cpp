// Every form with a preview button, through the real q9web against the
// model depot: the form is read as a browser reads it and posted with its
// preview button pressed. The server must receive the command with "-n"
// and its state must stay as it was (the have list, the opened files and
// their resolves, the label's files, every byte of the workspace); the
// preview's own form, posted with the operation's button, then does change
// it, so each preview had something to show.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/web/formreader.h"
#include "tests/web/modelreader.h"
#include "tests/web/operations/workspacedepot.h"

namespace {

// One preview: the page that shows the form, what the user chooses or
// types on it (a field and its value, when the form's defaults do not
// make an operation), the server command the preview runs, and the
// operation button of the preview's own form.
struct Preview {
    const char *name, *page, *field, *value, *command, *button;
};

void PrintTo(const Preview &p, std::ostream *os) { *os << p.name; }

const Preview kPreviews[] = {
    {"sync", "/@md=d@//depot/main/?ac=31", nullptr, nullptr, "sync", "sync"},
    {"sync to changelist", "/@md=d@//depot/main/?ac=134&sr=3", nullptr, nullptr, "sync", "sync"},
    {"sync to label", "/@md=d@//depot/main/?ac=114&sr=v1", nullptr, nullptr, "sync", "sync"},
    {"remove from workspace", "/@md=d@//depot/main/?ac=37", nullptr, nullptr, "sync", "sync"},
    {"sync one file", "/@md=d@//depot/main/a.txt?ac=44", nullptr, nullptr, "sync", "sync"},
    {"revert", "/@md=d@//depot/main/?ac=42", nullptr, nullptr, "revert", "revert"},
    {"resolve", "/@md=d@//depot/main/?ac=39", "Option", "automatic", "resolve", "resolve"},
    {"resolve one file", "/@md=d@//depot/main/d.txt?ac=51", "Option", "automatic", "resolve",
     "resolve"},
    {"integrate by branch", "/@md=d@//depot/?ac=124&bv=rel", nullptr, nullptr, "integrate",
     "integrate"},
    {"label add/replace", "/@md=d@/v1?ac=113", "File", "//depot/main/b.txt", "labelsync",
     "labelsync"},
};

class Previews : public WorkspaceDepot, public ::testing::WithParamInterface<Preview> {
  protected:
    // The depot of WorkspaceDepot with a workspace to act on: a.txt had
    // at #1 (the head is #2), b.txt opened for edit and changed, d.txt
    // opened unchanged with a merge of its #2 to resolve (a safe one), and
    // the label v1 on a.txt#2.
    void SetUp() override
    {
        ASSERT_FALSE(ws.path.empty());
        chmod(ws.path.c_str(), 0777);
        NewFile("depot/main/a.txt", "a\n");
        NewFile("depot/main/b.txt", "b edited\n");
        NewFile("depot/main/d.txt", "one\n");
        NewFile("depot/rel/a.txt", "a\n");
        // Files not opened are read-only, as a sync leaves them.
        chmod(Local("depot/main/a.txt").c_str(), 0444);
        chmod(Local("depot/rel/a.txt").c_str(), 0444);
        std::string fixture = Fixture();
        fixture.insert(fixture.find("branch rel"),
                       "    have //depot/main/a.txt 1\n"
                       "    have //depot/main/b.txt 1\n"
                       "    have //depot/main/d.txt 2\n"
                       "    have //depot/rel/a.txt 1\n"
                       "    open //depot/main/b.txt edit rev=1\n"
                       "    open //depot/main/d.txt edit rev=2 from=//depot/main/d.txt#2,#2\n");
        fixture += "    add //depot/main/b.txt content=\"b\\n\"\n"
                   "    add //depot/main/d.txt content=\"one\\n\"\n"
                   "change 4 submitted user=alice client=alice-ws time=1704117600 "
                   "desc=\"Edit a and d.\\n\"\n"
                   "    edit //depot/main/a.txt content=\"a2\\n\"\n"
                   "    edit //depot/main/d.txt content=\"one\\ntheirs\\n\"\n"
                   "label v1 owner=alice desc=\"l\\n\" options=unlocked update=1704103200 "
                   "access=1704103200\n"
                   "    view //depot/...\n"
                   "    file //depot/main/a.txt 2\n";
        std::string why;
        ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }

    // Every file below the workspace root with its bytes, one a line.
    void Files(const std::string &dir, const std::string &shown, std::string &out)
    {
        DIR *d = opendir(dir.c_str());
        if (!d)
            return;
        std::vector<std::string> names;
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string &n : names) {
            struct stat st;
            std::string path = dir + "/" + n;
            if (lstat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                Files(path, shown + n + "/", out);
            else
                out += "file " + shown + n + " \"" + Read(path) + "\"\n";
        }
    }

    // What the server and the workspace hold that an operation changes.
    std::string State()
    {
        std::string out;
        ModelReader model(server.Address(), "alice", "alice-ws");
        for (const auto &r : model.Run("have", {"//..."}))
            out += "have " + r.at("depotFile") + "#" + r.at("haveRev") + "\n";
        for (const auto &r : model.Run("opened", {"//..."}))
            out += "opened " + r.at("depotFile") + " " + r.at("action") + "\n";
        for (const auto &r : model.Run("fstat", {"-Ru", "//..."}))
            out += "unresolved " + r.at("depotFile") + "\n";
        for (const auto &r : model.Run("files", {"//...@v1"}))
            out += "label v1 " + r.at("depotFile") + "#" + r.at("rev") + "\n";
        Files(ws.path, "", out);
        return out;
    }

    // The command and result lines of a result page, for messages.
    static std::string Result(const std::string &page)
    {
        size_t at = page.find("Command:");
        if (at == std::string::npos)
            return page.size() > 3000 ? page.substr(page.size() - 3000) : page;
        return page.substr(at, 1500);
    }

    // The value of the submit button named name on page.
    static std::string ButtonValue(const std::string &page, const std::string &name)
    {
        std::string key = "type=\"submit\" name=\"" + name + "\" value=\"";
        size_t at = page.find(key);
        if (at == std::string::npos)
            return "";
        at += key.size();
        return FormFields::Text(page.substr(at, page.find('"', at) - at));
    }
};

TEST_P(Previews, ThePreviewRunsWithDashNAndChangesNothing)
{
    const Preview &p = GetParam();
    const std::string before = State();

    std::string page = Page(p.page);
    FormFields form = FormFields::Read(page, "Run");
    ASSERT_TRUE(form.found) << page;
    if (p.field)
        form.Set(p.field, p.value);
    std::string preview = ButtonValue(page, "preview");
    ASSERT_FALSE(preview.empty()) << "no preview button\n" << page;
    std::string target = form.Target(p.page);
    HttpAnswer shown = Submit(target, form.Body("&preview=" + FormEncode(preview)));
    ASSERT_EQ(shown.status, 200) << shown.raw;
    ASSERT_NE(shown.body.find("BEGIN PREVIEW PANE"), std::string::npos)
        << "posted " << form.Body() << " to " << target << "\n"
        << Result(shown.body);
    EXPECT_EQ(State(), before) << "after the preview\n" << Result(shown.body);

    // The preview's own form carries the operation out.
    std::string pane = shown.body.substr(shown.body.find("BEGIN PREVIEW PANE"));
    FormFields again = FormFields::Read(pane);
    ASSERT_TRUE(again.found) << pane;
    std::string button = ButtonValue(pane, p.button);
    ASSERT_FALSE(button.empty()) << pane;
    HttpAnswer done = Submit(again.Target(target),
                             again.Body("&" + std::string(p.button) + "=" +
                                        FormEncode(button)));
    ASSERT_EQ(done.status, 200) << done.raw;
    EXPECT_NE(State(), before) << "the operation changed nothing: the preview showed nothing\n"
                               << Result(done.body);

    // Every run of the command before the operation's own (the preview,
    // and the probes a processor runs first) holds "-n"; the operation's
    // does not.
    std::vector<std::string> runs = CommandArgs(p.command);
    std::string all;
    for (const std::string &r : runs)
        all += p.command + std::string(" ") + r + "\n";
    ASSERT_GE(runs.size(), 2u) << all;
    for (size_t i = 0; i + 1 < runs.size(); ++i)
        EXPECT_NE((" " + runs[i] + " ").find(" -n "), std::string::npos) << "the preview ran\n"
                                                                           << all;
    EXPECT_EQ((" " + runs.back() + " ").find(" -n "), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(EveryForm, Previews, ::testing::ValuesIn(kPreviews));

} // namespace
