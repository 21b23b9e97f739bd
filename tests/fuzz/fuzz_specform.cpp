// Form text comes from the server and from browser posts: parsing any
// text into a spec of every field shape, writing it back and reading the
// result again must stay in bounds.
#include <cstddef>
#include <cstdint>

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
    }
    return 0;
}
