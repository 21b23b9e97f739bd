// ByteRun: the bytes a fast writer copies into room it took once, its
// fixed markup and its fields alike. A run is a text and its length: a
// string literal (its length known when the program is built; never a
// char array that holds a shorter text), a StrPtr, a ByteRun of a pointer
// and a length, or a FixedRun.
//
//     char *p = out.Alloc(ByteRun::Length("<b>", name, "</b>"));
//     p = ByteRun::PutRuns(p, "<b>", name, "</b>");
//     out.SetEnd(p);
// or, the same in one call:
//     ByteRun::Append(out, "<b>", name, "</b>");
//
// FixedRun<Room>: a fixed text (at most Room bytes) in a room of Room
// bytes, copied whole in one move of Room bytes: the bytes after the text
// are written but not counted, so the room at the copy holds Room bytes.
// Made from literals, or from other fixed runs joined, when the program
// is built (a text longer than its room does not compile).
//
// Every Put writes at p, into room the caller took, and returns the end
// of what it wrote; none writes a NUL.
#pragma once

#include <cstddef>
#include <cstring>

#include "support/strbuf.h"

template <int Room> struct FixedRun {
    char text[Room];
    int length;

    template <int N> static constexpr FixedRun Of(const char (&literal)[N])
    {
        static_assert(N - 1 <= Room, "a fixed run's text fits its room");
        FixedRun run{};
        for (int k = 0; k < N - 1; ++k)
            run.text[k] = literal[k];
        run.length = N - 1;
        return run;
    }
    // The texts of fixed runs, one after the other.
    template <typename... Runs> static constexpr FixedRun Joined(const Runs &...runs)
    {
        FixedRun joined{};
        int at = 0;
        auto add = [&](const char *text, int n) {
            for (int k = 0; k < n; ++k)
                joined.text[at++] = text[k];
        };
        (add(runs.text, runs.length), ...);
        joined.length = at;
        return joined;
    }
};

struct ByteRun {
    ByteRun(const char *text, int length) : text(text), length(length) {}
    ByteRun(const StrPtr &text) : text(text.Text()), length(text.Length()) {}

    const char *text;
    int length;

    static int Length(const ByteRun &run) { return run.length; }
    static int Length(const StrPtr &run) { return run.Length(); }
    template <size_t N> static constexpr int Length(const char (&)[N]) { return (int)N - 1; }
    template <int Room> static int Length(const FixedRun<Room> &run) { return run.length; }
    // The length of runs one after the other.
    template <typename First, typename Second, typename... Rest>
    static int Length(const First &first, const Second &second, const Rest &...rest)
    {
        return Length(first) + Length(second) + (0 + ... + Length(rest));
    }

    static char *Put(char *p, const char *text, int length)
    {
        memcpy(p, text, (size_t)length);
        return p + length;
    }
    static char *Put(char *p, const ByteRun &run) { return Put(p, run.text, run.length); }
    static char *Put(char *p, const StrPtr &run) { return Put(p, run.Text(), run.Length()); }
    template <size_t N> static char *Put(char *p, const char (&literal)[N])
    {
        return StrPtr::PutLiteral(p, literal);
    }
    // Room bytes at p: the room after the text is written as well.
    template <int Room> static char *Put(char *p, const FixedRun<Room> &run)
    {
        memcpy(p, run.text, (size_t)Room);
        return p + run.length;
    }
    // Runs one after the other.
    template <typename... Runs> static char *PutRuns(char *p, const Runs &...runs)
    {
        ((p = Put(p, runs)), ...);
        return p;
    }
    // A run of a few bytes (a number's digits), copied byte by byte: for
    // so few, cheaper than a call.
    static char *PutShort(char *p, const char *text, int length)
    {
        for (int i = 0; i < length; ++i)
            *p++ = text[i];
        return p;
    }

    // out += the runs, copied into room taken once.
    template <typename... Runs> static void Append(StrBuf &out, const Runs &...runs)
    {
        int n = (0 + ... + Length(runs));
        if (!n)
            return;
        char *p = out.Alloc(n);
        ((p = Put(p, runs)), ...);
        *p = 0;
    }
};
