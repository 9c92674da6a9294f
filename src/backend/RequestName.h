// The name of a host's request (an action or a query).
#pragma once
#include <string_view>

#include "util/HostText.h"
#include "wqim.h"

namespace wqim {

// Compared case-sensitively and as a whole. The record's name is not null.
inline bool hasName(const HostRequestRecord& request, const char16_t* name) {
    return std::u16string_view(u16Text(request.name)) == name;
}

} // namespace wqim
