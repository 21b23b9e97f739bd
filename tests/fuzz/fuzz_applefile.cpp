// The Apple stream parser takes files and server data: whatever the bytes,
// it reads only what it was given, closes every entry it opened, and a
// stream it accepts is rebuilt by the builder into one that parses to the
// same entries. The first byte picks the size of the pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sys/files/applefork.h"

namespace {

struct Kept {
    int id;
    std::string data;
    bool operator==(const Kept &o) const { return id == o.id && data == o.data; }
};

class Keeper : public AppleFork {
  public:
    int WillHandle(int) override { return 1; }
    void WriteOpen(int id, Error *) override
    {
        if (open)
            abort();
        open = 1;
        entries.push_back({id, ""});
    }
    void Write(const char *data, int len, Error *) override
    {
        if (!open || len <= 0)
            abort();
        entries.back().data.append(data, len);
    }
    void WriteClose(Error *) override
    {
        if (!open)
            abort();
        open = 0;
    }
    int open = 0;
    std::vector<Kept> entries;
};

void Split(const std::string &s, size_t piece, Keeper *k, Error *e)
{
    AppleForkSplit split;
    split.AddHandler(k);
    for (size_t at = 0; at < s.size(); at += piece) {
        // Each piece in a block of its own size, so that reading past it
        // is seen.
        std::string copy = s.substr(at, piece);
        split.Parse(copy.data(), (int)copy.size(), e);
    }
    split.Finish(e);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    size_t piece = 1 + (data[0] % 64) * 17;
    std::string s((const char *)data + 1, size - 1);

    Keeper k;
    Error e;
    Split(s, piece, &k, &e);
    if (k.open)
        abort();
    if (e.Test())
        return 0;

    AppleForkCombine combine;
    Error ce;
    for (const Kept &en : k.entries) {
        combine.WriteOpen(en.id, &ce);
        combine.Write(en.data.data(), (int)en.data.size(), &ce);
        combine.WriteClose(&ce);
    }
    std::string rebuilt;
    char buf[301];
    int n;
    while ((n = combine.Read(buf, sizeof(buf), &ce)) > 0)
        rebuilt.append(buf, n);
    if (n < 0 || ce.Test())
        abort();
    Keeper again;
    Error ae;
    Split(rebuilt, piece, &again, &ae);
    if (ae.Test() || !(again.entries == k.entries))
        abort();
    return 0;
}
