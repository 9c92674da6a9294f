/*
 * Changes environment variables and the file size limit for one scope and puts the saved state
 * back. Variables are kept in the platform's native path text, and every change goes through
 * put(), where no value means removal.
 */
#include "ScopedEnvironment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace wqim::test {
namespace {

using Text = fs::path::string_type;

std::optional<Text> utf8Text(const char* value) {
    if (!value)
        return std::nullopt;
    return fs::u8path(value).native();
}

std::optional<Text> current(const Text& name) {
#ifdef _WIN32
    // The first call counts the closing zero, the second does not: "abc" gives 4 and then 3, so
    // the resize cuts the zero off.
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    Text value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
#else
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<Text>(value) : std::nullopt;
#endif
}

} // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value)
    : name_(fs::u8path(name).native()), saved_(current(name_)) {
    put(utf8Text(value));
}

ScopedEnvironment::ScopedEnvironment(const char* name, const fs::path& value)
    : name_(fs::u8path(name).native()), saved_(current(name_)) {
    put(value.native());
}

ScopedEnvironment::~ScopedEnvironment() { put(saved_); }

void ScopedEnvironment::set(const char* value) { put(utf8Text(value)); }

void ScopedEnvironment::put(const std::optional<Text>& value) const {
#ifdef _WIN32
    _wputenv_s(name_.c_str(), value ? value->c_str() : L"");
#else
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
#endif
}

#ifndef _WIN32
FileSizeLimit::FileSizeLimit(std::uintmax_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0)
        return;
    // The signal is ignored before the limit applies, so no write can meet the limit while the
    // signal still ends the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_);
    rlimit limited = saved_;
    // Only the soft limit is lowered; without privileges a lowered hard limit could not be raised
    // again.
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    applied_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    // The limit goes first, so the signal's old handling never returns while the limit still
    // holds.
    if (applied_)
        setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &previous_, nullptr);
}
#endif

} // namespace wqim::test
