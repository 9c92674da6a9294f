/*
 * Turns a finished export call into one line of text and sends it through the log callback slot.
 * The tell functions called by the exports first ask the context whether calls are told, then
 * describe the call, and leave the framing and sending to a shared helper. Request fields are read
 * only for names known to use them, because the others may hold invalid pointers.
 */
#include "host/HostCalls.h"

#include <string>

#include "backend/RequestName.h"
#include "host/ApplicationContext.h"
#include "host/LogCallbackSlot.h"
#include "util/Decimal.h"
#include "util/HostText.h"

namespace wqim {
namespace {

// An empty what drops its separator too. A null record with result 1 gives "ssim_UserAction: no
// request record; result 1".
void tell(const char16_t* exportName, const std::u16string& what, int32_t result) {
    std::u16string text = exportName;
    text += u": ";
    if (!what.empty())
        text += what + u"; ";
    text += u"result ";
    appendDecimal(text, result);
    // The text is an argument, never the format: the host's data is masked
    // and its line breaks continue the record.
    logCallbackSlot().send(WQIM_LEVEL_DEBUG, u"WQIM", u"Exports", u"%s", text.c_str());
}

// Null leaves the field out entirely, while an empty text still shows as "". The leading comma
// presumes that text already holds the request's name.
void appendQuoted(std::u16string& text, const char16_t* label, const wqim_char_t* value) {
    if (!value)
        return;
    text += u", ";
    text += label;
    text += u" \"";
    text += u16Text(value);
    text += u"\"";
}

// The record's fields that the request of this name reads: any other may
// hold anything.
bool readsData(const HostRequestRecord& request) {
    // A name missing from this list keeps its data out of the log and its pointer unread.
    for (const char16_t* name : {u"install", u"update", u"uninstall", u"retryv2", u"launchApp", u"checkForUpdate",
                                 u"getAvailableUpdates", u"checkConflictingProcess"}) {
        if (hasName(request, name))
            return true;
    }
    return false;
}
bool readsInstallFields(const HostRequestRecord& request) {
    return hasName(request, u"install") || hasName(request, u"update");
}

} // namespace

void tellStartCall(const ApplicationContext& context, const char16_t* exportName, int32_t mode, int32_t result) {
    if (!context.tellsHostCalls())
        return;
    std::u16string what = u"mode ";
    appendDecimal(what, mode);
    tell(exportName, what, result);
}

// An install with data D, folder F and no language is told as "install", data "D", install folder
// "F".
void tellRequestCall(const ApplicationContext& context, const char16_t* exportName,
                     const HostRequestRecord* request, int32_t result) {
    if (!context.tellsHostCalls())
        return;
    std::u16string what;
    if (!request) {
        what = u"no request record";
    } else if (!request->name) {
        what = u"a request record without a name";
    } else {
        what = u"\"" + std::u16string(u16Text(request->name)) + u"\"";
        if (hasName(*request, u"cancel"))
            what += u", a cancel received";
        else if (hasName(*request, u"retry") || hasName(*request, u"retryv2"))
            what += u", a retry received";
        if (readsData(*request))
            appendQuoted(what, u"data", request->data);
        if (readsInstallFields(*request)) {
            appendQuoted(what, u"install folder", request->installFolder);
            appendQuoted(what, u"install language", request->installLanguage);
        }
    }
    tell(exportName, what, result);
}

// A null what becomes an empty text, since a std::u16string cannot be built from a null pointer.
void tellCall(const ApplicationContext& context, const char16_t* exportName, const char16_t* what, int32_t result) {
    if (context.tellsHostCalls())
        tell(exportName, what ? what : u"", result);
}

} // namespace wqim
