// The page's bound and the pieces kept whole: a page is cut past its
// content limit and the slack after it, but a piece written whole (a
// form) goes out whole and moves the bound on by its size, so the page
// after it keeps the room it had; on a page cut already, nothing more
// goes out.
#include <gtest/gtest.h>

#include <string>

#include "tests/lib/browserrequest.h"
#include "web/server/q9wrequest.h"

namespace {

const int kLimit = 1024; // "pc=1"
const int kRoom = kLimit + q9wRequest::kPageSlack;

struct Piece {
    int whole; // written between KeepWhole(1) and KeepWhole(0)
    int bytes;
    char fill;
};

struct Case {
    const char *name;
    std::vector<Piece> pieces;
    int sent; // bytes the browser gets
    int cut;
};

// The bytes the browser received after the pieces were written on a
// bound page of the 1 KB limit.
std::string Written(const std::vector<Piece> &pieces, int &cut)
{
    BrowserRequest b("GET /@pc=1@/x HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(b.Build());
    q9wRequest &r = b.Get();
    r.BoundPage();
    for (const Piece &p : pieces) {
        std::string text((size_t)p.bytes, p.fill);
        if (p.whole)
            r.KeepWhole(1);
        r.Write(text.data(), (int)text.size());
        if (p.whole)
            r.KeepWhole(0);
    }
    cut = r.pageCut;
    b.request.reset();
    return b.Answer();
}

TEST(KeepWhole, AWholePieceMovesTheBound)
{
    const int big = 3 * kRoom;
    const Case cases[] = {
        {"a plain page is cut", {{0, big, 'a'}}, kRoom, 1},
        {"a whole piece goes out whole", {{0, 10, 'a'}, {1, big, 'f'}}, 10 + big, 0},
        {"after it the room it had",
         {{0, 10, 'a'}, {1, big, 'f'}, {0, big, 'b'}},
         10 + big + (kRoom - 10),
         1},
        {"a page within its room", {{1, big, 'f'}, {0, 100, 'b'}}, big + 100, 0},
        {"nothing more after a cut", {{0, big, 'a'}, {1, 100, 'f'}, {0, 5, 'b'}}, kRoom, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int cut = 0;
        std::string got = Written(c.pieces, cut);
        EXPECT_EQ((int)got.size(), c.sent);
        EXPECT_EQ(cut, c.cut);
        // What went out is each piece's start, in order.
        std::string expected;
        for (const Piece &p : c.pieces)
            expected += std::string((size_t)p.bytes, p.fill);
        EXPECT_TRUE(expected.compare(0, got.size(), got) == 0);
    }
}

} // namespace
