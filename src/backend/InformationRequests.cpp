// The query dispatch behind ssim_GetInformation: each query name becomes one
// synchronous backend call whose answer goes into the host's result slot.
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend/BackendBridge.h"
#include "backend/Dispatch.h"
#include "util/HostText.h"

namespace wqim {
namespace {

constexpr int32_t kRefused = WQIM_RESULT_REFUSED;

bool is(const wqim_char_t* name, const char16_t* expected) {
    return std::u16string(u16Text(name)) == expected;
}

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
        return kRefused;
    *slot = answer;
    return 0;
}

} // namespace

int32_t dispatchInformationRequest(BackendBridge& backend, const HostRequestRecord& query, void** slot) {
    const wqim_char_t* name = query.name;

    if (is(name, u"getAvailableUpdates"))
        return query.data ? backend.getAvailableUpdateInfo(u16Text(query.data), slot) : kRefused;
    if (is(name, u"isProductUpdateEnabled"))
        return isProductUpdateEnabled(backend, slot);
    if (is(name, u"checkConflictingProcess"))
        return query.data ? backend.checkAndReportConflictingProcess(query.data, slot) : kRefused;
    return 0;
}

} // namespace wqim
