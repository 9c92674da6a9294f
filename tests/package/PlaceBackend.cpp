// Puts a backend library into the WQBox folder, under the file name WQIM
// loads, or takes it away again: what a host's installer does, for the
// package tests. On Linux the folders come from the environment the test
// sets; under Wine they are the prefix's own.
//   place-backend <library>    copy the library into WQBox
//   place-backend --remove     delete it from there
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "BackendHarness.h"
#include "platform/DynamicLibrary.h"
#include "platform/KnownFolders.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::u16string common;
    if (argc != 2 || !wqim::platform::queryKnownFolder(wqim::platform::kProgramFilesCommon, common)) {
        std::fprintf(stderr, "usage: place-backend <library> | --remove\n");
        return 2;
    }
    const fs::path target = fs::path(common) / "Norvane" / "Norvane Desktop Common" / "WQBox" /
                            fs::path(std::u16string(wqim::platform::backendLibraryFileName()));
    std::error_code error;
    if (std::string(argv[1]) == "--remove") {
        fs::remove(target, error);
    } else {
        fs::create_directories(target.parent_path(), error);
        fs::copy_file(wqim::test::builtFile(argv[1]), target, fs::copy_options::overwrite_existing, error);
    }
    if (error) {
        std::fprintf(stderr, "%s: %s\n", target.string().c_str(), error.message().c_str());
        return 1;
    }
    return 0;
}
