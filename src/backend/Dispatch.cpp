/*
 * Answers each action with 1 and each query with 0, without reading the arguments.
 */
#include "backend/Dispatch.h"

#include "host/ApplicationContext.h"

namespace wqim {

int32_t dispatchUserAction(ApplicationContext&, const HostRequestRecord&) {
    return 1;
}

int32_t dispatchInformationRequest(ApplicationContext&, const HostRequestRecord&, void**) {
    return 0;
}

} // namespace wqim
