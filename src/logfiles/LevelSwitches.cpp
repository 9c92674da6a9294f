#include "logfiles/LogFileNames.h"
#include "logging/LogTargetBase.h"

namespace mira {

// The first switch found in the temp folder wins: the target's own name
// with ".trace", then ".debug", then the shared "vrt.trace" and "vrt.debug".
void LogTargetBase::readLevelSwitches() {
    threshold = kLevelInfo;
    std::u16string path;
    if (!tempFolder(path))
        return;
    std::u16string name = fileName;
    if (!pathRenameExtension(name, u".trace") || !pathAppend(path, name))
        return;
    if (pathExists(path)) {
        threshold = kLevelTrace;
        return;
    }
    if (pathRenameExtension(path, u".debug") && pathExists(path)) {
        threshold = kLevelDebug;
        return;
    }
    if (!pathRemoveFileSpec(path) || !pathAppend(path, u"vrt.trace"))
        return;
    if (pathExists(path)) {
        threshold = kLevelTrace;
        return;
    }
    if (!pathRemoveFileSpec(path) || !pathAppend(path, u"vrt.debug"))
        return;
    if (pathExists(path))
        threshold = kLevelDebug;
}

} // namespace mira
