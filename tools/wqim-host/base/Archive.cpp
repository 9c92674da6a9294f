#include "Archive.h"

#include <algorithm>
#include <cstring>

#include "Deflate.h"

namespace wqimhost {
namespace {

// width - 1 octal digits and a NUL.
void octal(char* field, std::size_t width, uint64_t value) {
    for (std::size_t i = width - 1; i-- > 0; value >>= 3)
        field[i] = static_cast<char>('0' + (value & 7));
    field[width - 1] = '\0';
}

void little(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A ustar header; a name too long for its 100 bytes goes into its prefix.
std::string tarHeader(const std::string& name, uint64_t size, std::time_t modified) {
    char header[512] = {};
    std::string stem = name, prefix;
    if (stem.size() > 99) {
        const std::size_t cut = stem.rfind('/', 154);
        if (cut != std::string::npos) {
            prefix = stem.substr(0, cut);
            stem = stem.substr(cut + 1);
        }
    }
    std::memcpy(header, stem.data(), std::min<std::size_t>(stem.size(), 99));
    octal(header + 100, 8, 0644);
    octal(header + 108, 8, 0);
    octal(header + 116, 8, 0);
    octal(header + 124, 12, size);
    octal(header + 136, 12, static_cast<uint64_t>(modified < 0 ? 0 : modified));
    std::memset(header + 148, ' ', 8);
    header[156] = '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    std::memcpy(header + 345, prefix.data(), std::min<std::size_t>(prefix.size(), 154));
    unsigned sum = 0;
    for (const char c : header)
        sum += static_cast<unsigned char>(c);
    octal(header + 148, 7, sum);
    header[155] = ' ';
    return std::string(header, sizeof header);
}

// MS-DOS time and date of the local time, as zip keeps them.
void dosTime(std::time_t modified, uint16_t& time, uint16_t& date) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &modified);
#else
    localtime_r(&modified, &local);
#endif
    if (local.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    date = static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

} // namespace

void Archive::add(const std::string& name, const std::string& bytes, std::time_t modified) {
    if (format_ == Format::TarGz) {
        tar_ += tarHeader(name, bytes.size(), modified);
        tar_ += bytes;
        tar_.append((512 - bytes.size() % 512) % 512, '\0');
        return;
    }
    ZipEntry entry;
    entry.name = name;
    entry.crc = crc32(bytes);
    const std::string packed = deflate(bytes);
    entry.compressed = static_cast<uint32_t>(packed.size());
    entry.size = static_cast<uint32_t>(bytes.size());
    entry.offset = static_cast<uint32_t>(written_);
    dosTime(modified, entry.time, entry.date);
    std::string header;
    little(header, 0x04034b50, 4);
    little(header, 20, 2);      // version needed
    little(header, 0x0800, 2);  // the name is UTF-8
    little(header, 8, 2);       // deflated
    little(header, entry.time, 2);
    little(header, entry.date, 2);
    little(header, entry.crc, 4);
    little(header, entry.compressed, 4);
    little(header, entry.size, 4);
    little(header, name.size(), 2);
    little(header, 0, 2);
    header += name;
    out_ << header << packed;
    written_ += header.size() + packed.size();
    entries_.push_back(entry);
}

bool Archive::finish() {
    if (format_ == Format::TarGz) {
        tar_.append(1024, '\0');
        std::string gzip = std::string("\x1f\x8b\x08\x00", 4);
        little(gzip, 0, 4);  // no time
        gzip += '\0';
        gzip += '\xff';  // of no system in particular
        out_ << gzip << deflate(tar_);
        std::string trailer;
        little(trailer, crc32(tar_), 4);
        little(trailer, tar_.size() & 0xFFFFFFFFu, 4);
        out_ << trailer;
        return static_cast<bool>(out_.flush());
    }
    std::string directory;
    for (const ZipEntry& entry : entries_) {
        little(directory, 0x02014b50, 4);
        little(directory, 20, 2);  // made by: MS-DOS
        little(directory, 20, 2);
        little(directory, 0x0800, 2);
        little(directory, 8, 2);
        little(directory, entry.time, 2);
        little(directory, entry.date, 2);
        little(directory, entry.crc, 4);
        little(directory, entry.compressed, 4);
        little(directory, entry.size, 4);
        little(directory, entry.name.size(), 2);
        little(directory, 0, 2);  // extra
        little(directory, 0, 2);  // comment
        little(directory, 0, 2);  // disk
        little(directory, 0, 2);  // internal attributes
        little(directory, 0, 4);  // external attributes
        little(directory, entry.offset, 4);
        directory += entry.name;
    }
    std::string end;
    little(end, 0x06054b50, 4);
    little(end, 0, 2);
    little(end, 0, 2);
    little(end, entries_.size(), 2);
    little(end, entries_.size(), 2);
    little(end, directory.size(), 4);
    little(end, written_, 4);
    little(end, 0, 2);
    out_ << directory << end;
    return static_cast<bool>(out_.flush());
}

} // namespace wqimhost
