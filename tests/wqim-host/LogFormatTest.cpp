// The host's log lines: wqim-host expands a callback's printf-style wide
// format with the library's own formatter, so that it shows a line as
// Install.log holds it. One table of formats, arguments and texts holds
// both: the library's formatter and the tool's expansion.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

#include "LogFormat.h"
#include "Text.h"
#include "logging/CredentialForms.h"
#include "util/Format.h"
#include "util/HostText.h"

#ifdef _WIN32
#define W(text) L##text
#else
#define W(text) u##text
#endif

namespace wqimhost {
namespace {

using Engine = std::string (*)(const wqim_char_t* format, va_list args);

// As the library lays out a record's message.
std::string library(const wqim_char_t* format, va_list args) {
    return toUtf8(wqim::hostText(wqim::formatWideV(wqim::u16Text(format), args, mira::kMessageLimit)));
}

std::string tool(const wqim_char_t* format, va_list args) { return formatLogMessage(format, args); }

std::string expand(Engine engine, const wqim_char_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = engine(format, args);
    va_end(args);
    return out;
}

struct Row {
    const char* what;
    std::string expected;
    std::function<std::string(Engine)> call;
};

const wqim_char_t* const kNull = nullptr;
const std::string kPointerPadding(2 * sizeof(void*) - 4, '0');

const Row kRows[] = {
    {"strings of both widths", "wide Jürgen, narrow Müller",
     [](Engine e) { return expand(e, W("wide %s, narrow %S"), W("Jürgen"), "Müller"); }},
    {"string lengths", "a b c d", [](Engine e) { return expand(e, W("%ls %ws %hs %s"), W("a"), W("b"), "c", W("d")); }},
    {"string width and precision", "[  ab|ab  |abc]",
     [](Engine e) { return expand(e, W("[%4s|%-4s|%.3s]"), W("ab"), W("ab"), W("abcdef")); }},
    {"a null string", "(null)", [](Engine e) { return expand(e, W("%s"), kNull); }},
    {"characters", "xé y", [](Engine e) { return expand(e, W("%c%c %C"), static_cast<int>(W('x')), 0xE9, 'y'); }},
    {"a percent sign", "100% done", [](Engine e) { return expand(e, W("%d%% done"), 100); }},
    // The text after each number shows that the next argument was found
    // where the directive's width put it.
    {"32-bit integers", "-5 4000000000 ff FF 10 end",
     [](Engine e) { return expand(e, W("%d %u %x %X %o %s"), -5, 4000000000u, 255u, 255u, 8u, W("end")); }},
    {"l is 32 bits", "7 next", [](Engine e) { return expand(e, W("%ld %s"), int32_t{7}, W("next")); }},
    {"64-bit integers", "5000000000 -5000000000 18446744073709551615 x",
     [](Engine e) {
         return expand(e, W("%I64d %lld %llu %s"), int64_t{5000000000}, int64_t{-5000000000}, UINT64_MAX, W("x"));
     }},
    {"I32", "-2147483648 ok", [](Engine e) { return expand(e, W("%I32d %s"), INT32_MIN, W("ok")); }},
    {"pointer-sized", "12 ok", [](Engine e) { return expand(e, W("%zu %s"), std::size_t{12}, W("ok")); }},
    {"h and hh cut", "4464 -1 255", [](Engine e) { return expand(e, W("%hd %hhd %hhu"), 70000, 255, 511); }},
    {"flags", "00042|+42|42  |  042|0x2a|052",
     [](Engine e) { return expand(e, W("%05d|%+d|%-4d|%5.3d|%#x|%#o"), 42, 42, 42, 42, 42u, 42u); }},
    {"widths from arguments", "[   7] [7   ]", [](Engine e) { return expand(e, W("[%*d] [%*d]"), 4, 7, -4, 7); }},
    {"floating point", "1.500000 2.50 1e-05 1.250000e+02 |  3.142|",
     [](Engine e) { return expand(e, W("%f %.2f %g %e |%7.3f|"), 1.5, 2.5, 0.00001, 125.0, 3.14159); }},
    {"a pointer", kPointerPadding + "1234",
     [](Engine e) { return expand(e, W("%p"), reinterpret_cast<void*>(uintptr_t{0x1234})); }},
    // What the two engines once told apart: %n reads its pointer and writes
    // nothing, an unknown conversion is copied and reads nothing, the
    // message is cut where a record cuts it.
    {"%n", "1  then 2", [](Engine e) {
         int ignored = 0;
         return expand(e, W("%d %n then %d"), 1, &ignored, 2);
     }},
    {"an unknown conversion", "a %y read", [](Engine e) { return expand(e, W("a %y %s"), W("read")); }},
    {"a format cut inside a directive", "cut ", [](Engine e) { return expand(e, W("cut %5")); }},
    {"a format ending in %", "ends with ", [](Engine e) { return expand(e, W("ends with %")); }},
    {"a null format", "", [](Engine e) { return expand(e, nullptr); }},
    {"a width beyond reason", "4094 characters",
     [](Engine e) { return std::to_string(expand(e, W("%999999d"), 1).size()) + " characters"; }},
};

TEST(LogFormat, TheLibraryAndTheToolOnOneTable) {
    for (const Row& row : kRows) {
        EXPECT_EQ(row.call(library), row.expected) << "the library: " << row.what;
        EXPECT_EQ(row.call(tool), row.expected) << "wqim-host: " << row.what;
    }
}

} // namespace
} // namespace wqimhost
