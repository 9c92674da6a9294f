#include "Deflate.h"

#include <array>
#include <vector>

namespace wqimhost {
namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr int kChain = 48;  // candidates tried per position
constexpr unsigned kHashBits = 15;

class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void bits(uint32_t value, int count) {  // least significant first
        buffer_ |= static_cast<uint64_t>(value) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_ += static_cast<char>(buffer_ & 0xFF);
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    void code(uint32_t code, int length) {  // a Huffman code, most significant first
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        bits(reversed, length);
    }
    void finish() {
        if (filled_)
            out_ += static_cast<char>(buffer_ & 0xFF);
        buffer_ = 0;
        filled_ = 0;
    }

private:
    std::string& out_;
    uint64_t buffer_ = 0;
    int filled_ = 0;
};

void symbol(BitWriter& out, unsigned value) {
    if (value < 144)
        out.code(0x30 + value, 8);
    else if (value < 256)
        out.code(0x190 + value - 144, 9);
    else if (value < 280)
        out.code(value - 256, 7);
    else
        out.code(0xC0 + value - 280, 8);
}

constexpr uint16_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void match(BitWriter& out, std::size_t length, std::size_t distance) {
    std::size_t l = 28;
    while (kLengthBase[l] > length)
        --l;
    symbol(out, 257 + static_cast<unsigned>(l));
    out.bits(static_cast<uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    std::size_t d = 29;
    while (kDistanceBase[d] > distance)
        --d;
    out.code(static_cast<uint32_t>(d), 5);
    out.bits(static_cast<uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

uint32_t hashAt(const std::string& bytes, std::size_t at) {
    const uint32_t v = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                       static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
}

} // namespace

std::string deflate(const std::string& bytes) {
    std::string out;
    BitWriter writer(out);
    writer.bits(1, 1);  // the last block
    writer.bits(1, 2);  // fixed Huffman codes
    std::vector<int64_t> head(std::size_t{1} << kHashBits, -1);
    std::vector<int64_t> previous(kWindow, -1);
    const std::size_t size = bytes.size();
    auto insert = [&](std::size_t at) {
        if (at + kMinMatch > size)
            return;
        const uint32_t h = hashAt(bytes, at);
        previous[at % kWindow] = head[h];
        head[h] = static_cast<int64_t>(at);
    };
    std::size_t at = 0;
    while (at < size) {
        std::size_t bestLength = 0, bestDistance = 0;
        if (at + kMinMatch <= size) {
            int64_t candidate = head[hashAt(bytes, at)];
            const std::size_t limit = std::min(kMaxMatch, size - at);
            for (int tries = 0; candidate >= 0 && tries < kChain; ++tries) {
                const std::size_t from = static_cast<std::size_t>(candidate);
                if (at - from > kWindow - 1)
                    break;
                if (bytes[from + bestLength] == bytes[at + bestLength]) {
                    std::size_t length = 0;
                    while (length < limit && bytes[from + length] == bytes[at + length])
                        ++length;
                    if (length > bestLength) {
                        bestLength = length;
                        bestDistance = at - from;
                        if (length == limit)
                            break;
                    }
                }
                const int64_t next = previous[from % kWindow];
                if (next >= candidate)
                    break;  // a slot the window has reused
                candidate = next;
            }
        }
        if (bestLength >= kMinMatch) {
            match(writer, bestLength, bestDistance);
            for (std::size_t i = 0; i < bestLength; ++i)
                insert(at + i);
            at += bestLength;
        } else {
            symbol(writer, static_cast<uint8_t>(bytes[at]));
            insert(at);
            ++at;
        }
    }
    symbol(writer, 256);
    writer.finish();
    return out;
}

uint32_t crc32(const std::string& bytes, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (const char byte : bytes)
        crc = table[(crc ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace wqimhost
