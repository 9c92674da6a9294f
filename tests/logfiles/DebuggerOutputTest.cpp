// The debugger output on POSIX is standard error, and whatever standard
// error is (a pipe nobody reads among them), writing to it never waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include <gmock/gmock.h>

#include "Files.h"
#include "MachineFolders.h"
#include "ScopedEnvironment.h"
#include "logfiles/DebuggerOutputTarget.h"

namespace mira {
namespace {

namespace fs = std::filesystem;

// Standard error pointed at a pipe for the object's life.
class StandardErrorPipe {
public:
    StandardErrorPipe() {
        if (pipe2(ends_, O_CLOEXEC) != 0)
            return;
        saved_ = dup(STDERR_FILENO);
        dup2(ends_[1], STDERR_FILENO);
    }
    ~StandardErrorPipe() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(ends_[0]);
        close(ends_[1]);
    }
    bool made() const { return saved_ >= 0; }
    // Everything in the pipe now.
    std::string drain() {
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(ends_[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
};

// A standard error that does not take a line at once loses that line; the
// count of lost lines is said once it takes lines again.
TEST(DebuggerOutputTest, StandardErrorNobodyReadsNeverStallsAWriter) {
    const wqim::test::ScopedEnvironment debugOutput("WQIM_DEBUG_OUTPUT", "1");
    DebuggerOutputTarget target;
    ASSERT_TRUE(target.open());
    auto record = [&target](const std::u16string& text) {
        target.write(LogRecord(kLevelInfo, {u"1", u"S", u"M", u"C"}, RecordText<char16_t>{u"", u"", text.c_str(), nullptr}));
    };

    StandardErrorPipe pipe;
    ASSERT_TRUE(pipe.made());
    constexpr int kRecords = 3000;  // some 300 KB: several times what a pipe holds
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRecords; ++i)
            record(u"line " + std::u16string(60, u'x'));
    });
    // Not a time limit on the writing: a writer stalled for good would never end.
    const bool ended = writer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the writer waits on standard error";
    std::string taken = pipe.drain();
    writer.wait();
    taken += pipe.drain();
    EXPECT_EQ(taken.find("WQIM: "), std::string::npos) << "nothing is said while nothing can be written";

    record(u"after");
    const std::string after = pipe.drain();
    EXPECT_THAT(after, testing::MatchesRegex("WQIM: [0-9]+ lines of debugger output were lost: standard error did "
                                             "not take them\n.* \\| after\n"));
    const std::size_t lines = static_cast<std::size_t>(std::count(taken.begin(), taken.end(), '\n'));
    EXPECT_EQ(lines + std::stoul(after.substr(6)), static_cast<std::size_t>(kRecords)) << "each line taken or counted";
    EXPECT_EQ(taken.back(), '\n') << "no line is taken in part";
    target.close();
}

// Without WQIM_DEBUG_OUTPUT the sink drops its records, asking once, when
// it opens, not at every record.
TEST(DebuggerOutputTest, NothingGoesOutWhileTheOutputIsOff) {
    const wqim::test::ScopedEnvironment debugOutput("WQIM_DEBUG_OUTPUT", nullptr);
    DebuggerOutputTarget target;
    ASSERT_TRUE(target.open());
    EXPECT_FALSE(target.takes(kLevelFatal));
    testing::internal::CaptureStderr();
    target.write(LogRecord(kLevelFatal, {u"1"}, RecordText<char16_t>{u"", u"", u"dropped", nullptr}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace mira
