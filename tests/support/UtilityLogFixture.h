// Tests of a utility component: what it logs through the utility log sink
// is recorded, one test at a time.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "RecordingLog.h"
#include "wqim.h"

namespace wqim::test {

class UtilityLogFixture : public ::testing::Test {
protected:
    // component: the tag expectSingleLine asks for.
    explicit UtilityLogFixture(std::u16string component = {}) : component_(std::move(component)) {}
    void SetUp() override;
    void TearDown() override;

    // Exactly one line so far, of this component at the level, whose whole
    // message matches the regular expression.
    void expectSingleLine(int32_t level, const std::string& pattern) const;

    RecordingLog log;

private:
    std::u16string component_;
    HostLogCallback previous_ = nullptr;
};

// The text as a regular expression that matches it literally.
std::string regexQuoted(const std::string& text);

} // namespace wqim::test
