#include "xml/XMLParser.h"

namespace wqim {

XMLParser::XMLParser() = default;
XMLParser::~XMLParser() = default;

bool XMLParser::initWithXMLString(const std::u16string&) { return false; }
bool XMLParser::getRootNode(XMLElementRef&) { return false; }
bool XMLParser::nodeExistsXQuery(const std::u16string&) { return false; }
XMLElementRef XMLParser::getNodeForXQuery(const std::u16string&) { return {}; }
XMLNodeListRef XMLParser::getNodeListForXQuery(const std::u16string&, int32_t* count) {
    if (count)
        *count = 0;
    return {};
}
bool XMLParser::getNodeTextFromList(const XMLNodeListRef&, int32_t, std::u16string&) { return false; }
bool XMLParser::addChildToNode(const XMLElementRef&, const XMLElementRef&) { return false; }
bool XMLParser::addChildToNode(const std::u16string&, const std::u16string&, const XMLElementRef&, XMLElementRef&) {
    return false;
}
bool XMLParser::addChildToNode(const std::u16string&, const std::u16string&, const XMLElementRef&) { return false; }
bool XMLParser::getXMLString(std::u16string&) { return false; }
bool XMLParser::appendNewChild(const std::u16string&, const std::u16string&, const XMLElementRef&, XMLElementRef*) {
    return false;
}

} // namespace wqim
