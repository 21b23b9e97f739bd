// A form of a page read as a browser reads it before a post: the fields
// it would send, in the order of the page, with their values as text
// (character references resolved), and the body a browser posts for them
// (application/x-www-form-urlencoded, line ends of text areas as CR LF).
//
//     FormFields form = FormFields::Read(page, "spec");
//     form.Set("Description", "Edited.\n");
//     HttpAnswer a = Post(form.action, form.Body(), ...);
//
// What a browser sends: text, hidden and password inputs always (an
// input without a value sends the empty text); check boxes and radio
// buttons only when ticked ("on" without a value); a text area's text
// without the one line end that follows its start tag; a select list's
// selected option (the first when none is), its value or else its text,
// and every selected option of a list of several choices ("multiple");
// never a submit button (the caller adds the one it presses), nor a field
// without a name or a disabled one.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/webharness.h"

struct FormFields {
    std::string action; // the form's action, as the page wrote it (resolved)
    std::vector<std::pair<std::string, std::string>> fields;
    bool found = false;

    // The text of HTML with its character references resolved.
    static std::string Text(const std::string &html)
    {
        std::string out;
        for (size_t i = 0; i < html.size(); ++i) {
            size_t semi = html[i] == '&' ? html.find(';', i) : std::string::npos;
            if (semi == std::string::npos || semi - i > 10) {
                out += html[i];
                continue;
            }
            std::string ref = html.substr(i + 1, semi - i - 1);
            long code = -1;
            if (ref == "lt")
                code = '<';
            else if (ref == "gt")
                code = '>';
            else if (ref == "amp")
                code = '&';
            else if (ref == "quot")
                code = '"';
            else if (ref == "apos")
                code = '\'';
            else if (ref == "nbsp")
                code = 0xA0;
            else if (ref.size() > 1 && ref[0] == '#')
                code = (ref[1] == 'x' || ref[1] == 'X') ? strtol(ref.c_str() + 2, nullptr, 16)
                                                        : strtol(ref.c_str() + 1, nullptr, 10);
            if (code < 0) {
                out += html[i];
                continue;
            }
            AppendUtf8(out, code);
            i = semi;
        }
        return out;
    }

    // The text of a page as a browser shows it: its tags left out, its
    // character references resolved.
    static std::string Shown(const std::string &html)
    {
        std::string text;
        for (size_t i = 0; i < html.size(); ++i) {
            if (html[i] != '<') {
                text += html[i];
                continue;
            }
            size_t end = html.find('>', i);
            if (end == std::string::npos)
                break;
            i = end;
        }
        return Text(text);
    }

    // The fields of the form named name (the first form when name is
    // empty) of page.
    static FormFields Read(const std::string &page, const std::string &name = "")
    {
        FormFields form;
        size_t start = 0;
        for (;;) {
            start = FindTag(page, "form", start);
            if (start == std::string::npos)
                return form;
            if (name.empty() || Attr(page, start, "name") == name)
                break;
            ++start;
        }
        form.found = true;
        form.action = Attr(page, start, "action");
        size_t end = FindTag(page, "/form", start);
        std::string html =
            page.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
            std::string tag = TagName(html, at);
            if (tag == "input")
                form.Input(html, at);
            else if (tag == "textarea")
                at = form.TextArea(html, at);
            else if (tag == "select")
                at = form.Select(html, at);
        }
        return form;
    }

    // The value of the first field of that name; "(absent)" without one.
    std::string Get(const std::string &name) const
    {
        for (const auto &f : fields)
            if (f.first == name)
                return f.second;
        return "(absent)";
    }
    bool HasField(const std::string &name) const { return Get(name) != "(absent)"; }
    // Every value of that name in sorted order, joined by blanks ("" when
    // there is none): the ticked boxes of a group, the selected options.
    std::string Joined(const std::string &name) const
    {
        std::vector<std::string> values = All(name);
        std::sort(values.begin(), values.end());
        std::string out;
        for (const std::string &v : values)
            out += (out.empty() ? "" : " ") + v;
        return out;
    }
    // Every value of that name, in order.
    std::vector<std::string> All(const std::string &name) const
    {
        std::vector<std::string> out;
        for (const auto &f : fields)
            if (f.first == name)
                out.push_back(f.second);
        return out;
    }
    // Replaces the value of the first field of that name (as a user types
    // it), or adds the field.
    void Set(const std::string &name, const std::string &value)
    {
        for (auto &f : fields)
            if (f.first == name) {
                f.second = value;
                return;
            }
        fields.emplace_back(name, value);
    }

    // The body a browser posts: each field URL-encoded as name=value,
    // joined by "&", a text area's line ends as CR LF; then extra as it
    // stands (the pressed button, say "&save=Save").
    std::string Body(const std::string &extra = "") const
    {
        std::string body;
        for (const auto &f : fields) {
            if (!body.empty())
                body += '&';
            body += FormEncode(f.first) + "=" + FormEncode(Crlf(f.second));
        }
        return body + extra;
    }

    // The target a post of the form goes to: its action resolved against
    // the target (path and query) of the page that holds it.
    std::string Target(const std::string &page) const
    {
        if (!action.empty() && action[0] == '/')
            return action;
        std::string path = page.substr(0, page.find('?'));
        if (!action.empty() && action[0] == '?')
            return path + action;
        return path.substr(0, path.rfind('/') + 1) + action;
    }

  private:
    static void AppendUtf8(std::string &out, long code)
    {
        if (code < 0x80) {
            out += (char)code;
        } else if (code < 0x800) {
            out += (char)(0xC0 | (code >> 6));
            out += (char)(0x80 | (code & 0x3F));
        } else {
            out += (char)(0xE0 | (code >> 12));
            out += (char)(0x80 | ((code >> 6) & 0x3F));
            out += (char)(0x80 | (code & 0x3F));
        }
    }

    static std::string Crlf(const std::string &text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                out += '\r';
            out += text[i];
        }
        return out;
    }

    static std::string Lower(std::string s)
    {
        for (char &c : s)
            c = (char)tolower((unsigned char)c);
        return s;
    }

    // The name of the tag at at ("/form" for an end tag), in lower case.
    static std::string TagName(const std::string &html, size_t at)
    {
        size_t end = at + 1;
        while (end < html.size() && (isalnum((unsigned char)html[end]) || html[end] == '/'))
            ++end;
        return Lower(html.substr(at + 1, end - at - 1));
    }

    static size_t FindTag(const std::string &html, const std::string &name, size_t from)
    {
        for (size_t at = html.find('<', from); at != std::string::npos; at = html.find('<', at + 1))
            if (TagName(html, at) == name)
                return at;
        return std::string::npos;
    }

    // The attributes of the tag at at: name (lower case) and value (text);
    // a bare attribute has the value "".
    static std::vector<std::pair<std::string, std::string>> Attrs(const std::string &html,
                                                                  size_t at)
    {
        std::vector<std::pair<std::string, std::string>> out;
        size_t p = at + 1;
        while (p < html.size() && !isspace((unsigned char)html[p]) && html[p] != '>')
            ++p;
        for (;;) {
            while (p < html.size() && isspace((unsigned char)html[p]))
                ++p;
            if (p >= html.size() || html[p] == '>' || html[p] == '/')
                return out;
            size_t nameEnd = p;
            while (nameEnd < html.size() && !isspace((unsigned char)html[nameEnd]) &&
                   html[nameEnd] != '=' && html[nameEnd] != '>')
                ++nameEnd;
            std::string name = Lower(html.substr(p, nameEnd - p));
            p = nameEnd;
            std::string value;
            if (p < html.size() && html[p] == '=') {
                ++p;
                if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
                    size_t close = html.find(html[p], p + 1);
                    value = Text(html.substr(p + 1, close - p - 1));
                    p = close + 1;
                } else {
                    size_t valueEnd = p;
                    while (valueEnd < html.size() && !isspace((unsigned char)html[valueEnd]) &&
                           html[valueEnd] != '>')
                        ++valueEnd;
                    value = Text(html.substr(p, valueEnd - p));
                    p = valueEnd;
                }
            }
            out.emplace_back(name, value);
        }
    }

    static bool HasAttr(const std::string &html, size_t at, const std::string &name)
    {
        for (const auto &a : Attrs(html, at))
            if (a.first == name)
                return true;
        return false;
    }

    static std::string Attr(const std::string &html, size_t at, const std::string &name)
    {
        for (const auto &a : Attrs(html, at))
            if (a.first == name)
                return a.second;
        return "";
    }

    void Input(const std::string &html, size_t at)
    {
        std::string type = Lower(Attr(html, at, "type"));
        std::string name = Attr(html, at, "name");
        if (name.empty() || HasAttr(html, at, "disabled"))
            return;
        if (type == "submit" || type == "button" || type == "image" || type == "reset" ||
            type == "file")
            return;
        if (type == "checkbox" || type == "radio") {
            if (!HasAttr(html, at, "checked"))
                return;
            fields.emplace_back(name, HasAttr(html, at, "value") ? Attr(html, at, "value") : "on");
            return;
        }
        fields.emplace_back(name, Attr(html, at, "value"));
    }

    size_t TextArea(const std::string &html, size_t at)
    {
        size_t open = html.find('>', at);
        size_t close = FindTag(html, "/textarea", open);
        if (open == std::string::npos || close == std::string::npos)
            return html.size();
        std::string name = Attr(html, at, "name");
        std::string text = html.substr(open + 1, close - open - 1);
        if (text.compare(0, 2, "\r\n") == 0)
            text.erase(0, 2);
        else if (text.compare(0, 1, "\n") == 0)
            text.erase(0, 1);
        if (!name.empty() && !HasAttr(html, at, "disabled"))
            fields.emplace_back(name, Text(text));
        return close;
    }

    size_t Select(const std::string &html, size_t at)
    {
        std::string name = Attr(html, at, "name");
        bool multiple = HasAttr(html, at, "multiple");
        size_t close = FindTag(html, "/select", at);
        if (close == std::string::npos)
            close = html.size();
        std::string first;
        std::vector<std::string> chosen;
        bool any = false;
        for (size_t o = FindTag(html, "option", at); o != std::string::npos && o < close;
             o = FindTag(html, "option", o + 1)) {
            std::string value;
            if (HasAttr(html, o, "value")) {
                value = Attr(html, o, "value");
            } else {
                size_t textStart = html.find('>', o) + 1;
                size_t textEnd = html.find('<', textStart);
                value = Trim(Text(html.substr(textStart, textEnd - textStart)));
            }
            if (!any)
                first = value;
            any = true;
            if ((multiple || chosen.empty()) && HasAttr(html, o, "selected"))
                chosen.push_back(value);
        }
        // A list of one choice posts its first option when none is
        // selected; a list of several choices posts only those selected.
        if (chosen.empty() && any && !multiple)
            chosen.push_back(first);
        if (!name.empty() && !HasAttr(html, at, "disabled"))
            for (const std::string &value : chosen)
                fields.emplace_back(name, value);
        return close;
    }

    static std::string Trim(const std::string &s)
    {
        size_t b = s.find_first_not_of(" \t\r\n");
        size_t e = s.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? "" : s.substr(b, e - b + 1);
    }
};
