/*
 * Reads a text file of named frames, each with an expected result, variables and raw bytes. Load
 * splits each line into a first word and the rest, and Item applies it to the frame begun last, so
 * the order of lines matters. Value and Hex decode the texts. Reading stops at the first bad line,
 * and a last pass checks that no frame lacks its result or bytes.
 */
#include "tests/lib/goldenframes.h"

#include <cstdlib>
#include <fstream>

#include "support/strtools.h"

namespace {

// The words allowed after "result", matched exactly.
const char *const results[] = {"valid", "no-func", "bad-header", "truncated", "eof", "bad-payload"};

// Appends the bytes of hex digits (blanks between bytes allowed).
bool Hex(const std::string &text, std::string *out)
{
    // The first digit of a byte while it waits for its second, else -1. "4a 0b" gives two bytes;
    // "4 a" is refused because the blank splits a byte, and "4a0" because a digit is left over.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (high >= 0)
                return false;
            continue;
        }
        int d = StrTools::HexValue(c);
        if (d < 0)
            return false;
        if (high < 0) {
            high = d;
        } else {
            out->push_back((char)(high * 16 + d));
            high = -1;
        }
    }
    return high < 0;
}

// "text" with \\ \" \xHH, or hex:HHHH.
bool Value(const std::string &text, std::string *out)
{
    if (text.compare(0, 4, "hex:") == 0)
        return text.find(' ') == std::string::npos && Hex(text.substr(4), out);
    // The length check keeps a single quote sign from counting as both the opening and the closing
    // one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    for (size_t i = 1; i + 1 < text.size(); i++) {
        char c = text[i];
        if (c == '"')
            return false;
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        // A backslash right before the last quote would escape it and leave the text without an
        // end.
        if (i + 2 >= text.size())
            return false;
        char e = text[++i];
        if (e == '\\' || e == '"') {
            out->push_back(e);
        } else if (e == 'x' && i + 3 < text.size() && StrTools::HexValue(text[i + 1]) >= 0 &&
                   StrTools::HexValue(text[i + 2]) >= 0) {
            // For \x41 this is 4 * 16 + 1 = 65, the letter A. The check above makes sure that both
            // digits lie before the closing quote.
            out->push_back((char)(StrTools::HexValue(text[i + 1]) * 16 + StrTools::HexValue(text[i + 2])));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string Trim(const std::string &s)
{
    // Dropping \r lets files with Windows line ends read the same.
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

bool GoldenFrames::Load(const std::string &path, std::string *error)
{
    frames.clear();
    std::ifstream f(path);
    if (!f) {
        *error = "cannot read " + path;
        return false;
    }
    std::string raw;
    int line = 0;
    while (std::getline(f, raw)) {
        line++;
        std::string text = Trim(raw);
        // Only a whole line can be a remark; a # behind an item is part of that item.
        if (text.empty() || text[0] == '#')
            continue;
        size_t sp = text.find(' ');
        std::string word = text.substr(0, sp);
        std::string rest = sp == std::string::npos ? std::string() : Trim(text.substr(sp));
        if (!Item(word, rest, line, error)) {
            *error = path + ":" + std::to_string(line) + ": " + *error;
            return false;
        }
    }
    for (auto &fr : frames) {
        if (fr.result.empty() || fr.bytes.empty()) {
            *error = path + ":" + std::to_string(fr.line) + ": frame " + fr.name +
                     " lacks its result or bytes";
            return false;
        }
    }
    return true;
}

bool GoldenFrames::Item(const std::string &word, const std::string &rest, int line,
                        std::string *error)
{
    if (word == "frame") {
        frames.push_back(GoldenFrame());
        frames.back().name = rest;
        frames.back().line = line;
        return true;
    }
    if (frames.empty()) {
        *error = word + " before the first frame";
        return false;
    }
    GoldenFrame &fr = frames.back();
    // The branches below set the error text before they check, so it means something only when the
    // result is false.
    std::string value;
    if (word == "result") {
        for (const char *r : results)
            if (rest == r)
                fr.result = rest;
        *error = "unknown result " + rest;
        return !fr.result.empty();
    }
    if (word == "var" || word == "arg") {
        // A var has a name up to the first space and then its value; an arg is all value and is
        // stored under an empty name.
        size_t sp = rest.find(' ');
        std::string name = word == "arg" ? std::string() : rest.substr(0, sp);
        std::string v =
            word == "arg" ? rest : (sp == std::string::npos ? "" : Trim(rest.substr(sp)));
        *error = "bad value " + v;
        if (!Value(v, &value))
            return false;
        fr.vars.emplace_back(name, value);
        return true;
    }
    if (word == "+") {
        *error = "bad continuation " + rest;
        if (fr.vars.empty() || !Value(rest, &value))
            return false;
        // Continues the last value: "xy" followed by a + line with "z" gives "xyz".
        fr.vars.back().second += value;
        return true;
    }
    if (word == "bytes") {
        *error = "bad bytes " + rest;
        // Hex appends, so several bytes lines add up to one frame.
        return Hex(rest, &fr.bytes);
    }
    *error = "unknown item " + word;
    return false;
}

// Gives the first frame of that name, or null. The pointer leads into frames, so it must not be
// used after another Load.
const GoldenFrame *GoldenFrames::Find(const std::string &name) const
{
    for (auto &f : frames)
        if (f.name == name)
            return &f;
    return nullptr;
}
