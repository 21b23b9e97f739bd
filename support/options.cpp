/*
 * Parses leading dash options against a spec string into parallel flag, subflag and value arrays
 * sharing one count, which the lookup methods then search. In the spec, ':' or '#' after a letter
 * asks for a value, '+' for a second letter and a value, and '.' for the rest of the same
 * argument. Parse moves argc and argv past the options and then checks how many arguments remain.
 * It does not reset count, so a second Parse on one object adds to the options already held.
 */
#include "support/options.h"

#include "support/msgs.h"

namespace {

const StrRef kTrue("true", 4);

// The argument array of the char** form is walked as StrPtr.
static_assert(sizeof(StrRef) == sizeof(StrPtr), "StrRef adds no data");

// What a count of remaining arguments needs among the flags.
int NeededFlag(int n)
{
    switch (n) {
    case 0:
        return OPT_NONE | OPT_MAKEONE;
    case 1:
        return OPT_ONE;
    case 2:
        return OPT_TWO;
    case 3:
        return OPT_THREE;
    default:
        return OPT_MORE;
    }
}

} // namespace

void Options::Parse(int &argc, StrPtr *&argv, const char *optSpec, int flags, const ErrorId &usage,
                    Error *e)
{
    while (argc > 0) {
        const StrPtr &arg = argv[0];
        if (arg.Length() < 2 || arg[0] != '-')
            break; // plain arguments from here on ("-" alone too)
        if (!ParseArgument(arg, argc, argv, optSpec, usage, e))
            return;
        --argc;
        ++argv;
        if (!argc && (flags & OPT_NONE))
            return;
    }
    CheckRemaining(argc, argv, flags, usage, e);
}

// Records the letters of one option argument; a value may take the next
// argument (argc and argv move to it). Returns 0 after an error.
int Options::ParseArgument(const StrPtr &arg, int &argc, StrPtr *&argv, const char *optSpec,
                           const ErrorId &usage, Error *e)
{
    for (int i = 1; i < arg.Length(); ++i) {
        char letter = arg[i];
        // A zero byte is kept from strchr, which would match the spec's terminator and make at[1]
        // read past its end.
        const char *at = letter ? strchr(optSpec, letter) : nullptr;
        if (!at) {
            e->Set(MsgSupp::Invalid) << StrRef(arg.Text() + i, arg.Length() - i);
            e->Set(usage);
            return 0;
        }
        if (count == kMaxOptions) {
            e->Set(MsgSupp::TooMany);
            return 0;
        }
        // The slot is filled before count moves, so an option that fails below stays invisible to
        // the lookups.
        flag[count] = letter;
        subflag[count] = 0;
        char mod = at[1];
        int rest = i + 1; // where a value in the same argument starts

        if (mod == '+') {
            if (rest >= arg.Length()) {
                e->Set(MsgSupp::Needs2Arg) << StrRef(at, 1);
                e->Set(usage);
                return 0;
            }
            subflag[count] = arg[rest++];
            mod = ':';
        }
        if (mod == ':' || mod == '#') {
            if (rest < arg.Length()) {
                value[count].Set(arg.Text() + rest, arg.Length() - rest);
            } else {
                // Only the step onto the value is counted here; Parse then steps past the value
                // itself. For "-n" "5", argc goes from 2 to 1 here and to 0 there.
                if (--argc == 0) {
                    e->Set(MsgSupp::NeedsArg) << StrRef(at, 1);
                    e->Set(usage);
                    return 0;
                }
                ++argv;
                value[count].Set(argv[0]);
            }
            if (mod == '#' && (!StrPtr::IsNumber(value[count].Text()) ||
                               StrPtr::ParseInt64(value[count].Text()) < 0)) {
                e->Set(MsgSupp::NeedsNonNegArg) << StrRef(at, 1);
                e->Set(usage);
                return 0;
            }
            ++count;
            return 1;
        }
        if (mod == '.') {
            value[count++].Set(arg.Text() + rest, arg.Length() - rest);
            return 1;
        }
        value[count++] = kTrue;
    }
    return 1;
}

void Options::CheckRemaining(int &argc, StrPtr *&argv, int flags, const ErrorId &usage, Error *e)
{
    if (argc < 0)
        argc = 0;
    if (!(flags & NeededFlag(argc))) {
        e->Set((flags & OPT_NONE) ? MsgSupp::ExtraArg : MsgSupp::WrongArg);
        e->Set(usage);
        return;
    }
    // The caller gets a count of one with a null argv, so it must test argv before reading an
    // argument. OPT_NONE takes precedence and leaves the count at zero.
    if (argc == 0 && (flags & OPT_MAKEONE) && !(flags & OPT_NONE)) {
        argc = 1;
        argv = nullptr;
    }
}

void Options::Parse(int &argc, char **&argv, const char *optSpec, int flags, const ErrorId &usage,
                    Error *e)
{
    int n = argc > 0 ? argc : 0;
    StrRef *refs = new StrRef[n ? n : 1];
    for (int i = 0; i < n; ++i)
        refs[i].Set(argv[i]);
    StrPtr *cursor = refs;
    int left = n;
    Parse(left, cursor, optSpec, flags, usage, e);
    // The cursor's distance from refs is the number of arguments consumed: "-n" "5" "f" with spec
    // "n:" moves argv by 2 and leaves one. A null cursor comes from OPT_MAKEONE and is passed on.
    if (cursor)
        argv += (StrRef *)cursor - refs;
    else
        argv = nullptr;
    argc = left;
    delete[] refs;
}

StrPtr *Options::GetValue(char f, char sub, int n)
{
    // n counts down only on a match, so 0 finds the first occurrence and 1 the second.
    for (int i = 0; i < count; ++i)
        if (flag[i] == f && subflag[i] == sub && n-- == 0)
            return &value[i];
    return nullptr;
}

void Options::GetValue(int i, StrBuf *out) const
{
    if (i >= 0 && i < count)
        out->Set(value[i]);
}

void Options::GetFlag(int i, StrBuf *out) const
{
    if (i < 0 || i >= count)
        return;
    out->Set(&flag[i], 1);
    if (subflag[i])
        out->Append(&subflag[i], 1);
}

int Options::FormatOption(int i, Error *e) const
{
    if (i < 0 || i >= count)
        return 0;
    e->Set(MsgSupp::OptionData) << StrRef(&flag[i], 1)
                                << (subflag[i] ? StrRef(&subflag[i], 1) : StrRef("", 0))
                                << value[i];
    return 1;
}
