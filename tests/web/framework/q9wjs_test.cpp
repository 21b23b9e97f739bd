/*
 * Builds page script text with q9wJs and compares it with exact strings or telling fragments. Each
 * test uses its own builder, because the writers append to one text in the order they are called
 * and Text() returns all of it.
 */
#include "web/framework/q9wjs.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Js, Writers)
{
    q9wJs js;
    js.ScriptStart("1.2").GoFunction().ScriptEnd();
    EXPECT_EQ(std::string(js.Text()),
              "<script language=\"JavaScript1.2\">\n"
              "function go(selId) {\n\tlocation = selId.options[selId.selectedIndex].value;\n}\n\n"
              "</script>\n");
    q9wJs plain;
    plain.ScriptStart();
    EXPECT_EQ(std::string(plain.Text()), "<script language=\"JavaScript\">\n");
}

TEST(Js, SetCheckedValueHandlesOneButtonAndAGroup)
{
    q9wJs js;
    js.SetCheckedValueFunction();
    std::string text = js.Text();
    // Position 0 shows that the null check comes first, before either branch touches radioObj.
    EXPECT_EQ(text.find("function setCheckedValue(radioObj, newValue) {\n\tif (!radioObj)\n"
                        "\t\treturn;\n"),
              0u);
    EXPECT_NE(text.find("radioObj.checked = (radioObj.value == newValue.toString());"),
              std::string::npos);
    EXPECT_NE(text.find("radioObj[i].checked = false;"), std::string::npos);
}

// The label is text: it cannot end the script's string literal or the
// button's attribute.
TEST(Js, ClearTextButtonKeepsItsLabelInside)
{
    q9wJs js;
    js.ClearTextButton("document.forms['f'].q9", "Clear 'it' \"now\" </script>");
    std::string text = js.Text();
    EXPECT_EQ(text.find("<!--\nfunction clearText(field) {\n\tfield.value = \"\";\n}\n"
                        "document.write('"),
              0u)
        << text;
    // The closing `');`, newline, `//-->` and newline make exactly 10 characters.
    EXPECT_EQ(text.substr(text.size() - 10), "');\n//-->\n");
    // Skips the 16 characters of `document.write('` to leave the bare literal.
    std::string literal = text.substr(text.find("document.write('") + 16);
    literal = literal.substr(0, literal.size() - 10);
    EXPECT_EQ(literal.find_first_of("'\"<>\n"), std::string::npos) << literal;
    // The apostrophe is escaped for HTML first, then the ampersand for the script.
    EXPECT_NE(literal.find("Clear \\x26#x27;it\\x26#x27;"), std::string::npos) << literal;
}

} // namespace
