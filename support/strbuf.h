// Text values: StrPtr (a view of bytes), StrRef (a view of text owned
// elsewhere), StrBuf (an owning, growable buffer) and StrBlock (a plain
// heap block). Texts are byte strings; every owner keeps a NUL after the
// text so that it can be passed to C functions.
//
// A StrBuf holds a text of up to kLocal - 1 bytes in room of its own and
// allocates only for a longer one; each allocation is at least twice the
// room before, so a text built of many small appends costs few of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

class StrPtr {
  public:
    // How server-dependent comparisons treat letter case:
    // 0 byte-wise, 1 ASCII case folded, 2 folded for order, then byte-wise.
    static int caseUse;
    static unsigned char foldingSet;

    char *Text() const { return buffer; }
    char *Value() const { return buffer; }
    unsigned char *UText() const { return (unsigned char *)buffer; }
    int Length() const { return length; }
    char *End() const { return buffer + length; }
    bool IsEmpty() const { return length == 0; }
    char operator[](int i) const { return buffer[i]; }

    // Byte-wise comparisons (strcmp semantics over NUL-ended texts).
    int Compare(const StrPtr &s) const { return strcmp(buffer, s.buffer); }
    int XCompare(const StrPtr &s) const { return FoldCompare(buffer, s.buffer); }
    int CCompare(const StrPtr &s) const { return CaseCompare(buffer, s.buffer); }
    bool operator==(const char *s) const { return strcmp(buffer, s) == 0; }
    bool operator!=(const char *s) const { return strcmp(buffer, s) != 0; }
    bool operator==(const StrPtr &s) const
    {
        return length == s.length && !memcmp(buffer, s.buffer, length);
    }
    bool operator!=(const StrPtr &s) const { return !(*this == s); }

    int64_t Atoi64() const { return ParseInt64(buffer); }
    int Atoi() const;

    // Folded comparison: ASCII A-Z folded to a-z, bytes unsigned.
    static int FoldCompare(const char *a, const char *b);
    // Comparison under caseUse.
    static int CaseCompare(const char *a, const char *b);
    int CaseCompareN(const char *other) const;
    static int CaseCompareChar(int a, int b);
    static int CaseEqualChar(int a, int b);
    static char Fold(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }
    static int NaturalCompare(const char *a, const char *b);

    // The decimal digits of an unsigned number, written backwards so that
    // they end just before `end` (no NUL); returns the first. Twenty bytes
    // hold those of any value. Every decimal writer writes through it.
    template <typename U> static char *DecimalBefore(U u, char *end)
    {
        static_assert(std::is_unsigned<U>::value, "the digits of an unsigned number");
        do {
            *--end = (char)('0' + u % 10);
            u /= 10;
        } while (u);
        return end;
    }
    // The same digits written forwards at out (no NUL); returns their end.
    template <typename U> static char *PutDecimal(char *out, U u)
    {
        char *end = out + 1;
        for (U rest = u; rest >= 10; rest /= 10)
            ++end;
        DecimalBefore(u, end);
        return end;
    }
    // A string literal's bytes at out (no NUL), into room the caller took
    // (as with StrBuf::Alloc); returns their end.
    template <size_t N> static char *PutLiteral(char *out, const char (&text)[N])
    {
        memcpy(out, text, N - 1);
        return out + N - 1;
    }
    // Writes the decimal text backwards, ending with a NUL just before
    // `end`; returns the first character. The buffer holds >= 24 bytes.
    static char *FormatInt64(int64_t v, char *end);
    // "0x" and upper-case hexadecimal without leading zeros.
    static char *FormatHex(uint32_t v, char *end);
    // Leading white space, an optional sign, decimal digits. Saturates
    // at the 64-bit limits instead of wrapping.
    static int64_t ParseInt64(const char *s);
    static int IsNumber(const char *s);

  protected:
    char *buffer = nullptr;
    int length = 0;
};

class StrRef : public StrPtr {
  public:
    StrRef() { Set("", 0); }
    StrRef(const char *b) { Set(b); }
    StrRef(const char *b, int l) { Set(b, l); }
    StrRef(const StrPtr &s) { Set(s); }
    StrRef(const StrRef &s) : StrPtr() { Set(s); }
    StrRef &operator=(const StrRef &s)
    {
        Set(s);
        return *this;
    }
    StrRef &operator=(const StrPtr &s)
    {
        Set(s);
        return *this;
    }
    StrRef &operator=(const char *b)
    {
        Set(b);
        return *this;
    }

    void Set(const char *b) { Set(b, (int)strlen(b)); }
    void Set(const char *b, int l)
    {
        buffer = (char *)b;
        length = l;
    }
    void Set(const StrPtr &s) { Set(s.Text(), s.Length()); }
    void Set(const StrPtr *s) { Set(s->Text(), s->Length()); }
    // Moves the view forward by n bytes (used as a cursor when unpacking).
    void operator+=(int n)
    {
        buffer += n;
        length -= n;
    }

    // The process-wide empty value.
    static const StrRef null;
    static const StrRef &Null() { return null; }

  private:
    struct NullTag {};
    constexpr explicit StrRef(NullTag)
    {
        buffer = const_cast<char *>("");
        length = 0;
    }
};

class StrBuf : public StrPtr {
  public:
    // The largest size a buffer may reach; larger requests stop the
    // process with a message rather than wrapping the size arithmetic.
    static const int kMaxSize = 0x7ffffff0;
    // The room inside the buffer object: a text shorter than this needs no
    // allocation.
    static constexpr int kLocal = 64;

    StrBuf() { StringInit(); }
    StrBuf(const StrBuf &s) : StrPtr()
    {
        StringInit();
        Append(&s);
    }
    StrBuf(const StrPtr &s)
    {
        StringInit();
        Append(&s);
    }
    StrBuf(const char *s)
    {
        StringInit();
        Append(s);
    }
    ~StrBuf();

    StrBuf &operator=(const StrBuf &s)
    {
        if (this != &s)
            Set(s);
        return *this;
    }
    StrBuf &operator=(const StrPtr &s)
    {
        if (&s != this)
            Set(s);
        return *this;
    }
    StrBuf &operator=(const char *s)
    {
        Set(s);
        return *this;
    }

    int Size() const { return size; }
    void Clear() { length = 0; }
    void Reset()
    {
        Clear();
        Terminate();
    }
    void Set(const char *s)
    {
        if (s == buffer)
            return;
        Clear();
        Append(s);
    }
    void Set(const char *s, int l)
    {
        if (s == buffer && l == length)
            return;
        Clear();
        Append(s, l);
    }
    void Set(const StrPtr &s) { Set(s.Text(), s.Length()); }
    void Set(const StrPtr *s) { Set(s->Text(), s->Length()); }

    // Appending is the system's most frequent operation: when the text
    // fits in the room already there it is one comparison and one copy
    // here, and the out-of-line step runs only when the buffer must grow.
    void Append(const char *s) { Append(s, (int)strlen(s)); }
    void Append(const char *s, int l)
    {
        if ((unsigned)l < (unsigned)(size - length)) {
            memmove(buffer + length, s, (size_t)l);
            length += l;
            buffer[length] = 0;
            return;
        }
        AppendGrowing(s, l);
    }
    void Append(const StrPtr *s) { Append(s->Text(), s->Length()); }
    void Append(const StrPtr &s) { Append(s.Text(), s.Length()); }
    // A string literal (or a char array filled to its end): its length is
    // known when compiled, so no strlen runs.
    template <size_t N> void AppendLiteral(const char (&text)[N]) { Append(text, (int)N - 1); }
    // Appends the bytes up to and including the first NUL of buf, or all
    // len bytes when there is none.
    void AppendToNul(const char *buf, int len);
    void Extend(char c)
    {
        char *p = Alloc(1);
        *p = c;
        p[1] = 0;
    }
    // The bytes may lie in this buffer.
    void Extend(const char *s, int l) { Append(s, l); }
    // Raises the length by n and returns where the new bytes go; the
    // caller calls Terminate afterwards.
    char *Alloc(int n)
    {
        if ((unsigned)n < (unsigned)(size - length)) {
            char *p = buffer + length;
            length += n;
            return p;
        }
        return AllocGrowing(n);
    }
    void Terminate();
    void SetLength(int n);
    // Sets the length directly (at most the current size minus one).
    void SetEnd(char *p) { length = (int)(p - buffer); }
    void TruncateTo(int n)
    {
        if (n < length) {
            length = n;
            Terminate();
        }
    }
    void TrimBlanks();
    void TrimTrailingBlanks();
    void FillChar(const char *c, int n);
    // Makes room for at least n bytes without changing the text.
    void Reserve(int n);

    StrBuf &operator<<(const char *s)
    {
        Append(s);
        return *this;
    }
    StrBuf &operator<<(const StrPtr &s)
    {
        Append(&s);
        return *this;
    }
    StrBuf &operator<<(const StrPtr *s)
    {
        Append(s);
        return *this;
    }
    StrBuf &operator<<(int64_t v);
    StrBuf &operator<<(int v) { return *this << (int64_t)v; }
    StrBuf &operator<<(unsigned v) { return *this << (int64_t)v; }

  private:
    // The growth step: raises the allocation for `length` bytes (at least
    // twice the room there was), keeping the first `keep` bytes of the old
    // text.
    void Grow(int keep);
    void StringInit()
    {
        buffer = local;
        length = 0;
        size = kLocal;
        local[0] = 0;
    }
    // Raises length by n (plus the NUL), growing when needed; returns the
    // old length.
    int Raise(int n);
    // Append and Alloc when the buffer may have to grow.
    void AppendGrowing(const char *s, int l);
    char *AllocGrowing(int n);

    int size;
    char local[kLocal];
};

class StrBlock {
  public:
    StrBlock() = default;
    StrBlock(const StrBlock &) = delete;
    StrBlock &operator=(const StrBlock &) = delete;
    ~StrBlock() { delete[] text; }
    void Resize(int n);
    char *Text() const { return text; }
    int Size() const { return size; }

  private:
    char *text = nullptr;
    int size = 0;
};

// Stops the process after a size that the buffers cannot represent.
[[noreturn]] void StrSizeOverflow(const char *what);
