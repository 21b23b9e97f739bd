// The fixed texts of addresses that carry an action code, made from the
// code's name when the program is built, so that no code's number stands
// in a text: "?ac=" and the code's digits, an object's address running a
// code, a built-in icon's address, and fixed texts joined around them.
// Each is a NUL-terminated array of its exact size, so that a writer
// appends it as it would a literal.
//
//     strstr(url, kActionQuery<Ac::ViewJobs>.text)    // "?ac=" and the code's digits
//     constexpr auto kPlus = JoinTexts("<img src=\"", IconAddressOf("/plusBoxIcon"), "\">");
//     h << kPlus.text;
#pragma once

#include <cstddef>

#include "web/server/actioncodes.h"

// A text of N - 1 bytes and its NUL.
template <size_t N> struct ConstText {
    char text[N];
    static constexpr size_t length = N - 1;
};

namespace actionquery_detail {

constexpr size_t DigitCount(int code)
{
    size_t n = 1;
    for (int v = code; v >= 10; v /= 10)
        ++n;
    return n;
}

template <int Code> constexpr ConstText<4 + DigitCount(Code) + 1> MakeActionQuery()
{
    static_assert(Code >= 0, "an action code is not negative");
    ConstText<4 + DigitCount(Code) + 1> out{};
    size_t at = 0;
    for (char c : {'?', 'a', 'c', '='})
        out.text[at++] = c;
    int v = Code;
    for (size_t i = at + DigitCount(Code); i-- > at; v /= 10)
        out.text[i] = (char)('0' + v % 10);
    return out;
}

// The size of a text with its NUL, and its bytes.
template <typename T> struct TextSize;
template <size_t N> struct TextSize<char[N]> {
    static constexpr size_t value = N;
};
template <size_t N> struct TextSize<ConstText<N>> {
    static constexpr size_t value = N;
};
template <size_t N> constexpr const char *TextOf(const char (&text)[N]) { return text; }
template <size_t N> constexpr const char *TextOf(const ConstText<N> &text) { return text.text; }

} // namespace actionquery_detail

// The texts (literals and ConstTexts) one after the other, as one text.
template <typename... Parts> constexpr auto JoinTexts(const Parts &...parts)
{
    ConstText<(actionquery_detail::TextSize<Parts>::value + ... + 1) - sizeof...(Parts)> out{};
    size_t at = 0;
    auto add = [&](const char *part, size_t size) {
        for (size_t k = 0; k + 1 < size; ++k)
            out.text[at++] = part[k];
    };
    (add(actionquery_detail::TextOf(parts), actionquery_detail::TextSize<Parts>::value), ...);
    return out;
}

// "?ac=" and the digits of Code: the query of an address running Code.
template <int Code>
inline constexpr ConstText<4 + actionquery_detail::DigitCount(Code) + 1> kActionQuery =
    actionquery_detail::MakeActionQuery<Code>();

// The address of object running Code: object, then "?ac=" and the digits.
template <int Code, size_t N> constexpr auto ActionAddressOf(const char (&object)[N])
{
    return JoinTexts(object, kActionQuery<Code>);
}

// The address of a built-in icon ("/clearpixelIcon"), as
// q9wURL::IconAddress writes it.
template <size_t N> constexpr auto IconAddressOf(const char (&icon)[N])
{
    return ActionAddressOf<Ac::Icon>(icon);
}
