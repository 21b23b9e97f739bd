// A JSON value as the browser's DevTools protocol sends it: read from
// text, asked for its members, and written back.
//
//     JsonValue m;
//     if (JsonValue::Parse(R"({"id":3,"result":{"value":"a\u00e9"}})", m))
//         m["result"]["value"].Text();   // "aé" (UTF-8)
//
// A member that is not there reads as null, so chains of [] never fail.
#pragma once

#include <map>
#include <string>
#include <vector>

class JsonValue {
  public:
    enum Kind { Null, Bool, Number, String, Array, Object };

    // The whole of text as one value (white space around it allowed).
    static bool Parse(const std::string &text, JsonValue &out);
    // text as a JSON string literal, quotes included.
    static std::string Quote(const std::string &text);

    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    bool Has(const std::string &key) const { return members.count(key) != 0; }
    const JsonValue &operator[](const std::string &key) const;
    const JsonValue &operator[](size_t i) const;
    // A string's text, or the JSON text of any other value ("" for null).
    std::string Text() const;
    // The value written as JSON.
    std::string Write() const;
};
