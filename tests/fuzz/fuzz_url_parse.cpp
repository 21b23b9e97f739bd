// Request URLs and Referers come from the browser: the parser must take
// any bytes, and the state it reads must survive being written into a link
// and read back, raw or as the browser sends the link, with its object
// path whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/strdict.h"
#include "tests/lib/dictpairs.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

using Pairs = DictPairs;

// What a link built from the state carries: each state argument's first
// value, when not empty, in the builder's order.
Pairs Carried(StrBufDict &state)
{
    Pairs out;
    for (int i = 0; i < q9wURL::stateCount; ++i) {
        StrPtr *v = state.FindVar(StrRef(q9wURL::stateOrder[i]));
        if (v && v->Length())
            out.emplace_back(q9wURL::stateOrder[i], std::string(v->Text(), v->Length()));
    }
    return out;
}

// The object path of a link built from a state path: the link must
// carry nothing else (no query argument, no fragment made from the path).
std::string OnlyPath(StrBufDict &query)
{
    StrRef name, value;
    std::string path;
    for (int i = 0; query.VarAt(i, name, value); ++i) {
        if (strcmp(name.Text(), "path"))
            abort();
        path.assign(value.Text(), value.Length());
    }
    return path;
}

void CheckValues(StrBufDict &dict)
{
    StrRef name, value;
    for (int i = 0; dict.VarAt(i, name, value); ++i)
        if (memchr(value.Text(), 0, value.Length()))
            abort(); // no value may hold a NUL
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14 || size < 1)
        return 0;
    StrBuf url;
    url.Append((const char *)data + 1, (int)size - 1);
    int keepEscapes = data[0] & 1;
    StrBufDict state, query;
    q9wURL::Parse(url, &state, &query, keepEscapes);
    CheckValues(state);
    CheckValues(query);

    Pairs want = Carried(state);
    StrPtr *path = query.FindVar(StrRef("path"));
    StrBuf raw;
    q9wURL::MakeStatePath(raw, &state, 0, path, nullptr, nullptr, 0);
    StrBufDict s2, q2;
    q9wURL::Parse(raw, &s2, &q2, 1);
    if (PairsOf(s2) != want)
        abort();
    std::string rawPath = OnlyPath(q2);
    // A path that starts with one slash is written and read back as it
    // stands; others lose or keep slashes by the grammar's rules, alike
    // in both layers.
    if (path && path->Text()[0] == '/' && path->Text()[1] != '/' &&
        rawPath != std::string(path->Text(), path->Length()))
        abort();
    for (int keepHigh = 0; keepHigh < 2; ++keepHigh) {
        q9wStrBuf link;
        link.AppendUrlEncodedPath(raw, keepHigh);
        q9wURL::Parse(link, &s2, &q2, 0);
        if (PairsOf(s2) != want || OnlyPath(q2) != rawPath)
            abort();
    }

    // The other readers of URL text take the same bytes.
    q9wURL::SkipSchemeHost(url.Text());
    if (path) {
        StrBuf normal(*path), folder, base, leaf;
        q9wURL::NormalizePath(normal, data[0] >> 1, 1);
        q9wURL::FolderPart(folder, normal.Text(), 1, data[0] >> 1);
        q9wURL::MakeBaseURL(base, leaf, "h", normal.Text(), &state, 1, 0, data[0] >> 1, 0);
        StrBuf out;
        q9wURL::MakeURL(out, normal.Text(), data[0] >> 1, &query, keepEscapes);
    }
    return 0;
}
