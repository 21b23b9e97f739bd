// Helpers of the gzip tests: whole streams through Gzip with chosen window
// sizes, and hand-made streams with every optional header field.
#pragma once

#include <cstdint>
#include <string>
#include <zlib.h>

#include "sys/files/gzip.h"

inline std::string LE32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; i++)
        s += (char)((v >> (8 * i)) & 0xff);
    return s;
}

inline std::string LE16(unsigned v) { return LE32(v).substr(0, 2); }

// Bytes that compress somewhat: repeating text with a counter in it.
inline std::string Pattern(size_t n)
{
    std::string s;
    for (int i = 0; s.size() < n; i++)
        s += "line " + std::to_string(i * 7919 % 1000) + " of the pattern\n";
    s.resize(n);
    return s;
}

// plain compressed with output windows of `window` bytes, the input given
// in pieces of the same size.
inline std::string GzipBytes(const std::string &plain, int window, Error *e)
{
    Gzip gz;
    std::string out;
    std::string room(window, '\0');
    size_t at = 0;
    for (;;) {
        size_t piece = plain.size() - at < (size_t)window ? plain.size() - at : window;
        int last = at == plain.size();
        gz.in = last ? nullptr : plain.data() + at;
        gz.inEnd = last ? nullptr : plain.data() + at + piece;
        gz.out = &room[0];
        gz.outEnd = &room[0] + window;
        int more = gz.Compress(e);
        out.append(room.data(), gz.out - room.data());
        if (!last)
            at = gz.in - plain.data();
        if (!more)
            break;
    }
    return out;
}

// z fed to gz in pieces of `piece` bytes, with output windows of `window`
// bytes; stops at the first failure.
inline std::string Feed(Gzip *gz, const std::string &z, int piece, int window, Error *e)
{
    std::string out;
    std::string room(window, '\0');
    size_t at = 0;
    do {
        size_t n = z.size() - at < (size_t)piece ? z.size() - at : piece;
        gz->in = z.data() + at;
        gz->inEnd = z.data() + at + n;
        for (;;) {
            gz->out = &room[0];
            gz->outEnd = &room[0] + window;
            int more = gz->Uncompress(e);
            out.append(room.data(), gz->out - room.data());
            if (!more)
                return out;
            if (gz->in == gz->inEnd && gz->out < gz->outEnd)
                break;
        }
        at += n;
    } while (at < z.size());
    return out;
}

// A member with FEXTRA (one subfield holding `extra`), FNAME, FCOMMENT and
// a correct FHCRC around the deflate data of plain.
inline std::string WithAllOptionalFields(const std::string &plain, const std::string &extra,
                                         const std::string &name, const std::string &comment)
{
    Error e;
    std::string z = GzipBytes(plain, 4096, &e);
    std::string body = z.substr(10, z.size() - 18);
    std::string trailer = z.substr(z.size() - 8);
    std::string sub = "AB" + LE16((unsigned)extra.size()) + extra;
    std::string head = std::string("\x1f\x8b\x08\x1e\0\0\0\0\0\x03", 10) +
                       LE16((unsigned)sub.size()) + sub + name + std::string(1, '\0') + comment +
                       std::string(1, '\0');
    uint32_t hcrc = (uint32_t)crc32(0, (const Bytef *)head.data(), (uInt)head.size());
    return head + LE16(hcrc & 0xffff) + body + trailer;
}
