// Documents that try to make a parser read files, expand without bound or
// run out of stack.
#pragma once
#include <fstream>
#include <string>

#include "MachineFolders.h"

namespace wqim::test {

constexpr char16_t kSecret[] = u"TOPSECRET-4711";

inline std::u16string asciiNumber(int i) {
    const std::string digits = std::to_string(i);
    return std::u16string(digits.begin(), digits.end());
}

// A file holding kSecret and the file URL that names it.
class SecretFile {
public:
    SecretFile() {
        const auto path = folder_.path() / "secret.txt";
        std::ofstream(path) << "TOPSECRET-4711";
        std::u16string p = u16(path);
        for (char16_t& c : p)
            if (c == u'\\')
                c = u'/';
        url_ = (p.compare(0, 1, u"/") == 0 ? u"file://" : u"file:///") + p;
    }
    const std::u16string& url() const { return url_; }

private:
    TempFolder folder_;
    std::u16string url_;
};

// "<!DOCTYPE root [...]>" declaring l0 = "lol" and l<n> = three times l<n-1>,
// and the root element holding content around "&l<levels>;".
inline std::u16string exponentialEntities(const std::u16string& root, int levels, const std::u16string& before = u"",
                                          const std::u16string& after = u"") {
    std::u16string s = u"<?xml version=\"1.0\"?><!DOCTYPE " + root + u" [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= levels; ++i) {
        const std::u16string p = asciiNumber(i - 1);
        s += u"<!ENTITY l" + asciiNumber(i) + u" \"&l" + p + u";&l" + p + u";&l" + p + u";\">";
    }
    return s + u"]><" + root + u">" + before + u"&l" + asciiNumber(levels) + u";" + after + u"</" + root + u">";
}

// levels nested "a" elements between before and after.
inline std::u16string deepDocument(int levels, const std::u16string& before = u"", const std::u16string& after = u"") {
    std::u16string s = before;
    s.reserve(s.size() + 7 * static_cast<std::size_t>(levels) + after.size());
    for (int i = 0; i < levels; ++i)
        s += u"<a>";
    for (int i = 0; i < levels; ++i)
        s += u"</a>";
    return s + after;
}

} // namespace wqim::test
