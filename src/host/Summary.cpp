// The exit code and summary block, into the install log and "Summary.htm".
#include "host/ApplicationContext.h"

namespace wqim {

void ApplicationContext::logSummary() {}

} // namespace wqim
