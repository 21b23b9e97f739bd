// ClientUser: the receiving end of a command. Everything the server sends
// back while a command runs (output, errors, prompts, forms to edit, files
// to diff or merge) arrives through one of its virtual operations. The
// defaults behave like a terminal program: output to standard output,
// errors to standard error, prompts on the terminal, and the user's own
// editor, diff, merge and pager programs; two text files are compared with
// the built-in diff engine when no diff program is set.
//
// User programs are started without a shell: the program setting (which
// may carry its own options) is split into words and every file name is
// one more word, so no text of the server is ever read by a shell. Only a
// program piped into a pager runs through the shell, and then the file
// names and the pager reach it as positional parameters, never as text
// of the script.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"
#include "support/strdict.h"

class Client;
class Enviro;
class FileSys;
class ClientMerge;
class ClientResolveAction;

// The outcome of a resolve.
enum MergeChoice {
    CMS_QUIT = 0,
    CMS_SKIP = 1,
    CMS_MERGED = 2,
    CMS_EDIT = 3,
    CMS_THEIRS = 4,
    CMS_YOURS = 5,
};

class ClientUser {
  public:
    // The longest line read for a prompt answer or a chained input line.
    static constexpr int kLineMax = 2047;

    ClientUser() = default;
    ClientUser(const ClientUser &) = delete;
    ClientUser &operator=(const ClientUser &) = delete;
    virtual ~ClientUser() = default;

    virtual void InputData(StrBuf *data, Error *e);
    virtual void HandleError(Error *e);
    virtual void Message(Error *e);
    virtual void OutputError(const char *text);
    virtual void OutputInfo(char level, const char *text);
    virtual void OutputBinary(const char *data, int length);
    virtual void OutputText(const char *data, int length);
    virtual void OutputFstatInfo(StrDict *record);
    // Asked before each tagged record: 0 when the user takes no more of
    // them for now, as a page that shows no more rows. The record is then
    // read off the connection, as every message must be, and dropped
    // without a call of OutputFstatInfo and without a value of it read.
    virtual int RecordWanted();
    virtual void Prompt(const StrPtr &msg, StrBuf &rsp, int noEcho, Error *e);
    virtual void PromptEx(const StrPtr &msg, StrBuf &rsp, int noEcho, int noOutput, Error *e);
    virtual void ErrorPause(char *text, Error *e);
    virtual void Edit(FileSys *f, Error *e);
    virtual void Diff(FileSys *f1, FileSys *f2, int doPage, char *diffFlags, Error *e);
    virtual void DiffToFile(FileSys *f1, FileSys *f2, FileSys *out, int doPage, char *diffFlags,
                            Error *e);
    virtual void Merge(FileSys *base, FileSys *theirs, FileSys *yours, FileSys *result, Error *e);
    virtual MergeChoice Resolve(ClientMerge *m, Error *e);
    virtual MergeChoice ResolveAction(ClientResolveAction *a, int preview, Error *e);
    virtual void Help(const char *const *lines);
    // A new file object of the type word; the caller owns it. Null for a
    // type word that has no file class.
    virtual FileSys *NewFile(int type);
    // Called exactly once for every command sent to the server, after its
    // last call and after any connection error went to Message.
    virtual void CommandDone();
    virtual void SetOutputCharsetId(int id);
    virtual void DisableSignalCleanup();

    // The forms the handlers call; each default passes the text on to the
    // plain form and answers 0. The library ignores the answer.
    virtual int OutputErrorStatus(const char *text);
    virtual int OutputInfoStatus(char level, const char *text);
    virtual int OutputBinaryStatus(const char *data, int length);
    virtual int OutputTextStatus(const char *data, int length);
    virtual int HelpStatus(const char *const *lines);

    // Runs a user program and waits for it; SIGINT is ignored meanwhile.
    // command is the program setting (split into words); a1..a5 that are
    // not null are one word each; with a pager the program's output is
    // piped into it. The program's exit status is not examined; e is set
    // only when it could not be started.
    static void RunExternal(const char *command, const char *a1, const char *a2, const char *a3,
                            const char *a4, const char *a5, const char *pager, Error *e);

    // The Client whose command this user serves and its settings; set when
    // the user's first command starts.
    Client *GetClient() const { return client; }
    Enviro *GetEnviro() const { return enviro; }
    int GetOutputCharsetId() const { return outputCharset; }
    void SetClient(Client *c, Enviro *env)
    {
        client = c;
        enviro = env;
    }

    // When not 0, InputData reads standard input up to a line holding only
    // "." instead of to its end: the input of one of several commands
    // chained on one standard input.
    int commandChaining = 0;

  protected:
    // A program setting: the value of name, else of alt, else null.
    const char *Setting(const char *name, const char *alt = nullptr);

  private:
    int ExternalDiff(FileSys *f1, FileSys *f2, int doPage, const char *flags, Error *e);

    Client *client = nullptr;
    Enviro *enviro = nullptr;
    int outputCharset = 0;
};
