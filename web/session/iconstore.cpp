/*
 * Finds an image by scanning the table from its start, and looks the blank one up once, keeping
 * the pointer for later calls.
 */
#include "web/session/iconstore.h"

#include <cstring>

const IconImage *IconStore::Find(const StrPtr &name)
{
    for (int i = 0; i < count; ++i) {
        const IconImage &image = images[i];
        if ((size_t)name.Length() == strlen(image.name) &&
            !memcmp(name.Text(), image.name, name.Length()))
            return &image;
    }
    return nullptr;
}

const IconImage &IconStore::Blank()
{
    static const IconImage *blank = Find(StrRef("blankIcon"));
    return *blank;
}
