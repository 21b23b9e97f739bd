// The pairs of a dictionary in order, for comparing whole dictionaries in
// tests and fuzz targets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/strdict.h"

using DictPairs = std::vector<std::pair<std::string, std::string>>;

inline DictPairs PairsOf(StrDict &dict)
{
    DictPairs out;
    StrRef name, value;
    for (int i = 0; dict.VarAt(i, name, value); ++i)
        out.emplace_back(std::string(name.Text(), name.Length()),
                         std::string(value.Text(), value.Length()));
    return out;
}
