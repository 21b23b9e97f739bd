// Resolve: the option form (q9wResolvePane), the view that carries out a
// resolve (q9wResolveProcessorView: action 2 with its choices in the URL,
// 89 with them posted by the form) and the silent probe that tells whether
// anything needs resolving (q9wResolveHelper).
//
// A resolve runs automatically on the server (one of the five automatic
// options), as a preview ("-n"), interactively in a terminal window on
// this host (a local browser, with an X display), or, for one text file,
// in the browser through the three-way page (q9wResolveIAPane).
//
// What a browser sends never becomes a flag by itself: the automatic
// option is one of the five known values, the whitespace flag one of two,
// and the terminal window gets the command as separate argument words
// (no shell), with the password only in its environment.
#pragma once

#include "client/clientuser.h"
#include "support/strbuf.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9wrunpane.h"
#include "web/framework/q9wrunview.h"

class CommandArgv;
class q9wClientRootPane;

// The form: for one file (isFile) or for the opened files of a folder.
class q9wResolvePane : public q9wRunPane {
  public:
    q9wResolvePane(q9wView *view, q9wRequest *request, int isFile);
    ~q9wResolvePane() override;

    void HandleError(Error *e) override;
    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void FormAction(StrBuf *out) override;
    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }

    int isFile;
    int filesStarted = 0;

  private:
    int headerWritten = 0;
};

// The result of a resolve that runs on the server: a merge the server
// leaves to the client (no automatic option) is skipped, never answered
// by a dialogue or an editor on this host.
class q9wResolveCmdPane : public q9wCmdPane {
  public:
    using q9wCmdPane::q9wCmdPane;
    MergeChoice Resolve(ClientMerge *, Error *) override { return CMS_SKIP; }
    MergeChoice ResolveAction(ClientResolveAction *, int, Error *) override { return CMS_SKIP; }
    void Edit(FileSys *, Error *) override {}
};

// The probe: "resolve -n" into it leaves needsResolve 0 when the server
// answered that there is nothing to resolve.
class q9wResolveHelper : public ClientUser {
  public:
    q9wResolveHelper() = default;
    ~q9wResolveHelper() override;

    void InputData(StrBuf *, Error *) override {}
    void HandleError(Error *e) override;
    void OutputError(const char *) override {}
    void OutputInfo(char, const char *) override {}
    void OutputBinary(const char *, int) override {}
    void OutputText(const char *, int) override {}
    void OutputFstatInfo(StrDict *) override {}
    void Prompt(const StrPtr &, StrBuf &, int, Error *) override {}
    void ErrorPause(char *, Error *) override {}
    void Edit(FileSys *, Error *) override {}
    void Diff(FileSys *, FileSys *, int, char *, Error *) override {}
    void Merge(FileSys *, FileSys *, FileSys *, FileSys *, Error *) override {}
    void Help(const char *const *) override {}
    void CommandDone() override {}
    FileSys *NewFile(int) override { return nullptr; }

    int needsResolve = 1;
};

class q9wResolveProcessorView : public q9wRunView {
  public:
    // formMode 0: the choices come from the URL (action 2); 1: from the
    // posted form (action 89). A resolve that may go on in the browser
    // declares UTF-8 for its page: the three-way page's text area holds
    // it.
    q9wResolveProcessorView(q9wRequest *request, int formMode);
    ~q9wResolveProcessorView() override;

    void Body() override;

    // The choices of one resolve.
    struct Choices {
        int force = 0;
        int mark = 0;
        int interactive = 0;
        int selected = 0;
        StrBuf autoOption; // one of ResolveAutoOptions, or empty
        StrBuf actionFile;
        StrBuf headType;
        StrBuf whitespace; // "-dw", "-db" or empty
    };
    // Reads the choices from the form (formMode 1) or the URL; 0 after an
    // error was shown (an automatic option that is not one of the five).
    int ReadChoices(Choices &c);

    // The automatic options, in the order of the form's select.
    struct AutoOption {
        const char *value;
        const char *label;
    };
    static const AutoOption kAutoOptions[5];
    // One of the five values.
    static int IsAutoOption(const StrPtr &value);

    // The words of the terminal launch: "xterm", "-e", then the inner
    // command word by word.
    void LaunchWords(CommandArgv &flags, CommandArgv &files, CommandArgv &out);
    // Opens the terminal window and waits until it is closed.
    bool LaunchInteractive(CommandArgv &flags, CommandArgv &files);

    // Runs "client -o" into the probe; the client's root (when the client
    // passed its rules) becomes the only place where the resolve may read
    // and write workspace files.
    static void ProbeClient(q9wView *view, q9wRequest *request, q9wClientRootPane &client);

    int formMode;
    StrBuf launchError;

  private:
    // The remote browser's client rules; 0 after a refusal was written.
    int ClientAllowed();
    // "-n", the flags and the files of the probe; needsResolve.
    int Probe(const Choices &c, StrBuf &fileText, int &needs);
    // The flags, then the files; 0 after an error was shown.
    int AddCommandArgs(const Choices &c, int withPreview);
    void Launch(const Choices &c, const StrBuf &fileText, int needs, int &goOnInBrowser);
    void FinalCommand(const Choices &c);
    void Paragraph(const char *lead, const StrPtr &text);
};
