/*
 * Holds the state shared by the operation forms. The phase moves from kChanges to kFiles at the
 * first EndPane and to kDone once the form is finished, and StatRecord routes records by it: own
 * changelists become options, later ones go to the derived FileRecord. Callers must therefore run
 * the changelist command before the file command on the same pane.
 */
#include "web/operations/q9wopformpane.h"

#include "client/clientapi.h"
#include "support/strdict.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

q9wOpFormPane::~q9wOpFormPane() = default;

int q9wOpFormPane::OwnChange(q9wRequest *request, StrBufDict *record)
{
    StrPtr *user = record->GetVar("user");
    StrPtr *client = record->GetVar("client");
    // ChangeOption reads "change" without a null test, so a record lacking it is turned away here.
    if (!user || !client || !record->GetVar("change"))
        return 0;
    const StrPtr &me = request->api->GetUser();
    int sameUser = request->api->GetProtocol("nocase") ? !StrPtr::FoldCompare(user->Text(), me.Text())
                                                      : *user == me;
    return sameUser && *client == request->api->GetClient();
}

void q9wOpFormPane::StatRecord(StrBufDict *record)
{
    if (phase == kFiles) {
        FileRecord(record);
        return;
    }
    if (phase != kChanges || !OwnChange(request, record))
        return;
    // Opened with the first own changelist, unless the derived pane has opened the select already.
    if (!selectOpen) {
        OpenChangeChoice();
        selectOpen = 1;
    }
    ChangeOption(record);
}

void q9wOpFormPane::EndPane()
{
    if (phase == kFiles) {
        FinishForm();
        return;
    }
    if (phase != kChanges)
        return;
    if (selectOpen)
        SelectClose();
    ChangesDone();
    phase = kFiles;
    // A stopped pane gets no file command from its caller, so the form is finished now; otherwise
    // the EndPane after the file listing does it.
    if (stopped)
        FinishForm();
}

void q9wOpFormPane::FinishForm()
{
    if (phase == kDone)
        return;
    WriteFormEnd();
    phase = kDone;
}

void q9wOpFormPane::FirstFile()
{
    if (filesListed)
        return;
    ChoiceRows();
    filesListed = 1;
}

void q9wOpFormPane::OpenForm(int ac, const char *marker, const char *title)
{
    StrBuf action;
    FormUrl(ac, nullptr, 1, &action);
    Marker(marker);
    FormHeader(title, action.Text(), nullptr);
}

void q9wOpFormPane::ChangeOption(StrBufDict *record)
{
    q9wStrBuf change;
    change.HtmlEscape(*record->GetVar("change"), request->unicode, 0);
    OptionItem(change.Text(), nullptr);
}

void q9wOpFormPane::WholeDepotRows()
{
    TextRow("All files in //...", 0, nullptr);
    HiddenField(0, "Files", "in");
    HiddenField(0, "dirVal", "and subdirectories");
}

void q9wOpFormPane::EndForm(std::initializer_list<const char *> actions,
                            std::initializer_list<ButtonText> buttons, const char *marker)
{
    FilesDone();
    SpacerRowOpenCell();
    // Each name is posted as its own "formActions" value: the lock pane sends "lock" and
    // "redisplay" but passes a button only for "lock".
    for (const char *name : actions)
        HiddenField(0, "formActions", name);
    for (const ButtonText &b : buttons)
        Button(b.name, b.label);
    CellRowClose();
    FormClose();
    Marker(marker);
}
