/*
 * Brings serialised XML into one comparable form by successive regular-expression passes over its
 * UTF-8 text and a final trim.
 */
#include "XmlText.h"

#include <regex>

#include "MachineFolders.h"

namespace wqim::test {

std::string canonicalXml(const std::u16string& markup) {
    std::string text = utf8(markup);
    text = std::regex_replace(text, std::regex(R"(<\?xml[^?]*\?>)"), "");
    text = std::regex_replace(text, std::regex(R"(>\s+<)"), "><");
    // White space must be gone first: "<a> </a>" has become "<a></a>" by now and turns into "<a/>"
    // here.
    text = std::regex_replace(text, std::regex(R"(<([^\s/>!?]+)([^<>]*[^/<>])?></\1>)"), "<$1$2/>");
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

} // namespace wqim::test
