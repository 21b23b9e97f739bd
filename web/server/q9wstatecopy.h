// q9wStateCopy: a copy of a state (or argument) dictionary that a link
// changes before it is written.
//
// A dictionary reads the first pair of a name, and a plain put appends:
// on a plain copy, setting "md" to "d" would leave the page's own "md"
// in front, and the link would keep the old mode. A q9wStateCopy holds
// each name once, with the value a reader of the original finds (its
// first), and setting a name replaces that value:
//
//     q9wStateCopy state(request->state);
//     state.SetVar("md", "d");      // the link's mode is "d"
//     state.RemoveVar("cdf");
//     q9wURL::MakeStatePath(out, &state, 0, nullptr, "path", file, 1);
#pragma once

#include "support/strdict.h"

class q9wStateCopy : public StrBufDict {
  public:
    q9wStateCopy() = default;
    explicit q9wStateCopy(StrDict &from);

    // Replaces every pair of the name by one pair with the value.
    void PutVar(const StrPtr &name, const StrPtr &value) override;
};
