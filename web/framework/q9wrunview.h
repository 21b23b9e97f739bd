// q9wRunView: the base of the pages that take the post of an operation
// form, turn its fields into the arguments of one server command, run it
// and show its result.
//
// It owns the parsed form, the command text shown after "Command:", and
// the two redirects a form can ask for instead of running anything: back
// to the option page ("redisplay") and on to the jobs list ("addjobfix").
// It holds the one reading of the file-selection and revision fields of
// all file operations (AddFileArgs) and of the filetype chooser
// (FileTypeText).
//
// What a browser posts never becomes a command flag: a file, path or
// changelist value that begins with "-" is refused, revision suffixes
// must have the form of a revision, and local directories are read only
// when they lie inside the client's root (checked one component at a
// time, symbolic links refused).
#pragma once

#include <string>
#include <vector>

#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/framework/q9wview.h"

class q9wRunView : public q9wView {
  public:
    explicit q9wRunView(q9wRequest *request);
    ~q9wRunView() override;

    // The page, or one of the two redirects.
    void Display() override;
    // The menu bar of a result page (help topic "result").
    void MenuPane() override;
    // The text, HTML-escaped, in red, in a row of the page's table.
    void ShowError(const char *text) override;

    // Reads the request's post into formDict afresh; 0 without a posted
    // body.
    int ParseForm();
    // Adds an argument to the next command and to the command text.
    void AddArg(const StrPtr &arg);
    // Adds the file arguments the posted fields choose; 0 after an error
    // was shown (the caller then runs nothing).
    int AddFileArgs();
    // The same choice as one text, adding nothing.
    StrBuf FileArgsText();
    // Adds the files of a workspace directory; the number added.
    int AddLocalFiles(const StrPtr &directory, int recurse);
    // The filetype the chooser fields name.
    void FileTypeText(StrBuf &out);
    // Finds the pressed button: sets redisplayRequested or preview.
    void ReadFormAction();
    void RedirectRedisplay();
    void RedirectToJobs();

    // The revision suffix of the posted Option fields into out; 0 (and
    // error set) when a value does not have the form of its revision.
    // full: also "atChange" and "head" (FileArgsText knows neither).
    static int RevisionSuffix(StrBufDict &form, int full, StrBuf &out, StrBuf &error);
    // A value a browser sent that may stand as a file argument.
    static int FileArgAllowed(const StrPtr &value);
    // A changelist value: digits or "default".
    static int ChangelistAllowed(const StrPtr &value);
    // A file argument that names its own revision ("#" or "@").
    static int NamesRevision(const StrPtr &name);
    // A workspace file name that no file argument can name: "..." is a
    // wildcard that has no escape.
    static int Unnamable(const StrPtr &name);
    // Lets the request's next commands write, read and remove workspace
    // files below the client's root (learnt with "info"), and nowhere
    // else; without a root, nowhere.
    static void AllowWorkspaceFiles(q9wView *view, q9wRequest *request);

    // Declarations of the accepted fields (spec text); File is a list.
    StrBuf formSpec;
    StrBufDict formDict;
    StrBuf commandText;
    StrBuf argBuffer;
    int jumpToJobs = 0;
    int redisplayRequested = 0;
    int redisplayAction = 0;
    int escapeNames = 0;
    // The workspace files that the scan found or the user typed and that
    // no argument can name (Unnamable): left out of the command.
    std::vector<std::string> unnamable;

  protected:
    // "-c" and changelistVal when OptionChg was posted; 0 after an error.
    int AddChangelistOption();
    // "-c" and changelistVal; 0 after an error.
    int AddChangelistArgs();
    // Shows what followed by value; 0.
    int Refuse(const char *what, const StrPtr &value);
    // The posted value of a field, or null.
    const StrPtr *Field(const char *name) { return formDict.GetVar(name); }

  private:
    int AddSelected(const StrBuf &suffix);
    int AddEntered();
    int AddInAdd();
    // The posted directory when it lies inside the client's root; 0 after
    // an error was shown.
    int LocalDirectory(StrBuf &out);
    int ScanInto(const StrPtr &directory, int recurse, int depth);
    void Redirect(int toJobs);
};
