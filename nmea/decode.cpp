#include <bit>
#include <cstring>

#include "nmea/conversions.h"
#include "nmea/nmea.h"
#include "nmea/sentences.h"

namespace {

// The line is read eight bytes at a time; the identifiers are compared as
// one word. A PC is little-endian, and the word tricks below rely on it.
static_assert(std::endian::native == std::endian::little);

// Not 0 when word holds a zero byte; then its lowest set bit is the top bit
// of the first zero byte (bits above it may be set by the borrow).
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
    return (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
}

// The six characters "$GPxxx" as one word.
constexpr std::uint64_t identifier(const char (&text)[7]) {
    std::uint64_t word = 0;
    for (int i = 5; i >= 0; --i) {
        word = word << 8 | static_cast<unsigned char>(text[i]);
    }
    return word;
}

// Where the talker's two characters and the type's three stand in the word
// of a line's first eight characters.
constexpr std::uint64_t talker_bits = 0x0000000000FFFF00ULL;
constexpr std::uint64_t type_bits = 0x0000FFFFFF000000ULL;

constexpr std::uint64_t sentence_type(const char (&text)[7]) {
    return identifier(text) & type_bits;
}

constexpr bool capital(char c) {
    return c >= 'A' && c <= 'Z';
}

// A line whose identifier is none of the seven GP ones: one of the seven
// types under another talker ("$", two capital letters, the type) is decoded
// while `gnss` is set, and counted as turned away while it is not. GSA is
// taken from GN only (a GLGSA or BDGSA lists its own system's satellites
// alone), GSV from no other talker: the satellite view is GPS's. A talker
// that begins with 'P' is none: "$P" starts a maker's own sentence, and
// "$PGRMC" is not an RMC.
NmeaResult other_talker(const char* work, std::uint64_t head) {
    // The GP sentences that the decoder does not know leave first.
    if ((head & talker_bits) == (identifier("$GPGGA") & talker_bits)) {
        return NMEA_UNKNOWN;
    }
    void (*handler)(const char*) = nullptr;
    switch (head & type_bits) {
    case sentence_type("$GPGGA"):
        handler = sentence_gga;
        break;
    case sentence_type("$GPGLL"):
        handler = sentence_gll;
        break;
    case sentence_type("$GPRMC"):
        handler = sentence_rmc;
        break;
    case sentence_type("$GPVTG"):
        handler = sentence_vtg;
        break;
    case sentence_type("$GPZDA"):
        handler = sentence_zda;
        break;
    case sentence_type("$GPGSA"):
        if (work[1] != 'G' || work[2] != 'N') {
            return NMEA_UNKNOWN;
        }
        handler = sentence_gngsa;
        break;
    default:
        return NMEA_UNKNOWN;
    }
    if (!capital(work[1]) || work[1] == 'P' || !capital(work[2])) {
        return NMEA_UNKNOWN;
    }
    if (!nmea_settings.gnss) {
        ++nmea_other_talker_sentences;
        return NMEA_UNKNOWN;
    }
    handler(work);
    return NMEA_OK;
}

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

    // One pass, eight characters at a time: the line's length and the XOR
    // of all its characters.
    std::uint64_t xor_words = 0;
    int length = 0;
    for (int offset = 0;; offset += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, work + offset, 8);
        const std::uint64_t zeros = zero_bytes(word);
        if (zeros != 0) {
            // Only the bytes before the line's zero byte count.
            const std::uint64_t first = zeros & (0 - zeros);
            xor_words ^= word & ((first >> 7) - 1);
            length = offset + (std::countr_zero(first) >> 3);
            break;
        }
        xor_words ^= word;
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
    // A shorter line has its zero byte among them and so matches none. The
    // seven identifiers differ from each other, so one comparison of the
    // word finds the one that is equal, as testing them in turn would. Other
    // talkers are looked at only after the seven GP identifiers have failed.
    std::uint64_t head = 0;
    std::memcpy(&head, work, 8);
    switch (head & 0xFFFFFFFFFFFFULL) {
    case identifier("$GPGGA"):
        sentence_gga(work);
        return NMEA_OK;
    case identifier("$GPGLL"):
        sentence_gll(work);
        return NMEA_OK;
    case identifier("$GPGSA"):
        sentence_gsa(work);
        return NMEA_OK;
    case identifier("$GPRMC"):
        sentence_rmc(work);
        return NMEA_OK;
    case identifier("$GPGSV"):
        if (!nmea_settings.gnss || !gsv_of_other_signal(work)) {
            sentence_gsv(work);
        }
        return NMEA_OK;
    case identifier("$GPVTG"):
        sentence_vtg(work);
        return NMEA_OK;
    case identifier("$GPZDA"):
        sentence_zda(work);
        return NMEA_OK;
    default:
        return other_talker(work, head);
    }
}
