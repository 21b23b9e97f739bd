// A command given in the URL comes from the browser: splitting it never
// yields more than the word limit, never a NUL, never reads past its
// text, and the checks answer every word list without failing; a word
// list they let run for a browser on another host is read-only. The same
// bytes typed into the command bar and written as command text split
// back into exactly the typed words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "web/server/q9wurlcommand.h"

namespace {

// The words of a typed command line: blanks between words, a word that
// begins with a double quote ends at the next one.
std::vector<std::string> TypedWords(const std::string &typed)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < typed.size();) {
        if (typed[i] == ' ') {
            ++i;
            continue;
        }
        bool quoted = typed[i] == '"';
        i += quoted;
        std::string word;
        while (i < typed.size()) {
            char c = typed[i++];
            if ((c == ' ' && !quoted) || (c == '"' && quoted))
                break;
            word += c;
        }
        words.push_back(word);
    }
    return words;
}

void CheckTyped(const std::string &typed)
{
    std::string text;
    q9wUrlCommand::WriteText(typed, text);
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7f || strchr("\"#<>?\\", c))
            abort();
    std::vector<std::string> words, expected = TypedWords(typed);
    bool refused =
        typed.find('\0') != std::string::npos || (int)expected.size() > q9wUrlCommand::kMaxWords;
    if (q9wUrlCommand::Split(text, words) == refused)
        abort();
    if (!refused && words != expected)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    CheckTyped(std::string((const char *)data, size));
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
