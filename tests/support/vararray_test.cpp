/*
 * Checks growth, removal, sorting, removal of duplicates and merging in the pointer arrays, using
 * integers cast into the slots so that no element has to be allocated. IntArray supplies the order
 * the base class sorts and merges by, and logs comparisons and destroyed elements. A typical test
 * fills an array with PutAll, runs one operation and compares Values and the logs with a table or
 * a reference sort. The logs are never reset, so each case starts with a new array. The string
 * arrays are tested at the end with their own ordering and growth.
 */
#include "support/vararray.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Integers stored in the pointer slots; counts comparisons and destroys.
class IntArray : public VVarArray {
  public:
    // Gives -1, 0 or 1 from two comparisons; subtracting the values instead could overflow. The
    // method is const, so the counter has to be mutable.
    int Compare(const void *a, const void *b) const override
    {
        ++compares;
        intptr_t x = (intptr_t)a, y = (intptr_t)b;
        return (x > y) - (x < y);
    }
    // Only notes the element, in call order. The integers own nothing, so there is nothing to
    // free.
    void Destroy(void *e) const override { destroyed.push_back((int)(intptr_t)e); }

    void PutAll(const std::vector<int> &v)
    {
        for (int x : v)
            Put((void *)(intptr_t)x);
    }
    std::vector<int> Values() const
    {
        std::vector<int> v;
        for (int i = 0; i < Count(); ++i)
            v.push_back((int)(intptr_t)Get(i));
        return v;
    }

    mutable long compares = 0;
    mutable std::vector<int> destroyed;
};

TEST(VarArray, GrowthAndBounds)
{
    VarArray a;
    EXPECT_EQ(a.WantSize(1), (3 * 1 + 150) / 2);
    for (int i = 0; i < 75; ++i)
        a.Put((void *)(intptr_t)(i + 1));
    EXPECT_EQ(a.WantSize(0), 0);
    // With 75 slots full, one more element asks for (225 + 150) / 2 = 187 slots. A result of 0, as
    // just above, means that the elements fit already.
    EXPECT_EQ(a.WantSize(1), (3 * 75 + 150) / 2);
    a.Put((void *)76);
    EXPECT_EQ(a.WantSize(187 - 76), 0) << "the 76th element grows to 187 slots";
    // 76 + 112 = 188 is one more than the 187 slots, so the next step is (561 + 150) / 2 = 355,
    // rounded down.
    EXPECT_EQ(a.WantSize(187 - 75), 355);
    // The index just past the end, a negative one and one far beyond all give null.
    EXPECT_EQ(a.Get(a.Count()), nullptr);
    EXPECT_EQ(a.Get(-1), nullptr);
    EXPECT_EQ(a.Get(1000), nullptr);
    EXPECT_EQ((intptr_t)a.Get(75), 76);
    // Each step is (3 * capacity + 150) / 2 rounded down, so growth starts at 75 and tends towards
    // half as much again.
    EXPECT_EQ(VarArray::NextCapacity(0), 75);
    EXPECT_EQ(VarArray::NextCapacity(75), 187);
    EXPECT_EQ(VarArray::NextCapacity(187), 355);
    EXPECT_EQ(VarArray::NextCapacity(355), 607);
}

TEST(VarArray, RemoveShiftsAndIgnoresBadIndexes)
{
    VarArray a;
    for (int i = 1; i <= 4; ++i)
        a.Put((void *)(intptr_t)i);
    a.Remove(-1);
    // 4 equals the count, so it is the first index out of range and must change nothing.
    a.Remove(4);
    EXPECT_EQ(a.Count(), 4);
    a.Remove(1);
    ASSERT_EQ(a.Count(), 3);
    EXPECT_EQ((intptr_t)a.Get(0), 1);
    EXPECT_EQ((intptr_t)a.Get(1), 3);
    EXPECT_EQ((intptr_t)a.Get(2), 4);
}

TEST(VVarArray, SortMatchesAReferenceSort)
{
    // A fixed seed gives the same input on every run, so a failure can be repeated.
    std::mt19937 rng(42);
    const int sizes[] = {0, 1, 2, 6, 7, 8, 40, 41, 42, 100, 1000, 5000};
    enum Shape { RANDOM, SORTED, REVERSED, EQUAL, FEW_VALUES, ORGAN_PIPE };
    for (int size : sizes) {
        for (int shape = RANDOM; shape <= ORGAN_PIPE; ++shape) {
            std::vector<int> v(size);
            for (int i = 0; i < size; ++i) {
                switch (shape) {
                case RANDOM:
                    v[i] = (int)(rng() % 100000);
                    break;
                case SORTED:
                    v[i] = i;
                    break;
                case REVERSED:
                    v[i] = size - i;
                    break;
                case EQUAL:
                    v[i] = 7;
                    break;
                case FEW_VALUES:
                    v[i] = (int)(rng() % 3);
                    break;
                default:
                    // Rises and then falls: size 7 gives 0 1 2 4 3 2 1.
                    v[i] = i < size / 2 ? i : size - i;
                    break;
                }
            }
            IntArray a;
            a.PutAll(v);
            a.Sort();
            std::sort(v.begin(), v.end());
            EXPECT_EQ(a.Values(), v) << "size " << size << " shape " << shape;
        }
    }
}

TEST(VVarArray, SortedInputCostsOnePass)
{
    IntArray a;
    std::vector<int> v(1000);
    for (int i = 0; i < 1000; ++i)
        v[i] = i;
    a.PutAll(v);
    // An ordinary n log n sort of 1000 elements would need about 10,000 comparisons, so the limit
    // below passes only if sorted input is recognised.
    a.Sort();
    EXPECT_EQ(a.Values(), v);
    // Pivot selection, one partition and one insertion pass: linear.
    EXPECT_LT(a.compares, 3000);
}

TEST(VVarArray, EqualInputReturnsAfterOnePartition)
{
    IntArray a;
    a.PutAll(std::vector<int>(500, 3));
    a.Sort();
    EXPECT_LT(a.compares, 600) << "median selection plus one compare per element";
}

TEST(VVarArray, SortsASubrange)
{
    IntArray a;
    a.PutAll({9, 8, 5, 3, 4, 1, 2, 0, 7, 6, -1});
    // The arguments are a start index and a count, not two indexes: eight elements from index 2
    // are sorted, up to the 6 at index 9. The 9 and 8 in front and the -1 behind stay put.
    a.Sort(2, 8);
    EXPECT_EQ(a.Values(), (std::vector<int>{9, 8, 0, 1, 2, 3, 4, 5, 6, 7, -1}));
}

TEST(VVarArray, UniqRemovesRunsOfEquals)
{
    // Only neighbours are compared, so 1 1 2 1 keeps its last 1; input must be sorted first if
    // every duplicate is to go.
    struct {
        std::vector<int> in, out;
    } table[] = {
        {{1, 1, 2, 1}, {1, 2, 1}},
        {{}, {}},
        {{5, 5, 5}, {5}},
        {{1, 2, 2, 3, 3, 3}, {1, 2, 3}},
    };
    for (auto &row : table) {
        IntArray a;
        a.PutAll(row.in);
        a.Uniq();
        EXPECT_EQ(a.Values(), row.out);
        // Dropped duplicates are not passed to Destroy, so an array that owns its elements cannot
        // rely on Uniq to free them.
        EXPECT_TRUE(a.destroyed.empty());
    }
}

TEST(VVarArray, MergeOperations)
{
    // The inputs of every row are sorted, as the merge walks both in step. The last list holds the
    // destroyed elements in order: in op 0 a common 2 appears twice, once for each array's copy.
    struct {
        int op;
        std::vector<int> left, right, leftAfter, rightAfter, destroyed;
    } table[] = {
        // op 0: each keeps what the other lacks; common elements destroyed
        {0, {1, 2, 4}, {2, 3, 4}, {1}, {3}, {2, 2, 4, 4}},
        // op 1: this keeps the common ones, other keeps what this lacks
        {1, {1, 2, 4}, {2, 3, 4}, {2, 4}, {3}, {1, 2, 4}},
        // op 2: sorted union, common ones taken from other
        {2, {1, 3}, {2, 3}, {1, 2, 3}, {}, {3}},
        {2, {}, {5, 6}, {5, 6}, {}, {}},
        {2, {5, 6}, {}, {5, 6}, {}, {}},
        {0, {}, {}, {}, {}, {}},
    };
    for (auto &row : table) {
        IntArray a, b;
        a.PutAll(row.left);
        b.PutAll(row.right);
        a.Merge(row.op, b);
        EXPECT_EQ(a.Values(), row.leftAfter) << "op " << row.op;
        EXPECT_EQ(b.Values(), row.rightAfter) << "op " << row.op;
        // Destroy is called on the array being merged into, also for elements that came from b, so
        // only a's log is compared.
        EXPECT_EQ(a.destroyed, row.destroyed) << "op " << row.op;
    }
}

TEST(StrBufArray, SortsByCaseRule)
{
    StrBufArray a;
    a.Put(StrRef("B"));
    a.Put(StrRef("a"));
    a.Put(StrRef("C"));
    // 0 ignores case and gives a B C. 1 compares by byte value, where capitals come first, and
    // gives B C a.
    a.Sort(0);
    EXPECT_STREQ(a.Get(0)->Text(), "a");
    EXPECT_STREQ(a.Get(1)->Text(), "B");
    EXPECT_STREQ(a.Get(2)->Text(), "C");
    a.Sort(1);
    EXPECT_STREQ(a.Get(0)->Text(), "B");
    EXPECT_STREQ(a.Get(1)->Text(), "C");
    EXPECT_STREQ(a.Get(2)->Text(), "a");
    EXPECT_EQ(a.Get(3), nullptr);
    EXPECT_EQ(a.Find(StrRef("C")), 1);
    a.Remove(1);
    // Out of range, so the count stays at 2 after the one real removal.
    a.Remove(7);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Find(StrRef("C")), -1);
}

TEST(StrRefArray, GrowsByTen)
{
    StrRefArray a;
    const char *texts[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    for (int i = 0; i < 10; ++i)
        a.Put(StrRef(texts[i]));
    EXPECT_EQ(a.Capacity(), 10);
    a.Put(StrRef(texts[10]));
    EXPECT_EQ(a.Capacity(), 20);
    EXPECT_EQ(a.Count(), 11);
    // Compares the pointers, not the characters; the text must therefore outlive the array.
    EXPECT_EQ(a.Get(10)->Text(), texts[10]) << "refers to the text, does not copy it";
    EXPECT_EQ(a.Get(11), nullptr);
}

} // namespace
