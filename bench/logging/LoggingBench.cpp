// Cost of one record's line (its message expanded, protected and laid out),
// with and without credentials to mask, of the one pass that protects a
// 120-character message next to formatting it, and of one record's way
// through the registry to a target that discards it.
#include <cstdarg>
#include <string>
#include <vector>

#include "Bench.h"
#include "logging/LogRecord.h"
#include "logging/Logger.h"
#include "logging/ShownText.h"
#include "util/Format.h"

namespace {

using namespace mira;
using wqim::bench::keep;

std::u16string padded(std::u16string text) {
    text.resize(120, u'.');
    return text;
}

const std::u16string kPlain =
    padded(u"Downloaded package 4711 of product suite into the cache folder, verified its signature and queued it ");
const std::u16string kTwoCredentials =
    padded(u"Proxy settings <proxyuser>alice</proxyuser> <proxypassword>s3cr3t-value</proxypassword> applied ok ");

// Separators, times and rates, but nothing to mask: every ':' and '=' is
// an anchor that a form looks at.
const std::u16string kAnchors =
    padded(u"Step 3: copied=412 files, skipped=0; took 12.5 s at 09:05:33, rate=3.4 MB/s, target: C:\\Suite\\Cache ");

// Addresses with ports, a path and JSON with escaped quotes, nothing to mask.
const std::u16string kAddresses = padded(
    uR"(GET https://portal.example.net:8443/api?id=7 smtp://mail.example.net:587 C:\Suite\a.json {\"id\":7} )");

// A JSON body inside a JSON string, with its credentials.
const std::u16string kEscapedJson =
    padded(uR"(response "body":"{\"username\":\"alice\",\"password\":\"s3cr3t-value\",\"ok\":true}" )");

// A caller's record, made as a logger makes it, and its line.
void recordLine(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const LogRecord record(kLevelInfo, {u"812", u"WQSetup", u"WQSetup", u"Component"},
                           RecordText<char16_t>{u"", u"", format, &args});
    keep(record.line().size());
    va_end(args);
}

void formatLine(const std::u16string& message) { recordLine(u"%s", message.c_str()); }

// What a record shows of the message: the one pass over it.
void show(const std::u16string& message) {
    std::u16string shown;
    shown.reserve(message.size());
    appendShownMessage(shown, message, TextOrigin::kCaller, defaultCredentialKeys());
    keep(shown);
}

// Formatting the message from its format, as a target does before the pass.
void formatMessage(const std::u16string& message) {
    std::u16string text = wqim::formatWide(u"%s", message.c_str());
    keep(text);
}

class DiscardingTarget : public LogTarget {
public:
    DiscardingTarget() : LogTarget(u"Bench") {}
    bool open() override { return true; }
    bool close() override { return true; }
    void write(const LogRecord& record) override { keep(record.level()); }
};

// Registers a discarding target on the logger's channel for its lifetime.
struct DispatchSetup {
    DispatchSetup() {
        LoggerRegistry::instance().addTarget(&target);
        logger.channel = u"Bench";
    }
    ~DispatchSetup() { LoggerRegistry::instance().removeTarget(&target); }
    void run() { logger.info(u"record %d of %s", 7, u"bench"); }

    DiscardingTarget target;
    Logger logger{u"Bench"};
};

} // namespace

int main(int argc, char** argv) {
    DispatchSetup dispatch;
    const std::vector<wqim::bench::Case> cases = {
        {"a record's line, plain", [] { formatLine(kPlain); }},
        {"a record's line, two credentials", [] { formatLine(kTwoCredentials); }},
        {"format a 120-character message", [] { formatMessage(kPlain); }},
        {"shownMessage, plain", [] { show(kPlain); }},
        {"shownMessage, anchors, no secret", [] { show(kAnchors); }},
        {"shownMessage, two credentials", [] { show(kTwoCredentials); }},
        {"shownMessage, addresses and paths, no secret", [] { show(kAddresses); }},
        {"shownMessage, escaped JSON, two credentials", [] { show(kEscapedJson); }},
        {"dispatch to a discarding target", [&dispatch] { dispatch.run(); }},
    };
    return wqim::bench::run(argc, argv, cases) ? 0 : 1;
}
