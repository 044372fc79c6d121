// The line's length and the XOR of all its characters, found in one pass
// over the decoder's work half: 256 bytes whose last one is a zero byte, so
// that the line ends there at the latest. The pass reads whole steps of 8 or
// 16 bytes from the start of the half and stops at the step that holds the
// line's zero byte, so it never reads past the half.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct LineScan {
    int length;           // characters before the first zero byte
    std::uint8_t xor_all; // the XOR of those characters
};

namespace line_scan_detail {

// A PC is little-endian, and the word tricks below rely on it: the first
// character is a word's lowest byte.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint8_t fold(std::uint64_t word) {
    word ^= word >> 32;
    word ^= word >> 16;
    word ^= word >> 8;
    return static_cast<std::uint8_t>(word);
}

// Not 0 when word holds a zero byte; then its lowest set bit is the top bit
// of the first zero byte (bits above it may be set by the borrow).
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
    return (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
}

} // namespace line_scan_detail

// Eight characters a step, in a 64-bit word.
inline LineScan line_scan_words(const char* half) {
    using line_scan_detail::zero_bytes;
    std::uint64_t xor_words = 0;
    for (int offset = 0;; offset += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, half + offset, 8);
        const std::uint64_t zeros = zero_bytes(word);
        if (zeros != 0) {
            // Only the bytes before the line's zero byte count.
            const std::uint64_t first = zeros & (0 - zeros);
            xor_words ^= word & ((first >> 7) - 1);
            return {offset + (std::countr_zero(first) >> 3), line_scan_detail::fold(xor_words)};
        }
        xor_words ^= word;
    }
}

#if defined(__SSE2__)
// Sixteen characters a step, in an SSE2 register (every x86-64 processor
// has them): half the steps of the word, and a zero byte found with one
// comparison and one mask instead of the word's borrow trick. Every step is
// taken into the XOR whole, the one with the zero byte too, and its bytes
// from the zero byte on are taken out again once: the loop carries nothing
// but the XOR and the offset.
inline LineScan line_scan_sse2(const char* half) {
    // Sixteen bytes of 0, then sixteen of 0xFF: read from 16 - n, the bytes
    // of a step from its n-th on.
    alignas(16) static constexpr std::uint8_t kLastBytes[32] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i nothing = _mm_setzero_si128();
    __m128i xor_steps = nothing;
    for (int offset = 0;; offset += 16) {
        const __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i*>(half + offset));
        xor_steps = _mm_xor_si128(xor_steps, step);
        const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(step, nothing)));
        if (zeros != 0) {
            const int before = std::countr_zero(zeros);
            const __m128i after =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLastBytes + 16 - before));
            xor_steps = _mm_xor_si128(xor_steps, _mm_and_si128(step, after));
            const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(xor_steps));
            const auto high = static_cast<std::uint64_t>(
                _mm_cvtsi128_si64(_mm_unpackhi_epi64(xor_steps, xor_steps)));
            return {offset + before, line_scan_detail::fold(low ^ high)};
        }
    }
}
#endif

inline LineScan line_scan(const char* half) {
#if defined(__SSE2__)
    return line_scan_sse2(half);
#else
    return line_scan_words(half);
#endif
}
