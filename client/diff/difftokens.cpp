#include "client/diff/difftokens.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sys/files/filesys.h"

namespace {

// The end of a token's bytes.
const int kEnd = -1;

// The largest table, in records; one record more than tokens.
const int64_t kMaxRecords = INT_MAX - 1;

inline unsigned Step(unsigned h, int c) { return h * 293 + (unsigned)c; }

int IsBlank(int c) { return c == ' ' || c == '\t'; }
int IsLineEnd(int c) { return c == '\r' || c == '\n'; }
// A line end or the end of the token.
int IsLineStop(int c) { return c == kEnd || IsLineEnd(c); }
int IsSpaceOrStop(int c) { return IsBlank(c) || IsLineStop(c); }

// White space as the locale classifies it; bytes above 127 are not.
int IsWordSpace(int c) { return c < 128 && isspace(c); }

enum CharClass { ClassCr, ClassLf, ClassWord, ClassSpace, ClassOther };

int ClassOf(int c)
{
    if (c == '\r')
        return ClassCr;
    if (c == '\n')
        return ClassLf;
    if (c >= 128 || isalnum(c))
        return ClassWord;
    return isspace(c) ? ClassSpace : ClassOther;
}

// A cursor over the bytes of one token, from its start. A reader that
// delivers fewer bytes than the token holds leaves the cursor broken.
class TokenBytes {
  public:
    TokenBytes(DiffTokens *tokens, int i) : reader(tokens->Reader()), left(tokens->Length(i))
    {
        reader->Seek(tokens->Offset(i));
    }

    int Peek()
    {
        if (!left)
            return kEnd;
        int c = reader->Peek();
        if (c < 0) {
            broken = 1;
            left = 0;
            return kEnd;
        }
        return c;
    }
    int Next()
    {
        int c = Peek();
        if (c != kEnd) {
            reader->Next();
            --left;
        }
        return c;
    }
    void SkipBlanks()
    {
        while (IsBlank(Peek()))
            Next();
    }
    void SkipLineEnd()
    {
        while (IsLineEnd(Peek()))
            Next();
    }
    int Done() const { return !left; }
    // Both used up, both read whole.
    int EndsWith(const TokenBytes &other) const
    {
        return !left && !other.left && !broken && !other.broken;
    }
    int Broken() const { return broken; }

  private:
    FileReader *reader;
    int64_t left;
    int broken = 0;
};

void PutRaw(FILE *out, const char *bytes, int len) { fwrite(bytes, 1, (size_t)len, out); }

// The HTML entities of the bytes that must not reach a page as they are.
const char *HtmlEntity(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

void PutHtml(FILE *out, const char *bytes, int len)
{
    int start = 0;
    for (int i = 0; i < len; ++i) {
        const char *entity = HtmlEntity(bytes[i]);
        if (!entity)
            continue;
        fwrite(bytes + start, 1, (size_t)(i - start), out);
        fputs(entity, out);
        start = i + 1;
    }
    fwrite(bytes + start, 1, (size_t)(len - start), out);
}

Sequencer *NewSequencer(int kind, DiffTokens *tokens, FileReader *reader)
{
    switch (kind) {
    case DiffOptions::KindWords:
        return new WordReader(tokens, reader);
    case DiffOptions::KindClasses:
        return new WClassReader(tokens, reader);
    case DiffOptions::KindLineEnds:
        return new DifflReader(tokens, reader);
    case DiffOptions::KindBlanks:
        return new DiffbReader(tokens, reader);
    case DiffOptions::KindAllBlanks:
        return new DiffwReader(tokens, reader);
    default:
        return new LineReader(tokens, reader);
    }
}

} // namespace

// --- the tokenisers ----------------------------------------------------------

// Tokens that end with (and include) a byte for which ends is true; every
// byte is hashed. The bytes are taken a window at a time.
template <class EndsToken> void LineReader::LoadUntil(EndsToken ends, Error *e)
{
    unsigned h = 0;
    int open = 0;
    for (int64_t n; !e->Test();) {
        const char *p = reader->Window(&n), *q = p, *end = p + n;
        if (!n)
            break;
        while (q < end) {
            unsigned char c = *q++;
            h = Step(h, c);
            if (!ends(c))
                continue;
            reader->Skip(q - p);
            p = q;
            tokens->Add(h, e);
            h = 0;
            open = 0;
            if (e->Test())
                return;
        }
        reader->Skip(q - p);
        open |= q > p;
    }
    if (open)
        tokens->Add(h, e);
}

int LineReader::Equal(int i, DiffTokens *other, int j)
{
    int64_t len = tokens->Length(i);
    if (len != other->Length(j))
        return 0;
    FileReader *mine = tokens->Reader(), *theirs = other->Reader();
    mine->Seek(tokens->Offset(i));
    theirs->Seek(other->Offset(j));
    if (mine->Compare(*theirs, len))
        return 0;
    // Compare also answers 0 when a reader ran out of data.
    return mine->Tell() == tokens->Offset(i + 1) && theirs->Tell() == other->Offset(j + 1);
}

void LineReader::Load(Error *e)
{
    LoadUntil([](int c) { return c == '\n'; }, e);
}

void WordReader::Load(Error *e) { LoadUntil(IsWordSpace, e); }

// A run of CRs takes a following LF into its token; any other LF is a
// token of its own.
void WClassReader::Load(Error *e)
{
    for (int c; !e->Test() && (c = reader->Next()) >= 0;) {
        int cls = ClassOf(c);
        unsigned h = Step(0, c);
        if (cls == ClassCr) {
            while (reader->Peek() == '\r')
                h = Step(h, reader->Next());
            if (reader->Peek() == '\n')
                h = Step(h, reader->Next());
        } else if (cls != ClassLf) {
            for (int p; (p = reader->Peek()) >= 0 && ClassOf(p) == cls;)
                h = Step(h, reader->Next());
        }
        tokens->Add(h, e);
    }
}

// Lines end at CR, LF or CR LF. HashBlanks hashes every byte but the line
// end, which counts as one LF; OneBlank hashes a run of blanks and tabs as
// one blank unless the line ends after it, and no line end; NoBlanks
// hashes neither blanks, tabs nor the line end.
void DifflReader::LoadLines(BlankRule rule, Error *e)
{
    unsigned h = 0;
    int open = 0, blanks = 0;
    for (int c; !e->Test() && (c = reader->Next()) >= 0;) {
        open = 1;
        if (IsLineEnd(c)) {
            if (c == '\r' && reader->Peek() == '\n')
                reader->Next();
            if (rule == HashBlanks)
                h = Step(h, '\n');
            tokens->Add(h, e);
            h = 0;
            open = blanks = 0;
            continue;
        }
        if (rule != HashBlanks && IsBlank(c)) {
            blanks = 1;
            continue;
        }
        if (blanks && rule == OneBlank)
            h = Step(h, ' ');
        blanks = 0;
        h = Step(h, c);
    }
    if (open)
        tokens->Add(h, e);
}

void DifflReader::Load(Error *e) { LoadLines(HashBlanks, e); }

// Equal up to the line ends: the bytes match until both tokens end
// together, or until one ends just after a CR (the other's LF is the rest
// of its line end), or up to a difference between two line-end bytes.
int DifflReader::Equal(int i, DiffTokens *other, int j)
{
    int64_t la = tokens->Length(i), lb = other->Length(j);
    if (la - lb > 1 || lb - la > 1)
        return 0;
    TokenBytes p(tokens, i), q(other, j);
    int a = kEnd, b = kEnd;
    while (!p.Done() && !q.Done()) {
        a = p.Next();
        b = q.Next();
        if (a != b)
            break;
    }
    if (p.Broken() || q.Broken())
        return 0;
    if (a == b)
        return (p.Done() && q.Done()) || IsLineEnd(a);
    return IsLineEnd(a) && IsLineEnd(b);
}

void DiffbReader::Load(Error *e) { LoadLines(OneBlank, e); }

// Equal apart from blanks and tabs: where both tokens show white space (or
// their end), a run of blanks and tabs is passed over on each side; with
// anywhere set, blanks and tabs are passed over wherever they stand. The
// rest must match up to the line ends.
int DiffbReader::EqualApartFromBlanks(int i, DiffTokens *other, int j, int anywhere)
{
    TokenBytes p(tokens, i), q(other, j);
    for (;;) {
        if (anywhere || (IsSpaceOrStop(p.Peek()) && IsSpaceOrStop(q.Peek()))) {
            p.SkipBlanks();
            q.SkipBlanks();
        }
        int a = p.Peek(), b = q.Peek();
        if (IsLineStop(a) && IsLineStop(b))
            break;
        if (a != b)
            return 0;
        p.Next();
        q.Next();
    }
    p.SkipLineEnd();
    q.SkipLineEnd();
    return p.EndsWith(q);
}

int DiffbReader::Equal(int i, DiffTokens *other, int j)
{
    return EqualApartFromBlanks(i, other, j, 0);
}

void DiffwReader::Load(Error *e) { LoadLines(NoBlanks, e); }

int DiffwReader::Equal(int i, DiffTokens *other, int j)
{
    return EqualApartFromBlanks(i, other, j, 1);
}

// --- the token table ---------------------------------------------------------

DiffTokens::DiffTokens(FileSys *file, const DiffOptions &options, Error *e) : reader(new FileReader)
{
    sequencer = NewSequencer(options.kind, this, reader);
    table = (Token *)calloc(1, sizeof(Token));
    capacity = 1;
    if (!table) {
        errno = ENOMEM;
        e->Sys("malloc", "out of memory");
        capacity = 0;
        return;
    }
    reader->Open(file, e);
    if (e->Test())
        return;
    int64_t size = std::max<int64_t>(reader->Size(), 0);
    int64_t first = std::min(size / 32 + 200, kMaxRecords);
    Token *t = (Token *)realloc(table, (size_t)first * sizeof(Token));
    if (t) {
        table = t;
        capacity = (int)first;
    }
    table[0].offset = 0;
    sequencer->Load(e);
    if (!e->Test() && reader->Failed())
        *e = reader->GetError();
}

DiffTokens::~DiffTokens()
{
    delete sequencer;
    delete reader;
    free(table);
}

// The second size is estimated from the tokens so far (about 1.3 times
// what the whole file will give); later ones double. A file that gives
// more than its size announced still gets room.
void DiffTokens::Grow(Error *e)
{
    int64_t want = (int64_t)capacity * 2;
    if (!grown++ && count > 0) {
        int64_t size = std::max<int64_t>(reader->Size(), 0);
        int64_t average = std::max<int64_t>(table[count].offset / count, 1);
        want = 13 * (size / 10) / average;
    }
    if (want <= count + 1)
        want = (int64_t)capacity * 2;
    want = std::min(std::max<int64_t>(want, count + 2), kMaxRecords);
    Token *t = want > count + 1 ? (Token *)realloc(table, (size_t)want * sizeof(Token)) : nullptr;
    if (!t) {
        errno = ENOMEM;
        e->Sys("malloc", "out of memory");
        return;
    }
    table = t;
    capacity = (int)want;
}

void DiffTokens::Add(unsigned hash, Error *e)
{
    if (e->Test())
        return;
    if (count + 1 >= capacity) {
        Grow(e);
        if (e->Test())
            return;
    }
    table[count].hash = hash;
    table[count + 1].offset = reader->Tell();
    ++count;
}

int DiffTokens::ReadText(int *position, int to, char *buf, int size)
{
    to = std::max(0, std::min(to, count));
    int64_t target = table[to].offset;
    int64_t want = std::min<int64_t>(size, target - reader->Tell());
    int n = want > 0 ? (int)reader->Copy(buf, want) : 0;
    if (reader->Tell() == target)
        *position = to;
    return n;
}

int DiffTokens::Write(FILE *out, int from, int to) { return WritePieces(out, from, to, PutRaw); }

int DiffTokens::WriteHtml(FILE *out, int from, int to)
{
    return WritePieces(out, from, to, PutHtml);
}

int DiffTokens::WritePieces(FILE *out, int from, int to, PieceWriter put)
{
    from = std::max(0, from);
    to = std::min(to, count);
    if (from >= to)
        return 1;
    reader->Seek(table[from].offset);
    int64_t left = table[to].offset - table[from].offset;
    char piece[1024];
    int last = '\n';
    while (left > 0) {
        int n = (int)reader->Copy(piece, std::min<int64_t>(left, sizeof piece));
        if (!n)
            break; // the reader keeps the failure
        put(out, piece, n);
        last = piece[n - 1];
        left -= n;
    }
    return last == '\n';
}
