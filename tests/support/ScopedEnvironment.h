// The process's environment changed for one scope and put back as it was:
// variables, the temp folder, the file size limit.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace wqim::test {

// Sets one variable of the process environment (null: removes it) and
// restores the earlier value, or its absence, on destruction. On Windows
// the C runtime's copy and the process environment change together, since
// the library reads one and a backend the other; there an empty value
// removes the variable.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);  // UTF-8
    ScopedEnvironment(const char* name, const std::filesystem::path& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // A later value; the one restored stays the first.
    void set(const char* value);

private:
    using Text = std::filesystem::path::string_type;
    void put(const std::optional<Text>& value) const;

    Text name_;
    std::optional<Text> saved_;
};

// The user's temp folder, as the platform reports it, pointed at a folder.
class TempFolderRedirect {
public:
    explicit TempFolderRedirect(const std::filesystem::path& folder)
#ifdef _WIN32
        : tmp_("TMP", folder), temp_("TEMP", folder) {
    }
#else
        : tmpdir_("TMPDIR", folder) {
    }
#endif

private:
#ifdef _WIN32
    ScopedEnvironment tmp_, temp_;
#else
    ScopedEnvironment tmpdir_;
#endif
};

#ifndef _WIN32
// A disk that is full for this process once a file reaches the size: a write
// past it fails instead of raising a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uintmax_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool applied() const { return applied_; }

private:
    rlimit saved_{};
    struct sigaction previous_ {};
    bool applied_ = false;
};
#endif

} // namespace wqim::test
