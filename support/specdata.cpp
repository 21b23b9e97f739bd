/*
 * Moves form values between a caller and their storage, one value per call. In the base class,
 * GetLine fetches a word array through RawGet and Get and joins it, while SetLine splits the text,
 * checks the word count and stores through RawSet and Set. Both work in the shared line buffer and
 * words table, so each call overwrites what the last one left there. SpecDataTable replaces the
 * line level with direct dictionary access, so its values are neither split nor counted.
 */
#include "support/specdata.h"

#include "support/errorsink.h"
#include "support/msgs.h"
#include "support/strdict.h"

namespace {

// A subclass called the word level without implementing it.
const ErrorId kGetCalled = {ErrorId::Code(4, 0, 33, 4, 900), "SpecData::Get called!"};
const ErrorId kSetCalled = {ErrorId::Code(4, 0, 33, 4, 901), "SpecData::Set called!"};

// White space of the default locale; bytes of 128 and above never are.
int IsWhite(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int NeedsQuotes(const char *word)
{
    if (!*word)
        return 1;
    for (const char *p = word; *p; ++p)
        if (IsWhite((unsigned char)*p) || *p == '#')
            return 1;
    return 0;
}

} // namespace

SpecData::~SpecData() = default;

// The words point into text, which must outlive them, and the array needs kMaxWords + 1 entries.
// The text `a "b c" d` gives a, b c and d.
int SpecData::SplitWords(char *text, char **words)
{
    int n = 0;
    char *p = text;
    while (n < SpecField::kMaxWords) {
        while (IsWhite((unsigned char)*p))
            ++p;
        if (!*p)
            break;
        if (*p == '"') {
            words[n++] = ++p;
            while (*p && *p != '"')
                ++p;
        } else {
            words[n++] = p;
            while (*p && !IsWhite((unsigned char)*p))
                ++p;
        }
        // Overwriting the delimiter ends the word; at the end of text p stays on the terminator,
        // so the outer loop stops there.
        if (*p)
            *p++ = 0;
    }
    words[n] = nullptr;
    return n;
}

void SpecData::JoinWords(char *const *words, int n, StrBuf *out)
{
    out->Clear();
    for (int i = 0; i < n && words[i]; ++i) {
        if (i)
            out->Extend(' ');
        if (NeedsQuotes(words[i])) {
            out->Extend('"');
            out->Append(words[i]);
            out->Extend('"');
        } else {
            out->Append(words[i]);
        }
    }
    out->Terminate();
}

StrPtr *SpecData::GetLine(SpecField *f, int x, const char **cmt)
{
    // JoinWords stops at the first null, so pointers left from an earlier call must not follow a
    // shorter value.
    for (char *&w : words)
        w = nullptr;
    if (!RawGet(f, x, words, cmt))
        return nullptr;
    if (!f->IsWordType()) {
        line.Set(words[0] ? words[0] : "");
        return &line;
    }
    // A field of words .. maxWords words shows every word it holds.
    int n = f->maxWords > f->words ? f->maxWords : f->words;
    if (n > SpecField::kMaxWords)
        n = SpecField::kMaxWords;
    StrBuf joined;
    JoinWords(words, n, &joined);
    line.Set(joined);
    return &line;
}

void SpecData::SetLine(SpecField *f, int x, const StrPtr *value, Error *e)
{
    // SplitWords writes terminators into its text, so it gets this copy and the caller's value
    // stays unchanged.
    line.Set(*value);
    line.Terminate();
    if (!f->IsWordType()) {
        words[0] = line.Text();
        words[1] = nullptr;
        RawSet(f, x, words, e);
        return;
    }
    int n = SplitWords(line.Text(), words);
    // A maxWords of 0 means exactly `words` words: with words 1, the value `a b` is refused and
    // nothing is stored.
    int limit = f->maxWords ? f->maxWords : f->words;
    if (n < f->words || n > limit) {
        e->Set(MsgDb::FieldWords) << f->tag;
        return;
    }
    RawSet(f, x, words, e);
}

int SpecData::RawGet(SpecField *f, int x, char **w, const char **cmt) { return Get(f, x, w, cmt); }

void SpecData::RawSet(SpecField *f, int x, char **w, Error *e) { Set(f, x, w, e); }

int SpecData::Get(SpecField *, int, char **, const char **)
{
    AssertError.Set(kGetCalled);
    AssertLog.Abort(&AssertError);
    return 0;
}

void SpecData::Set(SpecField *, int, char **, Error *e) { e->Set(kSetCalled); }

SpecDataTable::SpecDataTable(StrDict *d)
{
    // A dictionary passed in stays the caller's; the destructor deletes only one created here.
    ownsDict = d == nullptr;
    dict = d ? d : new StrBufDict;
}

SpecDataTable::~SpecDataTable()
{
    if (ownsDict)
        delete dict;
}

StrPtr *SpecDataTable::GetLine(SpecField *f, int x, const char **cmt)
{
    if (cmt)
        *cmt = nullptr;
    if (f->IsListType())
        return dict->GetVar(f->tag, x);
    return dict->FindVar(f->tag);
}

void SpecDataTable::SetLine(SpecField *f, int x, const StrPtr *value, Error *)
{
    if (f->IsListType())
        dict->SetVar(f->tag, x, *value);
    else
        dict->PutVar(f->tag, *value);
}
