// Helpers of the Apple file tests: AppleSingle and AppleDouble streams
// built from entries, and a reader that follows the descriptors' offsets
// (not their order), so that it checks what a writer put there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace appletest {

const uint32_t kSingle = 0x00051600;
const uint32_t kDouble = 0x00051607;

struct Entry {
    uint32_t id;
    std::string data;
    bool operator==(const Entry &o) const { return id == o.id && data == o.data; }
};

inline std::string BE32(uint32_t v)
{
    std::string s;
    for (int i = 3; i >= 0; i--)
        s += (char)((v >> (8 * i)) & 0xff);
    return s;
}

inline uint32_t GetBE32(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++)
        v = (v << 8) | (unsigned char)s[at + i];
    return v;
}

// A stream with the entries' data after the descriptor table, in order.
inline std::string Stream(uint32_t magic, const std::vector<Entry> &entries,
                          uint32_t version = 0x00020000)
{
    size_t count = entries.size();
    std::string s = BE32(magic) + BE32(version) + std::string(16, '\0');
    s += (char)((count >> 8) & 0xff);
    s += (char)(count & 0xff);
    uint32_t offset = (uint32_t)(26 + 12 * count);
    for (const Entry &e : entries) {
        s += BE32(e.id) + BE32(offset) + BE32((uint32_t)e.data.size());
        offset += (uint32_t)e.data.size();
    }
    for (const Entry &e : entries)
        s += e.data;
    return s;
}

// The magic number and the entries of a stream, read by their offsets; an
// empty list and magic 0 when the stream is not well formed or its
// entries do not cover the data after the table exactly once.
inline std::vector<Entry> Entries(const std::string &s, uint32_t *magic)
{
    *magic = 0;
    std::vector<Entry> out;
    if (s.size() < 26 || GetBE32(s, 4) != 0x00020000)
        return out;
    size_t count = ((unsigned char)s[24] << 8) | (unsigned char)s[25];
    size_t table = 26 + 12 * count;
    if (s.size() < table)
        return out;
    size_t covered = table;
    for (size_t i = 0; i < count; i++) {
        uint32_t offset = GetBE32(s, 26 + 12 * i + 4);
        uint32_t length = GetBE32(s, 26 + 12 * i + 8);
        if (offset != covered || offset + (size_t)length > s.size())
            return {};
        out.push_back({GetBE32(s, 26 + 12 * i), s.substr(offset, length)});
        covered += length;
    }
    if (covered != s.size())
        return {};
    *magic = GetBE32(s, 0);
    return out;
}

} // namespace appletest
