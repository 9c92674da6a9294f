// Progress events from onBackendProgress to the host's callback, and request
// rewrites, each next to the same work done by a plain libxml2
// implementation, with a side-by-side table at the end. The Windows build
// (under Wine) times the library alone, since Debian has no libxml2 for
// mingw.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Bench.h"
#include "backend/RequestRewrite.h"
#include "host/ApplicationContext.h"
#include "host/BackendProgress.h"
#include "host/LogCallbackSlot.h"
#include "platform/Unicode.h"
#include "util/HostText.h"
#include "wqpim.h"

#ifdef _WIN32
#include <objbase.h>
#else
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <stdlib.h>  // setenv
#endif

namespace {

using wqim::ApplicationContext;
using wqim::hostText;
using wqim::u16Text;

// What a host does with a notification at the least: look at the message.
volatile std::size_t hostSink = 0;
// Adding the first code unit and the kind into a volatile variable forces the message to be read,
// so the compiler cannot drop the work that built it. For a message that begins with "<" (60) the
// sum grows by 60 plus the kind; a null message adds 0.
int WQIM_CDECL hostCallback(const HostProgressNotification* n) {
    hostSink += n->messageXml ? static_cast<std::size_t>(n->messageXml[0]) + n->kind : 0;
    return 0;
}

const std::u16string kSession = u"{6f1c2d3e-8a9b-4c5d-9e0f-123456789abc}";
const std::u16string kPlainMessage = u"Downloading package 3 of 7";
const std::u16string kXmlMessage =
    u"<Status><Phase>download</Phase><Package id=\"core\">Core files</Package><Item>3</Item><Of>7</Of></Status>";

// Fields not named here, errorCode among them, stay zero from the value initialisation, so the
// serialised event carries an errorCode of 0.
BackendProgressRecord progressRecord(const std::u16string& message) {
    BackendProgressRecord r{};
    r.sessionID = hostText(kSession);
    r.progressType = 1;
    r.overallProgressPercentage = 42.5f;
    r.downloadPercentage = 63.333f;
    r.installPercentage = 12.0f;
    r.downloadSpeed = 2.5e6f;
    r.sizeDownloaded = 5000000000LL;
    r.timeElapsed = 17.25f;
    r.genericProgressMessage = hostText(message);
    return r;
}

// A request document of about the given size: product entries under
// "DriverInfo", then an empty "RequestInfo".
std::u16string requestDocument(std::size_t size) {
    // The size counts UTF-16 code units and is checked before an entry is added, so the result
    // runs over by up to one entry plus the closing part. RequestInfo holds Mode but neither
    // InstallDir nor InstallLanguage, so a rewrite finds the element and still has both values to
    // insert.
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
// A temporary string may be passed, as in x(utf8(...)): it lives until the end of the full call,
// and libxml2 copies names and content into its tree.
const xmlChar* x(const std::string& s) { return x(s.c_str()); }

// A message that is plain text fails to parse as a matter of course, so error and warning output
// is turned off. No network access is allowed, and dropping blank nodes keeps indentation out of
// the tree.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;

// libxml2 allocates the output buffer, so it goes back through xmlFree once the UTF-16 copy
// exists. The caller keeps ownership of the document.
std::u16string serialise(xmlDocPtr doc) {
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
    std::u16string text = wqim::unicode::utf8ToUtf16(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
    xmlFree(out);
    return text;
}

// Six significant digits without trailing zeros: 63.333 stays "63.333", while 2500000 becomes
// "2.5e+06".
std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Builds the whole ProgressData document for one event. The backend's message is first tried as a
// document of its own: "Downloading package 3 of 7" does not parse and becomes escaped text, while
// the Status message becomes a subtree of genericProgressMessage.
std::u16string libxml2ProgressMessage(const BackendProgressRecord& r) {
    xmlDocPtr doc = xmlNewDoc(x("1.0"));
    xmlNodePtr root = xmlNewNode(nullptr, x("ProgressData"));
    xmlDocSetRootElement(doc, root);
    xmlNewTextChild(root, nullptr, x("MsgName"), x("wqpimProgressCallback"));
    xmlNodePtr data = xmlNewChild(root, nullptr, x("MsgData"), nullptr);
    // xmlNewTextChild escapes "&" and "<" in the value; xmlNewChild would read an "&" as the start
    // of an entity, so it is used here without content.
    auto field = [&](const char* name, const std::string& text) { xmlNewTextChild(data, nullptr, x(name), x(text)); };
    field("sessionID", utf8(u16Text(r.sessionID)));
    field("progressType", std::to_string(r.progressType));
    field("errorCode", std::to_string(r.errorCode));
    field("overallProgressPercentage", number(r.overallProgressPercentage));
    field("downloadPercentage", number(r.downloadPercentage));
    field("installPercentage", number(r.installPercentage));
    field("downloadSpeed", number(r.downloadSpeed));
    field("sizeDownloaded", std::to_string(r.sizeDownloaded));
    field("timeElapsed", number(r.timeElapsed));
    const std::string message = utf8(u16Text(r.genericProgressMessage));
    xmlDocPtr parsed = xmlReadMemory(message.data(), static_cast<int>(message.size()), nullptr, "UTF-8", kParseOptions);
    if (parsed && xmlDocGetRootElement(parsed)) {
        xmlNodePtr holder = xmlNewChild(data, nullptr, x("genericProgressMessage"), nullptr);
        // The node still belongs to the parsed document, so a deep copy made for doc is attached.
        // That lets both documents be freed independently of each other.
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

// The counterpart of wqim::onBackendProgress: build the message, fill the notification, call the
// same hostCallback. The xml string stays alive until the callback has returned.
void libxml2Progress(const BackendProgressRecord& r) {
    const std::u16string xml = libxml2ProgressMessage(r);
    HostProgressNotification n{};
    n.overallProgress = r.overallProgressPercentage;
    // One backend code is translated for the host; other codes pass through as they are.
    n.errorCode = r.errorCode == WQPIM_RESULT_UNAVAILABLE ? WQIM_RESULT_REFUSED : r.errorCode;
    n.kind = (r.progressType == WQPIM_PROGRESS_INSTALL || r.progressType == WQPIM_PROGRESS_STATUS)
                 ? WQIM_PROGRESS_KIND_STATUS
                 : WQIM_PROGRESS_KIND_PROGRESS;
    n.messageXml = hostText(xml);
    n.timeElapsed = r.timeElapsed;
    n.downloadSpeed = r.downloadSpeed;
    hostCallback(&n);
}

// Gives null when the query fails, finds nothing, or finds something other than an element first.
// The node belongs to the document, so it stays valid after the result object is freed.
xmlNodePtr firstElement(xmlXPathContextPtr context, const char* query) {
    xmlXPathObjectPtr found = xmlXPathEvalExpression(x(query), context);
    xmlNodePtr node = nullptr;
    if (found && found->nodesetval && found->nodesetval->nodeNr > 0 &&
        found->nodesetval->nodeTab[0]->type == XML_ELEMENT_NODE)
        node = found->nodesetval->nodeTab[0];
    xmlXPathFreeObject(found);
    return node;
}

// Parses the request, adds what the action supplies and the document lacks, and serialises the
// tree again. For the benchmark's requests this means InstallDir, InstallLanguage and
// deleteUserPreferences appended after Mode.
std::u16string libxml2Rewrite(const HostRequestRecord& action) {
    const std::u16string original(u16Text(action.data));
    const std::string text = wqim::unicode::utf16ToUtf8(original);
    // The text is UTF-8 by now although its declaration still says UTF-16; the encoding given here
    // overrides the declaration.
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kParseOptions);
    // A request that is not well-formed XML is handed back unchanged.
    if (!doc)
        return original;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlNodePtr info = firstElement(context, "/DriverInfo/RequestInfo");
    if (!info)
        info = xmlNewChild(xmlDocGetRootElement(doc), nullptr, x("RequestInfo"), nullptr);
    // A value already in the document wins over the one in the action, and a null field in the
    // action adds nothing.
    if (action.installFolder && !firstElement(context, "/DriverInfo/RequestInfo/InstallDir"))
        xmlNewTextChild(info, nullptr, x("InstallDir"), x(utf8(u16Text(action.installFolder))));
    if (action.installLanguage && !firstElement(context, "/DriverInfo/RequestInfo/InstallLanguage"))
        xmlNewTextChild(info, nullptr, x("InstallLanguage"),
                        x(utf8(u16Text(action.installLanguage))));
    xmlNewTextChild(info, nullptr, x("deleteUserPreferences"), x("false"));
    // The context refers to the document, so it goes first.
    xmlXPathFreeContext(context);
    std::u16string result = serialise(doc);
    xmlFreeDoc(doc);
    return result;
}

#endif

#ifndef _WIN32
// Known folders in a scratch tree, so that the context's install log and
// summary do not land in the machine's folders (under Wine they are the
// private prefix's).
struct ScratchMachine {
    // Must run before the first use of ApplicationContext, so that the folders already point into
    // the scratch tree by then. The last argument of setenv replaces values inherited from the
    // environment.
    ScratchMachine() {
        for (const char* v : {"WQIM_COMMON_APPDATA", "WQIM_PROGRAM_FILES", "WQIM_PROGRAM_FILES_COMMON"}) {
            std::filesystem::create_directories(folder.path() / v);
            setenv(v, (folder.path() / v).c_str(), 1);
        }
    }
    // Members are initialised before the constructor's body, so the folder is ready there although
    // it is declared below.
    wqim::bench::ScratchFolder folder;
};
#endif

// The caller owns keep, and the requests take their text from it, so keep has to outlive the
// returned list.
std::vector<Workload> workloads(std::vector<std::u16string>& keep) {
    // Static storage lets the lambdas below use the records without capturing them, and keeps them
    // alive after this function returns.
    static const BackendProgressRecord plain = progressRecord(kPlainMessage);
    static const BackendProgressRecord xml = progressRecord(kXmlMessage);
    keep.push_back(requestDocument(2 * 1024));
    keep.push_back(requestDocument(1024 * 1024));
    keep.push_back(u"C:\\Program Files\\Norvane");
    keep.push_back(u"de_DE");
    // Filled only after the last push_back: growing keep moves its strings, and the characters of
    // a short one such as "de_DE" move with it. Request 0 is the 2 KB document and request 1 the 1
    // MB one, matching keep[0] and keep[1].
    static std::vector<HostRequestRecord> requests(2);
    for (int i = 0; i < 2; ++i) {
        requests[i] = HostRequestRecord{};
        requests[i].name = hostText(u"install");
        requests[i].data = hostText(keep[i]);
        requests[i].installFolder = hostText(keep[2]);
        requests[i].installLanguage = hostText(keep[3]);
    }
    std::vector<Workload> list = {
        {"progress event, plain message", [] { wqim::onBackendProgress(&plain); }, {}},
        {"progress event, XML message", [] { wqim::onBackendProgress(&xml); }, {}},
        {"rewriteRequest, 2 KB", [] { hostSink += wqim::rewriteRequest(requests[0]).size(); }, {}},
        {"rewriteRequest, 1 MB", [] { hostSink += wqim::rewriteRequest(requests[1]).size(); }, {}},
    };
#ifndef _WIN32
    // These indexes follow the order of the list above, so a workload inserted there shifts them.
    list[0].libxml2Work = [] { libxml2Progress(plain); };
    list[1].libxml2Work = [] { libxml2Progress(xml); };
    list[2].libxml2Work = [] { hostSink += libxml2Rewrite(requests[0]).size(); };
    list[3].libxml2Work = [] { hostSink += libxml2Rewrite(requests[1]).size(); };
#endif
    return list;
}

// One case a workload and column: "<workload> | <column>".
using Column = std::pair<std::string, std::function<void()> Workload::*>;
// A column pairs a title with the Workload member it runs, and load.*work picks that function. A
// resulting name is "rewriteRequest, 2 KB | wqim"; printTable rebuilds the same string to look up
// the rate, so the separator has to agree in both places.
std::vector<wqim::bench::Case> cases(const std::vector<Workload>& list, const std::vector<Column>& columns) {
    std::vector<wqim::bench::Case> all;
    for (const Workload& load : list)
        for (const auto& [column, work] : columns)
            all.push_back({load.name + " | " + column, load.*work});
    return all;
}

// Operations per second, a row a workload; the ratio is the first column's
// rate over the second's.
void printTable(const char* title, const std::vector<Workload>& list, const std::vector<Column>& columns,
                const wqim::bench::Rates& rates) {
    std::printf("\n%-32s", title);
    for (const auto& column : columns)
        std::printf(" %16s", column.first.c_str());
    std::printf(" %8s\n", "ratio");
    for (const Workload& load : list) {
        std::printf("%-32s", load.name.c_str());
        std::vector<double> values;
        for (const auto& column : columns) {
            const auto it = rates.find(load.name + " | " + column.first);
            // A case without a measured rate is shown as 0 and does not end the table.
            values.push_back(it == rates.end() ? 0.0 : it->second);
            std::printf(" %16.0f", values.back());
        }
        // 200000 against 50000 operations per second gives 4.00x. With one column, or a second
        // rate of 0, the ratio prints as 0.00x and nothing is divided by zero.
        std::printf(" %7.2fx\n", values.size() > 1 && values[1] > 0 ? values[0] / values[1] : 0.0);
    }
}

} // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // Declared first, so it is destroyed last, after ApplicationContext::destroy() below.
    const ScratchMachine machine;
#endif
    // Silence logging: the benchmark measures the work, not a log file.
    wqim::logCallbackSlot().set(nullptr);
    // Library events end in the same callback that libxml2Progress calls directly, so both columns
    // include the same host work.
    ApplicationContext::instance().backend().setProgressCallback(&hostCallback);
    // Declared before the list, and so destroyed after it.
    std::vector<std::u16string> keep;
    const std::vector<Workload> list = workloads(keep);
    wqim::bench::Rates rates;

#ifndef _WIN32
    // Done ahead of the timing, so the parser's one-time setup does not fall into the first
    // libxml2 case.
    xmlInitParser();
    const std::vector<Column> columns = {{"wqim", &Workload::wqimWork}, {"libxml2", &Workload::libxml2Work}};
    const bool understood = wqim::bench::run(argc, argv, cases(list, columns), &rates);
    xmlCleanupParser();
    if (!understood)
        return 1;
    printTable("operations per second (Linux)", list, columns, rates);
    std::printf("target: >= 100000 non-final progress events/s and faster than libxml2\n");
#else
    // A thread without a component apartment makes every parser initialise
    // and undo the runtime; a host thread usually has one. Both are timed.
    const std::vector<Column> columns = {{"wqim", &Workload::wqimWork}, {"wqim, apartment", &Workload::wqimWork}};
    // The first run is made before CoInitialize and the second between CoInitialize and
    // CoUninitialize, so the order of these calls is what makes the columns differ.
    wqim::bench::run(argc, argv, cases(list, {columns[0]}), &rates);
    CoInitialize(nullptr);
    wqim::bench::run(argc, argv, cases(list, {columns[1]}), &rates);
    CoUninitialize();
    printTable("operations per second (Windows)", list, columns, rates);
    std::printf("libxml2 comparison: Linux only (Debian ships no libxml2 for mingw-w64)\n");
#endif
    ApplicationContext::destroy();
    return 0;
}
