#include "RecordingTarget.h"

namespace mira::test {
namespace {

std::u16string text(const char16_t* value) { return value ? value : u"(null)"; }

} // namespace

// Without a shared journal the target fills its own vector. A shared one is not owned and has to
// outlive the target.
RecordingTarget::RecordingTarget(std::u16string channel, std::vector<Record>* journal)
    : LogTarget(std::move(channel)), journal_(journal ? journal : &own_) {}

bool RecordingTarget::open() {
    ++opens;
    opened = openResult;
    return openResult;
}

bool RecordingTarget::close() {
    ++closes;
    opened = false;
    return closeResult;
}

void RecordingTarget::write(const LogRecord& record) {
    const RecordColumns& c = record.columns();
    journal_->push_back({this, record.narrow(), record.level(), text(c.process), text(c.source), text(c.module),
                         text(c.component), record.tag1(), record.tag2(), std::u16string(record.message()), record.hasArguments(),
                         record.timeGiven() ? record.timeMs() : 0, true});
}

} // namespace mira::test
