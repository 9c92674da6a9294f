// Cost of one locked record appended to a log file by the file target: the
// layout, the turn at the file, the lock wait and one write.
#include <string>

#include "Bench.h"
#include "logfiles/FileTarget.h"

namespace {

// A file target on a fresh file in a scratch folder.
struct FileTargetSetup {
    FileTargetSetup() {
        target.useFile((folder.path() / "wqim-bench.log").u16string());
        target.open();
    }
    ~FileTargetSetup() { target.close(); }
    void run() {
        target.write(mira::LogRecord(
            mira::kLevelInfo, {u"812", u"WQSetup", u"WQSetup", u"Component"},
            mira::RecordText<char16_t>{
                u"", u"", u"Downloaded package 4711 of product suite into the cache folder and verified it", nullptr}));
    }

    wqim::bench::ScratchFolder folder;
    mira::FileTarget target;
};

} // namespace

int main(int argc, char** argv) {
    FileTargetSetup setup;
    return wqim::bench::run(argc, argv, {{"file target, locked record", [&setup] { setup.run(); }}}) ? 0 : 1;
}
