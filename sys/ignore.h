// Ignore rules: the files that the client must not offer to the server,
// listed in ignore files (one pattern a line) in workspace directories.
// Every directory from a file's own up to the root may hold one; the rules
// of nearer files come first, and within a file later lines come first. A
// line starting with '!' keeps what it matches. Patterns use the map
// wildcards: "*" within one component, "..." across components, "%%" and
// a digit.
#pragma once

#include "support/strbuf.h"

class StrBufArray;

class IgnoreRules {
  public:
    // The rules of a pattern that can never match a path start with this.
    static const char kSenseless[];
    // A line with more "*" than this can never match either.
    static const int kMaxStars = 10;

    IgnoreRules() = default;
    IgnoreRules(const IgnoreRules &) = delete;
    IgnoreRules &operator=(const IgnoreRules &) = delete;
    ~IgnoreRules();

    // 1 when the local file path is ignored under the ignore files named
    // ignoreName ("unset" ignores nothing). The rules are read once for a
    // directory and kept while the questions stay in it.
    int Reject(const StrPtr &path, const StrPtr &ignoreName);
    // The current rules: the first that matches decides.
    int Match(const StrPtr &path);
    // The patterns of one rule line, rooted at dir, onto list.
    void AddRule(StrBufArray *list, const char *line, const char *dir);

  private:
    void Build(const StrPtr &dir, const StrPtr &ignoreName);
    void ReadLevel(const StrPtr &level, const StrPtr &ignoreName, StrBufArray *list);

    StrBufArray *rules = nullptr;
    StrBuf cachedDir;
};
