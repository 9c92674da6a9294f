// Just enough XML to read what the library and the reference backend send:
// elements, their text and their children. Attributes, comments, processing
// instructions and CDATA are read past; the declaration of a document type
// is refused. Element text is trimmed of surrounding white space, as the
// library indents what it serialises on Windows.
#pragma once
#include <string>
#include <vector>

namespace wqimhost {

struct XmlElement {
    std::string name;
    std::string text;  // the element's own character data, entities decoded
    std::vector<XmlElement> children;

    const XmlElement* child(const std::string& childName) const;
    // Every element of that name at any depth below, in document order.
    void findAll(const std::string& wanted, std::vector<const XmlElement*>& found) const;
    // The text of the first element of that name at any depth, or "".
    std::string textOf(const std::string& wanted) const;
};

// False when the text is not one well-formed element (and nothing else).
bool parseXml(const std::string& utf8, XmlElement& root);

std::string xmlEscape(const std::string& text);

} // namespace wqimhost
