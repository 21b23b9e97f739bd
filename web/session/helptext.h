// What every source of the help pages' texts shares: the guide's
// navigation bar, the title line and the macro that exports a page.
//
// Links between pages are relative ("topic?ac=21", with an anchor where
// one helps), so they work under any folder of the URL. The pages load no
// script and no image from elsewhere. A page about one page of Q9Web has
// the sections "shows" (what the page shows), "controls" (its controls
// and options), "messages" (what its messages mean) and "example".
#pragma once

#include "web/session/helppages.h"

#define HELP_NAV                                                                                   \
    "<font size=\"-1\"><b><a href=\"quickstart?ac=21\">[Getting Started]</a>&nbsp;&nbsp;"           \
    "<a href=\"howto?ac=21\">[How To...]</a>&nbsp;&nbsp;"                                          \
    "<a href=\"tips?ac=21\">[Browser Tips]</a>&nbsp;&nbsp;"                                        \
    "<a href=\"defs?ac=21\">[Glossary]</a>&nbsp;&nbsp;"                                            \
    "<a href=\"roadmap?ac=21\">[Road Map]</a></b></font><br>\n"
#define HELP_TITLE(t) "<font size=\"+1\"><b>" t "</b></font>\n"
#define HELP_PAGE(topic, title, body)                                                              \
    static const char topic##Text[] = HELP_NAV HELP_TITLE(title) body;                            \
    const char *const topic##Help = topic##Text;
