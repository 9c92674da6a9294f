#include "backend/RequestRewrite.h"

namespace wqim {

std::u16string rewriteRequest(const HostRequestRecord& action) {
    if (!action.data)
        return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(action.data));
}

} // namespace wqim
