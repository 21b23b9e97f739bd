// The thumbnail gallery of the folder listing: the size a preview is
// shown at, the shortened names, the filler cells of the table layout,
// the subfolder groups, the sources for browsers without data addresses,
// and names with markup in the image's attributes and links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/strdict.h"
#include "tests/lib/browserrequest.h"
#include "tests/web/browse/pagetext.h"
#include "web/browse/q9wfilepane.h"
#include "web/server/q9wrequest.h"

namespace {

// A preview of width by height pixels: a PNG head whose width and height
// fields end in those bytes, padded to length bytes, as hexadecimal text.
std::string Preview(int width, int height, size_t length = 40)
{
    std::vector<unsigned char> data(length, 0);
    const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (size_t i = 0; i < sizeof head && i < length; ++i)
        data[i] = head[i];
    if (length > 23) {
        data[19] = (unsigned char)width;
        data[23] = (unsigned char)height;
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : data) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

struct Image {
    std::string depotFile;
    std::string hex;
    const char *rev = "3";
};

// The gallery of the listed folder of url for images, each listed as a
// row of the thumbnails display first.
std::string Gallery(const std::string &url, const std::vector<Image> &images, int browserKind = -1)
{
    BrowserRequest b("GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    b.modes.browserKind = browserKind;
    if (!b.Build())
        return "";
    {
        q9wFilePane pane(nullptr, &b.Get(), 83);
        std::vector<StrBufDict> records(images.size());
        for (size_t i = 0; i < images.size(); ++i) {
            records[i].SetVar("depotFile", images[i].depotFile.c_str());
            records[i].SetVar("headRev", images[i].rev);
            records[i].SetVar("attr-thumb", images[i].hex.c_str());
            pane.galleryFiles.push_back(images[i].depotFile);
        }
        for (size_t i = 0; i < images.size(); ++i)
            pane.WriteThumbnailCell(&records[i], images[i].depotFile.c_str(), images[i].rev,
                                    nullptr, 22, nullptr);
        pane.EndGallery();
    }
    return b.Answer();
}

TEST(Gallery, PreviewSizeFollowsTheChosenSize)
{
    struct Case {
        const char *state;
        int width, height;
        const char *attribute; // "" for none
    } cases[] = {
        {"thz=s", 100, 60, " width=\"80\""},
        {"thz=s", 60, 100, " height=\"80\""},
        {"thz=s", 70, 50, ""},
        {"thz=m", 130, 20, " width=\"120\""},
        {"thv=t", 100, 60, ""},
        {"thm=y", 100, 60, " width=\"160\""},
        {"thm=y", 60, 100, " height=\"160\""},
        {"thz=s&thm=y", 80, 80, ""},
    };
    for (const Case &c : cases) {
        std::string page = Gallery(std::string("/@md=d&rt=s&") + c.state + "@//depot/img/?ac=83",
                                   {{"//depot/img/a.png", Preview(c.width, c.height)}});
        std::string tag = std::string("<img border=\"0\"") + c.attribute + " src=\"data:image/png;base64,";
        EXPECT_TRUE(Has(page, tag)) << c.state << " " << c.width << "x" << c.height << "\n" << page;
    }
    // Data too short to hold a size gets no attribute.
    std::string page =
        Gallery("/@md=d&thz=s@//depot/img/?ac=83", {{"//depot/img/a.png", Preview(0, 0, 10)}});
    EXPECT_TRUE(Has(page, "<img border=\"0\" src=\"data:image/png;base64,")) << page;
}

TEST(Gallery, HeadAndLongNames)
{
    std::string page = Gallery("/@md=d&thb=y@//depot/img/?ac=83",
                               {{"//depot/img/abcdefghijklmnopqrstu.png", Preview(10, 10)}});
    EXPECT_TRUE(Has(page, "<b>Images in Folder \"img\"</b>")) << page;
    EXPECT_TRUE(Has(page, "class=\"thumbnail_pane\"")) << page;
    EXPECT_TRUE(Has(page, "<img border=\"1\"")) << page;
    // 25 characters in the large size: the first 13, "...", the last 6.
    EXPECT_TRUE(Has(page, "<br><a href=\"abcdefghijklmnopqrstu.png?ac=22\" "
                          "title=\"abcdefghijklmnopqrstu.png #3\">abcdefghijklm&#8230;tu.png</a>"))
        << page;
    // The image links to the file's revision.
    EXPECT_TRUE(Has(page, "<a href=\"abcdefghijklmnopqrstu.png?ac=106&amp;rev1=3\"")) << page;
    EXPECT_EQ(Count(page, "Images in Folder"), 1u);
}

TEST(Gallery, TableRowsAreFilledToTheColumnCount)
{
    struct Case {
        size_t images;
        size_t rows;
        size_t fillers;
    } cases[] = {{2, 1, 2}, {4, 1, 0}, {5, 2, 0}, {1, 1, 3}};
    for (const Case &c : cases) {
        std::vector<Image> images;
        for (size_t i = 0; i < c.images; ++i)
            images.push_back({"//depot/img/" + std::to_string(i) + ".png", Preview(10, 10)});
        std::string page = Gallery("/@md=d&thz=s@//depot/img/?ac=83", images);
        SCOPED_TRACE(c.images);
        EXPECT_EQ(Count(page, "<td valign=\"bottom\" align=\"center\" width=\"80\" height=\"60\">"),
                  c.images)
            << page;
        EXPECT_EQ(Count(page, "<td width=\"80\">&nbsp;</td>"), c.fillers) << page;
        EXPECT_EQ(Count(page, "<tr><td valign=\"bottom\" align=\"center\""), c.rows) << page;
    }
    // Three columns chosen: four images fill one row and begin a second.
    std::vector<Image> four;
    for (int i = 0; i < 4; ++i)
        four.push_back({"//depot/img/" + std::to_string(i) + ".png", Preview(10, 10)});
    std::string page = Gallery("/@md=d&thc=3@//depot/img/?ac=83", four);
    EXPECT_EQ(Count(page, "<td width=\"160\">&nbsp;</td>"), 0u) << page;
    EXPECT_EQ(Count(page, "</tr><tr><td valign=\"bottom\""), 1u) << page;
}

TEST(Gallery, AutowrapCells)
{
    std::string page = Gallery("/@md=d&thw=y@//depot/img/?ac=83",
                               {{"//depot/img/a.png", Preview(10, 10)}});
    EXPECT_TRUE(Has(page, "<div class=\"thumb\">\n<p class=\"img\">")) << page;
    EXPECT_TRUE(Has(page, "\n<p class=\"txt\"><a href=\"a.png?ac=22\"")) << page;
    EXPECT_TRUE(Has(page, "a.png</a>\n</div>")) << page;
    EXPECT_TRUE(Has(page, "class=\"minwidth\"")) << page;
    // The plain layout keeps the table.
    std::string plain = Gallery("/@md=d&thw=y&thx=y@//depot/img/?ac=83",
                                {{"//depot/img/a.png", Preview(10, 10)}});
    EXPECT_FALSE(Has(plain, "class=\"thumb\"")) << plain;
}

TEST(Gallery, SubfolderGroups)
{
    std::string page = Gallery("/@md=d@//depot/img/?ac=83",
                               {{"//depot/img/sub/deep/a.png", Preview(10, 10)},
                                {"//depot/img/sub/b.png", Preview(10, 10)},
                                {"//depot/img/sub/e.png", Preview(10, 10)},
                                {"//depot/img/c.png", Preview(10, 10)},
                                {"//depot/img/zed/d.png", Preview(10, 10)}});
    // The folder's own block is empty; then one group per first component.
    size_t none = page.find("No thumbnails available");
    size_t sub = page.find("<b>Images in <a href=\"sub/?ac=83\">sub&#x2F;...</a></b>");
    size_t zed = page.find("<b>Images in <a href=\"zed/?ac=83\">zed&#x2F;...</a></b>");
    ASSERT_NE(none, std::string::npos) << page;
    ASSERT_NE(sub, std::string::npos) << page;
    ASSERT_NE(zed, std::string::npos) << page;
    EXPECT_LT(none, sub);
    EXPECT_LT(sub, zed);
    EXPECT_EQ(Count(page, "<b>Images in <a"), 2u) << page;
    // Each image links to its own path under the listed folder (the
    // second of a subfolder as well as the first); the one directly in the
    // folder joins the open block under its own name.
    for (const char *object : {"sub/deep/a.png", "sub/b.png", "sub/e.png", "c.png", "zed/d.png"})
        EXPECT_TRUE(Has(page, std::string("<a href=\"") + object + "?ac=106&amp;rev1=3\""))
            << object;
    size_t c = page.find("<a href=\"c.png?ac=106");
    EXPECT_LT(sub, c);
    EXPECT_LT(c, zed);
}

TEST(Gallery, SourcesForBrowsersWithoutDataAddresses)
{
    const int kOldExplorer = 2;
    std::string small = Gallery("/@md=d@//depot/img/?ac=83",
                                {{"//depot/img/a.png", Preview(10, 10)}}, kOldExplorer);
    EXPECT_TRUE(Has(small, " src=\"http://web:8080/iVBORw0K")) << small;
    EXPECT_TRUE(Has(small, "?ac=171\"")) << small;
    EXPECT_FALSE(Has(small, "data:image")) << small;

    // Base64 text past 2029 characters: fetched again by revision.
    std::string large = Gallery("/@md=d@//depot/img/?ac=83",
                                {{"//depot/img/a b.png", Preview(10, 10, 1600)}}, kOldExplorer);
    EXPECT_TRUE(Has(large, " src=\"http://web:8080//depot/img/a%20b.png?ac=170&amp;rev1=3\""))
        << large;

    // Text that is not hexadecimal: fetched again too, for every browser.
    std::string broken =
        Gallery("/@md=d@//depot/img/?ac=83", {{"//depot/img/a.png", "0G12"}});
    EXPECT_TRUE(Has(broken, " src=\"http://web:8080//depot/img/a.png?ac=170&amp;rev1=3\""))
        << broken;
}

TEST(Gallery, OnlyListedFilesWithPreviews)
{
    BrowserRequest b("GET /@md=d@//depot/img/?ac=83 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    ASSERT_TRUE(b.Build());
    {
        q9wFilePane pane(nullptr, &b.Get(), 83);
        StrBufDict listed, unlisted, bare;
        listed.SetVar("depotFile", "//depot/img/a.png");
        listed.SetVar("attr-thumb", Preview(10, 10).c_str());
        unlisted.SetVar("depotFile", "//depot/img/b.png");
        unlisted.SetVar("attr-thumb", Preview(10, 10).c_str());
        bare.SetVar("depotFile", "//depot/img/c.png");
        // Nothing listed in the thumbnails display: no cell at all.
        pane.WriteThumbnailCell(&listed, "//depot/img/a.png", "1", nullptr, 22, nullptr);
        EXPECT_EQ(pane.thumbCount, 0);
        pane.galleryFiles = {"//depot/img/a.png", "//depot/img/c.png"};
        pane.WriteThumbnailCell(&unlisted, "//depot/img/b.png", "1", nullptr, 22, nullptr);
        pane.WriteThumbnailCell(&bare, "//depot/img/c.png", "1", nullptr, 22, nullptr);
        EXPECT_EQ(pane.thumbCount, 0);
        pane.WriteThumbnailCell(&listed, "//depot/img/a.png", "1", nullptr, 22, nullptr);
        EXPECT_EQ(pane.thumbCount, 1);
        pane.EndGallery();
    }
    std::string page = b.Answer();
    EXPECT_TRUE(Has(page, "a.png?ac=106")) << page;
    EXPECT_FALSE(Has(page, "b.png")) << page;
    EXPECT_FALSE(Has(page, "c.png")) << page;
}

TEST(Gallery, NamesWithMarkupStayText)
{
    std::string page = Gallery("/@md=d@//depot/img/?ac=83",
                               {{"//depot/img/<b>\"x\"'&.png", Preview(10, 10)}});
    EXPECT_FALSE(Has(page, "<b>\"x")) << page;
    EXPECT_TRUE(Has(page, "alt=\"&lt;b&gt;&quot;x&quot;&#x27;&amp;.png\"")) << page;
    EXPECT_TRUE(Has(page, ">&lt;b&gt;&quot;x&quot;&#x27;&amp;.png</a>")) << page;
}

} // namespace
