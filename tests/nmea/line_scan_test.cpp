// The line's length and XOR, by each way the decoder has of reading them,
// against the plain count and XOR, for a zero byte at every place of a step
// and every step of the half, with what an earlier line left behind it.
#include "nmea/line_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <random>

namespace {

struct Scan {
    const char* name;
    LineScan (*scan)(const char*);
};

const Scan scans[] = {
    {"Words", line_scan_words},
#if defined(__SSE2__)
    {"Sse2", line_scan_sse2},
#endif
};

void PrintTo(const Scan& scan, std::ostream* os) {
    *os << scan.name;
}

class LineScanTest : public ::testing::TestWithParam<Scan> {};

// A half as the decoder holds it: `length` characters of 1 to 255, a zero
// byte, then an earlier longer line's rest, zero bytes among it, and the
// last byte always zero.
std::array<char, 256> half_of(int length, std::mt19937& random) {
    std::array<char, 256> half{};
    std::uniform_int_distribution<int> character(1, 255);
    std::uniform_int_distribution<int> rest(0, 255);
    for (int i = 0; i < 255; ++i) {
        half[static_cast<std::size_t>(i)] =
            static_cast<char>(i < length ? character(random) : rest(random));
    }
    if (length < 255) {
        half[static_cast<std::size_t>(length)] = 0;
    }
    half[255] = 0;
    return half;
}

LineScan plain(const std::array<char, 256>& half) {
    LineScan expected{0, 0};
    while (half[static_cast<std::size_t>(expected.length)] != 0) {
        expected.xor_all = static_cast<std::uint8_t>(
            expected.xor_all ^
            static_cast<std::uint8_t>(half[static_cast<std::size_t>(expected.length)]));
        ++expected.length;
    }
    return expected;
}

TEST_P(LineScanTest, EveryLengthOfTheHalf) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        for (int length = 0; length <= 255; ++length) {
            const std::array<char, 256> half = half_of(length, random);
            const LineScan expected = plain(half);
            const LineScan found = GetParam().scan(half.data());
            ASSERT_EQ(found.length, expected.length) << "length " << length;
            ASSERT_EQ(found.xor_all, expected.xor_all) << "length " << length;
        }
    }
}

// A sentence of printable characters, as receivers send, with a checksum
// whose XOR is known.
TEST_P(LineScanTest, Sentence) {
    std::array<char, 256> half{};
    const char sentence[] = "$GPGLL,5504.4344,N,01025.5385,E,200008,A,D*46";
    std::copy(std::begin(sentence), std::end(sentence), half.begin());
    const LineScan found = GetParam().scan(half.data());
    EXPECT_EQ(found.length, 45);
    // Without the '$' and "*46" the characters give 0x46.
    EXPECT_EQ(found.xor_all ^ '$' ^ '*' ^ '4' ^ '6', 0x46);
}

INSTANTIATE_TEST_SUITE_P(Ways, LineScanTest, ::testing::ValuesIn(scans),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
