// The machine's known folders as the library sees them. On Linux a test
// points them at a fresh temporary tree; under Wine they are the private
// prefix's own folders, shared by the tests marked MACHINE_FOLDERS.
#pragma once
#include <filesystem>
#include <string>

namespace wqim::test {

class MachineFolders {
public:
    MachineFolders();   // on Linux: a new temporary tree, set in the environment
    ~MachineFolders();  // on Linux: removes it

    std::filesystem::path commonAppData() const { return commonAppData_; }
    std::filesystem::path programFiles() const { return programFiles_; }
    std::filesystem::path programFilesCommon() const { return programFilesCommon_; }
    // "<common program files>/Norvane/Norvane Desktop Common/WQBox"
    std::filesystem::path backendFolder() const;

private:
    std::filesystem::path root_;
    std::filesystem::path commonAppData_;
    std::filesystem::path programFiles_;
    std::filesystem::path programFilesCommon_;
};

// A fresh empty folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::u16string u16(const std::filesystem::path& path);
std::string utf8(const std::u16string& text);

} // namespace wqim::test
