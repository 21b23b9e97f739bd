// The built-in images and the icon server: every image read back by a
// GIF reader of the test's own (the logical screen, the colour table, the
// LZW pixel stream) against the list of names and sizes the pages rely
// on, the site icon as an ICO of three 16x16 images, then the answers of
// the real q9web to the image requests: HTTP versions, names that are not
// built-in, the site icon, and local images of the image folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/session/alicedepot.h"
#include "web/session/iconstore.h"
#include "web/session/q9wiconview.h"

namespace {

// One row of the list that the pages rely on: the lookup name and the size in pixels. The rows
// must stand in the order of IconStore::images, since the tests pair the two by index.
struct Expected {
    const char *name;
    int width;
    int height;
};

// Every built-in image in lookup order, with its size.
const Expected kImages[] = {
    {"addIcon", 8, 17},
    {"bangIcon", 8, 8},
    {"deleteIcon", 8, 17},
    {"editIcon", 8, 17},
    {"headdeletedIcon", 13, 17},
    {"helpIcon", 25, 25},
    {"lockedIcon", 7, 17},
    {"resolveIcon", 13, 17},
    {"subdirIcon", 9, 12},
    {"syncIcon", 13, 17},
    {"syncedIcon", 13, 17},
    {"theiropenIcon", 8, 17},
    {"theirlockIcon", 7, 17},
    {"blankIcon", 1, 1},
    {"logoIcon", 150, 29},
    {"runsyncnIcon", 24, 20},
    {"runresolveIcon", 24, 20},
    {"runresolve17Icon", 21, 17},
    {"runresolve17highlightedIcon", 21, 17},
    {"runsubmitIcon", 25, 25},
    {"runlockIcon", 21, 17},
    {"runlockhighlightedIcon", 21, 17},
    {"runrevertIcon", 25, 25},
    {"runrevert17Icon", 21, 17},
    {"runrevert17highlightedIcon", 21, 17},
    {"hidefilesIcon", 24, 20},
    {"showfilesIcon", 24, 20},
    {"hiderecentIcon", 24, 20},
    {"showrecentIcon", 24, 20},
    {"editclientIcon", 24, 20},
    {"runsyncIcon", 25, 25},
    {"runsync17Icon", 21, 17},
    {"runsync17highlightedIcon", 21, 17},
    {"returnIcon", 24, 20},
    {"branchIcon", 8, 17},
    {"integIcon", 8, 17},
    {"runaddIcon", 25, 25},
    {"runadd17Icon", 21, 17},
    {"runadd17highlightedIcon", 21, 17},
    {"runeditIcon", 25, 25},
    {"runedit17Icon", 21, 17},
    {"runedit17highlightedIcon", 21, 17},
    {"rundeleteIcon", 25, 25},
    {"rundelete17Icon", 21, 17},
    {"rundelete17highlightedIcon", 21, 17},
    {"rundiffIcon", 25, 25},
    {"rundiff17Icon", 21, 17},
    {"rundiffsmallIcon", 25, 18},
    {"rundiffprevsmallIcon", 25, 18},
    {"rundiffprev17Icon", 21, 17},
    {"rundiffprev17highlightedIcon", 21, 17},
    {"showtextIcon", 25, 25},
    {"showtextsmallIcon", 25, 18},
    {"showtext17Icon", 21, 17},
    {"showtext17highlightedIcon", 21, 17},
    {"rununlockIcon", 1, 1},
    {"rununlockhighlightedIcon", 1, 1},
    {"showfilelogIcon", 25, 25},
    {"showfilelog17Icon", 21, 17},
    {"showfilelog17highlightedIcon", 21, 17},
    {"showextlogIcon", 24, 20},
    {"showviewIcon", 24, 20},
    {"syncednoneIcon", 13, 17},
    {"unmappedIcon", 13, 17},
    {"launcheditIcon", 25, 25},
    {"launchedit17Icon", 21, 17},
    {"launchedit17highlightedIcon", 21, 17},
    {"launcheditsmallIcon", 25, 18},
    {"cancelIcon", 25, 25},
    {"logoutIcon", 25, 25},
    {"logoproIcon", 114, 46},
    {"logomultiIcon", 114, 46},
    {"logoviewerIcon", 114, 46},
    {"headerBkgrndIcon", 1, 54},
    {"clearpixelIcon", 1, 1},
    {"branchesIcon", 25, 25},
    {"clientIcon", 25, 25},
    {"fileIcon", 25, 25},
    {"grayPixelIcon", 1, 1},
    {"jobIcon", 25, 25},
    {"labelIcon", 25, 25},
    {"pendingChangelistIcon", 25, 25},
    {"submittedChangelistIcon", 25, 25},
    {"userIcon", 25, 25},
    {"infoIcon", 25, 25},
    {"recentactivityIcon", 25, 25},
    {"recentactivityOnIcon", 25, 25},
    {"settingsIcon", 25, 25},
    {"q9cmdIcon", 25, 25},
    {"q9cmdOnIcon", 25, 25},
    {"goIcon", 25, 25},
    {"goOnIcon", 25, 25},
    {"theiraddIcon", 8, 17},
    {"theirdeleteIcon", 8, 17},
    {"notdepotIcon", 13, 17},
    {"depotfolderIcon", 21, 17},
    {"workspacefolderIcon", 21, 17},
    {"gotreeIcon", 25, 25},
    {"rssIcon", 47, 25},
    {"bulletIcon", 8, 12},
    {"bullethighlightedIcon", 8, 12},
    {"checkmarkIcon", 8, 12},
    {"checkmarkhighlightedIcon", 8, 12},
    {"notselectedIcon", 8, 12},
    {"arrowdownIcon", 7, 10},
    {"arrowupIcon", 7, 10},
    {"arrowdbldownIcon", 8, 11},
    {"depot_icon_offIcon", 25, 25},
    {"depot_icon_onIcon", 25, 25},
    {"details_icon_offIcon", 25, 25},
    {"details_icon_onIcon", 25, 25},
    {"list_icon_offIcon", 25, 25},
    {"list_icon_onIcon", 25, 25},
    {"depottree17Icon", 21, 17},
    {"depottree17highlightedIcon", 21, 17},
    {"workspacetree17Icon", 21, 17},
    {"workspacetree17highlightedIcon", 21, 17},
    {"menuarrowIcon", 15, 17},
    {"menuarrowhoverIcon", 15, 17},
    {"menuarrowtoolbarIcon", 15, 25},
    {"thumbnails_icon_offIcon", 25, 25},
    {"thumbnails_icon_onIcon", 25, 25},
    {"workspace_icon_offIcon", 25, 25},
    {"workspace_icon_onIcon", 25, 25},
    {"branchHistOnIcon", 25, 25},
    {"branchHistOffIcon", 25, 25},
    {"showfilterIcon", 18, 18},
    {"hidefilterIcon", 18, 18},
    {"plusBoxIcon", 20, 20},
    {"minusBoxIcon", 20, 20},
    {"showhideIcon", 17, 17},
    {"tabBackgroundIcon", 1, 25},
    {"activeTabBackgroundIcon", 1, 25},
    {"green_checkmarkIcon", 20, 20},
    {"greendotIcon", 7, 16},
    {"yellowdotIcon", 7, 16},
    {"q9Icon", 25, 25},
};

// A GIF as a reader sees it.
struct Gif {
    // Becomes true only at the trailer, once the whole file has been read and the pixel count
    // fits. Until then why tells where the reader gave up.
    bool ok = false;
    std::string why;
    int width = 0, height = 0;
    std::vector<uint32_t> colours; // 0xRRGGBB
    // The colour index that is not drawn. -1 means none, and as no pixel has that value, all
    // pixels then count as drawn.
    int transparent = -1;
    // Colour indexes, not colours, in the order in which the stream gives them.
    std::vector<int> pixels;
};

// Low byte first, as GIF and ICO store their numbers: the bytes 0x96 0x00 give 150.
int Word(const unsigned char *p) { return p[0] | (p[1] << 8); }

// The LZW pixel stream of an image with the given minimum code size.
bool Decode(const std::vector<unsigned char> &data, int minSize, std::vector<int> &out)
{
    // The two codes after the plain colours are reserved. With a minimum size of 2, the colours
    // are 0 to 3, clear is 4, end is 5 and the first free code is 6.
    const int clear = 1 << minSize, end = clear + 1;
    std::vector<std::vector<int>> table;
    // The entries for clear and end are mere placeholders. They keep table.size() equal to the
    // next free code, on which the checks below rely.
    auto reset = [&]() {
        table.clear();
        for (int i = 0; i < clear + 2; ++i)
            table.push_back({i});
    };
    reset();
    // Codes begin one bit wider than the colours, to make room for clear and end.
    int size = minSize + 1;
    size_t bit = 0;
    std::vector<int> prev;
    for (;;) {
        // The data ran out before an end code. Each round uses up size bits, so a stream without
        // an end code can't keep the loop going.
        if (bit + size > data.size() * 8)
            return false;
        int code = 0;
        // Bits are taken from the lowest of each byte upwards, and a code may begin in one byte
        // and end in the next.
        for (int i = 0; i < size; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        // A clear code returns to the starting table and width. prev is emptied too, so the first
        // code after it adds no entry.
        if (code == clear) {
            reset();
            size = minSize + 1;
            prev.clear();
            continue;
        }
        if (code == end)
            return true;
        std::vector<int> entry;
        if (code < (int)table.size())
            entry = table[code];
        else if (code == (int)table.size() && !prev.empty()) {
            // The code names the entry that this very round will add. It can only be the previous
            // run followed by that run's first colour: after {7}, the next free code means {7, 7}.
            entry = prev;
            entry.push_back(prev[0]);
        } else {
            // Either a code beyond the next free one, or the next free one with no previous run to
            // build it from.
            return false;
        }
        if (!prev.empty()) {
            // The decoder learns an entry one code after the encoder did: the previous run plus
            // the first colour of the current one.
            std::vector<int> added = prev;
            added.push_back(entry[0]);
            table.push_back(added);
        }
        out.insert(out.end(), entry.begin(), entry.end());
        prev = entry;
        // The width grows as soon as the next free code no longer fits: with 3 bits, when the
        // table reaches 8 entries. It stops at 12 bits, the most a GIF code may have; entries
        // added beyond 4096 can't be reached by a code.
        if ((int)table.size() == (1 << size) && size < 12)
            ++size;
    }
}

// A strict reader that accepts just the kind of file the icons should be: GIF89a, one global
// colour table, and an image that covers the whole screen. Anything else ends with ok false and a
// reason.
Gif ReadGif(const unsigned char *b, int n)
{
    Gif g;
    // Thirteen bytes are the signature and the screen description. The length is tested first so
    // that the signature is not read from a shorter buffer.
    if (n < 13 || std::string((const char *)b, 6) != "GIF89a") {
        g.why = "no GIF89a signature";
        return g;
    }
    g.width = Word(b + 6);
    g.height = Word(b + 8);
    int pos = 13;
    if (b[10] & 0x80) {
        // The low three bits give the size of the table: 0 means 2 colours, 7 means 256. Each
        // takes three bytes, so pos ends at the first block.
        int entries = 2 << (b[10] & 7);
        for (int i = 0; i < entries; ++i, pos += 3)
            g.colours.push_back((b[pos] << 16) | (b[pos + 1] << 8) | b[pos + 2]);
    }
    while (pos < n) {
        int kind = b[pos++];
        if (kind == 0x3b) {
            // The trailer must be the last byte. The pixels of all image blocks are added up, so a
            // second frame would also make the count wrong.
            g.ok = pos == n && (int)g.pixels.size() == g.width * g.height;
            if (!g.ok)
                g.why = "pixel count or trailing bytes wrong";
            return g;
        }
        if (kind == 0x21) {
            int label = b[pos++];
            // pos stands on the block's length byte here: the flags follow it, with bit 0 for
            // transparency, and the transparent index is three bytes further on.
            if (label == 0xf9 && (b[pos + 1] & 1))
                g.transparent = b[pos + 4];
            // Passes over the extension's sub-blocks, each a length byte and that many bytes of
            // data, up to the zero length that closes them.
            while (pos < n && b[pos])
                pos += b[pos] + 1;
            ++pos;
            continue;
        }
        if (kind != 0x2c || pos + 10 > n) {
            g.why = "unknown block";
            return g;
        }
        // An image smaller than the screen would leave pixels undefined. A colour table of the
        // image's own is refused because only the global one is kept in colours.
        if (Word(b + pos + 4) != g.width || Word(b + pos + 6) != g.height || (b[pos + 8] & 0x80)) {
            g.why = "the image does not fill the screen";
            return g;
        }
        pos += 9;
        int minSize = b[pos++];
        // The sub-blocks are joined before decoding, since a code may run across the border
        // between two of them.
        std::vector<unsigned char> data;
        while (pos < n && b[pos]) {
            data.insert(data.end(), b + pos + 1, b + pos + 1 + b[pos]);
            pos += b[pos] + 1;
        }
        ++pos;
        if (!Decode(data, minSize, g.pixels)) {
            g.why = "the pixel stream does not decode";
            return g;
        }
    }
    g.why = "no trailer";
    return g;
}

TEST(IconStore, EveryImageIsAGif89aOfItsListedSize)
{
    // Asserted first because the loop indexes both tables with i.
    ASSERT_EQ(IconStore::count, (int)(sizeof kImages / sizeof kImages[0]));
    for (int i = 0; i < IconStore::count; ++i) {
        const IconImage &image = IconStore::images[i];
        const Expected &want = kImages[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(image.name, want.name);
        Gif g = ReadGif(image.bytes, image.length);
        ASSERT_TRUE(g.ok) << g.why;
        EXPECT_EQ(g.width, want.width);
        EXPECT_EQ(g.height, want.height);
        // An index beyond the colour table would have no defined colour.
        for (int p : g.pixels)
            ASSERT_LT(p, (int)g.colours.size());
    }
}

// Pictures, not blanks: every image larger than one pixel draws at least
// as many pixels as its shorter side.
TEST(IconStore, ImagesLargerThanAPixelShowSomething)
{
    for (int i = 0; i < IconStore::count; ++i) {
        const IconImage &image = IconStore::images[i];
        Gif g = ReadGif(image.bytes, image.length);
        // Leaves out the one-pixel spacers, which have their own test below.
        if (g.width * g.height <= 1)
            continue;
        int drawn = 0;
        for (int p : g.pixels)
            drawn += p != g.transparent;
        // The floor depends on the shape: an image of 25x18 must draw 18 pixels, the header
        // background of 1x54 only one.
        EXPECT_GE(drawn, std::min(g.width, g.height)) << image.name;
    }
}

// The spacers must be a single transparent pixel, while the gray one must be visible and of a
// fixed colour.
TEST(IconStore, SpacersArePixelsOfTheirRole)
{
    for (const char *name :
         {"blankIcon", "clearpixelIcon", "rununlockIcon", "rununlockhighlightedIcon"}) {
        const IconImage *image = IconStore::Find(StrRef(name));
        ASSERT_NE(image, nullptr) << name;
        Gif g = ReadGif(image->bytes, image->length);
        ASSERT_TRUE(g.ok) << name;
        ASSERT_EQ(g.pixels.size(), 1u);
        // An image without a transparent colour fails here too: transparent is then -1, which no
        // pixel index equals.
        EXPECT_EQ(g.pixels[0], g.transparent) << name << " is not transparent";
    }
    const IconImage *gray = IconStore::Find(StrRef("grayPixelIcon"));
    ASSERT_NE(gray, nullptr);
    Gif g = ReadGif(gray->bytes, gray->length);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.pixels.size(), 1u);
    EXPECT_NE(g.pixels[0], g.transparent);
    EXPECT_EQ(g.colours[g.pixels[0]], 0x7A7E7Au);
}

// The generator writes each image twice, as a file of the repository and
// into the embedded table: both must hold the same bytes.
TEST(IconStore, EmbeddedImagesAreTheGeneratedFiles)
{
    // A file that can't be opened reads as an empty string, which differs from the embedded bytes
    // and so fails the comparison.
    auto read = [](const std::string &name) {
        std::ifstream in(std::string(Q9_SOURCE_DIR) + "/web/session/icons/" + name,
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (int i = 0; i < IconStore::count; ++i) {
        const IconImage &image = IconStore::images[i];
        // Compared inside EXPECT_TRUE so that a failure prints the name and not two lots of binary
        // data.
        EXPECT_TRUE(read(std::string(image.name) + ".gif") ==
                    std::string((const char *)image.bytes, image.length))
            << image.name;
    }
    const IconImage &icon = IconStore::siteIcon;
    EXPECT_TRUE(read("favicon.ico") == std::string((const char *)icon.bytes, icon.length));
}

TEST(IconStore, LookupIsExactAndInTableOrder)
{
    // The names that must not be found differ in case, by one letter too many or too few, or are a
    // prefix. The site icon is kept apart from the table, so its name gives null as well.
    struct Case {
        const char *name;
        const char *found; // null: none
    } cases[] = {
        {"addIcon", "addIcon"}, {"q9Icon", "q9Icon"},     {"AddIcon", nullptr},
        {"addIconx", nullptr},  {"addIco", nullptr},      {"add", nullptr},
        {"", nullptr},          {"favicon.ico", nullptr},
    };
    for (const Case &c : cases) {
        const IconImage *image = IconStore::Find(StrRef(c.name));
        if (!c.found) {
            EXPECT_EQ(image, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_STREQ(image->name, c.found);
    }
    // A name with a NUL inside is not the name before it.
    EXPECT_EQ(IconStore::Find(StrRef("addIcon\0x", 9)), nullptr);
}

uint32_t Long(const unsigned char *p)
{
    // The top byte is widened before the shift, since shifting it by 24 as an int could run into
    // the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Walks the directory of the file and then each picture's header, and works out each size from the
// format, so that the three pictures lie back to back without a gap.
TEST(IconStore, SiteIconIsAnIcoOfThree16x16Images)
{
    const IconImage &icon = IconStore::siteIcon;
    const unsigned char *b = icon.bytes;
    // The head takes 6 + 3 * 16 = 54 bytes and the pictures 296, 1384 and 1128, together 2862. The
    // exact length comes first because the reads below rely on it.
    ASSERT_EQ(icon.length, 2862);
    EXPECT_STREQ(icon.name, "favicon.ico");
    EXPECT_EQ(Word(b), 0);
    EXPECT_EQ(Word(b + 2), 1);
    ASSERT_EQ(Word(b + 4), 3);
    const int bitsPerPixel[] = {4, 8, 32};
    // The first picture begins right after the head, at 54; from then on next is where the
    // previous one ended.
    uint32_t next = 6 + 3 * 16;
    for (int i = 0; i < 3; ++i) {
        const unsigned char *e = b + 6 + 16 * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(e[0], 16);
        EXPECT_EQ(e[1], 16);
        EXPECT_EQ(Word(e + 6), bitsPerPixel[i]);
        uint32_t size = Long(e + 8), offset = Long(e + 12);
        EXPECT_EQ(offset, next);
        next = offset + size;
        // Checked before the picture is read, so that its header lies within the bytes of the
        // icon.
        ASSERT_LE(next, (uint32_t)icon.length);
        const unsigned char *dib = b + offset;
        EXPECT_EQ(Long(dib), 40u);
        EXPECT_EQ(Long(dib + 4), 16u);
        EXPECT_EQ(Long(dib + 8), 32u); // the picture and its mask
        EXPECT_EQ(Word(dib + 14), bitsPerPixel[i]);
        // Pictures with up to 8 bits a pixel have a table of 16 or 256 colours; the one with 32
        // bits has none.
        int colours = bitsPerPixel[i] <= 8 ? 1 << bitsPerPixel[i] : 0;
        // Header, colours, pixels and mask. The mask has one bit a pixel, its rows filled up to 4
        // bytes, hence 16 * 4. With 4 bits a pixel: 40 + 64 + 128 + 64 = 296.
        EXPECT_EQ(size, 40u + 4 * colours + 16 * 16 * bitsPerPixel[i] / 8 + 16 * 4);
    }
    EXPECT_EQ(next, 2862u);
}

TEST(IconView, PlainFileNamesAndImageTypes)
{
    // A dot at the start and either kind of slash are refused, which also rules out "." and "..";
    // two dots inside a name, as in "x..png", do no harm.
    struct Name {
        const char *text;
        bool plain;
    } names[] = {{"logo.png", true},  {"a.b.gif", true}, {".hidden.png", false},
                 {"..", false},       {".", false},      {"a/b.png", false},
                 {"a\\b.png", false}, {"", false},       {"x..png", true}};
    for (const Name &n : names)
        EXPECT_EQ(q9wIconView::PlainFileName(StrRef(n.text)), n.plain) << n.text;
    // The length 8 includes the NUL and what follows it, so a check that stopped at the NUL would
    // see only "a.png" and accept it.
    EXPECT_FALSE(q9wIconView::PlainFileName(StrRef("a.png\0/x", 8)));

    // The type comes from the first bytes and not from a file name. Text and a signature that is
    // cut short give null.
    struct Type {
        std::string bytes;
        const char *type;
    } types[] = {{"\x89PNG\r\n\x1a\nrest", "image/png"},
                 {"\xff\xd8\xff\xe0", "image/jpeg"},
                 {"GIF89a....", "image/gif"},
                 {"GIF87a....", "image/gif"},
                 {"<html><script>", nullptr},
                 {"\x89PN", nullptr},
                 {"", nullptr}};
    for (const Type &t : types) {
        const char *got = q9wIconView::ImageType(StrRef(t.bytes.data(), (int)t.bytes.size()));
        if (t.type)
            EXPECT_STREQ(got, t.type) << t.bytes;
        else
            EXPECT_EQ(got, nullptr) << t.bytes;
    }
}

// --- through the real program ---------------------------------------------

std::string Bytes(const IconImage &image)
{
    // Built with the length, as image data contains zero bytes that would end a plain C string.
    return std::string((const char *)image.bytes, image.length);
}

class IconRequests : public WebHarness {
  protected:
    // The folder goes into the environment before StartWeb starts the program. Without an argument
    // the variable is not set here at all, which WithoutAFolderNoLocalImage uses.
    void StartWith(const std::string &imageFolder = "")
    {
        if (!imageFolder.empty())
            web.SetEnv("Q9WEBIMAGES", imageFolder);
        std::string why;
        ASSERT_TRUE(server.StartModel(kAliceDepot, &why)) << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
    }
    // Writes the request by hand so that a test can choose the HTTP version, on which the
    // Cache-Control header depends.
    HttpAnswer Version(const std::string &target, const std::string &version)
    {
        return Send("GET " + target + " " + version + "\r\nHost: " + HostPort() + "\r\n\r\n");
    }
    // A whole answer of type with exactly body.
    void ExpectImage(const HttpAnswer &a, const std::string &type, const std::string &body,
                     bool cached, const std::string &what)
    {
        SCOPED_TRACE(what);
        // The answer is HTTP/1.0 whatever version the request named.
        EXPECT_EQ(a.statusLine, "HTTP/1.0 200 OK");
        EXPECT_TRUE(a.headEnded);
        EXPECT_TRUE(a.HeadLinesWellFormed());
        const std::string *t = a.Header("Content-Type");
        ASSERT_NE(t, nullptr);
        // The value is expected with a blank at its end; the comparison is exact.
        EXPECT_EQ(*t, type + " ");
        const std::string *length = a.Header("Content-Length");
        ASSERT_NE(length, nullptr);
        EXPECT_EQ(*length, std::to_string(body.size()));
        const std::string *cache = a.Header("Cache-Control");
        if (cached) {
            ASSERT_NE(cache, nullptr);
            EXPECT_EQ(*cache, "max-age=86400");
        } else {
            // Where no caching is expected, the header must be absent altogether and not merely
            // have another value.
            EXPECT_EQ(cache, nullptr);
        }
        EXPECT_EQ(a.HeaderCount("Set-Cookie"), 0);
        EXPECT_TRUE(a.body == body) << "the body is not the expected image";
    }
};

TEST_F(IconRequests, BuiltInNamesByHttpVersion)
{
    StartWith();
    const IconImage *add = IconStore::Find(StrRef("addIcon"));
    const IconImage *client = IconStore::Find(StrRef("clientIcon"));
    const std::string blank = Bytes(IconStore::Blank());
    struct Case {
        const char *target;
        const char *version;
        std::string body;
        bool cached;
    } cases[] = {
        {"/addIcon?ac=20", "HTTP/1.1", Bytes(*add), true},
        {"/addIcon?ac=20", "HTTP/1.0", Bytes(*add), false},
        {"/AddIcon?ac=20", "HTTP/1.1", blank, true},
        {"/addIconx?ac=20", "HTTP/1.1", blank, true},
        {"/addicon?ac=20", "HTTP/1.0", blank, false},
        {"/depot/main/clientIcon?ac=20", "HTTP/1.1", Bytes(*client), true},
        {"/@md=d@//depot/deep/er/clientIcon?ac=20", "HTTP/1.1", Bytes(*client), true},
        {"/nosuchthing?ac=20", "HTTP/1.1", blank, true},
        {"/?ac=20", "HTTP/1.1", blank, true},
    };
    for (const Case &c : cases)
        ExpectImage(Version(c.target, c.version), "image/gif", c.body, c.cached,
                    std::string(c.target) + " " + c.version);
}

// The site icon asked under a folder (the server's "/favicon.ico" is the
// depot's first): always with a whole head.
TEST_F(IconRequests, SiteIconHasAWholeHeadForEveryBrowser)
{
    StartWith();
    const std::string icon = Bytes(IconStore::siteIcon);
    // Two quite different browsers must get the same head, without Cache-Control although the name
    // is a built-in one.
    for (const char *agent : {"Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0",
                              "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)"}) {
        HttpAnswer a = Get("/depot/favicon.ico?ac=20", {std::string("User-Agent: ") + agent});
        ExpectImage(a, "image/vnd.microsoft.icon", icon, false, agent);
    }
}

class ImageFolder : public IconRequests {
  protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X's.
        char dir[] = "/tmp/q9web-images-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        folder = root + "/images";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // mkdtemp makes the folder for its owner alone; this opens it for reading to others, as
        // the files are in Put.
        chmod(root.c_str(), 0755);
    }
    void TearDown() override
    {
        // The harness is torn down before the files go. After that the order is files, inner
        // folder, outer folder, because rmdir removes only an empty one.
        WebHarness::TearDown();
        for (const std::string &f : files)
            unlink(f.c_str());
        rmdir(folder.c_str());
        rmdir(root.c_str());
    }
    void Put(const std::string &path, const std::string &bytes)
    {
        // The stream is a temporary and is closed at the end of this statement, so the bytes are
        // on file before the mode is changed.
        std::ofstream(path, std::ios::binary) << bytes;
        chmod(path.c_str(), 0644);
        files.push_back(path);
    }
    std::string root, folder;
    // The paths that TearDown deletes. Anything made without Put has to be added by hand, or the
    // folders can't be removed.
    std::vector<std::string> files;
};

TEST_F(ImageFolder, ServesOnlyImagesOfTheFolderByPlainName)
{
    // The signature is given with its length of 8, and plain text follows: the file's beginning is
    // enough to make it a PNG here.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
    // The hexadecimal escape ends at 'j', which is no hexadecimal digit. A text starting with a
    // letter from a to f would be drawn into it.
    const std::string jpeg = "\xff\xd8\xff\xe0jpeg picture";
    Put(folder + "/logo.png", png);
    Put(folder + "/photo.jpg", jpeg);
    Put(folder + "/page.png", "<html><script>alert(1)</script></html>");
    Put(folder + "/.hidden.png", png);
    // A valid picture outside the folder, so that when it is refused the reason is its place and
    // not its content.
    Put(root + "/outside.png", png);
    ASSERT_EQ(symlink((root + "/outside.png").c_str(), (folder + "/link.png").c_str()), 0);
    // The link was not made by Put, so it is noted here for TearDown.
    files.push_back(folder + "/link.png");
    StartWith(folder);

    const std::string blank = Bytes(IconStore::Blank());
    // In the targets "%2F" is a slash that is part of the name and not a separator of the address.
    // Each refused name gets the same blank GIF, whether the file is hidden, outside, linked, of
    // the wrong content or not there.
    struct Case {
        const char *target;
        const char *type;
        std::string body;
    } cases[] = {
        {"/logo.png?ac=20", "image/png", png},
        {"/depot/photo.jpg?ac=20", "image/jpeg", jpeg},
        {"/page.png?ac=20", "image/gif", blank},
        {"/.hidden.png?ac=20", "image/gif", blank},
        {"/link.png?ac=20", "image/gif", blank},
        {"/..%2Foutside.png?ac=20", "image/gif", blank},
        {"/images%2F..%2Foutside.png?ac=20", "image/gif", blank},
        {"/missing.png?ac=20", "image/gif", blank},
    };
    for (const Case &c : cases)
        ExpectImage(Version(c.target, "HTTP/1.1"), c.type, c.body, true, c.target);
}

TEST_F(ImageFolder, WithoutAFolderNoLocalImage)
{
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
    Put(folder + "/logo.png", png);
    // The current folder is the image folder when the program starts, so a lookup that took an
    // unset folder for the current one would find logo.png.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    StartWith();
    ExpectImage(Version("/logo.png?ac=20", "HTTP/1.1"), "image/gif", Bytes(IconStore::Blank()),
                true, "no folder");
    // The current folder belongs to the whole test process, so it is moved away before TearDown
    // deletes this one.
    ASSERT_EQ(chdir("/"), 0);
}

} // namespace
