/*
 * Builds the error page of a page class by composing its one sentence from the class name, action
 * title and action code.
 */
#include "web/framework/q9wstandinview.h"

#include "web/chrome/actiontexts.h"
#include "web/server/q9wrequest.h"

q9wStandInView::q9wStandInView(q9wRequest *r, const char *className)
    : q9wErrorView(r, &text, 0, nullptr, nullptr)
{
    // The base got only the address of text, which is constructed after the base, so the sentence
    // can be written no earlier than here.
    Describe(className, r->action, text);
}

q9wStandInView::~q9wStandInView() = default;

void q9wStandInView::Describe(const char *className, int action, StrBuf &out)
{
    out.Clear();
    out << className << " for \"" << ActionTitle(action) << "\" (action " << action
        << ") is not available yet.";
}
