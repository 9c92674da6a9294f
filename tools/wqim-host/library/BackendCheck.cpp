#include "BackendCheck.h"

#include <cstdint>
#include <fstream>
#include <system_error>

#include "Module.h"
#include "System.h"

namespace wqimhost {
namespace {

uint32_t little(const std::string& bytes, std::size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::string elfMachine(uint32_t machine) {
    switch (machine) {
    case 3: return "i386";
    case 40: return "ARM";
    case 62: return "x86-64";
    case 183: return "AArch64";
    default: return "machine " + std::to_string(machine);
    }
}

std::string peMachine(uint32_t machine) {
    switch (machine) {
    case 0x14c: return "i386";
    case 0x1c4: return "ARM";
    case 0x8664: return "x86-64";
    case 0xaa64: return "ARM64";
    default: return "machine " + std::to_string(machine);
    }
}

std::string describe(const BinaryKind& kind) {
    const std::string what = kind.format == BinaryKind::Format::Elf
                                 ? (kind.library ? "an ELF shared library" : "an ELF program")
                                 : (kind.library ? "a Windows DLL" : "a Windows program");
    return what + " for " + kind.machine + (kind.bits ? " (" + std::to_string(kind.bits) + "-bit)" : "");
}

bool readStart(const fs::path& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(65536, '\0');
    file.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return true;
}

} // namespace

BinaryKind classifyBinary(const std::string& bytes) {
    BinaryKind kind;
    if (bytes.size() >= 20 && bytes.compare(0, 4, "\x7f" "ELF") == 0) {
        kind.format = BinaryKind::Format::Elf;
        kind.bits = bytes[4] == 1 ? 32 : bytes[4] == 2 ? 64 : 0;
        kind.library = little(bytes, 16, 2) == 3;  // ET_DYN
        kind.machine = elfMachine(little(bytes, 18, 2));
        return kind;
    }
    if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0)
        return kind;
    const std::size_t header = little(bytes, 0x3c, 4);
    if (header + 26 > bytes.size() || bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0)
        return kind;
    kind.format = BinaryKind::Format::Pe;
    kind.machine = peMachine(little(bytes, header + 4, 2));
    kind.library = (little(bytes, header + 22, 2) & 0x2000) != 0;  // IMAGE_FILE_DLL
    const uint32_t magic = header + 26 <= bytes.size() ? little(bytes, header + 24, 2) : 0;
    kind.bits = magic == 0x10b ? 32 : magic == 0x20b ? 64 : 0;
    return kind;
}

BinaryKind nativeLibraryKind() {
    BinaryKind kind;
#ifdef _WIN32
    kind.format = BinaryKind::Format::Pe;
#else
    kind.format = BinaryKind::Format::Elf;
#endif
    kind.library = true;
    kind.bits = sizeof(void*) * 8;
#if defined(__x86_64__) || defined(_M_X64)
    kind.machine = "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
    kind.machine = "i386";
#elif defined(__aarch64__)
    kind.machine = kind.format == BinaryKind::Format::Pe ? "ARM64" : "AArch64";
#else
    kind.machine = "this machine";
#endif
    return kind;
}

const std::vector<std::string>& backendEntryPoints() {
    static const std::vector<std::string> names = {
        "wqpimCreateSession",          "wqpimInstallProduct",      "wqpimDownloadProduct",
        "wqpimUnInstallProduct",       "wqpimRepairProduct",       "wqpimControlProgress",
        "wqpimLaunchProduct",          "wqpimCheckForUpdate",      "wqpimGetAvailableUpdateInfo",
        "wqpimAreUpdatesEnabled",      "wqpimCheckAndReportConflictingProcess", "wqpimTerminateSession"};
    return names;
}

BackendDiagnosis checkBackend(const fs::path& path) {
    BackendDiagnosis diagnosis;
    diagnosis.path = pathText(path);
    std::error_code error;
    std::string bytes;
    if (!fs::is_regular_file(path, error)) {
        diagnosis.problem = "no file at " + diagnosis.path;
        return diagnosis;
    }
    if (!readStart(path, bytes)) {
        diagnosis.problem = "cannot read " + diagnosis.path;
        return diagnosis;
    }
    const BinaryKind kind = classifyBinary(bytes);
    const BinaryKind native = nativeLibraryKind();
    if (kind.format == BinaryKind::Format::Unknown) {
        diagnosis.problem = "not a library: neither an ELF nor a Windows (PE) file";
        return diagnosis;
    }
    diagnosis.kind = describe(kind);
    if (kind.format != native.format) {
        diagnosis.problem = "not a library for this system: " + diagnosis.kind + ", where WQIM loads " +
                            (native.format == BinaryKind::Format::Pe ? "Windows DLLs" : "ELF shared libraries");
        return diagnosis;
    }
    if (!kind.library) {
        diagnosis.problem = "not a library: " + diagnosis.kind;
        return diagnosis;
    }
    if (kind.machine != native.machine || kind.bits != native.bits) {
        diagnosis.problem = "built for " + kind.machine + " (" + std::to_string(kind.bits) + "-bit), where WQIM is " +
                            native.machine + " (" + std::to_string(native.bits) + "-bit) and loads only such libraries";
        return diagnosis;
    }
    // As WQIM loads it: by full path, resolved at once.
    Module module;
    std::string reason;
    if (!module.open(path, false, reason)) {
        diagnosis.problem = "does not load: " + reason;
        return diagnosis;
    }
    diagnosis.loaded = true;
    for (const std::string& name : backendEntryPoints())
        if (!module.symbol(name.c_str()))
            diagnosis.missing.push_back(name);
    if (!diagnosis.missing.empty()) {
        std::string list;
        for (const std::string& name : diagnosis.missing)
            list += (list.empty() ? "" : ", ") + name;
        diagnosis.problem = std::string(diagnosis.missing.size() == 1 ? "lacks the entry point " : "lacks the entry points ") +
                            list + " (WQIM binds all 12, even those it never calls)";
    }
    return diagnosis;
}

} // namespace wqimhost
