// A child of the test program with a /tmp of its own, empty and seen by no
// other process: there a test plants what another local user could plant in
// /tmp (a folder of the library's name owned by someone else, a link, a
// pipe) without disturbing the tests that run beside it. Only root may make
// one; elsewhere the test is skipped.
#pragma once
#ifndef _WIN32
#include <filesystem>
#include <vector>

namespace wqim::test {

// The exit code of a child that could not have its own /tmp.
constexpr int kNoPrivateTmp = 77;

// Runs the disabled test childTest in a child and returns its exit code:
// 0 when it passed, kNoPrivateTmp without root or private mounts.
int runInPrivateTmp(const char* childTest);

// In the child test, before anything else: gives the process its /tmp, or
// ends it with kNoPrivateTmp.
void enterPrivateTmp();

// For any process run as root: gives it a /tmp of its own, as a service
// with a private /tmp has, in which the folders given (below the old /tmp)
// are still seen where they were. False, changing nothing, where it cannot.
bool takePrivateTmpKeeping(const std::vector<std::filesystem::path>& kept);

// In such a child, after enterPrivateTmp: a file system of its own at the
// folder, of the given size ("16k"), seen by no other process; the child
// ends with kNoPrivateTmp when it cannot be had.
void mountSmallFileSystem(const std::filesystem::path& at, const char* size);

// In a child test run as root: the rest of it runs as the user uid (group
// uid), as another local user would; the child ends with kNoPrivateTmp when
// it cannot change.
void becomeUser(unsigned uid);

// A way another local user takes a path in /tmp before the library does.
struct Squat {
    const char* what;
    void (*plant)(const std::filesystem::path& at);
};
// Their folder (uid kOtherUser), a link to a folder of theirs, a folder of
// mode 0755, a file and a pipe. undoSquats() clears what they leave.
const std::vector<Squat>& squats();
void undoSquats(const std::filesystem::path& at);

} // namespace wqim::test

#endif
