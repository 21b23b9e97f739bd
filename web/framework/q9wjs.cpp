/*
 * Appends fixed pieces of inline JavaScript, and the script tags around them, to the writer's own
 * text. No state but that text is kept between calls, so the caller sets the order: opening tag,
 * function writers, closing tag.
 */
#include "web/framework/q9wjs.h"

#include "web/server/q9wstrbuf.h"

q9wJs::~q9wJs() = default;

q9wJs &q9wJs::ScriptStart(const char *version)
{
    *this << "<script language=\"JavaScript";
    if (version) {
        q9wStrBuf v;
        v.HtmlAttribute(StrRef(version));
        *this << v;
    }
    *this << "\">\n";
    return *this;
}

q9wJs &q9wJs::ScriptEnd()
{
    *this << "</script>\n";
    return *this;
}

q9wJs &q9wJs::ClearTextButton(const char *field, const char *label)
{
    // The button's HTML is built whole, then handed to document.write as
    // one string literal, so no text of it can end the literal.
    q9wStrBuf labelHtml, fieldAttr, labelAttr;
    labelHtml.HtmlEscape(StrRef(label), 0, 0);
    labelAttr.HtmlAttribute(labelHtml);
    // The browser decodes the attribute before it runs the click code, so the field expression
    // arrives there as the caller wrote it.
    fieldAttr.HtmlAttribute(StrRef(field));
    StrBuf button;
    button << "<input type=\"button\" value=\"" << labelAttr << "\" onClick=\"clearText("
           << fieldAttr << ")\">";
    q9wStrBuf literal;
    // The string escaping comes last because it is the outermost layer: the browser undoes it
    // first, then the attribute's.
    literal.JsString(button);
    *this << "<!--\n"
          << "function clearText(field) {\n"
          << "\tfield.value = \"\";\n"
          << "}\n"
          << "document.write('" << literal << "');\n"
          << "//-->\n";
    return *this;
}

// A lone button has no length, so it is compared directly. In a group each button is cleared
// before its test, so a value matching none leaves the group unchecked. newValue must not be null,
// as toString is called on it.
q9wJs &q9wJs::SetCheckedValueFunction()
{
    *this << "function setCheckedValue(radioObj, newValue) {\n"
          << "\tif (!radioObj)\n"
          << "\t\treturn;\n"
          << "\tvar radioLength = radioObj.length;\n"
          << "\tif (radioLength == undefined) {\n"
          << "\t\tradioObj.checked = (radioObj.value == newValue.toString());\n"
          << "\t\treturn;\n"
          << "\t}\n"
          << "\tfor (var i = 0; i < radioLength; i++) {\n"
          << "\t\tradioObj[i].checked = false;\n"
          << "\t\tif (radioObj[i].value == newValue.toString())\n"
          << "\t\t\tradioObj[i].checked = true;\n"
          << "\t}\n"
          << "}\n";
    return *this;
}

q9wJs &q9wJs::GoFunction()
{
    *this << "function go(selId) {\n"
          << "\tlocation = selId.options[selId.selectedIndex].value;\n"
          << "}\n"
          << "\n";
    return *this;
}
