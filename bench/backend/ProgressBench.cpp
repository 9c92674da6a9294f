// Progress events from onBackendProgress to the host's callback, and request
// rewrites, each next to the same work done by a plain libxml2
// implementation. Natively with Google Benchmark and a side-by-side table at
// the end; the Windows build (under Wine) times the library alone with a
// small loop of its own, because Debian has no libxml2 for mingw.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/BackendProgress.h"
#include "backend/RequestRewrite.h"
#include "host/ApplicationContext.h"
#include "host/LogSlots.h"
#include "platform/Unicode.h"
#include "wqpim.h"

#ifdef _WIN32
#include <objbase.h>
#else
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <stdlib.h>  // setenv
#endif

namespace {

using wqim::ApplicationContext;

const wqim_char_t* w(const std::u16string& s) { return reinterpret_cast<const wqim_char_t*>(s.c_str()); }

// What a host does with a notification at the least: look at the message.
volatile std::size_t hostSink = 0;
int WQIM_CDECL hostCallback(const HostProgressNotification* n) {
    hostSink += n->messageXml ? static_cast<std::size_t>(n->messageXml[0]) + n->kind : 0;
    return 0;
}

const std::u16string kSession = u"{6f1c2d3e-8a9b-4c5d-9e0f-123456789abc}";
const std::u16string kPlainMessage = u"Downloading package 3 of 7";
const std::u16string kXmlMessage =
    u"<Status><Phase>download</Phase><Package id=\"core\">Core files</Package><Item>3</Item><Of>7</Of></Status>";

BackendProgressRecord progressRecord(const std::u16string& message) {
    BackendProgressRecord r{};
    r.sessionID = w(kSession);
    r.progressType = 1;
    r.overallProgressPercentage = 42.5f;
    r.downloadPercentage = 63.333f;
    r.installPercentage = 12.0f;
    r.downloadSpeed = 2.5e6f;
    r.sizeDownloaded = 5000000000LL;
    r.timeElapsed = 17.25f;
    r.genericProgressMessage = w(message);
    return r;
}

// A request document of about the given size: product entries under
// "DriverInfo", then an empty "RequestInfo".
std::u16string requestDocument(std::size_t size) {
    std::u16string s = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<DriverInfo>\n";
    for (int i = 0; s.size() < size; ++i) {
        const std::string n = std::to_string(i);
        const std::u16string id(n.begin(), n.end());
        s += u"  <Product code=\"P" + id + u"\"><Name>Product " + id +
             u" &amp; tools</Name><Version>4.9.0." + id + u"</Version><Locale>en_US</Locale></Product>\n";
    }
    return s + u"  <RequestInfo><Mode>silent</Mode></RequestInfo>\n</DriverInfo>\n";
}

struct Workload {
    std::string name;
    std::function<void()> wqimWork;
    std::function<void()> libxml2Work;  // empty where libxml2 is not available
};

#ifndef _WIN32

// ---- The comparison: the same work with libxml2, written plainly. ----

std::string utf8(const char16_t* s) { return wqim::unicode::utf16ToUtf8(s, wqim::unicode::length(s)); }
const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const xmlChar* x(const std::string& s) { return x(s.c_str()); }

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;

std::u16string serialise(xmlDocPtr doc) {
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
    std::u16string text = wqim::unicode::utf8ToUtf16(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
    xmlFree(out);
    return text;
}

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

std::u16string libxml2ProgressMessage(const BackendProgressRecord& r) {
    xmlDocPtr doc = xmlNewDoc(x("1.0"));
    xmlNodePtr root = xmlNewNode(nullptr, x("ProgressData"));
    xmlDocSetRootElement(doc, root);
    xmlNewTextChild(root, nullptr, x("MsgName"), x("wqpimProgressCallback"));
    xmlNodePtr data = xmlNewChild(root, nullptr, x("MsgData"), nullptr);
    auto field = [&](const char* name, const std::string& text) { xmlNewTextChild(data, nullptr, x(name), x(text)); };
    field("sessionID", utf8(reinterpret_cast<const char16_t*>(r.sessionID)));
    field("progressType", std::to_string(r.progressType));
    field("errorCode", std::to_string(r.errorCode));
    field("overallProgressPercentage", number(r.overallProgressPercentage));
    field("downloadPercentage", number(r.downloadPercentage));
    field("installPercentage", number(r.installPercentage));
    field("downloadSpeed", number(r.downloadSpeed));
    field("sizeDownloaded", std::to_string(r.sizeDownloaded));
    field("timeElapsed", number(r.timeElapsed));
    const std::string message = utf8(reinterpret_cast<const char16_t*>(r.genericProgressMessage));
    xmlDocPtr parsed = xmlReadMemory(message.data(), static_cast<int>(message.size()), nullptr, "UTF-8", kParseOptions);
    if (parsed && xmlDocGetRootElement(parsed)) {
        xmlNodePtr holder = xmlNewChild(data, nullptr, x("genericProgressMessage"), nullptr);
        xmlAddChild(holder, xmlDocCopyNode(xmlDocGetRootElement(parsed), doc, 1));
    } else {
        field("genericProgressMessage", message);
    }
    if (parsed)
        xmlFreeDoc(parsed);
    std::u16string text = serialise(doc);
    xmlFreeDoc(doc);
    return text;
}

void libxml2Progress(const BackendProgressRecord& r) {
    const std::u16string xml = libxml2ProgressMessage(r);
    HostProgressNotification n{};
    n.overallProgress = r.overallProgressPercentage;
    n.errorCode = r.errorCode == WQPIM_RESULT_UNAVAILABLE ? WQIM_RESULT_REFUSED : r.errorCode;
    n.kind = (r.progressType == WQPIM_PROGRESS_INSTALL || r.progressType == WQPIM_PROGRESS_STATUS)
                 ? WQIM_PROGRESS_KIND_STATUS
                 : WQIM_PROGRESS_KIND_PROGRESS;
    n.messageXml = w(xml);
    n.timeElapsed = r.timeElapsed;
    n.downloadSpeed = r.downloadSpeed;
    hostCallback(&n);
}

xmlNodePtr firstElement(xmlXPathContextPtr context, const char* query) {
    xmlXPathObjectPtr found = xmlXPathEvalExpression(x(query), context);
    xmlNodePtr node = nullptr;
    if (found && found->nodesetval && found->nodesetval->nodeNr > 0 &&
        found->nodesetval->nodeTab[0]->type == XML_ELEMENT_NODE)
        node = found->nodesetval->nodeTab[0];
    xmlXPathFreeObject(found);
    return node;
}

std::u16string libxml2Rewrite(const HostRequestRecord& action) {
    const std::u16string original(reinterpret_cast<const char16_t*>(action.data));
    const std::string text = wqim::unicode::utf16ToUtf8(original);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kParseOptions);
    if (!doc)
        return original;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlNodePtr info = firstElement(context, "/DriverInfo/RequestInfo");
    if (!info)
        info = xmlNewChild(xmlDocGetRootElement(doc), nullptr, x("RequestInfo"), nullptr);
    if (action.installFolder && !firstElement(context, "/DriverInfo/RequestInfo/InstallDir"))
        xmlNewTextChild(info, nullptr, x("InstallDir"), x(utf8(reinterpret_cast<const char16_t*>(action.installFolder))));
    if (action.installLanguage && !firstElement(context, "/DriverInfo/RequestInfo/InstallLanguage"))
        xmlNewTextChild(info, nullptr, x("InstallLanguage"),
                        x(utf8(reinterpret_cast<const char16_t*>(action.installLanguage))));
    xmlNewTextChild(info, nullptr, x("deleteUserPreferences"), x("false"));
    xmlXPathFreeContext(context);
    std::u16string result = serialise(doc);
    xmlFreeDoc(doc);
    return result;
}

#endif

// Known folders into a scratch tree, so that the context's install log and
// summary do not land in the machine's folders (Linux; under Wine they are
// the private prefix's).
struct ScratchFolders {
    ScratchFolders() {
#ifndef _WIN32
        root = std::filesystem::temp_directory_path() / ("wqim-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (const char* v : {"WQIM_COMMON_APPDATA", "WQIM_PROGRAM_FILES", "WQIM_PROGRAM_FILES_COMMON"}) {
            std::filesystem::create_directories(root / v);
            setenv(v, (root / v).c_str(), 1);
        }
#endif
    }
    ~ScratchFolders() {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
};

std::vector<Workload> workloads(std::vector<std::u16string>& keep) {
    static const BackendProgressRecord plain = progressRecord(kPlainMessage);
    static const BackendProgressRecord xml = progressRecord(kXmlMessage);
    keep.push_back(requestDocument(2 * 1024));
    keep.push_back(requestDocument(1024 * 1024));
    keep.push_back(u"C:\\Program Files\\Norvane");
    keep.push_back(u"de_DE");
    static std::vector<HostRequestRecord> requests(2);
    for (int i = 0; i < 2; ++i) {
        requests[i] = HostRequestRecord{};
        requests[i].name = w(u"install");
        requests[i].data = w(keep[i]);
        requests[i].installFolder = w(keep[2]);
        requests[i].installLanguage = w(keep[3]);
    }
    std::vector<Workload> list = {
        {"progress event, plain message", [] { wqim::onBackendProgress(&plain); }, {}},
        {"progress event, XML message", [] { wqim::onBackendProgress(&xml); }, {}},
        {"rewriteRequest, 2 KB", [] { hostSink += wqim::rewriteRequest(requests[0]).size(); }, {}},
        {"rewriteRequest, 1 MB", [] { hostSink += wqim::rewriteRequest(requests[1]).size(); }, {}},
    };
#ifndef _WIN32
    list[0].libxml2Work = [] { libxml2Progress(plain); };
    list[1].libxml2Work = [] { libxml2Progress(xml); };
    list[2].libxml2Work = [] { hostSink += libxml2Rewrite(requests[0]).size(); };
    list[3].libxml2Work = [] { hostSink += libxml2Rewrite(requests[1]).size(); };
#endif
    return list;
}

#ifndef _WIN32

// Collects operations per second by name for the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (it == run.counters.end())
                continue;
            // With repetitions the mean stands for the workload.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                rates[run.run_name.function_name] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

#endif

} // namespace

int main(int argc, char** argv) {
    const ScratchFolders folders;
    // Silence logging: the benchmark measures the work, not a log file.
    wqim::setLogCallbackSlot(nullptr);
    ApplicationContext::instance().backend().setProgressCallback(&hostCallback);
    std::vector<std::u16string> keep;
    const std::vector<Workload> list = workloads(keep);

#ifndef _WIN32
    xmlInitParser();
    for (const Workload& load : list) {
        for (const bool ours : {true, false}) {
            const std::function<void()> work = ours ? load.wqimWork : load.libxml2Work;
            benchmark::RegisterBenchmark((load.name + (ours ? " | wqim" : " | libxml2")).c_str(),
                                         [work](benchmark::State& state) {
                                             for (auto _ : state)
                                                 work();
                                             state.SetItemsProcessed(state.iterations());
                                         });
        }
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-32s %16s %16s %8s\n", "operations per second (Linux)", "wqim", "libxml2", "ratio");
    for (const Workload& load : list) {
        const double ours = reporter.rates[load.name + " | wqim"];
        const double theirs = reporter.rates[load.name + " | libxml2"];
        std::printf("%-32s %16.0f %16.0f %7.2fx\n", load.name.c_str(), ours, theirs, theirs > 0 ? ours / theirs : 0.0);
    }
    std::printf("target: >= 100000 non-final progress events/s and faster than libxml2\n");
    xmlCleanupParser();
#else
    (void)argc;
    (void)argv;
    using clock = std::chrono::steady_clock;
    // A thread without a component apartment makes every parser initialise
    // and undo the runtime; a host thread usually has one. Both are timed.
    std::printf("%-32s %16s %16s %16s\n", "operations per second (Windows)", "wqim", "wqim, apartment", "libxml2");
    auto rate = [](const std::function<void()>& work) {
        for (int i = 0; i < 3; ++i)
            work();  // warm up
        long long done = 0;
        const auto start = clock::now();
        auto elapsed = clock::duration::zero();
        while (elapsed < std::chrono::seconds(1)) {
            for (int i = 0; i < 4; ++i)
                work();
            done += 4;
            elapsed = clock::now() - start;
        }
        return done / std::chrono::duration<double>(elapsed).count();
    };
    for (const Workload& load : list) {
        const double bare = rate(load.wqimWork);
        CoInitialize(nullptr);
        const double apartment = rate(load.wqimWork);
        CoUninitialize();
        std::printf("%-32s %16.0f %16.0f %16s\n", load.name.c_str(), bare, apartment, "n/a");
    }
    std::printf("libxml2 comparison: Linux only (Debian ships no libxml2 for mingw-w64)\n");
#endif
    ApplicationContext::destroy();
    return 0;
}
