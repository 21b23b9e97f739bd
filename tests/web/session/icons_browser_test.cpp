// The demo depot's folder and file pages in headless Chromium, driven
// over the DevTools pipe: once the page's load event has fired, every
// image on the page has loaded and decoded to a picture, and no script
// of the page failed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"

namespace {

struct Target {
    const char *name;
    const char *target;
};

const Target kTargets[] = {
    {"folder", "/@md=d@//depot/main/?ac=83"},
    {"details", "/@md=d&rt=s&thv=d&ra=s@//depot/main/src/?ac=83"},
    {"file", "/@md=d@//depot/main/src/main.c?ac=22"},
};

class ImagesInChromium : public WebHarness, public ::testing::WithParamInterface<Target> {
  protected:
    void SetUp() override
    {
        if (Chromium::Binary().empty())
            GTEST_SKIP() << "chromium is not installed";
    }
};

TEST_P(ImagesInChromium, EveryImageLoads)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(
        std::string(Q9_SOURCE_DIR) + "/tests/data/depots/demo/demo.txt", &why))
        << why;
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-P", "alice", "-c", "alice-ws"}));
    DevToolsPage page =
        DevToolsPage::Load(Url(GetParam().target), DevToolsPage::BrokenImagesScript());
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions.front();
    std::istringstream lines(page.value);
    std::string count, broken, line;
    std::getline(lines, count);
    while (std::getline(lines, line))
        broken += line + "\n";
    // The page's chrome alone has dozens of images.
    EXPECT_GE(std::stoi(count), 20) << page.value;
    EXPECT_EQ(broken, "") << "images that did not load";
}

// The check itself sees a broken image and a failing script.
TEST(DevToolsPageCheck, ReportsABrokenImageAndAScriptError)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    DevToolsPage page = DevToolsPage::Load(
        "data:text/html,<img src='http://127.0.0.1:1/gone.gif'><img src='data:image/gif;base64,"
        "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=='>"
        "<script>notAFunction();</script>",
        DevToolsPage::BrokenImagesScript());
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_EQ(page.value, "2\nhttp://127.0.0.1:1/gone.gif");
    ASSERT_EQ(page.exceptions.size(), 1u);
    EXPECT_NE(page.exceptions[0].find("notAFunction"), std::string::npos) << page.exceptions[0];
}

INSTANTIATE_TEST_SUITE_P(Demo, ImagesInChromium, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
