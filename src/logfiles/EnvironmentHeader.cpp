/*
 * Collects what the system tells about itself into a header and turns it into lines for a log.
 * makeEnvironmentHeader gathers the values, with osName as the fallback for a system that gives no
 * name of its own; a caller can then fold in further entries with mergeEnvironmentHeader and get
 * the texts from environmentHeaderLines. The values are those of the moment of gathering: the
 * later steps do not ask the system again.
 */
#include "logfiles/EnvironmentHeader.h"

#include "logfiles/UiLanguage.h"
#include "logging/ShownText.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "util/FileOperations.h"
#include "util/Decimal.h"
#include "util/FolderPaths.h"
#include "util/Format.h"

namespace mira {
namespace {

const std::u16string kAsterisks(78, u'*');

} // namespace

// Each loop raises one part until the probe first fails and keeps the value before it, with the
// parts already found held fixed. For 6.1 with service pack 1, major 7 fails and gives 6, minor 2
// fails and gives 1, pack 2 fails and gives 1. A part whose loop ends without a failure stays 0.
OsVersion osVersion(VersionProbe probe) {
    if (!probe)
        probe = wqim::platform::systemVersionAtLeast;
    OsVersion version;
    for (uint32_t major = 4; major <= 14; ++major) {
        if (!probe(major, 0, 0)) {
            version.major = major - 1;
            break;
        }
    }
    for (uint32_t minor = 1; minor <= 9; ++minor) {
        if (!probe(version.major, minor, 0)) {
            version.minor = minor - 1;
            break;
        }
    }
    for (uint32_t pack = 1; pack <= 9; ++pack) {
        if (!probe(version.major, version.minor, pack)) {
            version.servicePack = pack - 1;
            break;
        }
    }
    return version;
}

// A minor version without a case of its own leaves the switch and ends at "UNKNOWN", as 6.4 does;
// major 10 is named whatever its minor.
std::u16string osName(const OsVersion& version) {
    switch (version.major) {
    case 4:
        if (version.minor == 0)
            return u"Windows 95";
        if (version.minor == 10)
            return u"Windows 98";
        if (version.minor == 90)
            return u"Windows ME";
        break;
    case 5:
        if (version.minor == 0)
            return u"Windows 2000";
        if (version.minor == 1 || version.minor == 2)
            return u"Windows XP";
        break;
    case 6:
        switch (version.minor) {
        case 0: return u"Windows Vista";
        case 1: return u"Windows 7";
        case 2: return u"Windows 8";
        case 3: return u"Windows 8.1";
        default: break;
        }
        break;
    case 10: return u"Windows 10";
    default: break;
    }
    return u"UNKNOWN";
}

std::u16string osVersionText(const OsVersion& version) {
    return wqim::formatWide(u"%u.%u.%u", version.major, version.minor, version.servicePack);
}

bool osBuildNumber(std::u16string& build) {
    uint32_t number = 0;
    if (!wqim::platform::systemBuildNumber(number))
        return false;
    build = wqim::decimalText(static_cast<int32_t>(number));
    return true;
}

int processBitness() { return wqim::platform::processBitness(); }

EnvironmentHeader makeEnvironmentHeader() {
    EnvironmentHeader header;
    const std::u16string locale = uiLanguage();
    const OsVersion version = osVersion();
    std::u16string name;
    if (!wqim::platform::systemOwnName(name))
        name = osName(version);
    const std::u16string bitness = wqim::decimalText(processBitness());

    // A missing main application leaves the version out, without a log line.
    std::u16string application;
    const std::u16string relative = wqim::platform::withNativeSeparators(u"NSS\\Skyline Suite.exe");
    if (wqim::FileUtils::getSuiteFolder(application) && wqim::platform::pathAppend(application, relative) &&
        wqim::platform::pathExists(application)) {
        std::u16string fileVersion;
        if (wqim::FileUtils::getFileVersion(application, fileVersion))
            header.entries[u"NSS Version: "] = fileVersion;
    }
    header.topLine = kAsterisks;
    header.entries[u"OS Name: "] = name;
    header.entries[u"OS Version: "] = osVersionText(version);
    // The preference is the user's text: shown so that it lays out no line.
    appendShownValue(header.entries[u"OS Locale: "], locale);
    header.entries[u"Bit: "] = bitness;
    std::u16string build;
    osBuildNumber(build);
    // Empty when the system gave no number, as osBuildNumber then leaves build alone; the label is
    // written all the same.
    header.entries[u"OS Build Version: "] = build;
    header.bottomLine = kAsterisks;
    return header;
}

void mergeEnvironmentHeader(EnvironmentHeader& stored, const EnvironmentHeader& extra) {
    if (!extra.topLine.empty())
        stored.topLine = extra.topLine;
    // A label already stored takes the new value, even an empty one, and labels that extra lacks
    // keep theirs.
    for (const auto& entry : extra.entries)
        stored.entries[entry.first] = entry.second;
    if (!extra.bottomLine.empty())
        stored.bottomLine = extra.bottomLine;
}

std::vector<std::u16string> environmentHeaderLines(const EnvironmentHeader& header) {
    std::vector<std::u16string> lines;
    if (!header.topLine.empty())
        lines.push_back(header.topLine);
    // The map's order counts, not the order of setting: of the labels set above, "Bit: " comes
    // first and "OS Version: " last. Those labels bring their own colon and blank, so nothing is
    // put between.
    for (const auto& entry : header.entries)
        lines.push_back(entry.first + entry.second);
    if (!header.bottomLine.empty())
        lines.push_back(header.bottomLine);
    return lines;
}

} // namespace mira
