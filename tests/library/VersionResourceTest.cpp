// The shipped library carries the product version in its version resource.
#include <gtest/gtest.h>

#include <algorithm>

#include "MachineFolders.h"
#include "util/FileOperations.h"

namespace wqim {
namespace {

TEST(VersionResourceTest, LibraryCarriesTheProductVersion) {
    // The build path is a Unix path; Wine shows the Unix root as drive Z:.
    std::u16string path = u"Z:" + test::u16(WQIM_LIBRARY_PATH);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    std::u16string version;
    ASSERT_TRUE(FileUtils::getFileVersion(path, version));
    EXPECT_EQ(version, u"4.9.0.504");
}

} // namespace
} // namespace wqim
