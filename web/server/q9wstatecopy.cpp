#include "web/server/q9wstatecopy.h"

q9wStateCopy::q9wStateCopy(StrDict &from)
{
    StrRef name, value;
    for (int i = 0; from.VarAt(i, name, value); ++i)
        if (!FindVar(name))
            StrBufDict::PutVar(name, value);
}

void q9wStateCopy::PutVar(const StrPtr &name, const StrPtr &value)
{
    // The value may be one of this dictionary's own texts.
    StrBuf keep(value);
    while (FindVar(name))
        DropVar(name);
    StrBufDict::PutVar(name, keep);
}
