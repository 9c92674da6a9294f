// "Summary.htm": the exit code and the summary block for the host to show.
#include "host/ApplicationContext.h"

#include "host/ContextLog.h"
#include "platform/Files.h"
#include "util/FileUtils.h"
#include "util/StringUtils.h"

namespace wqim {

void ApplicationContext::writeSummaryFile(std::u16string& folder) {
    std::u16string summaryFolder = folder;
    if (summaryFolder.empty() || summaryFolder == u".") {
        summaryFolder.clear();
        FileUtils::getMakerDataFolder(summaryFolder);
        FileUtils::appendToPath(summaryFolder, u"Installer");
        if (!platform::pathIsDirectory(summaryFolder)) {
            FileUtils::createDirectory(summaryFolder);
            logContext(u"Creating Installer folder at common location: %s", summaryFolder.c_str());
        }
    }
    std::u16string path = summaryFolder;
    FileUtils::appendToPath(path, u"Summary.htm");

    std::u16string content;
    StringUtils::convertUTF8ToNative(("<PRE>" + summaryText() + "</PRE>").c_str(), content);
    FileUtils::writeFile(path, content);
    folder = path;
}

} // namespace wqim
