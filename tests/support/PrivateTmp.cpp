/*
 * Gives a test a /tmp of its own: a mount namespace with a fresh tmpfs over /tmp, so what is
 * planted there stays off the machine's. runInPrivateTmp() starts the named test as a child with
 * kVariable set, and enterPrivateTmp() refuses to run without it. Mounting needs root, so
 * becomeUser() comes after the mounts. A step that fails in these ends the process with
 * kNoPrivateTmp, which runInPrivateTmp() returns as the child's exit code; takePrivateTmpKeeping()
 * works in the calling process and returns false instead.
 */
#include "PrivateTmp.h"
#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Files.h"

namespace wqim::test {
namespace {

namespace fs = std::filesystem;

const char kVariable[] = "WQIM_PRIVATE_TMP_CHILD";
const fs::path kTheirs = "/tmp/theirs";

} // namespace

int runInPrivateTmp(const char* childTest) {
    if (geteuid() != 0)
        return kNoPrivateTmp;
    ChildProcess child(childTest, kVariable, "1");
    return child.wait();
}

void enterPrivateTmp() {
    // Made private before the tmpfs goes on: under shared propagation that mount would reach the
    // parent's namespace too.
    if (!std::getenv(kVariable) || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777,size=64m") != 0)
        std::_Exit(kNoPrivateTmp);
}

bool takePrivateTmpKeeping(const std::vector<fs::path>& kept) {
    if (geteuid() != 0)
        return false;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // Held open in the new namespace, whose mounts a bind may take.
    std::vector<int> folders;
    // Opened before the tmpfs covers /tmp, which hides the path of a kept folder below it. A
    // failed open stores -1, which the bind loop turns into false.
    for (const fs::path& folder : kept)
        folders.push_back(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    bool taken = mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777,size=64m") == 0;
    for (std::size_t i = 0; taken && i < kept.size(); ++i) {
        std::error_code ignored;
        fs::create_directories(kept[i], ignored);
        const std::string source = "/proc/self/fd/" + std::to_string(folders[i]);
        taken = folders[i] >= 0 && mount(source.c_str(), kept[i].c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
    }
    for (const int fd : folders) {
        if (fd >= 0)
            close(fd);
    }
    return taken;
}

void mountSmallFileSystem(const fs::path& at, const char* size) {
    std::error_code ignored;
    fs::create_directories(at, ignored);
    const std::string options = std::string("mode=0755,size=") + size;
    if (mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
        std::_Exit(kNoPrivateTmp);
}

void becomeUser(unsigned uid) {
    // Groups go first, while the process is still root: once the user id is given up, the kernel
    // refuses to change them.
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
        std::_Exit(kNoPrivateTmp);
}

const std::vector<Squat>& squats() {
    static const std::vector<Squat> all = {
        {"a folder of another user", [](const fs::path& at) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::owner_all);
             ASSERT_EQ(chown(at.c_str(), kOtherUser, kOtherUser), 0);
         }},
        {"a link", [](const fs::path& at) {
             fs::create_directory(kTheirs);
             fs::permissions(kTheirs, fs::perms::owner_all);
             fs::create_directory_symlink(kTheirs, at);
         }},
        {"mode 0755", [](const fs::path& at) {
             // Set apart from the creation, whose mode the umask may narrow.
             fs::create_directory(at);
             fs::permissions(at, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
         }},
        {"a file", [](const fs::path& at) { std::ofstream(at) << "x"; }},
        {"a pipe", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
    };
    return all;
}

void undoSquats(const fs::path& at) {
    std::error_code ignored;
    // For a link this removes the link alone, so its target needs the next call.
    fs::remove_all(at, ignored);
    fs::remove_all(kTheirs, ignored);
}

} // namespace wqim::test

#endif
