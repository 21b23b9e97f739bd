// Collects the debug output of a test: installs itself as the debug
// capture and sets debug levels ("map=4") for its lifetime; the levels'
// names are unset and the capture uninstalled when it goes.
#pragma once

#include <string>

#include "support/debug.h"

class DebugCapture : public Q9DebugConfig {
  public:
    explicit DebugCapture(const char *levels) : names(levels)
    {
        SetOutput(&Take, this);
        Install(this);
        q9tunable.Set(levels);
    }
    ~DebugCapture() override
    {
        // "a=1,b=2": unset a and b.
        size_t at = 0;
        while (at < names.size()) {
            size_t comma = names.find(',', at);
            std::string item =
                names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            q9tunable.Unset(item.substr(0, item.find('=')).c_str());
            at = comma == std::string::npos ? names.size() : comma + 1;
        }
    }

    std::string text;

  private:
    static void Take(void *ctx, StrBuf *t) { ((DebugCapture *)ctx)->text += t->Text(); }
    std::string names;
};
