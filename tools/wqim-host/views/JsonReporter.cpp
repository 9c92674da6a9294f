// One JSON object per line on standard output, for scripts: every field of
// every notification, the message XML included, and an object for each
// other thing the tool does.
#include "Console.h"
#include "Json.h"
#include "LogStream.h"
#include "RecordTime.h"
#include "Reporter.h"

namespace wqimhost {
namespace {

std::optional<std::string> utf8Of(const std::optional<WideText>& text) {
    return text ? std::optional<std::string>(toUtf8(*text)) : std::nullopt;
}

JsonObject event(const char* name) { return JsonObject().add("event", name); }

void emit(const JsonObject& object) { Console::get().line(object.text()); }

JsonObject summaryObject(const SummaryBlock& block) {
    std::vector<JsonObject> entries;
    for (const SummaryEntry& entry : block.entries)
        entries.push_back(JsonObject().add("level", entry.level).add("message", entry.message));
    return JsonObject()
        .add("fatalErrors", block.fatalErrors)
        .add("errors", block.errors)
        .add("warnings", block.warnings)
        .addObjects("entries", entries);
}

class JsonReporter : public Reporter {
public:
    void backendInstalled(const std::string& path) override { emit(event("backend-installed").add("path", path)); }

    void started(const std::string& library, std::optional<int32_t> mode, int32_t result) override {
        emit(event("start").add("library", library).add("mode", mode).add("result", result));
    }

    void action(const ActionReport& report) override {
        emit(event("action")
                 .add("name", report.name)
                 .add("data", report.data)
                 .add("installFolder", report.installFolder)
                 .add("installLanguage", report.installLanguage)
                 .add("scenario", report.scenario)
                 .add("result", report.result));
    }

    void notification(const std::string& operation, const Notification& n) override {
        const std::string xml = toUtf8(n.messageXml);
        const std::optional<std::string> text = utf8Of(n.messageText);
        JsonObject object = event("notification");
        object.add("operation", operation)
            .add("kind", n.kind)
            .add("kindName", kindName(n.kind))
            .add("overallProgress", static_cast<double>(n.overallProgress))
            .add("errorCode", n.errorCode);
        if (n.final())
            object.add("finalFlag", static_cast<int32_t>(n.finalFlag));
        else
            object.addNull("finalFlag");
        object.add("messageXml", xml)
            .add("summaryPath", utf8Of(n.summaryPath))
            .add("messageText", text)
            .add("timeElapsed", static_cast<double>(n.timeElapsed))
            .add("downloadSpeed", static_cast<double>(n.downloadSpeed));
        // Read out of the texts, for convenience.
        const ProgressDetails details = readProgressMessage(xml);
        if (details.parsed) {
            object.add("progressType", details.progressType)
                .add("sizeDownloaded", details.sizeDownloaded)
                .add("downloadPercentage", details.downloadPercentage)
                .add("installPercentage", details.installPercentage)
                .add("message", details.message);
        }
        if (text)
            if (const auto programs = readConflictReport(*text))
                object.add("conflictingProcesses", *programs);
        emit(object);
    }

    void hostLog(const HostLogLine& line) override {
        emit(event("log")
                 .add("level", line.level)
                 .add("module", line.module)
                 .add("component", line.component)
                 .add("extra1", line.extra1)
                 .add("extra2", line.extra2)
                 .add("message", line.message));
    }

    void query(const QueryReport& report) override {
        emit(event("query")
                 .add("name", report.name)
                 .add("data", report.data)
                 .add("scenario", report.scenario)
                 .add("result", report.result)
                 .add("answer", report.answer));
    }

    void waited(const WaitReport& report) override {
        emit(event("wait")
                 .add("code", report.code)
                 .add("expected", report.expected)
                 .add("timedOut", report.timedOut)
                 .add("abandoned", report.abandoned));
    }

    void interrupted(bool cancelSent) override { emit(event("interrupted").add("cancelSent", cancelSent)); }

    void timedOut(double seconds) override {
        emit(event("timed-out").add("seconds", seconds).add("cancelSent", true));
        Console::get().errorLine("wqim-host: " + timedOutText(seconds));
    }

    void abandoned(const std::string& reason) override {
        emit(event("abandoned").add("reason", reason));
        Console::get().errorLine("wqim-host: " + abandonedText(reason));
    }

    void ended(int32_t exitCode, bool started) override {
        emit(event("end").add("exitCode", exitCode).add("started", started));
    }

    void exited(int status, std::optional<int32_t> workflowExitCode) override {
        emit(event("exit").add("status", static_cast<int32_t>(status)).add("workflowExitCode", workflowExitCode));
    }

    void versions(const VersionReport& report) override {
        emit(event("version")
                 .add("tool", report.tool)
                 .add("library", report.library)
                 .add("libraryVersion", report.libraryVersion)
                 .add("source", report.source));
    }

    void backendChecked(const BackendDiagnosis& d) override {
        JsonObject object = event("backend-check");
        object.add("path", d.path).add("kind", d.kind).add("loaded", d.loaded).add("missing", d.missing);
        object.add("problem", d.problem);
        emit(object.add("usable", !d.problem));
    }

    void echo(const std::string& text) override { emit(event("echo").add("text", text)); }

    void places(const std::vector<Place>& places) override {
        std::vector<JsonObject> list;
        for (const Place& place : places) {
            list.push_back(JsonObject()
                               .add("what", place.what)
                               .add("path", place.path)
                               .add("note", place.note)
                               .add("hostPath", place.hostPath));
        }
        emit(event("where").addObjects("places", list));
    }

    void logFile(const std::string&) override {}  // every record names its file

    void logRecord(const ShownRecord& shown) override {
        if (shown.stream) {
            emit(streamRecord(shown));
            return;
        }
        const LogRecord& record = *shown.record;
        JsonObject object = event("log-record");
        object.add("file", shown.file).add("line", static_cast<int64_t>(record.line));
        if (record.parsed) {
            std::string time = record.time;
            isoTime(record.time, shown.utcOffset, time);
            object.add("time", time)
                .add("level", record.levelName)
                .add("process", record.process)
                .add("source", record.source)
                .add("loggerModule", record.loggerModule)
                .add("component", record.component)
                .add("extra", record.extra)
                .add("module", record.module)
                .add("thread", record.thread)
                .add("workflow", static_cast<int32_t>(shown.workflow));
        }
        object.add("message", record.message);
        if (record.summary)
            object.addObject("summary", summaryObject(*record.summary));
        emit(object);
    }

    void summary(const SummaryReport& report) override {
        JsonObject object = event("summary");
        object.add("path", report.path).add("text", report.text).add("exitCode", report.exitCode);
        if (report.block)
            object.addObject("summary", summaryObject(*report.block));
        else
            object.addNull("summary");
        emit(object);
    }

    void wrote(const std::string& what, const std::string& path, const std::string& holding) override {
        emit(event("wrote").add("what", what).add("path", path).add("holding", holding));
    }

    void problem(const std::string& where, const std::string& message) override {
        emit(event("problem").add("where", where).add("message", message));
        Console::get().errorLine("wqim-host: " + (where.empty() ? "" : where + ": ") + message);
    }
};

} // namespace

std::unique_ptr<Reporter> jsonReporter() { return std::make_unique<JsonReporter>(); }

} // namespace wqimhost
