// The Settings form's radio buttons and check boxes over the values the
// state can hold: the form checks and ticks exactly what the page's state
// says, and saving it unchanged leads to a page with that same state, for
// a local and a remote browser. One model server and one q9web serve the
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/web/argtable.h"
#include "tests/web/formreader.h"
#include "tests/web/session/alicedepot.h"

namespace {

struct Row {
    const char *state; // the state block of the Settings page
    // The values the form posts ("" for a box not ticked).
    std::map<std::string, std::string> choices;
    // The state the saved form leads to must carry these ("name=value")
    // and lack these ("name").
    std::vector<std::string> carries, lacks;
};

// From the Settings form: "arclRadio" on with a revision specifier; the
// diff groups by the letters of dw (w, b, l: diffFlag; c, O, n, u, s:
// diffOutFlag), dl and rw; the thumbnail size by thz; a box per setting
// (thw, thm, thb, thx, lno, jf; M's letters c, h, o). Saving sets each key
// from its control.
const Row kRows[] = {
    {"md=d",
     {{"arclRadio", "off"},
      {"diffFlag", "none"},
      {"diffOutFlag", "none"},
      {"diffLiWrap", "default"},
      {"resFlag", "none"},
      {"thumbSize", "none"},
      {"thumbWrap", ""},
      {"showLineNo", ""},
      {"showQ9Cmds", ""}},
     {},
     {"sr", "dw", "dl", "rw", "thz", "thw", "thm", "thb", "thx", "lno", "jf", "M", "pc", "thc"}},
    {"md=d&sr=2024/01/02&dw=bc&dc=7&dl=m&rw=dw&thz=m&thm=y&thb=y&jf=y",
     {{"arclRadio", "on"},
      {"atVal", "2024/01/02"},
      {"diffFlag", "b"},
      {"diffOutFlag", "c"},
      {"contextLines", "7"},
      {"diffLiWrap", "m"},
      {"resFlag", "dw"},
      {"thumbSize", "m"},
      {"thumbMag", "y"},
      {"thumbBorder", "y"},
      {"fixesAlways", "y"},
      {"thumbWrap", ""}},
     {"sr=2024/01/02", "dw=bc", "dc=7", "dl=m", "rw=dw", "thz=m", "thm=y", "thb=y", "jf=y"},
     {"thw", "lno", "M"}},
    {"md=d&dw=lO&dl=n&rw=db&thz=s&thw=y&thx=y&lno=y&M=cho&thc=3&pc=2048",
     {{"diffFlag", "l"},
      {"diffOutFlag", "O"},
      {"diffLiWrap", "n"},
      {"resFlag", "db"},
      {"thumbSize", "s"},
      {"thumbWrap", "y"},
      {"thumbNoCSS", "y"},
      {"showLineNo", "y"},
      {"showQ9Cmds", "y"},
      {"showContentHist", "y"},
      {"oldAnnotate", "y"},
      {"thumbCols", "3"},
      {"contentLimit", "2048"}},
     {"dw=lO", "dl=n", "rw=db", "thz=s", "thw=y", "thx=y", "lno=y", "M=cho", "thc=3", "pc=2048"},
     {"sr", "jf", "thm"}},
    {"md=d&dw=wn", {{"diffFlag", "w"}, {"diffOutFlag", "n"}}, {"dw=wn"}, {"dl", "rw"}},
    {"md=d&dw=u&M=h",
     {{"diffFlag", "none"}, {"diffOutFlag", "u"}, {"showContentHist", "y"}, {"showQ9Cmds", ""}},
     {"dw=u", "M=h"},
     {}},
    {"md=d&dw=s&hd=12",
     {{"diffFlag", "none"}, {"diffOutFlag", "s"}, {"hideCols", "12"}},
     {"dw=s", "hd=12"},
     {}},
};

class SettingsFormChoices : public ArgTable {};

TEST_F(SettingsFormChoices, FormHoldsTheStateAndSavingItUnchangedKeepsIt)
{
    ASSERT_TRUE(StartTable(kAliceDepot, kAsAlice));
    for (bool remote : {false, true}) {
        for (const Row &r : kRows) {
            std::string target = std::string("/@") + r.state + "@//depot/?ac=79";
            std::string name = RowName(target, remote, "");
            std::string page = Page(target, remote);
            FormFields form = FormFields::Read(page, "spec");
            ASSERT_TRUE(form.found) << name << "\n" << page;
            for (const auto &c : r.choices)
                EXPECT_EQ(form.Joined(c.first), c.second) << name << ": " << c.first;
            HttpAnswer a = Send(form.Target(target), form.Body("&save=Save"), remote);
            const std::string *location = a.Header("location");
            ASSERT_NE(location, nullptr) << name << "\n" << a.raw;
            std::vector<std::string> state = AddressArguments(*location);
            for (const std::string &c : r.carries)
                EXPECT_TRUE(Carries(state, c)) << name << ": " << c << " in " << *location;
            for (const std::string &l : r.lacks)
                EXPECT_FALSE(Carries(state, l)) << name << ": " << l << " in " << *location;
        }
    }
}

} // namespace
