#include "web/specs/changeshelper.h"

#include <cstring>

#include "client/clientapi.h"
#include "support/strtools.h"

namespace {

const char kSeparator[] = " | ";
const int kSeparatorLength = 3;

// Where a piece's path begins: past "//" of "////", or past the "//\"" of a
// quoted depot path.
const char *PieceStart(const char *p)
{
    if (!strncmp(p, "////", 4))
        return p + 2;
    if (!strncmp(p, "//\"/", 4))
        return p + 3;
    return p;
}

// The piece as a path argument: without a closing double quote, and
// never beginning with "-", which the server would read as a flag: such a
// piece (an exclusion typed as "-//x") goes as the depot path "//-//x",
// which names nothing, rather than as a flag or an exclusion of its own.
StrBuf PathArgument(const char *p, int length)
{
    if (length > 0 && p[length - 1] == '"')
        --length;
    StrBuf out;
    if (length > 0 && p[0] == '-')
        out << "//";
    out.Append(p, length);
    return out;
}

int CountPieces(const StrPtr &paths)
{
    int n = 1;
    for (const char *p = strstr(paths.Text(), kSeparator); p;
         p = strstr(p + kSeparatorLength, kSeparator))
        ++n;
    return n;
}

} // namespace

ChangesHelper::ChangesHelper(ClientApi *a, const StrPtr &p, int m, const StrPtr *u,
                             const StrPtr *c)
    : api(a), max(m ? m : 1), paths(p)
{
    if (u)
        user.Set(u);
    if (c)
        client.Set(c);
}

ChangesHelper::~ChangesHelper() = default;

void ChangesHelper::Arguments(std::vector<StrBuf> &out) const
{
    out.clear();
    StrBuf count;
    count << max;
    out.emplace_back("-m");
    out.push_back(count);
    if (client.Length()) {
        out.emplace_back("-c");
        out.push_back(client);
    }
    if (user.Length()) {
        out.emplace_back("-u");
        out.push_back(user);
    }
    out.emplace_back("-s");
    out.emplace_back("submitted");
    if (paths == "//...")
        return;
    PathArguments(paths, out);
}

void ChangesHelper::PathArguments(const StrPtr &paths, std::vector<StrBuf> &out)
{
    StrBuf piece(PieceStart(paths.Text()));
    while (out.size() < (size_t)kMaxArgs) {
        const char *sep = strstr(piece.Text(), kSeparator);
        if (!sep) {
            out.push_back(PathArgument(piece.Text(), piece.Length()));
            return;
        }
        out.push_back(PathArgument(piece.Text(), (int)(sep - piece.Text())));
        // The next piece is a depot path: "//" and the text after the
        // separator, less a doubled or quoted prefix. A piece typed as
        // "-//x" stays "//-//x": it never reaches the server as a flag.
        StrBuf next("//");
        next << (sep + kSeparatorLength);
        piece.Set(StrBuf(TwoSlashes(PieceStart(next.Text()))));
    }
}

const std::vector<std::unique_ptr<StrBufDict>> &ChangesHelper::Fetch()
{
    if (fetched)
        return items;
    fetched = 1;
    capacity = (size_t)max * (size_t)CountPieces(paths);
    items.reserve(capacity < 4096 ? capacity : 4096);

    std::vector<StrBuf> args;
    Arguments(args);
    std::vector<char *> argv;
    for (StrBuf &a : args)
        argv.push_back(a.Text());
    api->SetArgv((int)argv.size(), argv.data());
    api->Run("changes", this);
    return items;
}

int ChangesHelper::Count() { return (int)Fetch().size(); }

const char *ChangesHelper::TwoSlashes(const char *path)
{
    while (!strncmp(path, "///", 3))
        ++path;
    return path;
}

bool ChangesHelper::SeveralPaths() const { return CountPieces(paths) > 1; }

StrBufDict *ChangesHelper::GetItem(unsigned i)
{
    const auto &store = Fetch();
    return i < store.size() ? store[i].get() : nullptr;
}

int64_t ChangesHelper::ChangeOf(const StrPtr *value)
{
    int64_t number;
    return value && StrTools::DigitsValue(value->Text(), number) ? number : -1;
}

int64_t ChangesHelper::ChangeAt(unsigned i)
{
    StrBufDict *record = GetItem(i);
    return ChangeOf(record ? record->GetVar("change") : nullptr);
}

int ChangesHelper::Contains(int64_t change)
{
    for (unsigned i = 0; i < (unsigned)Count(); ++i)
        if (ChangeAt(i) == change)
            return 1;
    return 0;
}

void ChangesHelper::HandleError(Error *) {}

int ChangesHelper::RecordWanted() { return items.size() < capacity; }

void ChangesHelper::OutputFstatInfo(StrDict *record)
{
    if (items.size() >= capacity)
        return;
    std::unique_ptr<StrBufDict> copy(new StrBufDict);
    StrRef name, value;
    for (int i = 0; record->VarAt(i, name, value); ++i)
        copy->SetVar(name, value);
    items.push_back(std::move(copy));
}

void ChangesHelper::CommandDone() {}
