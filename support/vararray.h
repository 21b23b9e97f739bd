// Growable arrays of untyped pointers, a sortable variant with a
// three-way quicksort, duplicate filter and sorted merge, and the string
// lists built on them.
#pragma once

#include "support/strbuf.h"

class VarArray {
  public:
    VarArray() = default;
    explicit VarArray(int n);
    VarArray(const VarArray &) = delete;
    VarArray &operator=(const VarArray &) = delete;
    ~VarArray();

    void **NewSlot();
    void Put(void *p) { *NewSlot() = p; }
    void *Get(int i) const { return (i >= 0 && i < count) ? elems[i] : nullptr; }
    void Set(int i, void *p)
    {
        if (i >= 0 && i < count)
            elems[i] = p;
    }
    int Count() const { return count; }
    void SetCount(int n) { count = n; }
    void Clear() { count = 0; }
    void Remove(int i);
    void Swap(int i, int j)
    {
        void *t = elems[i];
        elems[i] = elems[j];
        elems[j] = t;
    }
    int WantSize(int n) const;
    // Hands the storage of `from` to this array (used by the merge).
    void Adopt(VarArray &from);

    // The growth step: (capacity * 3 + 150) / 2, refused past the limit.
    static int NextCapacity(int capacity);

  private:
    void Resize(int newCapacity);

    int capacity = 0;
    int count = 0;
    void **elems = nullptr;
};

// The action table of VVarArray::Merge: [op][outcome][left/right].
extern const int VVarSetActs[3][3][2];

class VVarArray {
  public:
    VVarArray() = default;
    virtual ~VVarArray() = default;

    virtual int Compare(const void *a, const void *b) const = 0;
    virtual void Destroy(void *element) const = 0;

    void Sort(int lo, int n);
    void Sort() { Sort(0, Count()); }
    void Uniq();
    void Merge(int op, VVarArray &other);

    void **NewSlot() { return array.NewSlot(); }
    void Put(void *p) { array.Put(p); }
    void *Get(int i) const { return array.Get(i); }
    int Count() const { return array.Count(); }
    void SetCount(int n) { array.SetCount(n); }
    void Remove(int i) { array.Remove(i); }
    void Clear() { array.Clear(); }
    VarArray &Array() { return array; }

  private:
    void InsertionSort(int lo, int n);
    bool TryInsertionSort(int lo, int n);
    int Median3(int i, int j, int k) const;
    void SwapRange(int i, int j, int n);

    VarArray array;
};

class StrVarArray : public VVarArray {
  public:
    int Compare(const void *a, const void *b) const override;
    void Destroy(void *) const override {}
    int caseSensitive = 1;
};

class StrBufArray {
  public:
    StrBufArray();
    StrBufArray(const StrBufArray &) = delete;
    StrBufArray &operator=(const StrBufArray &) = delete;
    ~StrBufArray();

    StrBuf *Put();
    StrBuf *Put(const StrPtr &s)
    {
        StrBuf *b = Put();
        b->Set(s);
        return b;
    }
    StrBuf *Get(int i) const { return (StrBuf *)array->Get(i); }
    int Count() const { return array->Count(); }
    void Remove(int i);
    void Clear();
    void Sort(int caseSensitive);
    // Index of the first string equal to s, or -1.
    int Find(const StrPtr &s) const;

  private:
    StrVarArray *array;
};

class StrRefArray {
  public:
    StrRefArray() = default;
    StrRefArray(const StrRefArray &) = delete;
    StrRefArray &operator=(const StrRefArray &) = delete;
    ~StrRefArray() { delete[] items; }

    void Put(const StrPtr &s);
    StrRef *Get(int i) const { return (i >= 0 && i < count) ? &items[i] : nullptr; }
    int Count() const { return count; }
    int Capacity() const { return capacity; }
    // Forgets the items and keeps the storage.
    void Clear() { count = 0; }

  private:
    StrRef *items = nullptr;
    int capacity = 0;
    int count = 0;
};
