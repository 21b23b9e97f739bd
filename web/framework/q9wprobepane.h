// q9wProbePane: a receiver of one command's output that writes no HTML.
// The probes of the request road (credentials, client policy, login,
// workspace root, client mapping) run a command into one and read what
// it recorded afterwards.
//
// Each output callback becomes one recording operation: a tagged record
// goes to StatRecord, an info line (untagged output or a message of
// severity info) to InfoLine, anything worse to ErrorBox with the
// formatted text, which is never shown. Text and binary output are
// dropped. A prompt is answered with nothing unless a probe says
// otherwise. A fatal error sets `stopped`.
#pragma once

#include "client/clientuser.h"

class q9wRequest;
class q9wView;

class q9wProbePane : public ClientUser {
  public:
    q9wProbePane(q9wView *view, q9wRequest *request) : view(view), request(request) {}

    // Recording operations of the probes; all empty here.
    virtual void StatRecord(StrDict *record);
    virtual void InfoLine(const char *text, int level);
    virtual void ErrorBox(const char *text);

    // ClientUser.
    void Message(Error *e) override;
    void HandleError(Error *e) override;
    void OutputError(const char *text) override;
    void OutputInfo(char level, const char *text) override;
    void OutputText(const char *data, int length) override;
    void OutputBinary(const char *data, int length) override;
    void OutputFstatInfo(StrDict *record) override;
    void Prompt(const StrPtr &msg, StrBuf &rsp, int noEcho, Error *e) override;
    void PromptEx(const StrPtr &msg, StrBuf &rsp, int noEcho, int noOutput, Error *e) override;
    void InputData(StrBuf *data, Error *e) override;

    q9wView *view;
    q9wRequest *request;
    int stopped = 0;
};
