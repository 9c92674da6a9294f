// What WQIM would make of a backend library: the file's kind and
// architecture, whether it loads, and which of the twelve entry points it
// exports.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wqimhost {

// What the first bytes of a file say it is.
struct BinaryKind {
    enum class Format { Unknown, Elf, Pe } format = Format::Unknown;
    bool library = false;  // a shared object or a DLL, not a program
    int bits = 0;          // 32 or 64; 0 when unknown
    std::string machine;   // "i386", "x86-64", ...
};
BinaryKind classifyBinary(const std::string& firstBytes);

// The kind of library WQIM on this system loads.
BinaryKind nativeLibraryKind();

struct BackendDiagnosis {
    std::string path;
    std::string kind;                    // in words, once the file has been read
    std::optional<std::string> problem;  // the first thing that keeps WQIM from binding it
    bool loaded = false;
    std::vector<std::string> missing;    // entry points it does not export
};

BackendDiagnosis checkBackend(const std::filesystem::path& path);

// The twelve entry points, in the order WQIM binds them.
const std::vector<std::string>& backendEntryPoints();

} // namespace wqimhost
