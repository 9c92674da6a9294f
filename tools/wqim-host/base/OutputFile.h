// A file the tool writes for its user: a report, an archive, the exit code.
//
// On Linux a link at its path is followed only where the system's own rule
// for shared folders would follow it (fs.protected_symlinks): in a folder
// that everyone may write and that has the sticky bit (/tmp), only a link
// of the user's own or of the folder's owner. Another user's link there is
// refused: its owner would choose which file the tool overwrites, as root
// too. A link that appears at the path while it is opened is refused.
#pragma once
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace wqimhost {

class OutputFile {
public:
    enum class Mode { kTruncate, kAppend };

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False with a line that says why when the file is refused or cannot
    // be opened; nothing is written or cut then.
    bool open(const std::filesystem::path& path, Mode mode, std::string& problem);
    // Valid after a successful open.
    std::ostream& stream() { return *stream_; }

private:
    std::unique_ptr<std::streambuf> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// Writes bytes beside path (path + ".new", in place of one a kill left
// there) and renames that over path once they are on the disk: a kill or
// a crash at any moment leaves the old file or the new one whole. A link
// at path is replaced, never followed. False with a line that says why.
bool replaceFile(const std::filesystem::path& path, const std::string& bytes, std::string& problem);

} // namespace wqimhost
