// Each query name becomes one synchronous backend call whose answer goes
// into the host's result slot.
#include "backend/InformationRequests.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "backend/BackendBridge.h"
#include "backend/RequestName.h"
#include "util/HostText.h"

namespace wqim {
namespace {

// A zero-terminated copy from the C run-time heap, which the host frees.
wqim_char_t* newHostString(const char16_t* value) {
    const std::size_t units = std::char_traits<char16_t>::length(value) + 1;
    void* memory = std::malloc(units * sizeof(char16_t));
    if (memory)
        std::memcpy(memory, value, units * sizeof(char16_t));
    return static_cast<wqim_char_t*>(memory);
}

int32_t isProductUpdateEnabled(BackendBridge& backend, void** slot) {
    uint8_t enabled = 0;
    const int32_t result = backend.areUpdatesEnabled(enabled);
    if (result != 0)
        return result;
    wqim_char_t* answer = newHostString(enabled ? u"true" : u"false");
    if (!answer)
        return WQIM_RESULT_REFUSED;
    *slot = answer;
    return 0;
}

} // namespace

int32_t dispatchInformationRequest(BackendBridge& backend, const HostRequestRecord& query, void** slot) {
    if (hasName(query, u"getAvailableUpdates"))
        return query.data ? backend.getAvailableUpdateInfo(u16Text(query.data), slot) : WQIM_RESULT_REFUSED;
    if (hasName(query, u"isProductUpdateEnabled"))
        return isProductUpdateEnabled(backend, slot);
    if (hasName(query, u"checkConflictingProcess"))
        return query.data ? backend.checkAndReportConflictingProcess(query.data, slot) : WQIM_RESULT_REFUSED;
    return 0;
}

} // namespace wqim
