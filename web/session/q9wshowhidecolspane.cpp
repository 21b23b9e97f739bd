/*
 * Draws the form in which a user ticks the columns the detailed listing is to show. Body makes the
 * pane and calls WriteChooser, which reads the mask from the state, adapts it for viewers and
 * walks the groups twice, for the headings and then for the checkboxes. Both walks leave out the
 * same group, so the headings stay above their boxes. The buttons are sent midway, while the form
 * is still open.
 */
#include "web/session/q9wshowhidecolspane.h"

#include <cstdlib>

#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wurl.h"

namespace {

// The value indexes kHeadings and the loops run from Name to Others, so a new group needs a
// heading at the same place.
enum Group { Name, Size, Submitted, Yours, Others };

struct Column {
    int bit;
    const char *field;
    const char *caption;
    const char *viewerCaption; // null: the same
    Group group;
};

// Each row owns one bit: a mask of 0x600 hides shSize and shChg. Boxes within a group follow the
// order of these rows.
const Column kColumns[] = {
    {0x4000, "shRev", "Revision numbers", nullptr, Name},
    {0x2000, "shType", "File type", nullptr, Name},
    {0x1000, "shNewType", "New file type", nullptr, Name},
    {0x800, "shOtherOpen", "Also opend by", nullptr, Name},
    {0x400, "shSize", "Head rev size", nullptr, Size},
    {0x200, "shChg", "Last submitted changelist", nullptr, Submitted},
    {0x100, "shAction", "Last submitted action", nullptr, Submitted},
    {0x80, "shDate", "Date of last submit", nullptr, Submitted},
    {0x40, "shTime", "Time of last submit", nullptr, Submitted},
    {0x20, "shYourChg", "Your pending changelist", nullptr, Yours},
    {0x10, "shYourAction", "Your pending action", nullptr, Yours},
    {0x8, "shOtherChg", "Other pending changelists", nullptr, Others},
    {0x4, "shOtherAction", "Other pending actions", "Pending actions", Others},
    {0x2, "shOtherUser", "Other users", "Users", Others},
    {0x1, "shOtherClient", "Other clients", "Clients", Others},
};

const char *const kHeadings[] = {"Name", "Head Rev Size", "Last Submitted Change",
                                 "Your Pending Changes", "Other Clients' Pending Changes"};

void GrayLine(q9wHtml &h) { h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1); }

} // namespace

q9wShowHideColsPane::q9wShowHideColsPane(q9wView *v, q9wRequest *r) : q9wSpecPane(v, r, 1) {}

q9wShowHideColsPane::~q9wShowHideColsPane() = default;

void q9wShowHideColsPane::FormAction(StrBuf *out)
{
    FormUrl(Ac::ColumnChooserPost, nullptr, 1, out);
}

// Viewers have no checkbox for 0x8, so it is hidden once the three other columns of its group are.
// Then 0x8 is paired with 0x20 and 0x4 with 0x10: a bit set on either side sets the other. For
// example 0x7 becomes 0xF, then 0x2F, then 0x3F, while 0x20 becomes 0x28.
int q9wShowHideColsPane::ViewerMask(int hd)
{
    if ((hd & 0x7) == 0x7)
        hd |= 0x8;
    if (hd & 0x8)
        hd |= 0x20;
    else if (hd & 0x20)
        hd |= 0x8;
    if (hd & 0x4)
        hd |= 0x10;
    else if (hd & 0x10)
        hd |= 0x4;
    return hd;
}

void q9wShowHideColsPane::WriteChooser()
{
    // Without "hd" the mask stays 0 and every box starts ticked. The text is decimal: "1024" hides
    // the 0x400 column.
    if (const StrPtr *hd = request->state.GetVar("hd"))
        hiddenColumns = atoi(hd->Text());
    int viewer = request->viewerMode;
    if (viewer)
        hiddenColumns = ViewerMask(hiddenColumns);

    q9wHtml h;
    h.Comment("BEGIN SHOW/HIDE COLS PANE");
    StrBuf target;
    FormAction(&target);
    h.Form(target.Text());
    h.Tr().Td().Span("title") << "Show Detailed Listview Columns:";
    h.SpanEnd().TdEnd().TrEnd();
    h.Tr().Td();
    GrayLine(h);
    h.TdEnd().TrEnd();
    h.Tr().Td().Img(q9wURL::ClearPixel(), "20", "1", "", 1).TdEnd().TrEnd();

    h.Tr().Td();
    h.Table("0", "100%", "0", "1", "#7F7F7F").Tr(nullptr, nullptr, "#FFFFFF").Td();
    h.Table("0", "100%", "0", "0", "#FFFFFF");
    h.Tr(nullptr, "left", "#EEEEEE");
    bool first = true;
    for (int g = Name; g <= Others; ++g) {
        if (viewer && g == Yours)
            continue;
        if (!first) {
            h.Td() << "&nbsp;&nbsp;";
            h.Img(q9wURL::ClearPixel(), "1", "1", "", 1) << "&nbsp;&nbsp;";
            h.TdEnd();
        }
        first = false;
        h.Td().StartTag("b") << (viewer && g == Others ? "Pending Changes" : kHeadings[g]);
        h.EndTag("b").TdEnd();
    }
    h.TrEnd();
    // Five groups with four separator cells between them make 9; without the Yours group it is
    // four and three, so 7.
    int cells = viewer ? 7 : 9;
    StrBuf span;
    span << cells;
    h.Tr().Td(nullptr, nullptr, span.Text());
    GrayLine(h);
    h.TdEnd().TrEnd();

    h.Tr("top");
    first = true;
    for (int g = Name; g <= Others; ++g) {
        if (viewer && g == Yours)
            continue;
        if (!first)
            h.Td(nullptr, nullptr, nullptr, nullptr, "#7F7F7F").TdEnd();
        first = false;
        h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        for (const Column &c : kColumns) {
            if (c.group != g)
                continue;
            bool shown = !(hiddenColumns & c.bit);
            // Viewers get no box here, yet the form must still carry the column's state: the
            // hidden input sends "y" when it is shown and nothing when hidden, as a checkbox
            // would.
            if (viewer && c.bit == 0x8) {
                if (shown)
                    h.HiddenInput(c.field, "y");
                continue;
            }
            h.CheckBox(c.field, "y", shown, nullptr, c.field);
            const char *caption = viewer && c.viewerCaption ? c.viewerCaption : c.caption;
            h.Text(caption, nullptr, nullptr, nullptr, c.field);
            h.Br();
        }
        h.TdEnd();
    }
    h.TrEnd().TableEnd().TdEnd().TrEnd().TableEnd();
    h.TdEnd().TrEnd();
    h.Tr().Td().Img(q9wURL::ClearPixel(), "10", "1", "", 1).TdEnd().TrEnd();
    h.Tr().Td(nullptr, "center");
    // The text built so far has to go out first, because WriteButtons sends from a buffer of its
    // own; the centred cell stays open around the buttons.
    Send(h);

    WriteButtons();

    h.Clear();
    h.TdEnd().TrEnd();
    // The field is written by script, so only a browser that runs scripts posts it.
    h << "<script language=javascript>\n"
         "document.write(\"<Input type=hidden name='javascript' value='1'>\")\n"
         "</script>\n";
    h.FormEnd();
    h.Comment("END SHOW/HIDE COLS PANE");
    Send(h);
}

void q9wShowHideColsPane::WriteButtons()
{
    q9wHtml h;
    h.SubmitButton("showhidecols", "  OK  ") << "&nbsp;";
    h.ResetButton("Reset") << "&nbsp;";
    h.SubmitButton("pathbrowser", "Cancel");
    Send(h);
}

q9wColumnChooserView::q9wColumnChooserView(q9wRequest *r) : q9wView(r)
{
    heading.Set(ActionTitle(Ac::HideListviewColumns));
    windowTitle.Set(ActionTitle(Ac::HideListviewColumns));
}

q9wColumnChooserView::~q9wColumnChooserView() = default;

void q9wColumnChooserView::Body()
{
    q9wShowHideColsPane pane(this, request);
    pane.WriteChooser();
}

void q9wColumnChooserView::MenuPane() { WriteMenuBar("pathbrowser"); }
