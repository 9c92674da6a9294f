/*
 * Puts the recording callback in place of the utility log sink's own for the length of one test,
 * then checks what was recorded. TearDown restores the callback that SetUp saved, so the two must
 * run as a pair.
 */
#include "UtilityLogFixture.h"

#include <regex>

#include "MachineFolders.h"
#include "util/UtilityLog.h"

namespace wqim::test {

void UtilityLogFixture::SetUp() {
    previous_ = utilityLogSink().get();
    utilityLogSink().set(RecordingLog::callback());
}

void UtilityLogFixture::TearDown() { utilityLogSink().set(previous_); }

void UtilityLogFixture::expectSingleLine(int32_t level, const std::string& pattern) const {
    const auto lines = log.lines();
    // The assertion returns from this function when the count is wrong, so lines[0] is not read
    // from an empty list.
    ASSERT_EQ(lines.size(), 1u) << "expected one line matching " << pattern;
    EXPECT_EQ(lines[0].level, level);
    EXPECT_EQ(lines[0].module, u"MIRAUtils");
    EXPECT_EQ(lines[0].component, component_);
    EXPECT_TRUE(std::regex_match(utf8(lines[0].message), std::regex(pattern))) << utf8(lines[0].message);
}

std::string regexQuoted(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)");
}

} // namespace wqim::test
