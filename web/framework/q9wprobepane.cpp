/*
 * Turns the callbacks of a command into three overridable recording steps that do nothing here, so
 * a derived probe overrides just those it needs.
 */
#include "web/framework/q9wprobepane.h"

void q9wProbePane::StatRecord(StrDict *) {}

void q9wProbePane::InfoLine(const char *, int) {}

void q9wProbePane::ErrorBox(const char *) {}

void q9wProbePane::Message(Error *e)
{
    if (e->GetSeverity() > E_INFO) {
        HandleError(e);
        return;
    }
    StrBuf text;
    e->Fmt(&text, EF_PLAIN);
    InfoLine(text.Text(), e->GetGeneric());
}

void q9wProbePane::HandleError(Error *e)
{
    // Set before ErrorBox runs, so an override can already read it; lower severities reach
    // ErrorBox with stopped unchanged.
    if (e->GetSeverity() >= E_FATAL)
        stopped = 1;
    StrBuf text;
    e->Fmt(&text, EF_PLAIN);
    ErrorBox(text.Text());
}

void q9wProbePane::OutputError(const char *text) { ErrorBox(text); }

void q9wProbePane::OutputInfo(char level, const char *text)
{
    // A digit character becomes its value, so '2' gives 2; any other level counts as 0.
    InfoLine(text, level >= '0' && level <= '9' ? level - '0' : 0);
}

void q9wProbePane::OutputText(const char *, int) {}

void q9wProbePane::OutputBinary(const char *, int) {}

void q9wProbePane::OutputFstatInfo(StrDict *record) { StatRecord(record); }

void q9wProbePane::Prompt(const StrPtr &msg, StrBuf &rsp, int noEcho, Error *e)
{
    PromptEx(msg, rsp, noEcho, 1, e);
}

void q9wProbePane::PromptEx(const StrPtr &, StrBuf &rsp, int, int, Error *) { rsp.Clear(); }

// A probe never supplies a form.
void q9wProbePane::InputData(StrBuf *data, Error *) { data->Clear(); }
