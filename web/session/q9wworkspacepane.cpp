/*
 * Two receivers that keep values from command output instead of drawing them. One takes the client
 * root from a record or an info line, both through SetRoot; the other takes a path's mapping,
 * which stops changing once settled.
 */
#include "web/session/q9wworkspacepane.h"

#include <cstring>

void q9wWorkspacePane::SetRoot(const StrPtr &text)
{
    if (!StrPtr::FoldCompare(text.Text(), "null"))
        return;
    int n = text.Length();
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"')
        root.Set(text.Text() + 1, n - 2);
    else
        root.Set(text);
    if (root.Length() && root[root.Length() - 1] != '/')
        root.Extend('/');
    root.Terminate();
}

void q9wWorkspacePane::StatRecord(StrDict *record)
{
    if (StrPtr *r = record->GetVar("clientRoot"))
        SetRoot(*r);
}

void q9wWorkspacePane::InfoLine(const char *text, int)
{
    if (!strstr(text, "Client root"))
        return;
    // Only the first colon counts, so "Client root: c:/ws" keeps its drive colon and gives
    // "c:/ws/".
    const char *colon = strchr(text, ':');
    if (!colon)
        return;
    SetRoot(StrRef(colon[1] ? colon + 2 : colon + 1));
}

void q9wWorkspacePane::ErrorBox(const char *) {}

void q9wWherePane::StatRecord(StrDict *record)
{
    if (settled)
        return;
    if (StrPtr *v = record->GetVar("depotFile"))
        depotFile.Set(*v);
    if (StrPtr *v = record->GetVar("clientFile"))
        clientFile.Set(*v);
    if (StrPtr *v = record->GetVar("path"))
        localPath.Set(*v);
    // An exclusion leaves the pane open, so a later record overwrites the fields it brings.
    if (!record->GetVar("unmap"))
        settled = 1;
}

void q9wWherePane::ErrorBox(const char *text)
{
    if (settled)
        return;
    errorText << text << " ";
    errorSeen = 1;
}
