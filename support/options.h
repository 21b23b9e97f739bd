// The command-line option parser: turns the leading option arguments ('-'
// followed by letters) into (flag, sub-flag, value) entries and checks how
// many plain arguments remain. Values are views into the caller's argument
// strings, which must outlive the Options object.
//
// The option string lists the letters, each optionally followed by:
//   (nothing) a plain flag, value "true"; more letters may follow ("-ab")
//   ":"  takes a value: the rest of the argument, else the next argument
//   "#"  as ":", and the value must be a non-negative decimal integer
//   "+"  takes a one-letter sub-flag, then a value as for ":"
//   "."  takes the rest of the argument, possibly empty, as its value
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

// How many plain arguments may remain (bits may be combined).
enum OptionArgs {
    OPT_ONE = 0x01,
    OPT_TWO = 0x02,
    OPT_THREE = 0x04,
    OPT_MORE = 0x08,    // more than three
    OPT_NONE = 0x10,    // none; a count error reads "Unexpected arguments."
    OPT_MAKEONE = 0x20, // none, reported to the caller as one null argument
};

class Options {
  public:
    static const int kMaxOptions = 256;

    Options() = default;

    // Consumes the leading options; argc and argv then describe the plain
    // arguments. Parse errors end with the caller's usage message.
    void Parse(int &argc, StrPtr *&argv, const char *optSpec, int flags, const ErrorId &usage,
               Error *e);
    void Parse(int &argc, char **&argv, const char *optSpec, int flags, const ErrorId &usage,
               Error *e);

    // The value of the n-th entry (from 0, in command-line order) of this
    // letter and sub-flag (0 for none); null when there is none.
    StrPtr *GetValue(char flag, char subflag, int n);
    // Entry i's value, or its letter and sub-flag; out is left alone when
    // there is no entry i.
    void GetValue(int i, StrBuf *out) const;
    void GetFlag(int i, StrBuf *out) const;
    // Sets MsgSupp::OptionData for entry i and returns 1; 0 when there is
    // no entry i.
    int FormatOption(int i, Error *e) const;

    int Count() const { return count; }

  private:
    int ParseArgument(const StrPtr &arg, int &argc, StrPtr *&argv, const char *optSpec,
                      const ErrorId &usage, Error *e);
    void CheckRemaining(int &argc, StrPtr *&argv, int flags, const ErrorId &usage, Error *e);

    int count = 0;
    char flag[kMaxOptions];
    char subflag[kMaxOptions];
    StrRef value[kMaxOptions];
};
