// Form text comes from the server and from browser posts: parsing any
// text into a spec of every field shape, writing it back and reading the
// result again must stay in bounds. And a form that parses is written as
// text that parses to the same values and is written the same again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/spec.h"
#include "support/specdata.h"
#include "support/strdict.h"

namespace {

// Values stored split into words, to run the word level too.
class WordSink : public SpecData {
  public:
    int Get(SpecField *, int, char **words, const char **cmt) override
    {
        *cmt = nullptr;
        words[0] = nullptr;
        return 0;
    }
    void Set(SpecField *, int, char **words, Error *) override
    {
        for (int i = 0; words[i]; ++i)
            count += (int)strlen(words[i]);
    }
    int count = 0;
};

const char kDefinition[] = "Name;code:301;rq;;Status;type:select;opt:default;val:open/closed;;"
                           "Words;type:wlist;words:2;maxwords:3;;Paths;type:llist;;"
                           "Date;type:date;;Notes;type:text;;Blob;type:bulk;;Line;type:line;;";

void PrintValues(const char *title, StrDict &values)
{
    fprintf(stderr, "--- %s:\n", title);
    StrRef name, value;
    for (int i = 0; values.VarAt(i, name, value); ++i)
        fprintf(stderr, "%s=[%s]\n", name.Text(), value.Text());
}

[[noreturn]] void Fail(const char *what, const StrPtr &form, StrDict &first, const StrPtr &written,
                       StrDict &second)
{
    fprintf(stderr, "%s\n--- form:\n%s\n--- written:\n%s\n", what, form.Text(), written.Text());
    PrintValues("values read from the form", first);
    PrintValues("values read from the written form", second);
    abort();
}

// Every name and value of a, found the same in b, and as many of them.
bool SameValues(StrDict &a, int aCount, StrDict &b, int bCount)
{
    if (aCount != bCount)
        return false;
    StrRef name, value;
    for (int i = 0; a.VarAt(i, name, value); ++i) {
        StrPtr *other = b.GetVar(name);
        if (!other || *other != value)
            return false;
    }
    return true;
}

// Whether a value other than a text field's holds a line end: only a
// quoted run over several lines gives one, and it is written with its
// continuation lines indented, so that it reads back with the indentation.
bool LineEndInALineValue(Spec &spec, StrDict &values)
{
    StrRef name, value;
    for (int i = 0; values.VarAt(i, name, value); ++i) {
        int tagLength = name.Length();
        while (tagLength > 0 && name[tagLength - 1] >= '0' && name[tagLength - 1] <= '9')
            --tagLength;
        SpecField *f = spec.Find(StrRef(name.Text(), tagLength));
        if (!f)
            f = spec.Find(name);
        if (f && !f->IsTextType() && memchr(value.Text(), '\n', value.Length()))
            return true;
    }
    return false;
}

// A form that parses is written; the text written parses without error to
// the same values, and those are written as the same text.
void RoundTrip(Spec &spec, const StrBuf &form, int validate)
{
    StrBufDict first;
    SpecDataTable table(&first);
    Error e;
    spec.Parse(form.Text(), &table, &e, validate);
    if (e.Test() || LineEndInALineValue(spec, first))
        return;
    StrBuf written;
    spec.Format(&table, &written);

    StrBufDict second;
    SpecDataTable back(&second);
    Error be;
    spec.Parse(written.Text(), &back, &be, validate);
    if (be.Test())
        Fail("the written form does not parse", form, first, written, second);
    if (!SameValues(first, first.Count(), second, second.Count()))
        Fail("the written form parses to other values", form, first, written, second);
    StrBuf again;
    spec.Format(&back, &again);
    if (again != written)
        Fail("the form read back is written differently", form, first, written, second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StrBuf form;
    form.Append((const char *)data, (int)size);
    Error e;
    Spec spec(kDefinition, "# comment\n", &e);
    for (int validate = 0; validate < 2; ++validate) {
        SpecDataTable table;
        Error pe;
        spec.Parse(form.Text(), &table, &pe, validate);
        StrBuf out;
        spec.Format(&table, &out);
        SpecDataTable back;
        Error be;
        spec.Parse(out.Text(), &back, &be, 0);
        StrBufDict dict;
        spec.CopyToDict(&back, &dict);

        WordSink words;
        Error we;
        spec.Parse(form.Text(), &words, &we, validate);

        RoundTrip(spec, form, validate);
    }
    return 0;
}
