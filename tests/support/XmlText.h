// Serialised documents compared by structure: each DOM component picks its
// own declaration, line breaks and form of an empty element.
#pragma once
#include <string>

namespace wqim::test {

// The markup without its XML declaration, without white space between tags
// and with every empty element written as <name .../>.
std::u16string compactXml(const std::u16string& markup);

} // namespace wqim::test
