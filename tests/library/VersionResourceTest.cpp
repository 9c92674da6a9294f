// The shipped library's version resource carries the version of wqim.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MachineFolders.h"
#include "util/FileOperations.h"
#include "wqim.h"

namespace wqim {
namespace {

TEST(VersionResourceTest, LibraryCarriesTheVersionOfTheHeader) {
    const std::string numbers = std::to_string(WQIM_VERSION_MAJOR) + "." + std::to_string(WQIM_VERSION_MINOR) + "." +
                                std::to_string(WQIM_VERSION_PATCH) + "." + std::to_string(WQIM_VERSION_BUILD);
    EXPECT_EQ(numbers, WQIM_VERSION_STRING);
    // The build path is a Unix path; Wine shows the Unix root as drive Z:.
    std::u16string path = u"Z:" + test::u16(WQIM_LIBRARY_PATH);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    std::u16string version;
    ASSERT_TRUE(FileUtils::getFileVersion(path, version));
    EXPECT_EQ(version, test::u16(numbers));
}

} // namespace
} // namespace wqim
