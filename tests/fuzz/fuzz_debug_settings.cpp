// The debug flag's text: a text the check takes is taken whole by the
// setter (every name in it becomes set), and a text it refuses never
// reaches the setter; neither reads past the text's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return 0;
    std::string text((const char *)data, size);
    text = text.c_str(); // a flag's value ends at its NUL
    if (!Q9Debug::IsLevelText(text.c_str()))
        return 0;
    if (text.find('=') == std::string::npos)
        return 0;
    q9tunable.Set(text.c_str());
    std::vector<std::string> names;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        names.push_back(text.substr(at, text.find('=', at) - at));
        at = end + 1;
    }
    for (const std::string &name : names)
        if (!q9tunable.IsSet(name.c_str()))
            abort();
    for (const std::string &name : names)
        q9tunable.Unset(name.c_str());
    return 0;
}
