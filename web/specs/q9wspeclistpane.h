// The filtered lists of branches (action 82), client workspaces (80),
// labels (77, and 127 for the labels with files in the current path) and
// users (81).
//
// Each view runs its kind's list command into its pane; the server sends
// the whole list and the pane filters the records itself by the URL's
// parameters (a name it contains, an owner, dates of update and access,
// and the kind's flags), writing one row per record that passes. Above
// the list stands the collapsible filter block, whose form posts to the
// kind's relocation code (187, 188, 150, 189); the relocation turns the
// form into the list's parameters and keeps them in the Q9WFilters cookie.
//
// What differs between the kinds is data (q9wListKind); the panes add the
// kind's own tests, form fields and row cells.
#pragma once

#include <cstdint>

#include "support/strbuf.h"
#include "web/server/q9wstrbuf.h"
#include "web/framework/q9wpane.h"
#include "web/framework/q9wrowlinks.h"
#include "web/framework/q9wview.h"

class q9wHtml;

// The script of a row's menu arrow (q9wSpecListPane::MenuScript) for one
// menu, mask, number of spaces and text before, its fixed runs made once
// from the arrows' writer (q9wMenuHtml::WriteRowButton); a row's arrow is
// written from them with its object and number.
class q9wMenuScript {
  public:
    void Make(const char *menu, int mask, int spaces, const char *before = "");
    // Appends what MenuScript(out, object, number, menu, mask, spaces,
    // before) appends.
    void Write(StrBuf &out, const StrPtr &object, int number);

  private:
    // The runs around the object and the number's two places.
    std::vector<StrBuf> pieces;
    StrBuf menu, before;
    int mask = -1, spaces = 0;
    // An object escaped for the script's link, kept from arrow to arrow.
    q9wStrBuf kept;
};

// One kind of list.
struct q9wListKind {
    const char *marker;        // "BRANCHES": the pane's comments
    const char *title;         // the title row
    int stateBit;              // the filter block's bit of Q9WStates
    const char *blockLabel;    // the block's label and heading
    const char *blockHeading;
    int postCode;              // where the filter form posts
    char letter;               // the parameters' first letter
    const char *nameLabel;     // the name field's label
    const char *nameField;     // the record's name
    int nameAction;            // the page of one record
    const char *menu;          // the row menu, or null
    const char *emptyText;
    const char *const *columns; // the headings after the name, null-ended
    const char *firstSpacer;   // the first header cell's spacer: "5" or "18" wide
};

class q9wSpecListPane : public q9wPane {
  public:
    q9wSpecListPane(q9wView *view, q9wRequest *request, const q9wListKind &kind);

    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    int RecordsAreRows() override { return 1; }
    void EndPane() override;

    void WriteFilter();
    // The description of the active filter, as text.
    void FilterNote(StrBuf &out);

    // The script that writes a row's menu arrow: showMenu(object,
    // "m" + number, menu, mask, ""), the object escaped for each level it
    // passes (a script string in a link written by document.write);
    // spaces non-breaking blanks in the link.
    static void MenuScript(StrBuf &out, const StrPtr &object, int number, const char *menu,
                           int mask, int spaces, const char *before = "");

    // Whether a record's date text passes a date filter: "-" before (a
    // whole day with 11 characters, else up to the text), "_" on or in,
    // no prefix that day or after (or, for a shorter text, its first
    // characters at or after it).
    static bool DatePasses(const char *filter, const char *date);

    int rowCount = 0;
    int menuCount = 0;
    int flags = 0;
    int matched = 0;
    StrBuf nameFilter;
    StrBuf ownerFilter;
    StrBuf updatedFilter;
    StrBuf accessedFilter;

  protected:
    // The parameter of the kind: letter + suffix ("nm", "ow", "du", ...).
    const StrPtr *Param(const char *suffix);
    // The same, HTML-escaped.
    void EscapedParam(const char *suffix, StrBuf &out);
    // The user that the flag's bit 1 or the owner filter names, as text
    // or HTML-escaped.
    void OwnerShown(StrBuf &out, int escape);
    // The link to the page of name (no object for an empty name).
    void RecordLink(const char *name, int action, StrBuf &out);
    // The state link every row's link begins with (made at the first).
    StrBuf linkBase;
    // The rows' links.
    q9wRowLinks rowLinks;
    // A row's start (plain and alternate) and its spacer row's end.
    StrBuf rowStart[2], rowGapTag;
    // The rows' dates, a keeper a column.
    q9wListDate updateDates, accessDates;
    // Where Field expands a template (kept from field to field).
    q9wStrBuf fieldText;
    // The menu arrow of the row's name cell.
    void MenuArrow(const StrPtr &name, int mask, StrBuf &out);
    // The arrows' runs for a mask, made at its first row: a list's rows
    // use the whole menu and one other mask.
    q9wMenuScript &ArrowFor(int mask);
    static const int kArrows = 2;
    q9wMenuScript arrows[kArrows];
    int arrowMasks[kArrows] = {};
    int arrowsMade = 0;
    // The kind's extras.
    virtual void ReadFilters() {}
    virtual bool KindPasses(StrBufDict *) { return true; }
    virtual void NoteExtras(StrBuf &, int /* after owner */) {}
    virtual void FormExtras(q9wHtml &) {}
    virtual bool HasOwnerField() const { return true; }
    virtual bool EmptyShown() const { return rowCount == 0; }
    // The cells of the record read last (ReadRecord) after the leading
    // spacer; the name cell first.
    virtual void Cells(q9wHtml &h) = 0;
    // The header's headings (a kind may leave one out).
    virtual bool ColumnShown(int) const { return true; }

    // The name's link and its menu arrow, whose mask is lockedMask for a
    // locked spec of another user; options receives the spec's options.
    void LockedNameCell(int lockedMask, q9wHtml &h, StrBuf &options);
    // The owner's link and the date of last access, each ending its cell.
    void OwnerCell(q9wHtml &h);
    void AccessCell(q9wHtml &h);
    // "spacer, cell" for the next field of a row.
    static void NextCell(q9wHtml &h, int nowrap = 0);
    // The value of a template over the record.
    void Field(const char *templ, StrBufDict *record, StrBuf &out);

    // The record's fields that rows read, found in one pass over the
    // record (the first pair of each name) before its row is written.
    enum { kName, kOwner, kHost, kRoot, kUpdate, kAccess, kDescription, kOptions, kEmail,
           kFullName, kFields };
    void ReadRecord(StrBufDict *record);
    // A field's value, or null when the record has none.
    const StrPtr *Value(int field) const { return found[field] ? &values[field] : nullptr; }
    // A field's value HTML-escaped (nothing when the record has none),
    // then the text after it.
    void Text(int field, StrBuf &out, const char *after = "");

    const q9wListKind &kind;

  private:
    StrRef values[kFields];
    bool found[kFields] = {};
    // The fields' names and their keys, made at the first record.
    const char *fieldNames[kFields] = {};
    uint32_t fieldKeys[kFields] = {};
    int fieldLengths[kFields] = {};

    void Header(q9wHtml &h);
    void DateRow(q9wHtml &h, const char *label, const char *radio, const char *ids,
                 const char *suffix);
    void DateNote(StrBuf &out, const char *word, const char *suffix);
    bool CommonPasses(StrBufDict *record);
};

class q9wBranchesPane : public q9wSpecListPane {
  public:
    q9wBranchesPane(q9wView *view, q9wRequest *request);

    // The row menu's mask for a locked branch of another user.
    const int lockedMask;

  protected:
    void Cells(q9wHtml &h) override;
};

class q9wClientsPane : public q9wSpecListPane {
  public:
    q9wClientsPane(q9wView *view, q9wRequest *request);

    StrBuf hostFilter;

  protected:
    void ReadFilters() override;
    bool KindPasses(StrBufDict *record) override;
    void NoteExtras(StrBuf &out, int afterOwner) override;
    void FormExtras(q9wHtml &h) override;
    void Cells(q9wHtml &h) override;

  private:
    // The browser may use a client of this host, owner and root.
    bool Usable();
};

class q9wLabelsPane : public q9wSpecListPane {
  public:
    // The longest description a row shows, in escaped bytes.
    static const int kMaxDescription = 4096;

    q9wLabelsPane(q9wView *view, q9wRequest *request);

    // The row menu's mask for a locked label of another user.
    const int lockedMask;

  protected:
    void NoteExtras(StrBuf &out, int afterOwner) override;
    void FormExtras(q9wHtml &h) override;
    bool EmptyShown() const override { return !matched; }
    void Cells(q9wHtml &h) override;
};

class q9wUsersPane : public q9wSpecListPane {
  public:
    q9wUsersPane(q9wView *view, q9wRequest *request);

  protected:
    bool HasOwnerField() const override { return false; }
    bool ColumnShown(int column) const override;
    void Cells(q9wHtml &h) override;

  private:
    // The e-mail column: a local browser, or the addresses not hidden (-s x).
    bool EmailShown() const;
};

// The list pages.
class q9wSpecListView : public q9wView {
  public:
    q9wSpecListView(q9wRequest *request, const char *title, const char *helpTopic);
    void MenuPane() override;

  private:
    const char *helpTopic;
};

class q9wBranchesView : public q9wSpecListView {
  public:
    explicit q9wBranchesView(q9wRequest *request);
    void Body() override;
};

class q9wClientsView : public q9wSpecListView {
  public:
    explicit q9wClientsView(q9wRequest *request);
    void Body() override;
};

class q9wLabelsView : public q9wSpecListView {
  public:
    explicit q9wLabelsView(q9wRequest *request);
    void Body() override;
};

class q9wUsersView : public q9wSpecListView {
  public:
    explicit q9wUsersView(q9wRequest *request);
    void Body() override;
};
