// Documents that try to make a parser read files or the network, expand
// entities without bound or run out of stack.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "MachineFolders.h"

namespace wqim::test {

constexpr char16_t kSecret[] = u"TOPSECRET-4711";

// A file holding kSecret, and a document type definition whose entity
// "leak" holds it too; each named by a file URL.
class SecretFile {
public:
    SecretFile();
    const std::u16string& url() const { return url_; }
    const std::u16string& dtdUrl() const { return dtdUrl_; }

private:
    TempFolder folder_;
    std::u16string url_;
    std::u16string dtdUrl_;
};

// "<!DOCTYPE root [...]>" declaring l0 = "lol" and l<n> = three times l<n-1>,
// and the root element holding content around "&l<levels>;".
std::u16string exponentialEntities(const std::u16string& root, int levels, const std::u16string& before = u"",
                                   const std::u16string& after = u"");

// levels nested "a" elements around inner.
std::u16string nestedElements(std::size_t levels, const std::u16string& inner = u"");

struct HostileDocument {
    const char* what;
    std::u16string text;
};

// The document element is root; its content is before, the hostile part
// (an entity reference, deep nesting, unpaired surrogates), then after. A
// parser that processes no document type and bounds the depth refuses all.
std::vector<HostileDocument> hostileDocuments(const SecretFile& secret, const std::u16string& root,
                                              const std::u16string& before = u"", const std::u16string& after = u"");

} // namespace wqim::test
