#include "logging/LevelSwitches.h"

#include "platform/Files.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"

namespace mira {

namespace platform = wqim::platform;

LogLevel readLevelSwitches(const std::u16string& name) {
    std::u16string path;
    if (!platform::switchFolderPath(path))
        return kLevelInfo;
    std::u16string own = name;
    if (!own.empty()) {
        if (!platform::pathRenameExtension(own, u".trace") || !platform::pathAppend(path, own))
            return kLevelInfo;
        if (platform::pathExists(path))
            return kLevelTrace;
        if (platform::pathRenameExtension(path, u".debug") && platform::pathExists(path))
            return kLevelDebug;
        if (!platform::pathRemoveFileSpec(path))
            return kLevelInfo;
    }
    if (!platform::pathAppend(path, kSharedTraceSwitch))
        return kLevelInfo;
    if (platform::pathExists(path))
        return kLevelTrace;
    if (!platform::pathRemoveFileSpec(path) || !platform::pathAppend(path, kSharedDebugSwitch))
        return kLevelInfo;
    return platform::pathExists(path) ? kLevelDebug : kLevelInfo;
}

} // namespace mira
