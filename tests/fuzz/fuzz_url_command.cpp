// A command given in the URL comes from the browser: splitting it never
// yields more than the word limit, never a NUL, never reads past its
// text, and the checks answer every word list without failing; a word
// list they let run for a browser on another host is read-only. The same
// bytes typed into the command bar and written as command text split
// back into exactly the typed words. The bytes as a whole URL: a command
// found in it begins where its object path does. The bytes as the folder
// and the file in the state block of a command's address: the command
// read is exactly the one after the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/strdict.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wurl.h"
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

// A command found in url stands right after the mark at the start of its
// object path (after the slashes there).
void CheckFound(const std::string &url)
{
    const char *found = q9wUrlCommand::Find(url.c_str());
    if (!found)
        return;
    const char *path = q9wURL::ObjectPathStart(q9wURL::SkipSchemeHost(url.c_str()));
    if (!path)
        abort();
    path += strspn(path, "/");
    if (found != path + strlen(q9wUrlCommand::kMarker) ||
        strncmp(path, q9wUrlCommand::kMarker, strlen(q9wUrlCommand::kMarker)))
        abort();
}

// The address of the command text after a state block whose folder and
// file are value, as the page's links write it: the command read is text.
void CheckStateBlock(const std::string &value, const std::string &text)
{
    StrBufDict state;
    StrRef plain(value.c_str(), (int)strlen(value.c_str()));
    state.SetVar(StrRef("cd"), plain);
    state.SetVar(StrRef("cdf"), plain);
    StrBuf raw, link, base;
    StrBuf root("//");
    q9wURL::MakeStatePath(raw, &state, 0, &root, nullptr, nullptr, 0);
    q9wURL::MakeStateURL(link, raw, Ac::UrlCommandText, nullptr, 0);
    q9wURL::StateBase(link.Text(), base);
    std::string url = std::string(base.Text()) + q9wUrlCommand::kMarker + text + "?ac=160";
    std::string back;
    if (!q9wUrlCommand::CommandText(url.c_str(), back) || back != text)
        abort();
    if (!q9wUrlCommand::InRequest(Ac::UrlCommandText, url.c_str()))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    std::string bytes((const char *)data, size);
    CheckTyped(bytes);
    CheckFound(bytes);
    std::string written = "files%20";
    q9wUrlCommand::WriteText(bytes, written);
    CheckStateBlock(bytes, written);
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
