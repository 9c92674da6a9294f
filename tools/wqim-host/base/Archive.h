// One archive file of named entries: a tar in gzip (.tar.gz) for Linux, a
// zip for Windows, each compressed with Deflate.h. Entries are whole files
// held in memory while they are written.
#pragma once
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace wqimhost {

class Archive {
public:
    enum class Format { TarGz, Zip };
    Archive(Format format, std::ostream& out) : format_(format), out_(out) {}
    // name: '/'-separated, UTF-8; modified: seconds since 1970.
    void add(const std::string& name, const std::string& bytes, std::time_t modified);
    // Writes what ends the archive; false when out failed on the way.
    bool finish();

private:
    struct ZipEntry {
        std::string name;
        uint32_t crc, compressed, size, offset;
        uint16_t time, date;
    };

    Format format_;
    std::ostream& out_;
    std::string tar_;  // the tar stream, compressed at the end
    std::vector<ZipEntry> entries_;
    uint64_t written_ = 0;
};

} // namespace wqimhost
