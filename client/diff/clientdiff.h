// ClientDiff: a client user's comparison of two text files with the diff
// engine, used when no diff program is set. Files in a character set
// other than UTF-8 and the output set are compared as UTF-8 copies, and
// UTF-8 output is turned back into the output character set when the
// client translates.
#pragma once

#include "support/error.h"

class CharSetCvt;
class ClientUser;
class FileSys;

class ClientDiff {
  public:
    explicit ClientDiff(ClientUser *user) : user(user) {}

    // Compares f1 with f2 by the diff flags and writes the result into
    // out when it is given, else through the pager when there is one,
    // else to standard output. A failed comparison leaves e set.
    void Run(FileSys *f1, FileSys *f2, FileSys *out, const char *pager, const char *flags,
             Error *e);

    // Copies the content of from through cvt into to (opened for write
    // here), or to standard output when to is null. A character that
    // cannot be converted, or a last character cut short, fails with the
    // line where it stands.
    static void Convert(FileSys *from, CharSetCvt *cvt, FileSys *to, Error *e);

  private:
    FileSys *NewTemp(int type, Error *e);
    void ConvertIn(FileSys *from, FileSys *to, int charSet, Error *e);

    ClientUser *user;
};
