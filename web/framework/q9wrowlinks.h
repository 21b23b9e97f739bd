// The helpers that write the rows of a list page from pieces made once:
// the links of the rows' names (q9wRowLinks), their dates (q9wListDate),
// a row's markup with markers where its values go (q9wMarkedText, and the
// markers of a file line, q9wFileLineMarks) and the script of a row's menu
// arrow (q9wMenuScript). The spec lists, the changelist, job and label
// pages and the history and annotation panes share them.
#pragma once

#include <cstdint>

#include "support/markcuts.h"
#include "support/memotable.h"
#include "support/strbuf.h"
#include "web/server/q9wstrbuf.h"

class StrBufDict;

// A list's dates ("yyyy/mm/dd" of a server's time, in local time). A
// column's times often fall close together (a day's changes, specs made
// in one go): once two come within an hour, the date is kept for the rest
// of the local hour the times go into, when that end of the hour has the
// same date and offset from UTC (no two clock changes fall within an
// hour).
class q9wListDate {
  public:
    // Writes the date of the time (nothing without one, or for a time
    // before 1970 or one the C library cannot convert).
    void Append(StrBuf &out, const StrPtr *time);
    // Writes the date with the local hour and minute, as
    // AppendTemplateTime(out, *time, "*Y/*m/*d *H:*M") writes them.
    void AppendWithMinutes(StrBuf &out, const StrPtr *time);

  private:
    static const int kSpan = 3600;
    int64_t low = 1, high = 0;
    long offset = 0;
    // The local hour that holds low to high, and the time it began.
    int hour = 0;
    int64_t hourStart = 0;
    char text[64];
    int length = 0;
};

// The links of a list's rows to the pages of names: a state object with
// the name after it as a path value, an action and the page's arguments
// for links of that action, as an attribute. A name of plain bytes (which
// no escaping of a path, an address or an attribute changes) is written
// between the parts of one link made once an action.
class q9wRowLinks {
  public:
    // Appends `<a href="...">` of the name (null: no name) under base.
    void Open(StrBuf &out, const StrPtr &base, const StrPtr *name, int action, StrBufDict *args,
              int keepHigh);

  private:
    struct Parts {
        int action;
        StrBuf head, tail;
    };
    MemoTable<Parts, 4> parts;
    // The object and address of a link made in full, kept from link to link.
    StrBuf object, url;
    void Full(StrBuf &out, const StrPtr &base, const char *name, int action, StrBufDict *args,
              int keepHigh);
    const Parts *PartsOf(const StrPtr &base, int action, StrBufDict *args, int keepHigh);
};

// The markers of a file line's values in its links made once (a label's
// file rows, a changelist's file lines): the line's object link, the
// revision before, the revision, the file's path.
struct q9wFileLineMarks {
    static constexpr const char *kObject = "q9wobjectmark";
    static constexpr const char *kBefore = "9876501";
    static constexpr const char *kRev = "9876502";
    static constexpr const char *kPath = "q9wpathmark";
    static constexpr const char *kAll[] = {kObject, kBefore, kRev, kPath};
    static const int kCount = 4;
    // The addresses of a line's file text (64), its diff against the
    // revision before (19) and its history (22), markers in place of the
    // line's values.
    static void Addresses(int keepHigh, StrBuf &text, StrBuf &diff, StrBuf &history);
};

// Markup of a row made once with a marker where each of a row's values
// goes (markers that no escaping changes): the texts between the markers,
// each followed by the value it marks, written for each row with its values.
class q9wMarkedText {
  public:
    void Make(const StrPtr &made, const char *const *markers, int count);
    void Write(StrBuf &out, const StrPtr *const *values) const;

  private:
    MarkCuts cuts;
};
