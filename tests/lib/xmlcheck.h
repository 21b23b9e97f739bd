// Checks XML documents with libxml2's xmllint, the parser the tests use
// as the reference for well-formed output.
#pragma once

#include <string>
#include <vector>

// 1 when xmllint accepts every document; report receives its messages
// (and the document's number) otherwise.
int XmlWellFormed(const std::vector<std::string> &documents, std::string *report);
inline int XmlWellFormed(const std::string &document, std::string *report)
{
    return XmlWellFormed(std::vector<std::string>{document}, report);
}
