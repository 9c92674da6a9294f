// "Summary.htm": the exit code and the summary block for the host to show.
#include "host/ApplicationContext.h"

#include <mutex>

#include "host/ContextLog.h"
#include "logfiles/LogFile.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "util/FileOperations.h"
#include "util/FolderPaths.h"
#include "util/MarkupText.h"
#include "util/StringUtils.h"

namespace wqim {
namespace {

// Final events on several backend threads write the file at once: one at a
// time, each with the tally as it stands when its turn comes, so the last
// file written is the newest summary.
std::mutex summaryFileMutex;

} // namespace

void ApplicationContext::writeSummaryFile(std::u16string& folder) {
    const std::lock_guard<std::mutex> guard(summaryFileMutex);
    std::u16string summaryFolder = folder;
    const bool madeFolder = summaryFolder.empty() || summaryFolder == u".";
    if (madeFolder) {
        summaryFolder = FileUtils::getMakerDataFolder();
        platform::pathAppend(summaryFolder, u"Installer");
    }
    std::u16string path = summaryFolder;
    platform::pathAppend(path, u"Summary.htm");
    if (madeFolder) {
        // The folders made for the file are the library's, as the install
        // log's are: a link in place of one would take the folder made, the
        // file and its move over whatever lies there where the link leads.
        if (mira::LogFile::reparseState(path) == mira::kFolderIsReparsePoint) {
            logContextError(u"Refusing the summary folder %s: a folder on its way is a link", summaryFolder.c_str());
            folder = path;
            return;
        }
        if (!platform::pathIsDirectory(summaryFolder)) {
            FileUtils::createDirectory(summaryFolder);
            logContext(u"Creating Installer folder at common location: %s", summaryFolder.c_str());
        }
    }

    // The host shows the file in a browser control: counted lines are text,
    // never markup, and cannot end the <PRE> element early.
    std::u16string text;
    StringUtils::convertUTF8ToNative(summaryText().c_str(), text);
    std::u16string content = u"<PRE>";
    appendEscapedMarkup(content, text);
    content += u"</PRE>";
    FileUtils::writeFile(path, content);
    folder = path;
}

} // namespace wqim
