// The column chooser's check boxes, one by one, through the real q9web:
// unticking a box hides exactly that column (the post's new mask is the
// column's own bit), the chooser opened on that mask shows exactly that
// box unticked, posting it unchanged keeps the mask, and the folder
// listing's column menu then offers to show that column and to hide every
// other. One model server and one q9web serve the whole table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/formreader.h"
#include "tests/web/session/alicedepot.h"

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The boxes and the bits of the columns they show, as the chooser's
// documentation of the mask gives them.
const struct Box {
    const char *field;
    int bit;
} kBoxes[] = {
    {"shRev", 0x4000},      {"shType", 0x2000},   {"shNewType", 0x1000},  {"shOtherOpen", 0x800},
    {"shSize", 0x400},      {"shChg", 0x200},     {"shAction", 0x100},    {"shDate", 0x80},
    {"shTime", 0x40},       {"shYourChg", 0x20},  {"shYourAction", 0x10}, {"shOtherChg", 0x8},
    {"shOtherAction", 0x4}, {"shOtherUser", 0x2}, {"shOtherClient", 0x1},
};

// The columns of the folder listing's full column menu (ListColumnTable);
// the revision-number column has no item there.
bool InColumnMenu(int bit) { return bit != 0x4000; }

class ColumnChooserForm : public ArgTable {
  protected:
    // The chooser's form on the page of target, as a browser without
    // scripts posts it (the script-written "javascript" field left out).
    FormFields Chooser(const std::string &target)
    {
        std::string page = Page(target);
        size_t pane = page.find("BEGIN SHOW/HIDE COLS PANE");
        EXPECT_NE(pane, std::string::npos) << page;
        FormFields form = FormFields::Read(page.substr(pane == std::string::npos ? 0 : pane));
        EXPECT_TRUE(form.found) << page;
        for (auto f = form.fields.begin(); f != form.fields.end();)
            f = f->first == "javascript" ? form.fields.erase(f) : f + 1;
        return form;
    }

    // The hidden-columns mask of the state the post redirects to; -1
    // without a redirect, 0 without "hd".
    int PostedMask(const std::string &target, const FormFields &form)
    {
        HttpAnswer a = Send(form.Target(target), form.Body("&showhidecols=OK"), false);
        const std::string *location = a.Header("location");
        EXPECT_NE(location, nullptr) << a.raw;
        if (!location)
            return -1;
        size_t state = location->find("/@");
        size_t end = location->find('@', state + 2);
        std::string block = location->substr(state + 2, end - state - 2);
        size_t hd = ("&" + block).find("&hd=");
        return hd == std::string::npos ? 0 : atoi(block.c_str() + hd + 3);
    }
};

TEST_F(ColumnChooserForm, EachBoxHidesItsOwnColumn)
{
    ASSERT_TRUE(StartTable(kAliceDepot, kAsAlice));
    const std::string all = "/@md=d@//depot/?ac=199";
    for (const Box &b : kBoxes) {
        // Every box ticked with no mask; unticking one hides its column.
        FormFields form = Chooser(all);
        for (const Box &o : kBoxes)
            EXPECT_EQ(form.Get(o.field), "y") << o.field;
        form.fields.erase(std::find(form.fields.begin(), form.fields.end(),
                                    std::make_pair(std::string(b.field), std::string("y"))));
        EXPECT_EQ(PostedMask(all, form), b.bit) << b.field;

        // The chooser on that mask: only that box is unticked, and posting
        // it unchanged keeps the mask.
        std::string masked = "/@md=d&hd=" + std::to_string(b.bit) + "@//depot/?ac=199";
        FormFields shown = Chooser(masked);
        for (const Box &o : kBoxes)
            EXPECT_EQ(shown.Get(o.field), o.bit == b.bit ? "(absent)" : "y")
                << b.field << ": " << o.field;
        EXPECT_EQ(PostedMask(masked, shown), b.bit) << b.field;

        // The listing's column menu offers to show that column again and
        // to hide each other one.
        std::string listing =
            Page("/@md=d&rt=s&thv=d&M=A&hd=" + std::to_string(b.bit) + "@//depot/?ac=83");
        for (const Box &o : kBoxes) {
            if (!InColumnMenu(o.bit))
                continue;
            std::string bit = std::to_string(o.bit) + "')";
            EXPECT_EQ(Has(listing, "show=" + bit), o.bit == b.bit) << b.field << ": " << o.field;
            EXPECT_EQ(Has(listing, "hide=" + bit), o.bit != b.bit) << b.field << ": " << o.field;
        }
    }
}

// Posting the chooser unchanged keeps any mask of the columns it knows.
TEST_F(ColumnChooserForm, UnchangedPostKeepsTheMask)
{
    ASSERT_TRUE(StartTable(kAliceDepot, kAsAlice));
    for (int mask : {0, 0x41, 0x80 | 0x2000, 0x7fff, 0x4000 | 0x10}) {
        std::string target =
            "/@md=d" + (mask ? "&hd=" + std::to_string(mask) : std::string()) + "@//depot/?ac=199";
        EXPECT_EQ(PostedMask(target, Chooser(target)), mask) << target;
    }
}

} // namespace
