/*
 * Expands the header's topic list into a table and searches it linearly by name.
 */
#include "web/session/helppages.h"

#include <cstring>

#define Q9W_HELP_ROW(topic) {#topic, &topic##Help},
const HelpTopic helpTopics[] = {Q9W_HELP_TOPICS(Q9W_HELP_ROW)};
#undef Q9W_HELP_ROW

const int helpTopicCount = sizeof helpTopics / sizeof helpTopics[0];

const char *FindHelpPage(const StrBuf *topic)
{
    if (!topic)
        return nullptr;
    // Checking for equal lengths first keeps memcmp within both texts and stops "edit" from
    // matching "editjob".
    for (const HelpTopic &t : helpTopics)
        if ((size_t)topic->Length() == strlen(t.name) &&
            !memcmp(topic->Text(), t.name, topic->Length()))
            return *t.text;
    return nullptr;
}
