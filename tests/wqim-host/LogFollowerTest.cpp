// Following a live log across its rotations: every record once and in
// order, whether the log is copied and cut, renamed, rotated twice between
// two looks, or left with half a record by a writer that died.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "LogFiles.h"
#include "LogFollower.h"
#include "Text.h"

namespace wqimhost {
namespace {

namespace fs = std::filesystem;

std::string utf16(const std::string& utf8) {
    std::string bytes;
    for (const wqim_char_t unit : fromUtf8(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

const std::string kMark = "\xFF\xFE";

// A record line whose message is name; its time makes the line unique.
std::string line(const std::string& name) {
    static int counter = 0;
    char time[32];
    std::snprintf(time, sizeof time, "01/05/24 14:%02d:%02d:%03d", counter / 60000 % 60, counter / 1000 % 60,
                  counter % 1000);
    ++counter;
    return utf16(std::string(time) + " | [INFO] | 812 | WQSetup | WQPIM | Backend |  | WQPIM | 96 | " + name + "\r\n");
}

class LogFollowerTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("wqim-follow-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        live_ = folder_ / "Install.log";
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path copy(const std::string& stamp) const { return folder_ / ("Install " + stamp + ".log"); }
    fs::path temporary() const { return folder_ / "Install.log.rotation.tmp"; }

    static void write(const fs::path& file, const std::string& bytes, bool append = true) {
        std::ofstream out(file, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        out << bytes;
    }
    void append(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            write(live_, line(name));
    }
    // Starts the live file again with a first line, as a rotation leaves it.
    void restart(const std::string& first) { write(live_, kMark + line(first), false); }

    // Looks until a look takes nothing, then once more; the names read.
    void look() {
        for (int quiet = 0; quiet < 2;) {
            std::vector<FollowedRecord> records;
            std::vector<std::string> notes;
            bool restarted = false;
            follower_->look(records, restarted, notes);
            for (const std::string& note : notes)
                notes_.push_back(note);
            quiet = records.empty() ? quiet + 1 : 0;
            for (const FollowedRecord& followed : records)
                names_.push_back(followed.record.message);
        }
    }
    void start() {
        write(live_, kMark, false);
        follower_ = std::make_unique<LogFollower>(live_);
    }

    fs::path folder_, live_;
    std::unique_ptr<LogFollower> follower_;
    std::vector<std::string> names_, notes_;
};

TEST_F(LogFollowerTest, CopyAndCutBetweenLooks) {
    start();
    append({"a1", "a2"});
    look();
    append({"a3"});
    fs::copy_file(live_, copy("2024-1-5 14-03-09"));
    restart("b1");
    append({"b2"});
    look();
    EXPECT_EQ(names_, (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2"}));
    EXPECT_TRUE(notes_.empty());
}

// Cut, but the copy still under its temporary name; named later. A
// rotation whose first temporary name was taken by something it did not
// make copies under the next.
TEST_F(LogFollowerTest, TheTemporaryCopyBeforeItIsNamed) {
    for (const char* name : {"Install.log.rotation.tmp", "Install.log.rotation.2.tmp"}) {
        SCOPED_TRACE(name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        names_.clear();
        if (std::string(name) != "Install.log.rotation.tmp")
            fs::create_directory(temporary());
        const fs::path temporaryCopy = folder_ / name;
        start();
        append({"a1"});
        look();
        append({"a2"});
        fs::copy_file(live_, temporaryCopy);
        restart("b1");
        look();
        fs::rename(temporaryCopy, copy("2024-1-5 14-03-09"));
        append({"b2"});
        look();
        EXPECT_EQ(names_, (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
    }
}

TEST_F(LogFollowerTest, RenameAndANewFile) {
    start();
    append({"a1"});
    look();
    append({"a2"});
    fs::rename(live_, copy("2024-1-5 14-03-09"));
    look();  // between the rename and the new file
    restart("b1");
    look();
    EXPECT_EQ(names_, (std::vector<std::string>{"a1", "a2", "b1"}));
}

// Two rotations between two looks: the rest of the first generation, the
// whole second, then the live one; the copies of before are not read.
TEST_F(LogFollowerTest, TwoRotationsBetweenTwoLooks) {
    write(copy("2024-1-4 10-00-00"), kMark + line("old"), false);
    start();
    append({"a1"});
    look();
    append({"a2"});
    fs::rename(live_, copy("2024-1-5 14-03-09"));
    restart("b1");
    append({"b2"});
    fs::copy_file(live_, copy("2024-1-5 14-03-09 (2)"));
    restart("c1");
    look();
    EXPECT_EQ(names_, (std::vector<std::string>{"a1", "a2", "b1", "b2", "c1"}));
}

// Nothing but the mark when first looked at, then filled and rotated.
TEST_F(LogFollowerTest, ARotationOfAFileNotOneLineOfWhichWasRead) {
    start();
    look();
    append({"a1", "a2"});
    fs::copy_file(live_, copy("2024-1-5 14-03-09"));
    restart("b1");
    look();
    EXPECT_EQ(names_, (std::vector<std::string>{"a1", "a2", "b1"}));
}

// Half a record from a writer that died is never read; the next writer
// cuts it off and writes on from there.
TEST_F(LogFollowerTest, HalfARecordOfAWriterThatDied) {
    start();
    append({"a1"});
    const std::string whole = line("torn");
    write(live_, whole.substr(0, whole.size() / 2));
    look();
    fs::resize_file(live_, fs::file_size(live_) - whole.size() / 2);
    append({"a2"});
    look();
    EXPECT_EQ(names_, (std::vector<std::string>{"a1", "a2"}));
}

TEST_F(LogFollowerTest, ALineWrittenInTwoPieces) {
    start();
    const std::string whole = line("a1");
    write(live_, whole.substr(0, 7));
    look();
    write(live_, whole.substr(7));
    look();
    EXPECT_EQ(names_, (std::vector<std::string>{"a1"}));
}

TEST_F(LogFollowerTest, ACopyRemovedBeforeItWasReadIsTold) {
    start();
    append({"a1"});
    look();
    append({"a2"});
    restart("b1");
    look();
    EXPECT_EQ(names_, (std::vector<std::string>{"a1", "b1"}));
    ASSERT_EQ(notes_.size(), 1u);
    EXPECT_NE(notes_[0].find("were not found in any copy"), std::string::npos) << notes_[0];
}

#ifndef _WIN32
// A link named as a copy is none of the library's (it never makes one):
// whoever put it there would have the reader show the file it names, as
// root too. Neither the log's reader nor the follower reads it.
TEST_F(LogFollowerTest, ALinkNamedAsACopyIsNotRead) {
    const fs::path outside = folder_ / "outside.txt";
    write(outside, kMark + line("outside"), false);
    fs::create_symlink(outside, copy("2024-1-4 10-00-00"));
    write(copy("2024-1-4 09-00-00"), kMark + line("c1"), false);
    start();
    append({"a1"});
    EXPECT_EQ(logFiles(live_, true), (std::vector<fs::path>{copy("2024-1-4 09-00-00"), live_}));

    look();
    append({"a2"});
    fs::create_symlink(outside, copy("2024-1-5 14-00-00"));
    restart("b1");
    look();
    for (const std::string& name : names_)
        EXPECT_NE(name, "outside");
}

// A pipe at the log's name or at the temporary copy's (another user's doing,
// or a careless one's) is no log: a look passes it by instead of waiting for
// a writer, and the log is followed on once a file is there again.
TEST_F(LogFollowerTest, APipeAtTheLogsNamesIsNotWaitedFor) {
    start();
    append({"a1"});
    look();
    for (const fs::path& pipe : {temporary(), live_}) {
        SCOPED_TRACE(pipe.filename().string());
        fs::remove(pipe);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        std::promise<void> looked;
        std::future<void> lookReturned = looked.get_future();
        std::thread looker([&] {
            look();
            looked.set_value();
        });
        const bool returned = lookReturned.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // A writer lets each waiting open return, so that the test ends.
        while (lookReturned.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
        }
        looker.join();
        EXPECT_TRUE(returned) << "the look waited for a writer of the pipe";
        fs::remove(pipe);
    }
    restart("b1");
    look();
    EXPECT_EQ(names_, (std::vector<std::string>{"a1", "b1"}));
}
#endif

} // namespace
} // namespace wqimhost
