// The forms of the in-browser edit (action 175, and 176 after a save) and
// of the upload (177, and the confirmation 178), shown on the file page
// below the file's status block. The file page runs "fstat" of the file
// into the pane; a record with a client file gets the form.
//
// The edit form shows the workspace file's text (read through the file
// class of its type) in a text area, with the change-check Key (the
// digest of what was read) in a hidden field, and posts both to 176, in
// UTF-8 like the page (q9wEditText: how the text is shown). The upload
// form posts a multipart body with the file input "upfile" to 178. A
// file whose edit form could not be posted back whole (Web822FormSize)
// gets no form, but a line that names its size and the limit; so does a
// UTF-16 file whose workspace copy could not come back whole
// (q9wUtf16Copy), with a line that says why. Both
// read a file only under the client's root, and for a browser on
// another host not through a symbolic link (unless the flag L allows it).
#pragma once

#include "web/framework/q9wpane.h"

class q9wEditLocalPane : public q9wPane {
  public:
    q9wEditLocalPane(q9wView *view, q9wRequest *request);

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;

    // Markup written at the top of the form (the note of a remote browser
    // sent here instead of the local editor); null for none.
    const char *note = nullptr;
    int formShown = 0;
};

class q9wUploadLocalPane : public q9wPane {
  public:
    q9wUploadLocalPane(q9wView *view, q9wRequest *request);

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;

    int formShown = 0;
};
