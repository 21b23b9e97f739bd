// A workspace file that cannot be made writable (another user's, in a
// folder q9web's user may not write), through the real q9web against the
// model depot: Open for Edit opens it on the server and says on the same
// page that the file stayed read-only, with its path and the reason; the
// editor's save of it is refused with the path and the reason, and the
// file keeps its bytes. The uploaded file's refusal says the same.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/web/operations/workspacetree.h"

namespace {

const char kAuth[] = "Authorization: Basic YWxpY2U6YWxpY2U="; // alice:alice

// The client's files and the depot's changes.
const char kFixture[] =
    "    have //depot/locked/a.txt 1\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Start.\\n\"\n"
    "    add //depot/locked/a.txt content=\"as it was\\n\"\n";

class UnwritableFile : public WorkspaceTree {
  protected:
    void SetUp() override
    {
        // q9web's user (nobody) may change no file of root's; only a test
        // run as root can make such a file.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: q9web then runs as nobody";
        ASSERT_TRUE(StartOn(kFixture, {"-u", "alice", "-c", "alice-ws"}));
        ASSERT_EQ(Get("/?ac=83").status, 200); // the first connection's login page
        // The folder and the file are root's again, read-only to others.
        file = Local("locked/a.txt");
        ASSERT_EQ(chown(Local("locked").c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(Local("locked").c_str(), 0755), 0);
        ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    }
    HttpAnswer Logged(const std::string &target)
    {
        return Get(target, {kAuth, "Referer: " + Url("/")});
    }
    // The value of the attribute after the text.
    static std::string Attribute(const std::string &page, const std::string &after,
                                 const std::string &name)
    {
        size_t at = page.find(after);
        if (at == std::string::npos)
            return "";
        at = page.find(name + "=\"", at);
        if (at == std::string::npos)
            return "";
        at += name.size() + 2;
        return page.substr(at, page.find('"', at) - at);
    }
    std::string file;
};

TEST_F(UnwritableFile, OpenForEditAndTheSaveSayWhyTheFileStaysReadOnly)
{
    const std::string depot = "//depot/locked/a.txt";
    HttpAnswer edit = Logged("/@md=d&cdf=" + depot + "@" + depot + "?ac=25");
    ASSERT_EQ(edit.status, 200) << edit.raw;
    std::string status = Pane(edit.body, "STATUS");
    EXPECT_TRUE(Has(status, Shown(depot) + "#1 - opened for edit")) << status;
    EXPECT_TRUE(
        Has(status, "<Font color=\"red\">\nchmod: " + Shown(file) + ": Operation not permitted"))
        << status;
    EXPECT_FALSE(Writable(file));

    // The editor shows the file; its save is refused, saying why.
    HttpAnswer form = Logged("/@md=d@" + depot + "?ac=175");
    std::string key = Attribute(form.body, "name=\"Key\"", "value");
    ASSERT_EQ(key.size(), 32u) << form.body;
    HttpAnswer save = Post("/@md=d@" + depot + "?ac=176", "Key=" + key + "&Edit=mine&savefile=Save",
                           {kAuth, "Origin: " + Url("")});
    EXPECT_TRUE(Has(save.body, "Unable to save the file: Unable to write file. " + Shown(file) +
                                   " is read-only."))
        << save.body;
    EXPECT_EQ(Read(file), "as it was\n");

    // So does the upload's.
    std::string body = "--B\r\nContent-Disposition: form-data; name=\"upfile\"; "
                       "filename=\"a.txt\"\r\n\r\nmine\r\n--B--\r\n";
    HttpAnswer upload =
        Send("POST /@md=d@" + depot + "?ac=178 HTTP/1.0\r\nHost: " + HostPort() + "\r\n" + kAuth +
             "\r\nOrigin: " + Url("") +
             "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_TRUE(Has(upload.body, "Unable to upload the file: Unable to open file for write. " +
                                     Shown(file) + " is read-only."))
        << upload.body;
    EXPECT_EQ(Read(file), "as it was\n");

    StopAll();
    EXPECT_EQ(StateLines("open " + depot + " edit").size(), 1u) << server.ModelState();
}

} // namespace
