#include <bit>
#include <cstring>

#include "nmea/conversions.h"
#include "nmea/nmea.h"
#include "nmea/sentences.h"

namespace {

// The line is read eight bytes at a time; the identifiers are compared as
// one word. A PC is little-endian, and the word tricks below rely on it.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t commas = 0x2C2C2C2C2C2C2C2CULL;

// The top bit of every byte of word that is zero, and of no other byte
// (no borrow runs from byte to byte, unlike the shorter test).
constexpr std::uint64_t zero_lanes(std::uint64_t word) {
    return ~(((word & low7) + low7) | word | low7);
}

constexpr std::uint64_t identifier(const char (&text)[7]) {
    std::uint64_t word = 0;
    for (int i = 5; i >= 0; --i) {
        word = word << 8 | static_cast<unsigned char>(text[i]);
    }
    return word;
}

using Handler = void (*)(const LineFields&);

struct Sentence {
    std::uint64_t identifier; // the six characters "$GPxxx"
    Handler handler;
};

// Tested in this order; the first equal one selects the handler.
constexpr Sentence sentences[] = {
    {identifier("$GPGGA"), sentence_gga}, {identifier("$GPGLL"), sentence_gll},
    {identifier("$GPGSA"), sentence_gsa}, {identifier("$GPRMC"), sentence_rmc},
    {identifier("$GPGSV"), sentence_gsv}, {identifier("$GPVTG"), sentence_vtg},
    {identifier("$GPZDA"), sentence_zda},
};

} // namespace

NmeaResult nmea_decode(SentenceBuffer& buffer) {
    // The whole half, without measuring the line: the handler writes rx again
    // as soon as the flag is clear, so the copy must be complete before.
    std::memcpy(buffer.work, buffer.rx, sizeof buffer.work);
    line_ready.store(0, std::memory_order_release);

    // A finished line always ends within the half; the last byte is made a
    // terminator anyway, so that no reading below can run past the half
    // whatever it was handed. For a finished line it is the line's own zero
    // byte or lies behind it.
    buffer.work[sizeof buffer.work - 1] = 0;
    const auto* work = reinterpret_cast<const char*>(buffer.work);
    if (work[0] != '$') {
        return NMEA_NO_START;
    }

    // One pass: the line's length, the XOR of all its characters and the
    // places of its commas.
    LineFields line{};
    line.text = work;
    std::uint64_t xor_words = 0;
    int length = 0;
    for (int word_index = 0;; ++word_index) {
        std::uint64_t word = 0;
        std::memcpy(&word, work + word_index * 8, 8);
        const std::uint64_t zeros = zero_lanes(word);
        std::uint64_t comma_lanes = zero_lanes(word ^ commas);
        if (zeros != 0) {
            // Only the bytes before the line's zero byte count.
            const std::uint64_t before = ((zeros & (0 - zeros)) >> 7) - 1;
            xor_words ^= word & before;
            line.comma_lanes[word_index] = comma_lanes & before;
            line.words = word_index + 1;
            length = word_index * 8 + (std::countr_zero(zeros) >> 3);
            break;
        }
        xor_words ^= word;
        line.comma_lanes[word_index] = comma_lanes;
    }

    // Transmitted: the last three characters read as "*%02X". Computed: the
    // characters from the second to the fourth-last, which is the total
    // without the '$' and without those three.
    unsigned transmitted = 0;
    unsigned computed = 0;
    if (length >= 3) {
        transmitted = read_transmitted_checksum(work + length - 3);
    }
    if (length >= 5) {
        xor_words ^= xor_words >> 32;
        xor_words ^= xor_words >> 16;
        xor_words ^= xor_words >> 8;
        computed = static_cast<unsigned>(xor_words & 0xFF) ^ '$' ^
                   static_cast<unsigned char>(work[length - 3]) ^
                   static_cast<unsigned char>(work[length - 2]) ^
                   static_cast<unsigned char>(work[length - 1]);
    }
    if (computed != transmitted) {
        return NMEA_BAD_CHECKSUM;
    }

    // Six characters, case-sensitive; whatever follows them is not looked at.
    // A shorter line has its zero byte among them and so matches none.
    std::uint64_t head = 0;
    std::memcpy(&head, work, 8);
    head &= 0xFFFFFFFFFFFFULL;
    for (const Sentence& sentence : sentences) {
        if (sentence.identifier == head) {
            sentence.handler(line);
            return NMEA_OK;
        }
    }
    return NMEA_UNKNOWN;
}
