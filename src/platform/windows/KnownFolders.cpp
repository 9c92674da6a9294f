/*
 * Finds shell folders by CSIDL number, and the temporary folder; the output is written only on
 * success.
 */
#include "platform/KnownFolders.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/Paths.h"
#include "platform/windows/WideText.h"

namespace wqim::platform {

bool queryKnownFolder(int folderId, std::u16string& path) {
    wchar_t buffer[MAX_PATH] = {};
    PIDLIST_ABSOLUTE item = nullptr;
    // The shell allocates the item list, which is freed here whether or not it converts. A folder
    // with no file system path ends as false, without the second try below.
    if (SUCCEEDED(SHGetFolderLocation(nullptr, folderId, nullptr, 0, &item)) && item) {
        const bool converted = SHGetPathFromIDListW(item, buffer) != FALSE;
        CoTaskMemFree(item);
        if (converted)
            path = fromWide(buffer);
        return converted;
    }
    // Asks for the folder's default place, not a redirected one.
    if (FAILED(SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_DEFAULT, buffer)))
        return false;
    path = fromWide(buffer);
    return true;
}

bool querySpecialFolder(int folderId, std::u16string& path) {
    wchar_t buffer[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, folderId, FALSE))
        return false;
    path = fromWide(buffer);
    return true;
}

bool tempFolderPath(std::u16string& folder) {
    wchar_t buffer[kMaxPath + 1] = {};
    const DWORD length = GetTempPathW(kMaxPath, buffer);
    // When the buffer is too short the call returns the size it needs, so a large length means
    // there is no path to use.
    if (length == 0 || length >= kMaxPath)
        return false;
    folder = fromWide(buffer);
    return true;
}

bool switchFolderPath(std::u16string& folder) { return tempFolderPath(folder); }

bool isGivenFolder(const std::u16string&) { return false; }

} // namespace wqim::platform
