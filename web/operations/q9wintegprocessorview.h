// q9wIntegProcessorView: takes the post of the integrate form (action 95)
// and runs one "integrate" with the files opened for integration, or
// with "-n" into the preview pane when the "Preview Integration" button
// was pressed.
//
// The form offers three starting points (integType): a single file (0),
// a folder (1) or a branch spec (2); on each the other side is named by a
// path or by a branch spec, with an optional revision range, a file
// pattern, advanced flags and the changelist for the opened files.
//
// Nothing a browser posts becomes an option of its own choosing: the
// advanced flags come from a fixed list, the changelist is digits or
// "default", and no path or branch name may begin with "-".
#pragma once

#include <vector>

#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/framework/q9wview.h"

// The arguments of "integrate" that a posted form asks for.
struct q9wIntegArgs {
    std::vector<StrBuf> args;
    // Set when the form cannot run: the text shown instead.
    StrBuf error;

    // Reads the form's fields (Use, Path1, Path2, DestDir, Branch, Dir, In,
    // Rev1, Rev2, Pattern, Changelist, fl as a list); 0 with error set
    // when nothing may run.
    int Build(StrDict &form, int integType, int preview);

    // The folder path with the file pattern: a path ending in "..."
    // takes the pattern in its place; any other gets "/" and the pattern.
    static void AppendPattern(StrBuf &path, const StrPtr &pattern);
    // One of the advanced flags the form offers.
    static int FlagAllowed(const StrPtr &flag);

  private:
    void Add(const StrPtr &arg) { args.push_back(StrBuf(arg)); }
    int Fail(const char *text);
    int Fail(const char *text, const StrPtr &value);
};

class q9wIntegProcessorView : public q9wView {
  public:
    explicit q9wIntegProcessorView(q9wRequest *request);
    ~q9wIntegProcessorView() override;

    void Body() override;
    void MenuPane() override;

    int integType = 1;
    StrBuf commandText;
};
