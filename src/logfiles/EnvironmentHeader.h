// The environment header of a log file: what the system reports about
// itself, and the lines the header is written as. A file target writes it
// at the top of its log after every rotation.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mira {

// Entries are written in ascending code-unit order of their labels, each
// line the label followed directly by the value.
struct EnvironmentHeader {
    std::u16string topLine;              // empty: not written
    std::map<std::u16string, std::u16string> entries;
    std::u16string bottomLine;           // empty: not written
    // Only on a header handed to writeEnvironmentHeader: true merges it into
    // the stored one for good, false writes it instead of the stored one.
    bool merge = false;
};

struct OsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t servicePack = 0;
};

// Whether the system is at least major.minor with the given service pack.
using VersionProbe = bool (*)(uint32_t major, uint32_t minor, uint32_t servicePack);

// The version found by probing upwards; the platform's test unless given.
OsVersion osVersion(VersionProbe probe = nullptr);
// "Windows 10", ...; "UNKNOWN" outside the table.
std::u16string osName(const OsVersion& version);
// "10.0.0": major, minor, service pack.
std::u16string osVersionText(const OsVersion& version);
// False, with build unchanged, when the system will not tell.
bool osBuildNumber(std::u16string& build);
// 64, 32 or 0.
int processBitness();

// The header a file target keeps: asterisk lines around the main
// application's version, the system's name, version and build, the UI
// language and the bitness.
EnvironmentHeader makeEnvironmentHeader();
// A non-empty top or bottom line replaces the stored one; entries are set.
void mergeEnvironmentHeader(EnvironmentHeader& stored, const EnvironmentHeader& extra);
// The texts to write, in order: top line, entries by label, bottom line.
std::vector<std::u16string> environmentHeaderLines(const EnvironmentHeader& header);

} // namespace mira
