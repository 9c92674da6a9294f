/*
 * Builds XML texts that wrap each hostile part in the caller's own root element and surrounding
 * content, so that a parser expecting that root meets the part where it reads content. The secret
 * is first written to disk, and its URLs then go into the external entity and document type
 * declarations. A SecretFile must outlive the parsing of these texts: its folder goes with it, and
 * a parser that does follow the URLs would then find nothing to leak.
 */
#include "HostileXml.h"

#include <fstream>

namespace wqim::test {
namespace {

std::u16string fileUrl(const std::filesystem::path& path) {
    std::u16string text = u16(path);
    for (char16_t& c : text)
        if (c == u'\\')
            c = u'/';
    return (text.compare(0, 1, u"/") == 0 ? u"file://" : u"file:///") + text;
}

std::u16string number(int i) { return u16(std::to_string(i)); }

} // namespace

SecretFile::SecretFile() {
    const auto path = folder_.path() / "secret.txt";
    // The stream is a temporary, closed at the end of the statement, so the whole text is written
    // before anyone gets the URL.
    std::ofstream(path) << utf8(kSecret);
    const auto dtd = folder_.path() / "external.dtd";
    // The entity holds the secret itself rather than a reference to the other file, so loading
    // this one definition is enough for "&leak;" to expand to it.
    std::ofstream(dtd) << "<!ENTITY leak '" << utf8(kSecret) << "'>";
    url_ = fileUrl(path);
    dtdUrl_ = fileUrl(dtd);
}

// Each level triples the one below, so level n expands to 3^n copies of "lol": 9 for two levels,
// and 3,486,784,401 for the 20 that hostileDocuments() asks for, from a text of a few hundred
// characters. With levels 0 the content is a single "lol".
std::u16string exponentialEntities(const std::u16string& root, int levels, const std::u16string& before,
                                   const std::u16string& after) {
    std::u16string s = u"<?xml version=\"1.0\"?><!DOCTYPE " + root + u" [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= levels; ++i) {
        const std::u16string p = number(i - 1);
        s += u"<!ENTITY l" + number(i) + u" \"&l" + p + u";&l" + p + u";&l" + p + u";\">";
    }
    return s + u"]><" + root + u">" + before + u"&l" + number(levels) + u";" + after + u"</" + root + u">";
}

std::u16string nestedElements(std::size_t levels, const std::u16string& inner) {
    std::u16string s;
    // An "<a>" and its "</a>" take 7 characters, so 100000 levels reserve 700000 at once instead
    // of growing the string again and again.
    s.reserve(7 * levels + inner.size());
    for (std::size_t i = 0; i < levels; ++i)
        s += u"<a>";
    s += inner;
    for (std::size_t i = 0; i < levels; ++i)
        s += u"</a>";
    return s;
}

std::vector<HostileDocument> hostileDocuments(const SecretFile& secret, const std::u16string& root,
                                              const std::u16string& before, const std::u16string& after) {
    // Every document but the exponential one, which brings its own root element, gets its content
    // here. An attribute text must start with its own space, since it follows the root name
    // directly.
    const auto element = [&](const std::u16string& part, const std::u16string& attributes = u"") {
        return u"<" + root + attributes + u">" + before + part + after + u"</" + root + u">";
    };
    const std::u16string doctype = u"<!DOCTYPE " + root;
    const std::u16string secretEntity = doctype + u" [<!ENTITY s SYSTEM \"" + secret.url() + u"\">]>";
    // The network cases name this machine itself, so even a parser that follows them sends nothing
    // outside. The last three documents carry no document type, so refusing document types is not
    // enough to refuse them. In the surrogate case a "y" stands between the two halves; side by
    // side they would form a valid pair.
    return {
        {"external entity", u"<?xml version=\"1.0\"?>" + secretEntity + element(u"&s;")},
        {"external entity in an attribute", secretEntity + element(u"", u" a=\"&s;\"")},
        {"external parameter entity",
         doctype + u" [<!ENTITY % p SYSTEM \"" + secret.dtdUrl() + u"\"> %p;]>" + element(u"&leak;")},
        {"external DTD", doctype + u" SYSTEM \"" + secret.dtdUrl() + u"\">" + element(u"&leak;")},
        {"external DTD over the network", doctype + u" SYSTEM \"http://127.0.0.1:9/none.dtd\">" + element(u"")},
        {"entity over the network",
         doctype + u" [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]>" + element(u"&x;")},
        {"recursive entity", doctype + u" [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>" + element(u"&a;")},
        {"internal entity", doctype + u" [<!ENTITY x 'plain'>]>" + element(u"&x;")},
        {"document type alone", doctype + u">" + element(u"")},
        {"attribute default after a comment",
         u"<?xml version=\"1.0\"?>\n<!-- c -->\n" + doctype + u" [<!ATTLIST " + root + u" a CDATA 'd'>]>" +
             element(u"")},
        {"exponential entities", exponentialEntities(root, 20, before, after)},
        {"undeclared entity", element(u"&undeclared;")},
        {"100000 levels deep", element(nestedElements(100000))},
        {"unpaired surrogates", element(std::u16string(1, char16_t(0xD800)) + u"y" + char16_t(0xDC00))},
    };
}

} // namespace wqim::test
