// Following a live log across its rotations: every record once and in
// order, whether the log is copied and cut, renamed, rotated twice between
// two looks, or left with half a record by a writer that died; and started
// again from the place a follower before it kept.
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

#include "FollowState.h"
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

// A follower started again from the place the last one kept goes on after
// the last record that one handed out, whatever the log did meanwhile:
// nothing again, nothing left out, and said when it cannot be read.
TEST_F(LogFollowerTest, StartedAgainFromItsPlace) {
    const std::string later = "2024-1-5 14-03-09";
    struct Restart {
        const char* meanwhile;
        std::function<void()> happen;
        std::vector<std::string> expected;
        bool told;  // that records were lost
    };
    const Restart rows[] = {
        {"more of the same file", [&] { append({"a3"}); }, {"a3"}, false},
        {"copied and cut",
         [&] {
             append({"a3"});
             fs::copy_file(live_, copy(later));
             restart("b1");
             append({"b2"});
         },
         {"a3", "b1", "b2"}, false},
        {"copied, cut, its copy not yet named",
         [&] {
             append({"a3"});
             fs::copy_file(live_, temporary());
             restart("b1");
         },
         {"a3", "b1"}, false},
        {"renamed",
         [&] {
             append({"a3"});
             fs::rename(live_, copy(later));
             restart("b1");
         },
         {"a3", "b1"}, false},
        {"renamed, no new file yet",
         [&] {
             append({"a3"});
             fs::rename(live_, copy(later));
         },
         {"a3"}, false},
        {"rotated twice",
         [&] {
             append({"a3"});
             fs::rename(live_, copy(later));
             restart("b1");
             append({"b2"});
             fs::copy_file(live_, copy(later + " (2)"));
             restart("c1");
         },
         {"a3", "b1", "b2", "c1"}, false},
        {"rotated twice, the first copy removed",
         [&] {
             append({"a3"});
             fs::rename(live_, copy(later));
             restart("b1");
             fs::rename(live_, copy(later + " (2)"));
             restart("c1");
             fs::remove(copy(later));
         },
         {"b1", "c1"}, true},
    };
    for (const Restart& row : rows) {
        SCOPED_TRACE(row.meanwhile);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        names_.clear();
        notes_.clear();
        write(copy("2024-1-4 10-00-00"), kMark + line("old"), false);  // the log's past
        start();
        append({"a1", "a2"});
        write(live_, utf16("\tits second line\r\n"));
        look();
        ASSERT_EQ(names_, (std::vector<std::string>{"a1", "a2\nits second line"}));
        // Kept as the follow command keeps it, then the follower is gone.
        FollowState kept;
        kept.log = "Install.log";
        kept.position = *follower_->position();
        std::string problem;
        ASSERT_TRUE(writeState(folder_ / "follow.state", kept, problem)) << problem;
        follower_.reset();
        names_.clear();

        row.happen();
        FollowState state;
        ASSERT_EQ(readState(folder_ / "follow.state", state, problem), StateFound::kRead) << problem;
        follower_ = std::make_unique<LogFollower>(live_);
        std::vector<std::string> notes;
        ASSERT_TRUE(follower_->resumeFrom(state.position, notes, problem)) << problem;
        look();
        EXPECT_EQ(names_, row.expected);
        notes_.insert(notes_.end(), notes.begin(), notes.end());
        EXPECT_EQ(notes_.size(), row.told ? 1u : 0u);
        for (const std::string& note : notes_)
            EXPECT_NE(note.find("were not found"), std::string::npos) << note;
    }
}

// Kept while a record was still open (its next not begun, the file not yet
// quiet for a look): that record is the next follower's to hand out.
TEST_F(LogFollowerTest, ARecordStillOpenIsTheNextFollowersToHandOut) {
    start();
    append({"a1"});
    look();
    append({"a2", "a3"});
    std::vector<FollowedRecord> records;
    std::vector<std::string> notes;
    bool restarted = false;
    follower_->look(records, restarted, notes);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].record.message, "a2");
    EXPECT_EQ(*follower_->position(), records[0].after);
    const FollowPosition kept = records[0].after;
    follower_ = std::make_unique<LogFollower>(live_);
    std::string problem;
    ASSERT_TRUE(follower_->resumeFrom(kept, notes, problem)) << problem;
    names_.clear();
    look();
    EXPECT_EQ(names_, (std::vector<std::string>{"a3"}));
}

// A place that is not one of this log's is refused, never read from: past
// the end of the file that starts with its generation, inside its first
// line, or not after a line end.
TEST_F(LogFollowerTest, APlaceThatIsNoneOfTheLogsIsRefused) {
    start();
    append({"a1", "a2"});
    look();
    const FollowPosition good = *follower_->position();
    const std::uint64_t size = fs::file_size(live_);
    for (const std::uint64_t offset : {size + 2, std::uint64_t{4}, good.offset - 4, good.offset - 1}) {
        SCOPED_TRACE(offset);
        LogFollower follower(live_);
        std::vector<std::string> notes;
        std::string problem;
        EXPECT_FALSE(follower.resumeFrom({good.head, offset}, notes, problem));
        EXPECT_NE(problem.find("not the end of a line"), std::string::npos) << problem;
    }
}

// The state's text: what it was written with read back, and no text cut
// short of it (a torn file), nor another file, taken for a state.
TEST(FollowState, OnlyAWholeStateIsRead) {
    FollowState state;
    state.log = "/opt/common/Norvane/Installers/Install.log";
    state.position = {kMark + utf16("01/05/24 14:00:00:000 | [INFO] | 812 | x\r\n"), 4242};
    state.workflows.last = 7;
    state.workflows.open = {{"812", 7}, {"90 1", 5}};
    const std::string text = stateText(state);
    FollowState read;
    std::string problem;
    ASSERT_TRUE(parseState(text, read, problem)) << problem;
    EXPECT_EQ(read.log, state.log);
    EXPECT_EQ(read.position, state.position);
    EXPECT_EQ(read.workflows.last, 7);
    EXPECT_EQ(read.workflows.open, state.workflows.open);
    for (std::size_t size = 0; size < text.size(); ++size)
        EXPECT_FALSE(parseState(text.substr(0, size), read, problem)) << "cut at " << size;
    for (const std::string& other :
         {std::string("{\"log\":\"Install.log\"}\n"), kMark + utf16("01/05/24 14:00:00:000 | [INFO]\r\n"),
          std::string(text).replace(text.find("offset ") + 7, 1, "-"), text + "more\n",
          std::string(text).replace(text.find("open 7"), 6, "open 9")}) {
        EXPECT_FALSE(parseState(other, read, problem)) << other;
    }
}

// Kept through a file beside it and a rename: what a kill left beside it
// is no hindrance, and a link at its name is replaced, not written through.
TEST_F(LogFollowerTest, TheStateIsReplacedWhole) {
    const fs::path file = folder_ / "follow.state";
    FollowState state;
    state.log = "Install.log";
    state.position = {kMark + line("a1"), 10};
    write(fs::path(file) += ".new", "wqim-host log --follow st", false);
    std::string problem;
    ASSERT_TRUE(writeState(file, state, problem)) << problem;
    FollowState read;
    ASSERT_EQ(readState(file, read, problem), StateFound::kRead) << problem;
    EXPECT_EQ(read.position, state.position);
    EXPECT_FALSE(fs::exists(fs::path(file) += ".new"));
    EXPECT_EQ(readState(folder_ / "missing.state", read, problem), StateFound::kMissing);
#ifndef _WIN32
    const fs::path other = folder_ / "other.txt";
    write(other, "another's", false);
    fs::remove(file);
    fs::create_symlink(other, file);
    EXPECT_EQ(readState(file, read, problem), StateFound::kRefused);
    EXPECT_NE(problem.find("link"), std::string::npos) << problem;
    ASSERT_TRUE(writeState(file, state, problem)) << problem;
    EXPECT_FALSE(fs::is_symlink(file));
    std::ifstream in(other);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "another's");
#endif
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
