// The built-in help pages: the user guide, one HTML page per topic.
//
// Each page's text is exported as the topic's name followed by "Help"
// (roadmapHelp, settingsHelp, ...). A page begins with the guide's
// navigation bar (one line) and its title line; its links lead to other
// topics as "topic?ac=21", relative to the page that shows it.
#pragma once

#include "support/strbuf.h"

// The topics, in lookup order.
#define Q9W_HELP_TOPICS(X)                                                                         \
    X(actioncodes)                                                                                 \
    X(add) X(addselect) X(auth) X(arcl) X(branch) X(browsemodes) X(browseonly) X(client)           \
        X(commands) X(controlpanel) X(defs) X(delete) X(deletespec) X(describe) X(diffing) X(edit) \
            X(editbranch) X(editclient) X(editjob) X(editlabel) X(editpending) X(edituser)         \
                X(errors) X(filebrowser) X(filelog) X(filetype) X(findfiles) X(help_filetypes)     \
                    X(helper) X(launcheditor) X(howto) X(integfb) X(index) X(integpb) X(integrate) \
                        X(job) X(jobfields) X(label) X(lock) X(pathbrowser) X(pendingchangelists)  \
                            X(quickstart) X(remove) X(labelsync) X(resolve) X(result)              \
                                X(restrictfiles) X(revert) X(roadmap) X(rss) X(settings)           \
                                    X(serverinfo) X(submit) X(submittedchangelists) X(sync)        \
                                        X(tips) X(thumbnails) X(unlock) X(user) X(xml)

#define Q9W_DECLARE_HELP_PAGE(topic) extern const char *const topic##Help;
Q9W_HELP_TOPICS(Q9W_DECLARE_HELP_PAGE)
#undef Q9W_DECLARE_HELP_PAGE

struct HelpTopic {
    const char *name;
    const char *const *text;
};

// Every topic with its page, in lookup order.
extern const HelpTopic helpTopics[];
extern const int helpTopicCount;

// The page of the topic whose name equals the whole topic text (byte for
// byte, case-sensitive); null for a null topic or an unknown one.
const char *FindHelpPage(const StrBuf *topic);
