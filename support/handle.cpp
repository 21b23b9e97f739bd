#include "support/handle.h"

#include "support/debug.h"
#include "support/msgs.h"

LastChance::~LastChance()
{
    if (!handle)
        return;
    Q9DEBUG(DT_HANDLE, 1) q9debug.Printf("finish handle %s\n", handle->name.Text());
    handle->anyErrors |= isError;
    handle->object = nullptr;
}

HandleTable::~HandleTable()
{
    for (int i = 0; i < count; ++i)
        delete entries[i].object; // detaches itself
}

HandleEntry *HandleTable::Find(const StrPtr *name, Error *e)
{
    for (int i = 0; i < count; ++i)
        if (!strcmp(entries[i].name.Text(), name->Text()))
            return &entries[i];
    if (e)
        e->Set(MsgOs::NoSuch) << name;
    return nullptr;
}

void HandleTable::Install(const StrPtr *name, LastChance *obj, Error *e)
{
    Q9DEBUG(DT_HANDLE, 1) q9debug.Printf("set handle %s\n", name->Text());

    // The name's own entry first, so that a name never has two entries;
    // then the first free one; then a new one.
    HandleEntry *entry = Find(name, nullptr);
    for (int i = 0; !entry && i < count; ++i)
        if (entries[i].IsFree())
            entry = &entries[i];
    if (!entry) {
        if (count == kMaxHandles) {
            e->Set(MsgOs::TooMany) << name;
            return;
        }
        entry = &entries[count++];
        entry->anyErrors = 0;
    }

    // An object replaced under the name, or moved from another name, is
    // no longer the table's: detach it so that its end touches nothing.
    if (entry->object && entry->object != obj)
        entry->object->handle = nullptr;
    if (obj->handle && obj->handle != entry)
        obj->handle->object = nullptr;

    entry->name.Set(name);
    entry->object = obj;
    obj->handle = entry;
}

LastChance *HandleTable::Get(const StrPtr *name, Error *e)
{
    Q9DEBUG(DT_HANDLE, 1) q9debug.Printf("get handle %s\n", name->Text());
    HandleEntry *entry = Find(name, e);
    if (!entry)
        return nullptr;
    if (!entry->object) {
        if (e)
            e->Set(MsgOs::Deleted) << name;
        ++entry->anyErrors;
        return nullptr;
    }
    return entry->object;
}

LastChance *HandleTable::Object(const StrPtr *name)
{
    HandleEntry *entry = Find(name, nullptr);
    return entry ? entry->object : nullptr;
}

int HandleTable::AnyErrors(const StrPtr *name)
{
    HandleEntry *entry = Find(name, nullptr);
    int n = entry ? entry->anyErrors : 0;
    if (entry)
        entry->anyErrors = 0;
    Q9DEBUG(DT_HANDLE, 1) q9debug.Printf("anyError handle %s = %d\n", name->Text(), n);
    return n;
}

void HandleTable::SetError(const StrPtr *name, Error *e)
{
    HandleEntry *entry = Find(name, nullptr);
    if (entry) {
        entry->anyErrors = 1;
        return;
    }
    // Leave a free-standing record of the failure under the name.
    LastChance temp;
    Error full;
    Install(name, &temp, &full);
    entry = Find(name, e);
    if (entry)
        entry->anyErrors = 1;
}
