// The shipped binaries' version resources carry the version of wqim.h and
// the copyright notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Files.h"
#include "MachineFolders.h"
#include "util/FileOperations.h"
#include "wqim.h"

namespace wqim {
namespace {

std::string utf16le(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

TEST(VersionResourceTest, BinariesCarryTheVersionOfTheHeaderAndTheirCopyright) {
    const std::string numbers = std::to_string(WQIM_VERSION_MAJOR) + "." + std::to_string(WQIM_VERSION_MINOR) + "." +
                                std::to_string(WQIM_VERSION_PATCH) + "." + std::to_string(WQIM_VERSION_BUILD);
    EXPECT_EQ(numbers, WQIM_VERSION_STRING);
    for (const char* binary : {WQIM_LIBRARY_PATH, WQIM_BACKEND_PATH, WQIM_HOST_PATH}) {
        SCOPED_TRACE(binary);
        // The build path is a Unix path; Wine shows the Unix root as drive Z:.
        std::u16string path = u"Z:" + test::u16(binary);
        std::replace(path.begin(), path.end(), u'/', u'\\');
        std::u16string version;
        ASSERT_TRUE(FileUtils::getFileVersion(path, version));
        EXPECT_EQ(version, test::u16(numbers));
        const std::string bytes = test::fileBytes(binary);
        EXPECT_NE(bytes.find(utf16le("LegalCopyright") + std::string(2, '\0') + utf16le("Copyright (C) ")),
                  std::string::npos);
    }
}

} // namespace
} // namespace wqim
