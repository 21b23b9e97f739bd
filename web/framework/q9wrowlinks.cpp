#include "web/framework/q9wrowlinks.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "support/strdict.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wurl.h"

namespace {

// A name of letters, digits, "_", "-" and "." stands in a record's link as
// it is: no escaping of a path, an address or an attribute changes it.
bool PlainName(const char *p)
{
    if (!*p)
        return false;
    for (; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

// The plain name whose link shows where a name stands in a record's link.
const char kLinkName[] = "q9wlinkname";

// The local date of the time as "yyyy/mm/dd" into date (n bytes), with its
// parts; false when the C library cannot convert it.
bool LocalDate(int64_t t, struct tm &parts, char (&date)[64], int &n)
{
    static const char kFormat[] = "*Y/*m/*d";
    time_t seconds = (time_t)t;
    if (!localtime_r(&seconds, &parts))
        return false;
    n = FormatNumericTime(kFormat, kFormat + sizeof kFormat - 1, parts, date, sizeof date);
    return n >= 0;
}

} // namespace

void q9wListDate::Append(StrBuf &out, const StrPtr *time)
{
    if (!time)
        return;
    int64_t t = StrPtr::ParseInt64(time->Text());
    if (t < 0)
        return;
    if (t >= low && t <= high) {
        out.Append(text, length);
        return;
    }
    struct tm parts;
    char date[64];
    int n;
    if (!LocalDate(t, parts, date, n))
        return;
    // Times close to the last ones: the rest of this local hour in the
    // direction they go shares the date when the hour's other end has the
    // same date and offset (two clock changes never fall within an hour).
    bool close = length && (t > high ? t - high : low - t) < kSpan;
    bool forward = t > high;
    low = high = t;
    offset = parts.tm_gmtoff;
    hour = parts.tm_hour;
    hourStart = t - ((int64_t)parts.tm_min * 60 + parts.tm_sec);
    memcpy(text, date, (size_t)n);
    length = n;
    if (close) {
        int64_t into = (int64_t)parts.tm_min * 60 + parts.tm_sec;
        int64_t end = forward ? t - into + (kSpan - 1) : t - into;
        struct tm endParts;
        char endDate[64];
        int m;
        if (end != t && LocalDate(end, endParts, endDate, m) && m == n &&
            !memcmp(endDate, date, (size_t)n) && endParts.tm_gmtoff == offset)
            (forward ? high : low) = end;
    }
    out.Append(text, length);
}

void q9wListDate::AppendWithMinutes(StrBuf &out, const StrPtr *time)
{
    if (!time)
        return;
    int start = out.Length();
    Append(out, time);
    if (out.Length() == start) {
        // A time whose date the keeper does not write.
        AppendTemplateTime(out, *time, "*Y/*m/*d *H:*M");
        return;
    }
    // The time lies within the kept hour (low to high).
    int minute = (int)((StrPtr::ParseInt64(time->Text()) - hourStart) / 60);
    char text[6] = {' ', (char)('0' + hour / 10), (char)('0' + hour % 10), ':',
                    (char)('0' + minute / 10), (char)('0' + minute % 10)};
    out.Append(text, 6);
}

void q9wFileLineMarks::Addresses(int keepHigh, StrBuf &text, StrBuf &diff, StrBuf &history)
{
    StrBufDict args;
    args.SetVar("rev1", kRev);
    text << kObject;
    q9wURL::AppendQuery(text, Ac::ViewFileRevisionText, &args, keepHigh);
    args.ClearVars();
    args.SetVar("rev1", kBefore);
    args.SetVar("rev2", kRev);
    diff << kObject;
    q9wURL::AppendQuery(diff, Ac::DiffRevisions, &args, keepHigh);
    history << kObject;
    q9wURL::AppendQuery(history, Ac::RevisionHistory, nullptr, keepHigh);
}

void q9wMarkedText::Make(const StrPtr &made, const char *const *markers, int count)
{
    cuts.Make(made, markers, count);
}

void q9wMarkedText::Write(StrBuf &out, const StrPtr *const *values) const
{
    const char *text = cuts.Text().Text();
    for (const MarkCuts::Cut &cut : cuts.Cuts()) {
        out.Append(text + cut.start, cut.length);
        if (cut.mark != MarkCuts::kEnd)
            out << *values[cut.mark];
    }
}

void q9wRowLinks::Full(StrBuf &out, const StrPtr &base, const char *name, int action,
                       StrBufDict *args, int keepHigh)
{
    object.Set(base);
    AppendPathValue(object, StrRef(name));
    q9wURL::MakeURL(url, object.Text(), action, args, keepHigh);
    out << "<a href=\"";
    AppendHtmlLinkAttribute(out, url);
    out << "\">";
}

const q9wRowLinks::Parts *q9wRowLinks::PartsOf(const StrPtr &base, int action, StrBufDict *args,
                                              int keepHigh)
{
    if (const Parts *kept = parts.Find([&](const Parts &p) { return p.action == action; }))
        return kept;
    if (parts.Full())
        return nullptr;
    // The link of a plain name split where the name stands.
    Parts &made = *parts.Keep(std::unique_ptr<Parts>(new Parts{action, StrBuf(), StrBuf()}));
    StrBuf link;
    Full(link, base, kLinkName, action, args, keepHigh);
    const char *at = nullptr;
    for (const char *p = strstr(link.Text(), kLinkName); p; p = strstr(p + 1, kLinkName))
        at = p;
    if (!at) {
        // Not a link of this form after all: every name takes the whole way.
        made.head.Clear();
        return &made;
    }
    made.head.Set(link.Text(), (int)(at - link.Text()));
    made.tail.Set(at + strlen(kLinkName));
    return &made;
}

void q9wRowLinks::Open(StrBuf &out, const StrPtr &base, const StrPtr *name, int action,
                       StrBufDict *args, int keepHigh)
{
    const char *text = name ? name->Text() : "";
    const Parts *split = PlainName(text) ? PartsOf(base, action, args, keepHigh) : nullptr;
    if (!split || !split->head.Length()) {
        Full(out, base, text, action, args, keepHigh);
        return;
    }
    out << split->head << text << split->tail;
}
