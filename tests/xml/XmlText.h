// Serialised documents compared by structure: each DOM component picks its
// own declaration, line breaks and form of an empty element.
#pragma once
#include <string>

namespace wqim::test {

// UTF-8 markup without an XML declaration, without white space between
// tags, and with every empty element written as <name/>. For small texts.
std::string canonicalXml(const std::u16string& markup);

} // namespace wqim::test
