/*
 * Turns the server's calls into actions of the current user, through a table that pairs function
 * names with handlers. A typical handler fetches its variables, leaves at once when HandlerStopped
 * says so, hands the data to the user object and, where an answer is due, passes the function name
 * the server supplied to InvokeConfirm. Text for display is mostly read through the output
 * dictionary, while binary data is read from the connection itself. Failures that are not fatal go
 * to ReportHandlerError and the command continues, whereas clientErrorHandler releases the
 * connection.
 */
#include "client/handlers/clientdispatch.h"

#include <cstring>

#include "client/client.h"
#include "client/handlers/clientcheck.h"
#include "client/handlers/clientfile.h"
#include "client/handlers/clientlogin.h"
#include "client/handlers/clientresolve.h"
#include "client/q9tag.h"
#include "support/msgs.h"
#include "sys/charset/transdict.h"
#include "sys/files/filesys.h"

namespace {

// The dispatch rows take the connection; every row of this table serves
// a Client.
template <void (*Handler)(Client *, Error *)> void Serve(Rpc *rpc, Error *e)
{
    // The cast is unchecked. It holds because a Client adds this table to its own dispatch list;
    // on any other Rpc it would be undefined behaviour.
    Handler(static_cast<Client *>(rpc), e);
}

// A required variable of the output dictionary.
StrPtr *OutputVar(Client *client, const char *name, Error *e)
{
    // A missing variable comes back as an error in e, so callers ask HandlerStopped before they
    // dereference the result.
    client->ClearTransDicts();
    return client->OutputDict()->GetVar(name, e);
}

// The variable that marks an error text as a warning, and the answer to
// a ping.
const char kWarning[] = "warning";
const char kPingAnswer[] = "dm-Ping";

// The longest "desc" a ping answers with.
const int kPingMax = 1000000;

// What a ping echoes, in the order of the answer ("time" last).
const char *const pingEcho[] = {Q9Tag::v_fileSize, Q9Tag::v_value, Q9Tag::v_blockCount,
                                Q9Tag::v_token,    Q9Tag::v_tag,   Q9Tag::v_time};

} // namespace

int HandlerStopped(Client *client, Error *e)
{
    // The fatal test comes first because such an error must stay in e for the dispatcher; the test
    // below would catch it too and report it here.
    if (e->IsFatal())
        return 1;
    if (!e->Test())
        return 0;
    client->ReportHandlerError(e);
    return 1;
}

// Several names share a handler. clientOpenFile, for one, tells its two apart by comparing the
// func variable with the OpenDiff name. The null row ends the table, so new rows go above it.
const RpcDispatch clientDispatch[] = {
    {Q9Tag::c_OpenFile, Serve<clientOpenFile>},
    {Q9Tag::c_OpenDiff, Serve<clientOpenFile>},
    {Q9Tag::c_WriteFile, Serve<clientWriteFile>},
    {Q9Tag::c_WriteDiff, Serve<clientWriteFile>},
    {Q9Tag::c_CloseFile, Serve<clientCloseFile>},
    {Q9Tag::c_CloseDiff, Serve<clientCloseFile>},
    {Q9Tag::c_DeleteFile, Serve<clientDeleteFile>},
    {Q9Tag::c_ChmodFile, Serve<clientChmodFile>},
    {Q9Tag::c_MoveFile, Serve<clientMoveFile>},
    {Q9Tag::c_SendFile, Serve<clientSendFile>},
    {Q9Tag::c_OpenMerge2, Serve<clientOpenMerge>},
    {Q9Tag::c_OpenMerge3, Serve<clientOpenMerge>},
    {Q9Tag::c_WriteMerge, Serve<clientWriteMerge>},
    {Q9Tag::c_CloseMerge, Serve<clientCloseMerge>},
    {Q9Tag::c_ActionResolve, Serve<clientActionResolve>},
    {Q9Tag::c_CheckFile, Serve<clientCheckFile>},
    {Q9Tag::c_ReconcileEdit, Serve<clientReconcileEdit>},
    {Q9Tag::c_ReconcileAdd, Serve<clientReconcileAdd>},
    {Q9Tag::c_ReconcileFlush, Serve<clientReconcileFlush>},
    {Q9Tag::c_ScanDir, Serve<clientScanDir>},
    {Q9Tag::c_EditData, Serve<clientEditData>},
    {Q9Tag::c_InputData, Serve<clientInputData>},
    {Q9Tag::c_ErrorPause, Serve<clientErrorPause>},
    {Q9Tag::c_HandleError, Serve<clientHandleError>},
    {Q9Tag::c_Message, Serve<clientMessage>},
    {Q9Tag::c_OutputError, Serve<clientOutputError>},
    {Q9Tag::c_OutputInfo, Serve<clientOutputInfo>},
    {Q9Tag::c_OutputData, Serve<clientOutputInfo>},
    {Q9Tag::c_OutputText, Serve<clientOutputText>},
    {Q9Tag::c_OutputBinary, Serve<clientOutputBinary>},
    {Q9Tag::c_FstatInfo, Serve<clientFstatInfo>},
    {Q9Tag::c_Ack, Serve<clientAck>},
    {Q9Tag::c_Ping, Serve<clientPing>},
    {Q9Tag::c_Prompt, Serve<clientPrompt>},
    {Q9Tag::c_Crypto, Serve<clientCrypto>},
    {Q9Tag::c_SetPassword, Serve<clientSetPassword>},
    {Q9Tag::c_SSO, Serve<clientSingleSignOn>},
    {Q9Tag::p_protocol, Serve<clientProtocol>},
    {Q9Tag::p_errorHandler, Serve<clientErrorHandler>},
    {nullptr, nullptr},
};

// --- protocol and errors -------------------------------------------------

void clientProtocol(Client *client, Error *)
{
    // The two kinds of value behave differently when the call is repeated: xfiles, security and
    // the server level keep their old value if the variable is absent, while nocase and unicode
    // are set anew from mere presence. A nocase of "0" therefore still turns it on.
    ClientProtocolValues &p = client->Protocol();
    if (StrPtr *v = client->GetVar(Q9Tag::v_xfiles))
        p.xfiles = v->Atoi();
    if (StrPtr *v = client->GetVar(Q9Tag::v_security))
        p.security = v->Atoi();
    // The server2 value wins; the other one is looked up just when server2 is absent.
    StrPtr *level = client->GetVar(Q9Tag::v_server2);
    if (!level)
        level = client->GetVar(Q9Tag::v_server);
    if (level)
        p.serverLevel = level->Atoi();
    p.nocase = client->GetVar(Q9Tag::v_nocase) != nullptr;
    p.unicode = client->GetVar(Q9Tag::v_unicode) != nullptr;
}

// The end of a failed command. The error counts both as an error and as a fatal one, the user sees
// it, and the password digest and last prompt are cleared before the connection is released.
void clientErrorHandler(Client *client, Error *e)
{
    e->Set(MsgClient::Fatal);
    client->CountError();
    client->CountFatal();
    client->CurrentUser()->HandleError(e);
    client->PasswordDigest().Clear();
    client->LastPrompt().Clear();
    rpcRelease(client, e);
}

// With translation on, a character the output set cannot hold shows as
// '?' instead of failing the message.
void clientMessage(Client *client, Error *)
{
    TransDictQues translated(client, client->OutputCvt());
    Error message;
    // Without an output set the client's own variables are read directly. The cast gives both arms
    // of the conditional one common pointer type.
    message.UnMarshallDict(client->OutputCvt() ? (StrDict *)&translated : client);
    if (message.IsError())
        client->CountError();
    client->CurrentUser()->Message(&message);
}

// Unlike clientMessage, which gathers its message from separate variables, this one unpacks an
// error that arrives flattened into a single value.
void clientHandleError(Client *client, Error *e)
{
    StrPtr *data = OutputVar(client, Q9Tag::v_data, e);
    if (HandlerStopped(client, e))
        return;
    Error error;
    error.UnMarshallFlat(*data);
    if (error.IsError())
        client->CountError();
    client->CurrentUser()->HandleError(&error);
    client->LastPrompt().Clear();
}

// --- output --------------------------------------------------------------

void clientOutputError(Client *client, Error *e)
{
    // The presence of the warning variable is enough, whatever its value. Counting happens before
    // the text is fetched, so an error call without text is counted as well.
    if (!client->GetVar(kWarning))
        client->CountError();
    StrPtr *data = OutputVar(client, Q9Tag::v_data, e);
    if (HandlerStopped(client, e))
        return;
    client->CurrentUser()->OutputErrorStatus(data->Text());
}

void clientOutputInfo(Client *client, Error *e)
{
    StrPtr *data = OutputVar(client, Q9Tag::v_data, e);
    if (HandlerStopped(client, e))
        return;
    // Just the first character of the level is passed on, so "12" arrives as '1'; an absent level
    // counts as '0'.
    StrPtr *level = client->GetVar(Q9Tag::v_level);
    client->CurrentUser()->OutputInfoStatus(level ? level->Text()[0] : '0', data->Text());
}

void clientOutputText(Client *client, Error *e)
{
    // Text marked "no" is taken as it came. Any other value, or none, goes through the output
    // dictionary.
    StrPtr *trans = client->GetVar(Q9Tag::v_trans);
    StrPtr *data = trans && *trans == "no" ? client->GetVar(Q9Tag::v_data, e)
                                           : OutputVar(client, Q9Tag::v_data, e);
    if (HandlerStopped(client, e))
        return;
    client->CurrentUser()->OutputTextStatus(data->Text(), data->Length());
}

void clientOutputBinary(Client *client, Error *e)
{
    // Read from the connection and not from the output dictionary, because a character conversion
    // would alter the bytes.
    StrPtr *data = client->GetVar(Q9Tag::v_data, e);
    if (HandlerStopped(client, e))
        return;
    client->CurrentUser()->OutputBinaryStatus(data->Text(), data->Length());
}

void clientFstatInfo(Client *client, Error *)
{
    ClientUser *user = client->CurrentUser();
    // A zero from CountRecord drops the record before the output dictionary is touched.
    if (!client->CountRecord(user->RecordWanted()))
        return;
    client->ClearTransDicts();
    user->OutputFstatInfo(client->OutputDict());
}

void clientErrorPause(Client *client, Error *e)
{
    StrPtr *data = OutputVar(client, Q9Tag::v_data, e);
    if (HandlerStopped(client, e))
        return;
    client->CurrentUser()->ErrorPause(data->Text(), e);
    client->ReportHandlerError(e);
}

// --- answers -------------------------------------------------------------

void clientAck(Client *client, Error *e)
{
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    if (HandlerStopped(client, e))
        return;
    StrPtr *answer = confirm;
    // Failures that file transfers left on the handle surface here: with any of them the answer
    // becomes the decline function, and if the server named none, nothing is sent. The confirm
    // variable is required even then.
    StrPtr *handle = client->GetVar(Q9Tag::v_handle);
    if (handle && client->Handles().AnyErrors(handle))
        answer = client->GetVar(Q9Tag::v_decline);
    if (answer)
        client->InvokeConfirm(*answer);
}

void clientPing(Client *client, Error *)
{
    if (StrPtr *size = client->GetVar(Q9Tag::v_fileSize)) {
        int n = size->Atoi();
        // The requested size is held between 0 and the limit: 5000000 gives 1000000 bytes and -3
        // gives an empty value. With no size there is no desc at all.
        n = n > kPingMax ? kPingMax : n < 1 ? 0 : n;
        StrBuf desc;
        memset(desc.Alloc(n), 'b', n);
        desc.Terminate();
        client->SetVar(Q9Tag::v_desc, desc);
    }
    // Variables the server left out are skipped. The size is echoed as it was sent, so a request
    // for 5000000 returns that number beside a desc of 1000000 bytes.
    for (const char *name : pingEcho)
        if (StrPtr *v = client->GetVar(name))
            client->SetVar(name, *v);
    client->Invoke(kPingAnswer);
}

void clientInputData(Client *client, Error *e)
{
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    if (HandlerStopped(client, e))
        return;
    // What was read is sent even when reading failed.
    StrBuf data;
    // The read failure is kept apart from e and reported after the answer, so the server gets its
    // reply in either case.
    Error reading;
    client->CurrentUser()->InputData(&data, &reading);
    client->ClearTransDicts();
    client->OutputDict()->SetVar(Q9Tag::v_data, data);
    client->InvokeConfirm(*confirm);
    client->ReportHandlerError(&reading);
}

namespace {

// The form in a temporary file, edited by the user and read back; result
// is empty after a failure.
void EditForm(Client *client, const StrPtr &data, int writable, StrBuf &result, Error *e)
{
    FileSys *f = client->CurrentUser()->NewFile(TypeUnicode);
    if (!f) {
        e->Set(MsgClient::FileOpenError);
        return;
    }
    f->isTemp = 1;
    f->contentCharSet = client->ContentCharSet();
    f->MakeSystemTemp();
    // The caller passes whether a confirm function exists: with nobody to take the result, the
    // form is opened read-only.
    f->perms = writable ? PermReadWrite : PermReadOnly;
    f->SetContentCvt(client->DialogCvt(0));
    f->WriteFile(&data, e);
    if (!e->Test())
        client->CurrentUser()->Edit(f, e);
    // The conversion is turned round between writing and reading: 0 on the way to the editor, 1 on
    // the way back.
    f->SetContentCvt(client->DialogCvt(1));
    if (!e->Test())
        f->ReadFile(&result, e);
    if (e->Test())
        result.Clear();
    delete f;
}

} // namespace

void clientEditData(Client *client, Error *e)
{
    StrPtr *data = client->GetVar(Q9Tag::v_data, e);
    if (HandlerStopped(client, e))
        return;
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm);
    StrBuf result;
    EditForm(client, *data, confirm != nullptr, result, e);
    // A failed edit answers the decline function, with empty data. A form without a confirm
    // function was for viewing, so success then sends nothing.
    StrPtr *answer = e->Test() ? client->GetVar(Q9Tag::v_decline) : confirm;
    if (answer) {
        if (client->GetVar(Q9Tag::v_compare))
            client->SetVar(Q9Tag::v_compare, result == *data ? "same" : "diff");
        client->SetVar(Q9Tag::v_data, result);
        client->InvokeConfirm(*answer);
    }
    client->ReportHandlerError(e);
}
