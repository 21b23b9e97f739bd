// ClientResolveAction: an action resolve (of a move or a file-type change,
// say) sent by the server as client-ActionResolve. The server sends the
// texts of the dialogue as messages: the option words the user types
// (rOpt...), what each option does (rAction...), the lines that introduce
// them (rPrompt...), and the prompt, help and error texts (rUser...);
// none of them is built into the client. The default dialogue asks on the
// terminal; the web layer shows its own page from the same messages.
#pragma once

#include "client/clientuser.h"
#include "support/error.h"

class ClientResolveAction {
  public:
    // The messages, in the order of their variables.
    enum Which {
        ActionMerge,
        ActionYours,
        ActionTheirs,
        PromptMerge,
        PromptYours,
        PromptTheirs,
        OptMerge,
        OptYours,
        OptTheirs,
        OptHelp,
        OptSkip,
        OptAuto,
        ActionType,
        PromptType,
        UserHelp,
        UserPrompt,
        UserError,
        kMessages
    };
    // The variable each message comes from.
    static const char *const varNames[kMessages];

    explicit ClientResolveAction(ClientUser *user) : user(user) {}
    ClientResolveAction(const ClientResolveAction &) = delete;
    ClientResolveAction &operator=(const ClientResolveAction &) = delete;

    // A message; empty when the server did not send it.
    Error &Get(int which) { return messages[which]; }
    const Error &Get(int which) const { return messages[which]; }
    int Has(int which) const { return messages[which].GetSeverity() != E_EMPTY; }
    // A message formatted to text.
    void Text(int which, StrBuf &out) const;

    // The server's recommendation.
    void SetAutoResult(MergeChoice c) { autoResult = c; }
    MergeChoice GetAutoResult() const { return autoResult; }

    // The recommendation for a mode of MergeAutoMode: as it stands (0);
    // only theirs or yours, else skip (1); merged in place of skip (2).
    MergeChoice GetResult(int mode) const;

    // The terminal dialogue: the descriptions and then the prompt until
    // the user picks an option (in preview mode the descriptions only,
    // and skip). A failed prompt quits, with the error in e.
    MergeChoice Prompt(int preview, Error *e);

  private:
    void Describe(const StrPtr &typeText);
    void Say(int which, const StrPtr &arg);

    ClientUser *user;
    Error messages[kMessages];
    MergeChoice autoResult = CMS_SKIP;
};
