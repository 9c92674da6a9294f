#include "logging/LogTargetBase.h"
#include "platform/Files.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"

namespace mira {

// The first switch found in the temp folder wins: the target's own name
// with ".trace", then ".debug", then the shared "vrt.trace" and "vrt.debug".
void LogTargetBase::readLevelSwitches() {
    threshold = kLevelInfo;
    std::u16string path;
    if (!wqim::platform::tempFolderPath(path))
        return;
    std::u16string name = fileName;
    if (!wqim::platform::pathRenameExtension(name, u".trace") || !wqim::platform::pathAppend(path, name))
        return;
    if (wqim::platform::pathExists(path)) {
        threshold = kLevelTrace;
        return;
    }
    if (wqim::platform::pathRenameExtension(path, u".debug") && wqim::platform::pathExists(path)) {
        threshold = kLevelDebug;
        return;
    }
    if (!wqim::platform::pathRemoveFileSpec(path) || !wqim::platform::pathAppend(path, u"vrt.trace"))
        return;
    if (wqim::platform::pathExists(path)) {
        threshold = kLevelTrace;
        return;
    }
    if (!wqim::platform::pathRemoveFileSpec(path) || !wqim::platform::pathAppend(path, u"vrt.debug"))
        return;
    if (wqim::platform::pathExists(path))
        threshold = kLevelDebug;
}

} // namespace mira
