#include "web/server/actioncodes.h"

#include <cstring>
#include <iterator>

#include "support/strbuf.h"

namespace {

struct Range {
    unsigned lo, hi;
};

bool InRanges(unsigned ac, const Range *table, int count)
{
    for (int i = 0; i < count; ++i)
        if (ac >= table[i].lo && ac <= table[i].hi)
            return true;
    return false;
}

template <size_t N> bool InRanges(unsigned ac, const Range (&table)[N])
{
    return InRanges(ac, table, (int)N);
}

const Range kBrowseOnly[] = {
    {0, 0},     {10, 10},   {14, 22},   {30, 30},   {43, 43},   {61, 62},   {64, 64},
    {69, 69},   {71, 72},   {77, 84},   {93, 94},   {97, 98},   {100, 100}, {102, 104},
    {106, 107}, {109, 109}, {111, 111}, {118, 118}, {126, 127}, {130, 131}, {133, 133},
    {135, 135}, {142, 144}, {146, 146}, {148, 148}, {150, 152}, {158, 158}, {160, 172},
    {181, 185}, {187, 189}, {191, 191}, {193, 195}, {199, 211},
};

const Range kFormPage[] = {
    {11, 13},   {31, 42},   {44, 48},   {50, 51},   {56, 60},   {65, 68},   {74, 76},
    {105, 105}, {108, 108}, {113, 117}, {121, 121}, {123, 124}, {128, 128}, {132, 132},
    {134, 134}, {136, 138}, {145, 145}, {155, 155}, {173, 175}, {177, 177}, {186, 186},
    {190, 190},
};

const Range kFolderPath[] = {
    {30, 30}, {43, 43}, {56, 63}, {71, 73}, {83, 83}, {146, 149}, {156, 156}, {208, 209},
};

const Range kFilePath[] = {
    {18, 19},   {21, 22},   {24, 29},   {44, 55},   {64, 70},   {98, 98},
    {104, 106}, {142, 143}, {170, 172}, {175, 178}, {185, 185}, {190, 190},
    {193, 194}, {196, 197}, {203, 203}, {205, 205}, {207, 207},
};

const Range kSpec[] = {
    {5, 8},     {10, 12},   {14, 17},   {20, 21},   {23, 23},   {75, 76},   {102, 102}, {108, 108},
    {110, 113}, {115, 123}, {125, 126}, {128, 131}, {133, 133}, {135, 139}, {145, 145}, {153, 154},
    {160, 163}, {166, 167}, {174, 174}, {181, 181}, {184, 184}, {199, 199}, {201, 201},
};

const Range kCommandPage[] = {
    {1, 1},   {4, 4},   {24, 26},   {29, 29},   {32, 32},   {54, 54},   {61, 61},
    {85, 88}, {95, 96}, {136, 138}, {145, 145}, {192, 192}, {199, 199},
};

const Range kHelpPage[] = {{21, 21}, {151, 151}};

const Range kTabFiles[] = {
    {0, 1},     {3, 4},     {9, 9},     {18, 19},   {22, 22},   {24, 31},   {33, 42},   {44, 44},
    {46, 59},   {61, 68},   {70, 73},   {83, 83},   {85, 92},   {94, 96},   {98, 98},   {101, 101},
    {104, 106}, {142, 143}, {145, 145}, {160, 161}, {172, 173}, {175, 179}, {185, 185}, {190, 190},
    {192, 194}, {196, 197}, {201, 201}, {203, 203}, {205, 209},
};
const Range kTabPending[] = {{6, 6}, {11, 13}, {23, 23}, {32, 32}, {45, 45}, {74, 74}, {155, 155}};
const Range kTabSubmitted[] = {{5, 5},   {10, 10},   {43, 43},   {69, 69},
                               {93, 93}, {132, 134}, {153, 154}, {156, 156}};
const Range kTabBranches[] = {{14, 14}, {82, 82}, {121, 126}, {138, 138}, {187, 187}};
const Range kTabLabels[] = {{16, 16},   {77, 77},   {112, 120}, {127, 127},
                            {137, 137}, {150, 150}, {184, 184}};
const Range kTabClients[] = {{7, 7},     {15, 15},   {75, 75},   {80, 80},
                             {102, 103}, {182, 183}, {186, 186}, {188, 188}};
const Range kTabUsers[] = {{8, 8}, {17, 17}, {76, 76}, {81, 81}, {189, 189}};
const Range kTabJobs[] = {{107, 111}, {128, 131}, {135, 136}, {210, 210}};
const Range kTabSettings[] = {{78, 79}, {97, 97}};
const Range kTabRun[] = {{162, 162}};

struct Tab {
    int number;
    const Range *ranges;
    int count;
};

const Tab kTabs[] = {
    {1, kTabFiles, (int)std::size(kTabFiles)},
    {2, kTabPending, (int)std::size(kTabPending)},
    {3, kTabSubmitted, (int)std::size(kTabSubmitted)},
    {4, kTabBranches, (int)std::size(kTabBranches)},
    {5, kTabLabels, (int)std::size(kTabLabels)},
    {6, kTabClients, (int)std::size(kTabClients)},
    {7, kTabUsers, (int)std::size(kTabUsers)},
    {8, kTabJobs, (int)std::size(kTabJobs)},
    {9, kTabSettings, (int)std::size(kTabSettings)},
    {10, kTabRun, (int)std::size(kTabRun)},
};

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
    for (; *prefix; ++name, ++prefix)
        if (StrPtr::Fold(*name) != *prefix)
            return false;
    return true;
}

} // namespace

bool IsBrowseOnlyAction(unsigned ac) { return InRanges(ac, kBrowseOnly); }

bool IsFormPageAction(unsigned ac) { return InRanges(ac, kFormPage); }

bool IsFolderPathAction(int ac) { return ac >= 0 && InRanges((unsigned)ac, kFolderPath); }

bool IsFilePathAction(unsigned ac) { return InRanges(ac, kFilePath); }

bool IsSpecAction(unsigned ac) { return InRanges(ac, kSpec); }

int PageKindOfAction(int ac)
{
    if (ac < 0)
        return PageBrowse;
    if (InRanges((unsigned)ac, kCommandPage))
        return PageCommand;
    if (InRanges((unsigned)ac, kHelpPage))
        return PageHelp;
    return PageBrowse;
}

int TabOfAction(unsigned ac)
{
    for (const Tab &tab : kTabs)
        if (InRanges(ac, tab.ranges, tab.count))
            return tab.number;
    return 0;
}

bool IsRawCommandAllowed(const char *name)
{
    if (!name)
        return false;
    for (const char *denied : kDeniedCommands)
        if (!StrPtr::FoldCompare(name, denied))
            return false;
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
    unsigned rest = (unsigned)v;
    for (int i = length - 2; i >= 0; --i) {
        buf[i] = Base62Digit((int)(rest % 62));
        rest /= 62;
    }
}
