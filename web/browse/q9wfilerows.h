// The menu links of the folder listing's file rows.
#pragma once

#include "support/markcuts.h"
#include "support/strbuf.h"
#include "web/server/q9wstrbuf.h"

// The menu links of the file rows: the generic writer, with its scratch
// texts kept from row to row, and the usual button (a plain name and
// revision) played back from a template recorded once per process from
// the generic writer, where UsualButtonHolds.
class q9wFileMenuLinks {
  public:
    // out += the menu button of a row (nested: written by a script) or
    // the script link its synchronisation icon opens the menu with, for
    // the file's part below the folder (relative), its revision (rev; null
    // for none), the row's number and its state mask.
    void Write(StrBuf &out, const char *relative, const char *rev, int row, int mask, int keepHigh,
               int nested);
    // The usual button's template holds for the row.
    bool UsualButtonHolds(const char *relative, const char *rev, int nested) const;

    // A button as runs of bytes with holes for its object, revision, row
    // and mask, recorded from the generic writer; not Made when it does
    // not write what the generic writer writes.
    class Template {
      public:
        explicit Template(bool withRev);
        bool Made() const { return made; }
        void Play(StrBuf &out, const char *object, int objectLength, const char *rev,
                  int revLength, int row, int mask) const;

      private:
        enum { kHoles = 4 };
        MarkCuts cuts;
        bool made = false;
    };
    static const Template &UsualButton(bool withRev);

    // Every link through the generic writer (the tests compare both).
    int generic = 0;

    // out += the menu button that opens menu for object at the element
    // "id_" + id; extra goes to the actions the menu runs.
    void Button(StrBuf &out, const char *object, const char *id, const char *menu, int mask,
                const char *extra);

  private:
    // The script link that opens the menu.
    void Call(StrBuf &out, const char *object, const char *id, const char *menu, int mask,
              const char *extra);
    // text as a string of a script link.
    void ScriptArg(StrBuf &out, const char *text);

    // Scratch texts kept from row to row.
    q9wStrBuf plain, encoded, object;
    StrBuf extra, id, inner, buttonObject, buttonExtra;
};
