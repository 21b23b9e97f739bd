#include "support/memotable.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

struct Piece {
    int key;
    std::string text;
};

std::unique_ptr<Piece> Made(int key)
{
    return std::unique_ptr<Piece>(new Piece{key, "piece " + std::to_string(key)});
}

auto KeyIs(int key)
{
    return [key](const Piece &p) { return p.key == key; };
}

} // namespace

// A kept entry is found by the caller's test, the first that holds; none
// is found in an empty table or for a key never kept.
TEST(MemoTable, FindsTheFirstEntryTheTestHoldsFor)
{
    MemoTable<Piece, 4> table;
    EXPECT_EQ(table.Find(KeyIs(1)), nullptr);
    table.Keep(Made(1));
    table.Keep(Made(2));
    table.Keep(std::unique_ptr<Piece>(new Piece{2, "second two"}));
    ASSERT_NE(table.Find(KeyIs(2)), nullptr);
    EXPECT_EQ(table.Find(KeyIs(2))->text, "piece 2");
    EXPECT_EQ(table.Find(KeyIs(1))->text, "piece 1");
    EXPECT_EQ(table.Find(KeyIs(3)), nullptr);
    EXPECT_EQ(table.Count(), 3u);
}

// At most Room entries are kept: an entry past the room serves the one
// use it was made for (until the next Keep) and is never found; the kept
// ones stay where they are in memory.
TEST(MemoTable, KeepsNoMoreThanItsRoomAndKeptEntriesStayInPlace)
{
    MemoTable<Piece, 2> table;
    Piece *first = table.Keep(Made(1));
    EXPECT_FALSE(table.Full());
    Piece *second = table.Keep(Made(2));
    EXPECT_TRUE(table.Full());
    Piece *third = table.Keep(Made(3));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text, "piece 3");
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Find(KeyIs(3)), nullptr);
    Piece *fourth = table.Keep(Made(4));
    EXPECT_EQ(fourth->text, "piece 4");
    EXPECT_EQ(table.Find(KeyIs(1)), first);
    EXPECT_EQ(table.Find(KeyIs(2)), second);
    EXPECT_EQ(first->text, "piece 1");
}

// FindRaising moves the entry found one place forward, step by step, so
// that the entries asked for most are looked at first; Find moves none.
TEST(MemoTable, FindRaisingMovesTheEntryFoundOnePlaceForward)
{
    MemoTable<Piece, 4> table;
    for (int key = 1; key <= 3; ++key)
        table.Keep(Made(key));
    // The first entry any test holds for tells the order.
    auto firstKey = [&] {
        int seen = 0;
        table.Find([&](const Piece &p) {
            seen = p.key;
            return true;
        });
        return seen;
    };
    auto visited = [&](int key) {
        int count = 0;
        table.Find([&](const Piece &p) {
            ++count;
            return p.key == key;
        });
        return count;
    };
    EXPECT_EQ(visited(3), 3);
    table.Find(KeyIs(3));
    EXPECT_EQ(visited(3), 3);
    Piece *found = table.FindRaising(KeyIs(3));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, 3);
    EXPECT_EQ(visited(3), 2);
    EXPECT_EQ(firstKey(), 1);
    table.FindRaising(KeyIs(3));
    EXPECT_EQ(visited(3), 1);
    EXPECT_EQ(firstKey(), 3);
    // At the front it stays there; the others keep their order.
    table.FindRaising(KeyIs(3));
    EXPECT_EQ(firstKey(), 3);
    EXPECT_EQ(visited(1), 2);
    EXPECT_EQ(visited(2), 3);
    EXPECT_EQ(table.FindRaising(KeyIs(9)), nullptr);
}
