/*
 * Stores untyped pointers in one growing block, and sorts, filters and merges them through the
 * virtual Compare and Destroy of a derived class. Uniq compares neighbours and Merge compares
 * front elements, so both need arrays already sorted by the same Compare. The base array frees its
 * block but not what the pointers refer to; StrBufArray owns its strings and deletes them itself.
 * StrRefArray manages a separate block of its own.
 */
#include "support/vararray.h"

#include <algorithm>

#include "support/debug.h"

namespace {
const int kMaxCapacity = 1 << 28;
} // namespace

// Action 0 leaves the element for the next round, 1 destroys it, 2 keeps it in its own array and 3
// moves it to the result. For {1,2} and {2,3}, op 0 leaves {1} and {3}, op 1 leaves {2} and {3},
// and op 2 leaves {1,2,3} and an empty right side.
const int VVarSetActs[3][3][2] = {
    // left only, right only, both
    {{2, 0}, {0, 2}, {1, 1}},
    {{1, 0}, {0, 2}, {2, 1}},
    {{3, 0}, {0, 3}, {1, 3}},
};

VarArray::VarArray(int n)
{
    if (n > 0)
        Resize(n);
}

VarArray::~VarArray()
{
    Q9DEBUG(DT_RECORDS, 4) q9debug.Printf("~VarArray %d/%d\n", count, capacity);
    delete[] elems;
}

int VarArray::NextCapacity(int cap)
{
    if (cap >= kMaxCapacity)
        StrSizeOverflow("VarArray");
    // From 0 the steps are 75, then 187. Below the limit the sum stays under 2^31, so the int
    // cannot overflow.
    return (cap * 3 + 150) / 2;
}

void VarArray::Resize(int newCapacity)
{
    void **n = new void *[newCapacity];
    if (count)
        std::copy(elems, elems + count, n);
    delete[] elems;
    elems = n;
    capacity = newCapacity;
}

void **VarArray::NewSlot()
{
    if (count >= capacity) {
        Resize(NextCapacity(capacity));
        Q9DEBUG(DT_RECORDS, 5) q9debug.Printf("VarArray extend %d\n", capacity);
    }
    // The address holds only until the next growth moves the block.
    return &elems[count++];
}

void VarArray::Remove(int i)
{
    if (i < 0 || i >= count)
        return;
    std::copy(elems + i + 1, elems + count, elems + i);
    --count;
}

int VarArray::WantSize(int n) const
{
    if ((int64_t)capacity >= (int64_t)count + n)
        return 0;
    int64_t want = (3 * (int64_t)std::max(capacity, n) + 150) / 2;
    return want > kMaxCapacity ? kMaxCapacity : (int)want;
}

void VarArray::Adopt(VarArray &from)
{
    delete[] elems;
    elems = from.elems;
    capacity = from.capacity;
    count = from.count;
    // Emptied so that the block has one owner; otherwise both destructors would free it.
    from.elems = nullptr;
    from.capacity = from.count = 0;
}

// --- sorting ---------------------------------------------------------

int VVarArray::Median3(int i, int j, int k) const
{
    // The result is the index of the middle value, not the value: for 5, 9, 7 at i, j, k it is k.
    const void *a = Get(i), *b = Get(j), *c = Get(k);
    if (Compare(a, b) < 0)
        return Compare(b, c) < 0 ? j : (Compare(a, c) < 0 ? k : i);
    return Compare(b, c) > 0 ? j : (Compare(a, c) < 0 ? i : k);
}

void VVarArray::SwapRange(int i, int j, int n)
{
    for (int x = 0; x < n; ++x)
        array.Swap(i + x, j + x);
}

void VVarArray::InsertionSort(int lo, int n)
{
    for (int p = lo + 1; p < lo + n; ++p)
        for (int q = p; q > lo && Compare(Get(q - 1), Get(q)) > 0; --q)
            array.Swap(q - 1, q);
}

// Insertion sort that gives up once elements moved more than 1024
// positions in total; true when it finished.
bool VVarArray::TryInsertionSort(int lo, int n)
{
    int moved = 0;
    for (int p = lo + 1; p < lo + n; ++p) {
        for (int q = p; q > lo && Compare(Get(q - 1), Get(q)) > 0; --q) {
            array.Swap(q - 1, q);
            if (++moved > 1024)
                return false;
        }
    }
    return true;
}

void VVarArray::Sort(int lo, int n)
{
    for (;;) {
        if (n < 7) {
            InsertionSort(lo, n);
            return;
        }
        int m = lo + n / 2;
        if (n > 7) {
            int l = lo, h = lo + n - 1;
            if (n > 40) {
                int d = n / 8;
                l = Median3(l, l + d, l + 2 * d);
                m = Median3(m - d, m, m + d);
                h = Median3(h - 2 * d, h - d, h);
            }
            m = Median3(l, m, h);
        }
        array.Swap(lo, m);

        // During the scans [lo,a) equals the pivot at lo, [a,b) is less, [b,c] is unread, (c,d] is
        // greater, and what follows d is equal again.
        int a = lo + 1, b = a, c = lo + n - 1, d = c;
        bool swapped = false;
        for (;;) {
            int r;
            while (b <= c && (r = Compare(Get(b), Get(lo))) <= 0) {
                if (r == 0) {
                    array.Swap(a++, b);
                    swapped = true;
                }
                ++b;
            }
            while (b <= c && (r = Compare(Get(c), Get(lo))) >= 0) {
                if (r == 0) {
                    array.Swap(c, d--);
                    swapped = true;
                }
                --c;
            }
            if (b > c)
                break;
            array.Swap(b++, c--);
            swapped = true;
        }

        // The equal elements at both ends move to the middle. Swapping the smaller of the two
        // lengths is enough and keeps the ranges from overlapping.
        int s = std::min(a - lo, b - a);
        SwapRange(lo, b - s, s);
        s = std::min(d - c, lo + n - 1 - d);
        SwapRange(b, lo + n - s, s);

        // No swap suggests input that is nearly in order. An attempt that gives up does no harm:
        // it swaps only neighbours in the wrong order, which never lie in different parts, so the
        // sizes used below still hold.
        if (!swapped && TryInsertionSort(lo, n))
            return;
        if (b - a > 1)
            Sort(lo, b - a);
        if (d - c <= 1)
            return;
        lo = lo + n - (d - c);
        n = d - c;
    }
}

void VVarArray::Uniq()
{
    int k = 0;
    // Keeps the first of each run of equals; the pointers dropped are not passed to Destroy.
    for (int i = 0; i < Count(); ++i)
        if (k == 0 || Compare(Get(k - 1), Get(i)) != 0)
            array.Set(k++, Get(i));
    array.SetCount(k);
}

void VVarArray::Merge(int op, VVarArray &other)
{
    if (op < 0 || op > 2)
        return;
    VarArray result(op == 2 ? Count() + other.Count() : 0);
    int j = 0, i = 0, k = 0, l = 0;
    for (;;) {
        int outcome;
        if (j < Count()) {
            if (i >= other.Count())
                outcome = 0;
            else {
                int r = Compare(Get(j), other.Get(i));
                outcome = r < 0 ? 0 : (r > 0 ? 1 : 2);
            }
        } else if (i < other.Count()) {
            outcome = 1;
        } else {
            break;
        }
        const int *acts = VVarSetActs[op][outcome];
        struct Side {
            VVarArray *arr;
            int *index, *kept;
        } sides[2] = {{this, &j, &k}, {&other, &i, &l}};
        for (int s = 0; s < 2; ++s) {
            Side &side = sides[s];
            void *e = side.arr->Get(*side.index);
            switch (acts[s]) {
            case 1:
                Destroy(e);
                break;
            case 2:
                // The kept count never passes the index, so this overwrites only slots already
                // dealt with.
                side.arr->array.Set((*side.kept)++, e);
                break;
            case 3:
                result.Put(e);
                break;
            default:
                // Skips the increment, so this side's element is looked at again in the next
                // round.
                continue;
            }
            ++*side.index;
        }
    }
    if (op == 2) {
        // Read before Adopt, which empties result.
        k = result.Count();
        array.Adopt(result);
    }
    array.SetCount(k);
    other.array.SetCount(l);
}

// --- string lists ----------------------------------------------------

int StrVarArray::Compare(const void *a, const void *b) const
{
    const StrBuf *x = (const StrBuf *)a, *y = (const StrBuf *)b;
    return caseSensitive ? strcmp(x->Text(), y->Text()) : StrPtr::FoldCompare(x->Text(), y->Text());
}

StrBufArray::StrBufArray() : array(new StrVarArray) {}

StrBufArray::~StrBufArray()
{
    // The array's Destroy is empty and its destructor frees only the block, so the strings have to
    // go first.
    Clear();
    delete array;
}

StrBuf *StrBufArray::Put()
{
    StrBuf *b = new StrBuf;
    array->Put(b);
    return b;
}

void StrBufArray::Remove(int i)
{
    StrBuf *b = Get(i);
    if (!b)
        return;
    delete b;
    array->Remove(i);
}

void StrBufArray::Clear()
{
    for (int i = 0; i < Count(); ++i)
        delete Get(i);
    array->Clear();
}

void StrBufArray::Sort(int caseSensitive)
{
    array->caseSensitive = caseSensitive;
    array->Sort();
}

int StrBufArray::Find(const StrPtr &s) const
{
    for (int i = 0; i < Count(); ++i)
        if (*Get(i) == s)
            return i;
    return -1;
}

void StrRefArray::Put(const StrPtr &s)
{
    if (count == capacity) {
        StrRef *n = new StrRef[capacity + 10];
        std::copy(items, items + count, n);
        delete[] items;
        items = n;
        capacity += 10;
    }
    items[count++].Set(s);
}
