// q9wMenuProcessorView: the page behind most items of the Action menu. By
// action code it builds the option form of an operation (edit, delete,
// change filetype, lock, unlock, revert), filling it with the user's
// pending changelists and the file listing; runs a one-file command at
// once (remove from workspace, lock, unlock, revert, a spec's delete) and
// shows its status; or asks for confirmation before a delete or a revert.
// Items whose pages are not built yet say so and run nothing; a code the
// menu does not have is an invalid request.
//
// Names from the URL never reach a command as a flag: a path or spec name
// that begins with "-" is refused.
#pragma once

#include <initializer_list>

#include "support/strbuf.h"
#include "web/framework/q9wview.h"

class q9wPane;

class q9wMenuProcessorView : public q9wView {
  public:
    q9wMenuProcessorView(q9wRequest *request, int action);
    ~q9wMenuProcessorView() override;

    void Body() override;
    int UpdatePane() override;
    void MenuPane() override;

    // "changes -s pending" into the pane.
    void RunPendingChanges(q9wPane *pane);
    // "fstat" of the file, or of the folder's files ("-P", path "*").
    void RunFstat(q9wPane *pane);

    int actionCode;
    StrBuf title;
    StrBuf message;

  private:
    // The forms of integrate, add, sync and submit, and "Files matching";
    // 0 for other actions.
    int OperationForm();
    // The pending changelists, then (unless the pane stopped) the files.
    void RunForm(q9wPane *pane);
    // command with args as its argument vector, into pane.
    void RunVector(const char *command, std::initializer_list<const char *> args, q9wPane *pane);
    struct OneFile;
    static const OneFile kOneFiles[];
    // "<word> [flag ]path+suffix" into a status pane: the command with
    // [flag] path+suffix.
    void OneFileCommand(const OneFile &one);
    // "<word> -d name" into a status pane: command -d [name].
    void DeleteSpec(const char *word, const char *command);
};
