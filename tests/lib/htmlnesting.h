// How a page's tables, forms and blocks nest, checked as a browser's
// parser would see them: a form lies within one cell or holds whole
// tables, a form, noscript or select never stands between the rows or
// cells of a table (a table or div there is moved out whole by the
// browser, and passes), and every end tag closes what is open at its
// place. The ends that HTML lets a page leave out (a cell's or a row's
// before the next one or before the table's end) are implied.
//
// Script, style and text-area contents, comments and the attributes are
// skipped. A fragment may start at any level: its first elements have no
// parent to check.
#pragma once

#include <string>

// "" when every element nests; else the first fault and its line.
std::string HtmlNestingFault(const std::string &html);
