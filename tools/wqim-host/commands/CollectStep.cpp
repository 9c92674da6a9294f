// What a customer sends: one archive of Install.log with its copies and a
// temporary copy a rotation left, Summary.htm, the switch files and a text
// of the environment. Only regular files named as the library names them
// are taken, never through a link: a link in those folders stays out and
// is named in the environment text.
#include <system_error>

#include "Archive.h"
#include "BackendCheck.h"
#include "LogFile.h"
#include "MachineFiles.h"
#include "OutputFile.h"
#include "RecordTime.h"
#include "Runner.h"
#include "Steps.h"
#include "System.h"

namespace wqimhost {
namespace {

// Filled while files are gathered and turned into environment.txt at the end. take and ownFolder
// add to taken and left, and performCollect appends both lists to lines after the last file, so
// the text can name what went in and what stayed out.
struct Collected {
    std::vector<std::string> lines;  // of the environment text
    std::vector<std::string> taken, left;
};

// The file clock and the system clock may count from different points, so the file's age is
// measured on its own clock and added to the system clock's now: a file written 60 seconds ago
// gives now minus 60. The clocks are read one after the other, so the result can be off by that
// small gap. A time that cannot be read becomes 0.
std::time_t modifiedTime(const fs::path& path) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    if (error)
        return 0;
    using namespace std::chrono;
    const auto now = system_clock::now();
    return system_clock::to_time_t(now + duration_cast<system_clock::duration>(written - decltype(written)::clock::now()));
}

// The file into the archive as folder/name, unless it is missing or a link.
void take(Archive& archive, const std::string& root, const std::string& folder, const fs::path& file,
          Collected& collected) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a missing file still counts as present
    // and gets its entry in left. A file that is not there is skipped without an entry in either
    // list.
    const fs::file_status status = fs::symlink_status(file, error);
    if (error || status.type() == fs::file_type::not_found)
        return;
    std::string bytes;
    bool isLink = false;
    const std::string name = folder + "/" + pathText(file.filename());
    // A link is sorted out before readOwnFile is called, and isLink carries the same finding when
    // readOwnFile makes it. Any other failure to read is told as unreadable, and collecting goes
    // on with the next file.
    if (fs::is_symlink(status) || !readOwnFile(file, bytes, isLink)) {
        collected.left.push_back(pathText(file) + (fs::is_symlink(status) || isLink ? " (a link)" : " (unreadable)"));
        return;
    }
    archive.add(root + "/" + name, bytes, modifiedTime(file));
    collected.taken.push_back(name + " (" + std::to_string(bytes.size()) + " bytes)");
}

// A folder the library makes: a link in its place is never followed.
bool ownFolder(const fs::path& folder, Collected& collected) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (fs::is_symlink(status)) {
        collected.left.push_back(pathText(folder) + " (a link: the library writes nothing through it)");
        return false;
    }
    // A missing folder, or something else under its name, gives false without an entry in left;
    // only a link is told.
    return fs::is_directory(status);
}

std::string versionOf(const fs::path& file) {
    const LibraryVersion version = libraryVersion(file);
    return version.version.empty() ? "its file tells no version" : version.version + " (" + version.source + ")";
}

// 20270104-213905, in UTC.
std::string timeStamp() {
    std::string stamp;
    // The first 19 characters reach down to the second: 2027-01-04T21:39:05 loses its hyphens and
    // colons, its T becomes a hyphen, and 20270104-213905 remains, without the colons a Windows
    // file name cannot hold.
    for (const char c : isoUtcNow().substr(0, 19))
        if (c != '-' && c != ':')
            stamp += c == 'T' ? '-' : c;
    return stamp;
}

} // namespace

StepResult performCollect(Runner& runner, const Step& step) {
    Reporter& reporter = runner.reporter();
    // Both the default name of the archive and the folder its entries lie in, which stays the same
    // when -o names the file otherwise.
    const std::string root = "wqim-collect-" + machineName() + "-" + timeStamp();
#ifdef _WIN32
    const Archive::Format format = Archive::Format::Zip;
    const char* extension = ".zip";
#else
    const Archive::Format format = Archive::Format::TarGz;
    const char* extension = ".tar.gz";
#endif
    const fs::path target = step.output ? runner.resolved(*step.output) : pathFromText(root + extension);
    OutputFile file;
    std::string refusal;
    // The target is opened before the library is loaded or any file is read, so a refused path
    // ends the step early. The archive writes into this file's stream, so file is declared before
    // archive and outlives it.
    if (!file.open(target, OutputFile::Mode::kTruncate, refusal))
        return runner.failed(step, refusal, kExitHost);
    std::ostream& out = file.stream();
    Archive archive(format, out);
    Collected collected;
    std::vector<std::string>& lines = collected.lines;
    lines.push_back("Collected by wqim-host " + std::string(WQIM_VERSION_STRING) + " at " + isoUtcNow() + " on " +
                    machineName());

    std::string problem;
    // A library that does not load does not fail the step: the reason goes into the text and the
    // files are still collected.
    if (runner.loadLibrary(problem))
        lines.push_back("library: " + pathText(runner.library().path()) + ", version " +
                        versionOf(runner.library().path()));
    else
        lines.push_back("library: " + problem);
    problem.clear();
    const fs::path backendFolderPath = backendFolder(problem);
    if (backendFolderPath.empty()) {
        lines.push_back("backend: its folder is unknown: " + problem);
    } else {
        const fs::path backend = backendFolderPath / backendFileName();
        std::error_code error;
        if (!fs::exists(backend, error)) {
            lines.push_back("backend: none at " + pathText(backend));
        } else {
            const BackendDiagnosis diagnosis = checkBackend(backend);
            lines.push_back("backend: " + pathText(backend) + ", version " + versionOf(backend) + ", " +
                            (diagnosis.problem ? "not usable: " + *diagnosis.problem : std::string("usable")));
        }
    }
    lines.push_back("system: " + systemDescription());
    lines.push_back("locale: " + localeDescription());
    const std::optional<std::string> language = uiLanguagePreference();
    lines.push_back("UI language preference (SSLangPref): " + (language ? "\"" + *language + "\"" : "none"));
    lines.push_back("UTC offset now: " + utcOffsetNow() + "; time zone: " + timeZoneName());

    // The reasons why a path is unknown are dropped here: an empty path shows as "unknown" under
    // folders, and an empty log or summary path skips its files below.
    problem.clear();
    const fs::path log = installLogFile(problem);
    problem.clear();
    const fs::path summary = summaryFile(problem);
    const fs::path switches = switchFolder();
    lines.push_back("folders:");
    for (const auto& [what, folder] : {std::pair<const char*, fs::path>{"backend", backendFolderPath},
                                       {"Install.log", log.parent_path()},
                                       {"Summary.htm", summary.parent_path()},
                                       {"switch files", switches}})
        lines.push_back(std::string("  ") + what + ": " + (folder.empty() ? "unknown" : pathText(folder)));
    for (const char* variable : {"WQIM_PROGRAM_FILES_COMMON", "WQIM_COMMON_APPDATA", "WQIM_PROGRAM_FILES", "TMPDIR",
                                 "XDG_CONFIG_HOME", "WQIM_DEBUG_OUTPUT", "WQPIM_SCENARIO"}) {
        const std::optional<std::string> value = environment(variable);
        if (value)
            lines.push_back(std::string("  ") + variable + "=" + *value);
    }

    if (!log.empty() && ownFolder(log.parent_path(), collected)) {
        for (const fs::path& copy : rotatedCopies(log))
            take(archive, root, "Installers", copy, collected);
        take(archive, root, "Installers", log, collected);
        const fs::path firstTemporary = fs::path(log).concat(".rotation.tmp");
        take(archive, root, "Installers", firstTemporary, collected);  // a link there is told
        // The first temporary copy was handled by name above; passing over it here keeps it from
        // going into the archive twice.
        for (const fs::path& copy : temporaryCopies(log))
            if (copy != firstTemporary)
                take(archive, root, "Installers", copy, collected);
        // The notes of records a close dropped, until a writer tells them.
        const std::string notes = pathText(log.filename()) + ".dropped-";
        std::error_code error;
        // The constructor and increment both report through error and do not throw, so a folder
        // that cannot be read ends the search and keeps what was taken. For a log named
        // Install.log, Install.log.dropped-7 matches the prefix and Install.log.1 does not.
        for (fs::directory_iterator it(log.parent_path(), error), end; !error && it != end; it.increment(error))
            if (pathText(it->path().filename()).compare(0, notes.size(), notes) == 0)
                take(archive, root, "Installers", it->path(), collected);
        take(archive, root, "Installers", log.parent_path() / "vrt.trace", collected);  // keeplogs
    }
    if (!summary.empty() && ownFolder(summary.parent_path(), collected))
        take(archive, root, "Installer", summary, collected);
    for (const char* name : {"vrt.trace", "vrt.debug", "MIRA.trace", "MIRA.debug"})
        take(archive, root, "switches", switches / name, collected);

    lines.push_back("files:");
    for (const std::string& name : collected.taken)
        lines.push_back("  " + name);
    if (!collected.left.empty()) {
        lines.push_back("left out:");
        for (const std::string& name : collected.left)
            lines.push_back("  " + name);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // Added last, because its text lists the other entries; it is therefore not among its own
    // files.
    archive.add(root + "/environment.txt", text, std::time(nullptr));
    if (!archive.finish())
        return runner.failed(step, "cannot write " + pathText(target), kExitHost);
    reporter.wrote("archive", pathText(target),
                   std::to_string(collected.taken.size()) + " files and environment.txt" +
                       (collected.left.empty() ? "" : ", " + std::to_string(collected.left.size()) + " left out"));
    return std::nullopt;
}

} // namespace wqimhost
