/*
 * Answers questions about an action code by reading its row in the constant table of the header,
 * and decides which raw command names are refused. The lookups check the range before they touch a
 * row, so a code outside the table yields a neutral answer instead of a stray read. Nothing here
 * keeps state between calls.
 */
#include "web/server/actioncodes.h"

#include <cstring>

#include "support/strbuf.h"

namespace {

// A negative int cast to unsigned becomes huge, so this one comparison rejects both ends of the
// range.
bool InTable(unsigned ac) { return ac < (unsigned)Ac::Count; }

bool Has(unsigned ac, unsigned fact) { return InTable(ac) && (ActionRowOf((int)ac).facts & fact); }

// Commands refused by exact name: administration, and what acts on the
// web host's own tickets, trust and settings.
const char *const kDeniedCommands[] = {
    "admin",      "depots", "flush",   "jobspec", "logger",  "monitor",
    "obliterate", "passwd", "protect", "set",     "tickets", "triggers",
    "typemap",    "verify", "trust",   "login",   "logout",
};

// Commands refused by their beginning, except one name each.
struct DeniedPrefix {
    const char *prefix;
    const char *allowed; // null: no exception
};
const DeniedPrefix kDeniedPrefixes[] = {
    {"counter", nullptr},
    {"group", "groups"},
    {"review", "reviews"},
};

// Whether name begins with prefix, ASCII letters folded.
bool FoldPrefix(const char *name, const char *prefix)
{
    // Only name is folded, so prefixes must be written in lower case. A shorter name stops at its
    // NUL, which differs from the prefix letter.
    for (; *prefix; ++name, ++prefix)
        if (StrPtr::Fold(*name) != *prefix)
            return false;
    return true;
}

} // namespace

// ActionRowOf does not check its index; the result here is within the table for any int.
int NormalAction(int action)
{
    if (action == Ac::AsPendingChangelists)
        return Ac::PendingChangelists;
    if (action < 0 || action >= Ac::Count)
        return Ac::OpenHeadRevisionInBrowser;
    return action;
}

bool ActionHas(int ac, ActionRow::Fact fact) { return Has((unsigned)ac, fact); }

int ActionStatesBit(int ac) { return InTable((unsigned)ac) ? ActionRowOf(ac).route.statesBit : 0; }

bool IsBrowseOnlyAction(unsigned ac) { return Has(ac, ActionRow::BrowseOnly); }

bool IsFormPageAction(unsigned ac)
{
    // StartLogout shows a form but may run in browse-only mode, so it gives false.
    return InTable(ac) && ActionRowOf((int)ac).effect == ActionShowsForm &&
           !Has(ac, ActionRow::BrowseOnly);
}

bool IsFolderPathAction(int ac) { return Has((unsigned)ac, ActionRow::OnFolder); }

bool IsFilePathAction(unsigned ac) { return Has(ac, ActionRow::OnFile); }

bool IsSpecAction(unsigned ac) { return Has(ac, ActionRow::OnSpec); }

int PageKindOfAction(int ac) { return InTable((unsigned)ac) ? ActionRowOf(ac).kind : PageBrowse; }

int TabOfAction(unsigned ac) { return InTable(ac) ? ActionRowOf((int)ac).tab : TabNone; }

bool IsRawCommandAllowed(const char *name)
{
    if (!name)
        return false;
    for (const char *denied : kDeniedCommands)
        if (!StrPtr::FoldCompare(name, denied))
            return false;
    // "groups" passes as the exception, while "Group" and "groupsx" are refused.
    for (const DeniedPrefix &d : kDeniedPrefixes)
        if (FoldPrefix(name, d.prefix) && !(d.allowed && !StrPtr::FoldCompare(name, d.allowed)))
            return false;
    return true;
}

char Base62Digit(int v)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return kDigits[(unsigned)v % 62];
}

void Base62Text(int v, char *buf, int length)
{
    if (length < 1)
        return;
    buf[length - 1] = 0;
    // Digits that do not fit are dropped from the top: with length 3, 62 gives "10" and 3844 gives
    // "00".
    unsigned rest = (unsigned)v;
    for (int i = length - 2; i >= 0; --i) {
        buf[i] = Base62Digit((int)(rest % 62));
        rest /= 62;
    }
}
