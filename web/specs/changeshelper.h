// ChangesHelper: the latest submitted changelists under one or more depot
// paths, fetched once and kept so that the owner can walk them by index.
// It runs "changes" straight on the request's ClientApi (not through the
// page's command runner), so the command never shows in the command log;
// errors of the command are dropped and leave the result empty.
//
// Paths are joined by " | "; every piece after the first becomes a depot
// path with exactly two leading slashes, whether it had none, one (an
// address whose first path began with one "/" loses a slash of the
// second) or two; a piece in double quotes loses them, and "//..." alone
// covers the whole depot (no path argument). No piece reaches the server
// beginning with "-": one that would ("-//x") goes as "//-//x".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/clientuser.h"
#include "support/strbuf.h"
#include "support/strdict.h"

class ClientApi;

class ChangesHelper : public ClientUser {
  public:
    // The longest argument list of the command, flags included.
    static const int kMaxArgs = 1000;

    // Runs nothing; max 0 counts as 1. user and client may be null.
    ChangesHelper(ClientApi *api, const StrPtr &paths, int max, const StrPtr *user,
                  const StrPtr *client);
    ~ChangesHelper() override;

    // Runs the command the first time; later calls run nothing. Room is
    // kept for max records per path; further records are not stored.
    const std::vector<std::unique_ptr<StrBufDict>> &Fetch();
    int Count();
    // Whether the path text names several paths (joined by " | ").
    bool SeveralPaths() const;
    // Where a depot path that begins with slashes has exactly two of
    // them left: past the extra ones of "///docs/" or "////docs/". The
    // submitted list cuts its path text by the same rule.
    static const char *TwoSlashes(const char *path);
    // The pieces of a path text, each one path argument by the rules
    // above, appended to out while it holds fewer than kMaxArgs words.
    // "//..." is a piece here like any other.
    static void PathArguments(const StrPtr &paths, std::vector<StrBuf> &out);
    // Record i, or null past the end.
    StrBufDict *GetItem(unsigned i);
    // The number of record i's "change" field; -1 past the end, without
    // the field, or when the field is no number 64 bits hold.
    int64_t ChangeAt(unsigned i);
    int Contains(int64_t change);
    // A changelist number as the server wrote it (digits only), else -1.
    static int64_t ChangeOf(const StrPtr *value);

    // ClientUser.
    void HandleError(Error *e) override;
    void OutputFstatInfo(StrDict *record) override;
    // The records past the room kept are dropped unread.
    int RecordWanted() override;
    void CommandDone() override;

  private:
    // The command's arguments, flags first, then the paths.
    void Arguments(std::vector<StrBuf> &out) const;

    ClientApi *api;
    int max;
    StrBuf paths;
    StrBuf client;
    StrBuf user;
    int fetched = 0;
    size_t capacity = 0;
    std::vector<std::unique_ptr<StrBufDict>> items;
};
