// A command given in the URL comes from the browser: splitting it never
// yields more than the word limit, never a NUL, never reads past its
// text, and the checks answer every word list without failing; a word
// list they let run for a browser on another host is read-only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "web/server/q9wurlcommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    std::string url = "/q9%20" + std::string((const char *)data, size);
    std::string text;
    if (!q9wUrlCommand::CommandText(url.c_str(), text))
        abort();
    std::vector<std::string> words;
    if (!q9wUrlCommand::Split(text, words))
        return 0;
    if ((int)words.size() > q9wUrlCommand::kMaxWords)
        abort();
    for (const std::string &w : words)
        if (w.find('\0') != std::string::npos)
            abort();
    for (int bits = 0; bits < 4; ++bits) {
        q9wUrlCommand::Facts facts;
        facts.viewerMode = bits & 1;
        facts.remote = (bits >> 1) & 1;
        q9wUrlCommand::Refusal r = q9wUrlCommand::Check(words, facts);
        if (!r.message && facts.remote && !words.empty() && !q9wUrlCommand::IsReadOnly(words))
            abort();
    }
    return 0;
}
