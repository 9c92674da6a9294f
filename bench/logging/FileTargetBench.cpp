// Cost of one locked record appended to a log file by the file target: the
// lock wait, the layout, one seek and two writes.
#include <string>

#include "Bench.h"
#include "logging/LogTargetDefault.h"

namespace {

// A file target on a fresh file in a scratch folder.
struct FileTargetSetup {
    FileTargetSetup() {
        target.fileName = u"wqim-bench.log";
        target.filePath = (folder.path() / "wqim-bench.log").u16string();
        target.open();
    }
    ~FileTargetSetup() { target.close(); }
    void run() {
        target.write(mira::kLevelInfo, u"812", u"WQSetup", u"WQSetup", u"Component", u"", u"",
                     u"Downloaded package 4711 of product suite into the cache folder and verified it", nullptr, 0,
                     true);
    }

    wqim::bench::ScratchFolder folder;
    mira::LogTargetDefault target;
};

} // namespace

int main(int argc, char** argv) {
    FileTargetSetup setup;
    return wqim::bench::run(argc, argv, {{"file target, locked record", [&setup] { setup.run(); }}}) ? 0 : 1;
}
