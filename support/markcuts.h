// MarkCuts: a text written once with a mark in place of each of its
// values (a text that no escaping changes and that stands nowhere else),
// cut at the marks: the runs between them, each with the mark that
// follows it. A writer made once keeps the cuts and writes the runs with
// the values of each use between them.
//
//     MarkCuts cuts;
//     const char *const marks[] = {"q9hName", "q9hRev"};
//     cuts.Make(recorded, marks, 2);
//     for (const MarkCuts::Cut &c : cuts.Cuts()) {
//         out.Append(cuts.Text().Text() + c.start, c.length);
//         if (c.mark != MarkCuts::kEnd)
//             out << values[c.mark];
//     }
#pragma once

#include <vector>

#include "support/strbuf.h"

class MarkCuts {
  public:
    // A run of the text and the mark after it: its index among the
    // marks, or kEnd after the last run.
    struct Cut {
        int start, length, mark;
    };
    static constexpr int kEnd = -1;

    // Keeps text, cut at each place where one of the count marks
    // stands, from the start on: the mark that stands first is cut out
    // (of marks at the same place, the one listed first), and the search
    // goes on after it. A text without a mark is one run.
    void Make(const StrPtr &text, const char *const *marks, int count);

    const StrBuf &Text() const { return text; }
    const std::vector<Cut> &Cuts() const { return cuts; }
    StrRef Run(const Cut &cut) const { return StrRef(text.Text() + cut.start, cut.length); }
    // Whether the text's marks are the texts of order, one after the
    // other, and no other.
    bool MarksAre(const char *const *marks, const char *const *order, int count) const;

  private:
    StrBuf text;
    std::vector<Cut> cuts;
};
