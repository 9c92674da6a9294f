#include "LogStream.h"

#include "RecordTime.h"

namespace wqimhost {

int severityNumber(int level) {
    switch (level) {
    case 10: return 1;
    case 20: return 5;
    case 30: return 9;
    case 40: return 13;
    case 50: return 17;
    case 60: return 21;
    default: return 0;
    }
}

JsonObject streamRecord(const ShownRecord& shown) {
    const LogRecord& record = *shown.record;
    JsonObject object;
    std::string time;
    if (record.parsed && isoTime(record.time, shown.utcOffset, time))
        object.add("timestamp", time);
    else
        object.addNull("timestamp");
    object.add("observed_timestamp", isoUtcNow());
    if (record.parsed)
        object.add("severity_text", record.levelName).add("severity_number", static_cast<int32_t>(severityNumber(record.level)));
    else
        object.addNull("severity_text").add("severity_number", static_cast<int32_t>(0));
    object.add("body", record.message);
    JsonObject attributes;
    if (record.parsed) {
        attributes.add("process", record.process)
            .add("thread", record.thread)
            .add("source", record.source)
            .add("loggerModule", record.loggerModule)
            .add("component", record.component)
            .add("extra", record.extra)
            .add("module", record.module);
    }
    attributes.add("workflow", static_cast<int32_t>(shown.workflow)).add("log.file.path", shown.file);
    return object.addObject("attributes", attributes);
}

} // namespace wqimhost
