// Where a text first differs from the one a test expects, with some
// context on both sides, for a readable failure of a whole-text compare.
#pragma once

#include <string>

inline std::string FirstDifference(const std::string &got, const std::string &expected)
{
    size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i])
        ++i;
    size_t from = i > 80 ? i - 80 : 0;
    return "at byte " + std::to_string(i) + ":\n--- got\n" + got.substr(from, 240) +
           "\n--- expected\n" + expected.substr(from, 240);
}
