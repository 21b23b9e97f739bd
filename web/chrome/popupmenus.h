// The popup menus of objects: the target URL of an action for the
// request's current object, the URL items of the five object menus
// ("branch", "subchg", "job", "client", "label"), the submitted-changelist
// menu that status and result pages embed, the hidden menus that the rows
// of the list pages open, and the menus behind the toolbar's Actions
// button.
//
// An item's bit is the position of its action in its group of
// actiontexts.h; its label is the action's title, with "..." when the
// menu text holds one. Items of actions that browse-only mode refuses are
// left out in viewer mode and while browsing at a past revision.
#pragma once

#include <memory>

#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/server/q9wrequest.h"

class q9wHtml;

// The menu URLs of one page: what every URL of the page shares (the
// starts of absolute and relative URLs, the state links) made once.
// Valid while the request's state and path stay as they are.
class q9wMenuUrls {
  public:
    // links: the page's state links when it has them already (else made
    // here).
    explicit q9wMenuUrls(q9wRequest *request, const q9wStateLinks *links = nullptr);
    q9wMenuUrls(const q9wMenuUrls &) = delete;
    q9wMenuUrls &operator=(const q9wMenuUrls &) = delete;
    ~q9wMenuUrls();

    // out = the URL of action ac for the request's current object, in
    // double quotes: absolute ("http://" or "https://", the host, the
    // path) or relative to the page's base URL; no blank in it.
    void Url(int ac, StrBuf &out) const;
    // The same URL without the double quotes.
    void BareUrl(int ac, StrBuf &out) const;

  private:
    void AppendUrl(int ac, StrBuf &out) const;

    q9wRequest *request;
    std::unique_ptr<q9wStateLinks> ownLinks;
    const q9wStateLinks &links;
    int keepHigh;
    StrBuf absoluteStart, relativeStart;
    // The page's "bv" and "sr" query arguments, or null.
    const StrPtr *bv, *sr;
    // Scratch texts of one URL, kept from URL to URL.
    mutable StrBuf object, pathPart;
    mutable StrBufDict args;
    // The escaped link of the last object that a URL of the object alone
    // was made for, and that object.
    mutable StrBuf objectLink, objectLinkOf;
    mutable bool objectLinkMade = false;
};

// The same for a single URL.
void ActionMenuUrl(int ac, StrBuf &out, q9wRequest *request);

// One URL item each, written to the request's output (its capture buffer
// while it captures). mode: 0 go to the URL; 1 the clicked object in
// place of its object path; 2 the clicked object appended.
void WriteBranchMenuItem(int ac, q9wRequest *request, int mode);
void WriteSubmittedChangeMenuItem(int ac, q9wRequest *request, int mode);
void WriteJobMenuItem(int ac, q9wRequest *request, int mode);
void WriteClientMenuItem(int ac, q9wRequest *request, int mode);
void WriteLabelMenuItem(int ac, q9wRequest *request, int mode);

// The whole "menu_subchg" of a changelist page; changeOwner (may be null)
// is the user of the changelist, who alone may edit it.
void WriteSubmittedChangeMenu(q9wRequest *request, const char *changeOwner);

// The hidden menu that the rows of the list page of tabCode open
// (submitted changelists 43, 69, 156; branches 82; labels 77, 127; clients
// 80; jobs 107), written to the request's output; nothing for another
// code.
void WriteListMenu(q9wRequest *request, int tabCode);

// Appends to out the hidden menu "menu_" + menu of the Actions button of
// an object page over group (an ActionGroupId): every entry in position
// order as an item going to its URL, with the separators of the branch,
// label and job groups.
void ActionsPopup(q9wHtml &out, q9wRequest *request, int group, const char *menu);
void ActionsPopup(q9wHtml &out, q9wRequest *request, const q9wMenuUrls &urls, int group,
                  const char *menu);
