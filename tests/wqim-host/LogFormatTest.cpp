// The host's log lines: printf-style wide formats expanded by the tool's
// own formatter, which reads each argument by the width its directive says.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>

#include "LogFormat.h"

#ifdef _WIN32
#define W(text) L##text
#else
#define W(text) u##text
#endif

namespace wqimhost {
namespace {

std::string format(const wqim_char_t* text, ...) {
    va_list args;
    va_start(args, text);
    std::string out = formatLogMessage(text, args);
    va_end(args);
    return out;
}

TEST(LogFormat, StringsAndCharactersOfBothWidths) {
    EXPECT_EQ("wide Jürgen, narrow Müller", format(W("wide %s, narrow %S"), W("Jürgen"), "Müller"));
    EXPECT_EQ("a b c d", format(W("%ls %ws %hs %s"), W("a"), W("b"), "c", W("d")));
    EXPECT_EQ("[  ab|ab  |abc]", format(W("[%4s|%-4s|%.3s]"), W("ab"), W("ab"), W("abcdef")));
    EXPECT_EQ("(null)", format(W("%s"), static_cast<const wqim_char_t*>(nullptr)));
    EXPECT_EQ("xé y", format(W("%c%c %C"), static_cast<int>(W('x')), 0xE9, 'y'));
    EXPECT_EQ("100% done", format(W("%d%% done"), 100));
}

TEST(LogFormat, IntegersTakeTheWidthTheirLengthSays) {
    // The text after each number shows that the next argument was found
    // where the directive's width put it.
    EXPECT_EQ("-5 4000000000 ff FF 10 end",
              format(W("%d %u %x %X %o %s"), -5, 4000000000u, 255u, 255u, 8u, W("end")));
    EXPECT_EQ("7 next", format(W("%ld %s"), int32_t{7}, W("next")));
    EXPECT_EQ("5000000000 -5000000000 18446744073709551615 x",
              format(W("%I64d %lld %llu %s"), int64_t{5000000000}, int64_t{-5000000000}, UINT64_MAX, W("x")));
    EXPECT_EQ("-2147483648 ok", format(W("%I32d %s"), INT32_MIN, W("ok")));
    EXPECT_EQ("12 ok", format(W("%zu %s"), std::size_t{12}, W("ok")));
    EXPECT_EQ("4464 -1 255", format(W("%hd %hhd %hhu"), 70000, 255, 511));
    EXPECT_EQ("00042|+42|42  |  042|0x2a|052",
              format(W("%05d|%+d|%-4d|%5.3d|%#x|%#o"), 42, 42, 42, 42, 42u, 42u));
    EXPECT_EQ("[   7] [7   ]", format(W("[%*d] [%*d]"), 4, 7, -4, 7));
}

TEST(LogFormat, FloatingPointAndPointers) {
    EXPECT_EQ("1.500000 2.50 1e-05 1.250000e+02 |  3.142|",
              format(W("%f %.2f %g %e |%7.3f|"), 1.5, 2.5, 0.00001, 125.0, 3.14159));
    const std::string pointer = format(W("%p"), reinterpret_cast<void*>(uintptr_t{0x1234}));
    EXPECT_EQ(std::string(2 * sizeof(void*) - 4, '0') + "1234", pointer);
}

TEST(LogFormat, WhatCannotBeReadSafelyEndsTheExpansion) {
    // No argument is read after %n or an unknown conversion: the rest is text.
    EXPECT_EQ("1 %n then %d", format(W("%d %n then %d"), 1, 2));
    EXPECT_EQ("a %y %s", format(W("a %y %s"), W("never read")));
    EXPECT_EQ("cut %5", format(W("cut %5")));
    EXPECT_EQ("ends with %", format(W("ends with %")));
    EXPECT_EQ("", format(nullptr));
    // A width beyond reason is held to a bound.
    EXPECT_EQ(4096u, format(W("%999999d"), 1).size());
}

} // namespace
} // namespace wqimhost
