// q9wRunPane: the base of the forms of the file operations (add, edit,
// delete, revert, sync, lock, unlock, change file type, resolve,
// integrate, submit, label sync ...). Each form is named "Run" and posts
// to its operation's action code, where a processor view reads the fields
// below and runs the command. The pane is an always editable spec pane
// with a toolkit of writers that the operation panes call: the heading
// with path and warnings, rows of radio buttons, check boxes, selects and
// hidden fields, the "Files:" section with one check box per file, the
// choice of files, the changelist choice and the file-type chooser. Every
// writer sends its text at once through the request.
//
// Fields (the contract with the processor views): radio "Files"
// ("selected", "in", "all", "changelist"), radio "CheckOption", submit
// "redisplay", selects "dirVal" and "changelistVal", check box
// "OptionChg", check boxes "File" (one per file, the path as value),
// hidden "Path", and the chooser's "basicType", "mmod" ... "Smod",
// "fileRevs" and "NbrRevs".
#pragma once

#include "web/framework/q9wspecpane.h"

class q9wRunPane : public q9wSpecPane {
  public:
    q9wRunPane(q9wView *view, q9wRequest *request, int uncheck);
    // The file check boxes start unchecked when the query's "uch" is "1".
    q9wRunPane(q9wView *view, q9wRequest *request);
    ~q9wRunPane() override;

    // The current file type read for the chooser: the base, the storage
    // radio (none when empty) and the modifiers checked.
    struct FileTypeChoice {
        StrBuf base;
        StrBuf storage; // "def", "+C", "+D", "+F" or empty
        int mmod = 0, wmod = 0, xmod = 0, kmod = 0, komod = 0, lmod = 0, Smod = 0;
        int nbrRevs = 1;
    };
    static void ParseFileType(const char *type, FileTypeChoice &out);

    // Heading, path (with the remote and whole-client warnings), the file
    // menu, then the form "Run" posting to action (in acceptCharset, when
    // given); leaves a row open.
    void FormHeader(const char *title, const char *action, const char *path,
                    const char *acceptCharset = nullptr);
    void FileTypeChooser(int framed, const char *currentType);
    void Marker(const char *text);
    void TextInputRow(const char *name, const char *value, int size, int closeRow,
                      const char *onClick, const char *onFocus, const char *onBlur,
                      const char *id);
    void TextRow(const char *text, int oneColumn, const char *fileStat);
    void HiddenField(int inRow, const char *name, const char *value);
    void FormClose();
    void RadioRow(int newRow, int checked, const char *name, const char *value, const char *label,
                  int closeCell, int closeRow, const char *id, const char *cellHeight);
    void CheckBoxRow(int newRow, int checked, const char *name, const char *value,
                     const char *label, int openCell, int closeRow, int splitCell);
    void SelectOpen(const char *name, const char *onFocus);
    void OptionItem(const char *label, const char *value);
    void SelectClose();
    void ChangelistRadio(const char *label);
    void ChangelistCheck(const char *label, int newRow, int sameCell);
    void OptionsLabel();
    void FileRow(int checked, const char *path, const char *label, const char *fileStat);
    void CheckOptionRow(int checkedFirst);
    void SelectedFilesRow(int checked, int checkOption);
    void FilesInDirRow(int withAll, int checked, const char *folder, const char *allLabel,
                       int leadCell);
    void CellRowClose();
    void SpacerRowOpenCell();
    void FilesHeader(const char *path, int noSpacer);
    void Button(const char *name, const char *value);
    void FilesDone();

    int uncheckFiles = 0;
    int selectAllPending = 0;
    int selectAllOwnRow = 0;

    // The file menu that status and form panes carry: by the query's "mu",
    // else for a current file; 1 when written.
    static int FileMenuWithScript(q9wRequest *request, q9wHtml &h);
};
