#include "PrivateTmp.h"
#ifndef _WIN32

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

#include "ChildProcess.h"

namespace wqim::test {
namespace {
const char kVariable[] = "WQIM_PRIVATE_TMP_CHILD";
} // namespace

int runInPrivateTmp(const char* childTest) {
    if (geteuid() != 0)
        return kNoPrivateTmp;
    ChildProcess child(childTest, kVariable, "1");
    return child.wait();
}

void enterPrivateTmp() {
    if (!std::getenv(kVariable) || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777,size=64m") != 0)
        std::_Exit(kNoPrivateTmp);
}

} // namespace wqim::test

#endif
