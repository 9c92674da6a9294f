// The request rewrite on arbitrary text: "data\x01folder\x01language", where
// a missing part is a null field.
#include <cstdlib>
#include <string>

#include "FuzzText.h"
#include "backend/RequestRewrite.h"
#include "xml/XMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string input = wqim::fuzz::toText(data, size);
    std::u16string parts[3];
    int count = 0;
    for (const char16_t c : input) {
        if (c == u'\x01' && count < 2)
            ++count;
        else
            parts[count] += c;
    }
    // The record's texts are terminated: cut each at its first terminator.
    for (std::u16string& part : parts)
        part = part.substr(0, part.find(u'\0'));

    auto w = [](const std::u16string& s) { return reinterpret_cast<const wqim_char_t*>(s.c_str()); };
    HostRequestRecord record{};
    record.name = w(u"install");
    record.data = w(parts[0]);
    record.installFolder = count >= 1 ? w(parts[1]) : nullptr;
    record.installLanguage = count >= 2 ? w(parts[2]) : nullptr;

    const std::u16string out = wqim::rewriteRequest(record);
    if (out != parts[0]) {
        // Rewritten: the result is a document again, with the flag, whatever
        // the folder and language hold.
        wqim::XMLParser check;
        if (!check.initWithXMLString(out) || !check.nodeExistsXPath(u"//RequestInfo/deleteUserPreferences"))
            std::abort();
    }
    return 0;
}
