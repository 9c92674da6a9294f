// The progress message of an arbitrary record and message text. Input: the
// record's numbers as in memory (type, error, four floats, size, time: 36
// bytes), a flags byte (1: sessionID present, 2: message present), the
// sessionID up to a zero byte, then the message.
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzText.h"
#include "backend/ProgressMessage.h"
#include "xml/XMLParser.h"

namespace {

template <typename T>
T take(const uint8_t*& data, size_t& size) {
    T value{};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BackendProgressRecord record{};
    record.progressType = take<int32_t>(data, size);
    record.errorCode = take<int32_t>(data, size);
    record.overallProgressPercentage = take<float>(data, size);
    record.downloadPercentage = take<float>(data, size);
    record.installPercentage = take<float>(data, size);
    record.downloadSpeed = take<float>(data, size);
    record.sizeDownloaded = take<int64_t>(data, size);
    record.timeElapsed = take<float>(data, size);
    const uint8_t flags = take<uint8_t>(data, size);

    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t sessionSize = end ? static_cast<size_t>(end - data) : size;
    const std::u16string session = wqim::fuzz::toText(data, sessionSize);
    data += sessionSize;
    size -= sessionSize;
    if (size) {
        ++data;
        --size;
    }
    std::u16string message = wqim::fuzz::toText(data, size);
    message = message.substr(0, message.find(u'\0'));

    auto w = [](const std::u16string& s) { return reinterpret_cast<const wqim_char_t*>(s.c_str()); };
    record.sessionID = (flags & 1) ? w(session) : nullptr;
    record.genericProgressMessage = (flags & 2) ? w(message) : nullptr;

    const std::u16string xml = wqim::buildProgressMessage(record);
    // Whatever the input, the message is a document; it has all ten fields
    // unless a text held a character no document can carry.
    wqim::XMLParser check;
    int32_t fields = 0;
    if (!check.initWithXMLString(xml) || !check.nodeExistsXPath(u"/ProgressData/MsgName"))
        std::abort();
    check.getNodeListForXPath(u"/ProgressData/MsgData/*", &fields);
    const bool carried = (!(flags & 1) || wqim::fuzz::xmlCharactersOnly(session)) &&
                         (!(flags & 2) || wqim::fuzz::xmlCharactersOnly(message));
    if (carried ? fields != 10 : fields < 8)
        std::abort();
    return 0;
}
