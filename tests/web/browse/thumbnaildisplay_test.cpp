// The folder page's thumbnails display through the real q9web against
// the demo depot: the listing asks for the folder's thumbnails once it
// has its rows, and the gallery beside the rows shows each preview as an
// image of the page's own; a folder without previews says so. In
// Chromium every image of the page loads and no script fails.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

// (The demo depot checks passwords: -P gives alice's.)
const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-P", "alice", "-c", "alice-ws"};

class ThumbnailDisplay : public WebHarness {
  protected:
    void StartDemo()
    {
        std::string why;
        ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) +
                                              "/tests/data/depots/demo/demo.txt",
                                          &why))
            << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
    }
};

TEST_F(ThumbnailDisplay, GalleryShowsTheFolderPreviews)
{
    StartDemo();
    HttpAnswer a = Get("/@md=d&rt=s&thv=t@//depot/main/images/?ac=83");
    ASSERT_EQ(a.status, 200) << a.raw;
    const std::string &p = a.body;
    EXPECT_TRUE(Has(p, "<b>Images in Folder \"images\"</b>")) << p;
    EXPECT_TRUE(
        Has(p, "<a href=\"logo.png?ac=106&amp;rev1=2\" title=\"logo.png #2\"><img border=\"0\" "
               "src=\"data:image/png;base64,"))
        << p;
    EXPECT_TRUE(Has(p, "<br><a href=\"logo.png?ac=22\" title=\"logo.png #2\">logo.png</a></td>"))
        << p;
    EXPECT_EQ(Count(p, "END FILE PANE"), 1u);
    // The list display has no gallery.
    a = Get("/@md=d@//depot/main/images/?ac=83");
    EXPECT_FALSE(Has(a.body, "Images in Folder")) << a.body;
    // A folder whose files carry no preview.
    a = Get("/@md=d&rt=s&thv=t@//depot/main/src/?ac=83");
    EXPECT_TRUE(Has(a.body, "No thumbnails available")) << a.body;
    EXPECT_TRUE(Has(a.body, ">main.c</a>")) << a.body;
    StopAll();
    int asked = 0;
    for (const TestServerRecord *r : server.Received("user-fstat")) {
        std::vector<std::string> args = r->Args();
        // Depot browsing: no "-C".
        if (!args.empty() && args[0] == "-Oaeh") {
            EXPECT_EQ(args, (std::vector<std::string>{"-Oaeh", "-A", "thumb",
                                                      asked ? "//depot/main/src/*"
                                                            : "//depot/main/images/*"}));
            ++asked;
        }
    }
    EXPECT_EQ(asked, 2);
}

TEST_F(ThumbnailDisplay, EveryImageLoadsInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartDemo();
    DevToolsPage page = DevToolsPage::Load(Url("/@md=d&rt=s&thv=t@//depot/main/images/?ac=83"),
                                           DevToolsPage::BrokenImagesScript());
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions.front();
    std::istringstream lines(page.value);
    std::string count, line, broken;
    std::getline(lines, count);
    while (std::getline(lines, line))
        broken += line + "\n";
    EXPECT_GE(std::stoi(count), 20) << page.value;
    EXPECT_EQ(broken, "") << "images that did not load";
}

} // namespace
