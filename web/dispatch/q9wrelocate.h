// q9wRelocate: the page class that writes no page. It turns a posted form
// or a URL into the request's canonical URL and answers with a redirect.
//
// Built on the stack with the request and an action code:
//   1. the constructor applies the posted settings, client choice, path
//      and diff forms to the request's state arguments, client and
//      password;
//   2. Relocate computes the target for the action code: object URLs by
//      the default rule, the filter and display-option forms, the
//      command, go-to and diff forms, the saved list filters;
//   3. SendRedirect puts the target behind the base address and sends
//      the redirect (with at most one cookie).
// Check runs 2 and 3. When it answers false the caller shows its page,
// or an error page with `message` when `failed` is set.
//
// Every address sent is this server's own: a path that starts with one
// "/", or an absolute address with this request's scheme and host, with
// no control byte. A target taken from the browser that is anything
// else is replaced by the default target.
//
// The saved filter texts come back from the browser in cookies; they are
// read through LoadSavedText, which takes a text only when it is whole
// and well formed.
#pragma once

#include <string>

#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/framework/q9wview.h"

class q9wRequest;
class q9wWherePane;
class Spec;

class q9wRelocate : public q9wView {
  public:
    q9wRelocate(q9wRequest *request, int action);
    ~q9wRelocate() override;

    // Relocate, and when it answers true, SendRedirect.
    bool Check();
    // True when a redirect to `target` is to be sent.
    bool Relocate();
    // True when a redirect was written.
    bool SendRedirect();
    // A URL without a state block takes the state saved in Q9WDefaults.
    bool CheckCookieState();
    bool ApplyCookieState();
    // The saved state marked "&D=1" is forced onto the URL.
    bool ForceDefaults();
    bool ApplyForcedDefaults();
    // "passwd" answered with the old and the new password (either may be
    // null: the texts already set stay); `passwordChanged`, or `failed`
    // with the server's error text in `message`.
    void ChangePassword(const char *oldPassword, const char *newPassword);
    // The client's root from "info" becomes the workspace state ("wr",
    // "cd"); for 73 and 152 also workspace mode and the path of goPath
    // (the root when null). No root: `failed` with no text.
    void SwitchToWorkspace(int action, const char *goPath);
    // The target when nothing better is known: the file page of the leaf,
    // else the folder page.
    void DefaultTarget();

    // True when target is an address of this request's own server.
    static bool IsOwnTarget(const StrPtr &target, const q9wRequest &request);
    // The saved cookie texts. Q9WDefaults holds a state block ("@" name
    // "=" value ... "@"); Q9WFilters, Q9WChgsDefs and Q9WJobsDefs hold
    // query fragments ("&" name "=" value ...). defaultsCookie = the
    // named cookie's value when it is present and well formed; false
    // (defaultsCookie untouched) otherwise.
    static bool LoadSavedText(q9wRequest *request, const char *cookieName);
    // The check LoadSavedText applies: stateBlock for Q9WDefaults.
    static bool WellFormedSavedText(const StrPtr &text, bool stateBlock);
    StrBuf message;
    int failed = 0;
    int closeWindow = 0;
    int reloadOpener = 0;
    StrBuf target;
    int action = 0;
    int fileChosen = 0;
    // The revision typed after a depot folder in the path field ("@22",
    // "@rel-1.0", "#2"); empty when none was.
    std::string folderRevision;
    int passwordChanged = 0;
    const StrPtr *createClient = nullptr;

  private:
    // Constructor rules.
    void SettingsForm();
    void RestoreSettings();
    void ApplySettingsFields(StrBufDict &f);
    void DiffSettings(StrBufDict &f);
    void ThumbSettings(StrBufDict &f);
    void PasswordRules(StrBufDict &f, bool &askChange);
    void ClientChoice(StrBuf &chosen);
    void PathField(StrBuf &goPath, bool &reconnect);
    // A depot folder typed with a revision after its "..." ("//depot/main/
    // ...@22"): the revision goes to folderRevision and path keeps the
    // folder ("//depot/main/").
    void FolderRevision(std::string &path);
    // Sets the client, connects, switches to workspace mode (unless only
    // the password changes) with goPath, changes the password when asked,
    // disconnects.
    void ReconnectionTail(const StrPtr *client, bool passwordOnly, const char *goPath = nullptr,
                          bool changePassword = false);
    // Connects; on failure `message` holds the error and `failed` is set.
    bool Connected();
    void WorkspaceSwitch();
    void WhereMapping();
    bool RunWhere(const std::string &path, q9wWherePane &pane);

    // Relocate rules.
    bool RuleOfAction();
    bool FilePageState();
    bool SavedListDefaults();
    bool ViewMenu();
    bool SettingsResult();
    bool ClientResult();
    bool MultiButton();
    bool JobFix();
    bool DiffForms();
    bool GoToBar();
    bool LoginForm();
    bool LoginRefused();
    bool TwoFileDiff();
    bool TwoFileDiffByUrl();
    bool CommandBar();
    bool DefaultRule();
    bool WildcardRule(StrBuf &t);
    bool RevisionRule(StrBuf &t);
    bool FolderRule();
    bool FolderPath() const;

    // Filter and display-option forms.
    bool ChangesFilter();
    bool JobFilter();
    bool FileFilter();
    // The "Files matching" form (94): the typed pattern becomes the
    // folder's pattern filter (30), as the filter form's pattern does.
    bool FilesMatching();
    // The state of a pattern filter: "pat" (all files when empty), no
    // menu filter, "is" for subfolders, and "sr" after an "@".
    void PatternState(const std::string &pattern, bool subfolders, StrBufDict &args);
    bool ListFilter();
    void LabelFields(StrBufDict &f, StrBufDict &args, int &r);
    void ClientFields(StrBufDict &f, StrBufDict &args, int &r);
    bool AnnotateOptions();
    bool ColumnChooser();
    bool JobColumns();
    bool FileColumns();

    // The client check of a redirect to address: 0 when it may go, else
    // the refusal code (2 to 6) for the client choice.
    int ClientRefusal(const std::string &address);

    // Helpers.
    bool ParseForm(StrBufDict &fields, const char *definition = nullptr);
    void Target(int ac, const char *object, StrBufDict &args);
    void StoreFilter(StrBufDict &args, const char *name, const StrPtr &value, int &r);
    void RevisionRange(const StrPtr &range, StrBufDict &args);
    void DisplayLetter(char letter, bool on);
    void RebuildBaseWithSaved();
    std::string SavedBlock() const;
    std::string Located(const std::string &base) const;
    void StateOrRemove(const char *name, const StrPtr *value);

    StrBuf createName;
    // The page the client choice was shown for ("orgurl" of its form),
    // relative to the base address, as the login form posts it.
    StrBuf choiceReturn;
};
