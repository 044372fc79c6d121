#include <bit>
#include <cstring>

#include "nmea/conversions.h"
#include "nmea/line_scan.h"
#include "nmea/nmea.h"
#include "nmea/sentences.h"

namespace {

// The identifiers are compared as one word. A PC is little-endian, and the
// word below relies on it.
static_assert(std::endian::native == std::endian::little);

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

// The talker's rank for GGA, GLL, RMC, VTG, ZDA and GNS with the setting
// `gnss`: GN, the combined fix, first; GP second; any other third.
std::uint8_t talker_rank(const char* work) {
    if (work[1] == 'G' && work[2] == 'N') {
        return 3;
    }
    return work[1] == 'G' && work[2] == 'P' ? 2 : 1;
}

// Whether a ranked sentence of this talker rank is decoded: not when a
// better talker's sentence of its type has been. Remembers the rank.
bool ranked(RankedSentence type, std::uint8_t rank) {
    std::uint8_t& best = nmea_history.best_talker[type];
    if (rank < best) {
        return false;
    }
    best = rank;
    return true;
}

// A GP sentence of a ranked type.
NmeaResult gp_ranked(const char* work, RankedSentence type, NmeaResult (*handler)(const char*)) {
    if (nmea_settings.gnss && !ranked(type, 2)) {
        return NMEA_UNKNOWN;
    }
    return handler(work);
}

// A line whose identifier is none of the seven GP ones: one of the types
// below under another talker ("$", two capital letters, the type) is decoded
// while `gnss` is set, and counted as turned away while it is not. GGA,
// GLL, RMC, VTG, ZDA and GNS are taken from any talker, ranked; GSA from GN
// for the fix state and the view, from a single system's talker (GL, GA,
// GB, BD, GQ, QZ, GI) for the view alone (a GLGSA or BDGSA lists its own
// system's satellites); GSV of those talkers and of GN for the view alone:
// the fix state's table is GPS's. GNS also from GP. A talker that begins
// with 'P' is none: "$P" starts a maker's own sentence, and "$PGRMC" is not
// an RMC. Out of line: the seven GP identifiers, which nearly every
// receiver sends, go to their handlers without its registers.
[[gnu::noinline]] NmeaResult other_talker(const char* work, int length, std::uint64_t head) {
    const std::uint64_t type = head & type_bits;
    const bool gp = (head & talker_bits) == (identifier("$GPGGA") & talker_bits);
    // The GP sentences that the decoder does not know leave first.
    if (gp && type != sentence_type("$GPGNS")) {
        return NMEA_UNKNOWN;
    }
    if (!capital(work[1]) || work[1] == 'P' || !capital(work[2])) {
        return NMEA_UNKNOWN;
    }
    const SkyTalker sky = sky_talker(work[1], work[2]);
    NmeaResult (*handler)(const char*) = nullptr;
    bool sky_gsv = false;
    NmeaResult (*sky_handler)(const char*, SkyTalker) = nullptr;
    RankedSentence rank_type = kRankedSentences;
    switch (type) {
    case sentence_type("$GPGGA"):
        handler = sentence_gga;
        rank_type = kRankedGga;
        break;
    case sentence_type("$GPGLL"):
        handler = sentence_gll;
        rank_type = kRankedGll;
        break;
    case sentence_type("$GPRMC"):
        handler = sentence_rmc;
        rank_type = kRankedRmc;
        break;
    case sentence_type("$GPVTG"):
        handler = sentence_vtg;
        rank_type = kRankedVtg;
        break;
    case sentence_type("$GPZDA"):
        handler = sentence_zda;
        rank_type = kRankedZda;
        break;
    case sentence_type("$GPGNS"):
        handler = sentence_gns;
        rank_type = kRankedGns;
        break;
    case sentence_type("$GPGSA"):
        if (sky == SkyTalker::gn) {
            handler = sentence_gngsa;
        } else if (sky != SkyTalker::none) {
            sky_handler = sentence_sky_gsa;
        } else {
            return NMEA_UNKNOWN;
        }
        break;
    case sentence_type("$GPGSV"):
        if (sky == SkyTalker::none) {
            return NMEA_UNKNOWN;
        }
        sky_gsv = true;
        break;
    default:
        return NMEA_UNKNOWN;
    }
    if (!nmea_settings.gnss) {
        nmea_other_talker_sentences += gp ? 0 : 1;
        return NMEA_UNKNOWN;
    }
    if (sky_gsv) {
        return sentence_sky_gsv(work, length, sky);
    }
    if (sky_handler != nullptr) {
        return sky_handler(work, sky);
    }
    if (rank_type != kRankedSentences && !ranked(rank_type, talker_rank(work))) {
        return NMEA_UNKNOWN;
    }
    return handler(work);
}

// A line whose start and checksum hold, to its handler by its identifier.
// Six characters, case-sensitive; whatever follows them is not looked at.
// A shorter line has its zero byte among them and so matches none. The
// seven identifiers differ from each other, so one comparison of the word
// finds the one that is equal, as testing them in turn would. Other talkers
// are looked at only after the seven GP identifiers have failed. Every
// handler is the last step, so that nothing is kept across its call.
[[gnu::always_inline]] inline NmeaResult identified(const char* work, int length) {
    std::uint64_t head = 0;
    std::memcpy(&head, work, 8);
    switch (head & 0xFFFFFFFFFFFFULL) {
    case identifier("$GPGGA"):
        return gp_ranked(work, kRankedGga, sentence_gga);
    case identifier("$GPGLL"):
        return gp_ranked(work, kRankedGll, sentence_gll);
    case identifier("$GPGSA"):
        return sentence_gsa(work);
    case identifier("$GPRMC"):
        return gp_ranked(work, kRankedRmc, sentence_rmc);
    case identifier("$GPGSV"):
        return sentence_gsv(work, length);
    case identifier("$GPVTG"):
        return gp_ranked(work, kRankedVtg, sentence_vtg);
    case identifier("$GPZDA"):
        return gp_ranked(work, kRankedZda, sentence_zda);
    default:
        return other_talker(work, length, head);
    }
}

// The checksum of a line whose last three characters are not "*" and two
// hexadecimal digits, or of one too short to have a checksum: the
// transmitted one read as "*%02X" reads it (0 for fewer than three
// characters). Out of line, so that the usual line keeps nothing across a
// call.
[[gnu::noinline]] NmeaResult odd_checksum(const char* work, int length, unsigned computed) {
    const unsigned transmitted = length >= 3 ? read_transmitted_checksum(work + length - 3) : 0;
    if (computed != transmitted) {
        return NMEA_BAD_CHECKSUM;
    }
    return identified(work, length);
}

} // namespace

NmeaResult nmea_decode(SentenceBuffer& buffer) {
    // The whole half, without measuring the line: the handler writes rx again
    // as soon as the flag is clear, so the copy must be complete before.
    std::memcpy(buffer.work, buffer.rx, sizeof buffer.work);
    line_ready.store(0, std::memory_order_release);
    ++nmea_history.sentences;

    // A finished line always ends within the half; the last byte is made a
    // terminator anyway, so that no reading below can run past the half
    // whatever it was handed. For a finished line it is the line's own zero
    // byte or lies behind it.
    buffer.work[sizeof buffer.work - 1] = 0;
    const auto* work = reinterpret_cast<const char*>(buffer.work);
    if (work[0] != '$') {
        return NMEA_NO_START;
    }

    // One pass: the line's length and the XOR of all its characters.
    const LineScan scan = line_scan(work);
    const int length = scan.length;

    // Computed: the characters from the second to the fourth-last, which is
    // the total without the '$' and without the last three; 0 for a line of
    // four characters or less. Transmitted: the last three characters read
    // as "*%02X", here in the usual form of a '*' and two hexadecimal digits.
    unsigned computed = 0;
    if (length >= 5) {
        const char* const last_three = work + length - 3;
        computed =
            static_cast<unsigned>(scan.xor_all) ^ '$' ^ static_cast<unsigned char>(last_three[0]) ^
            static_cast<unsigned char>(last_three[1]) ^ static_cast<unsigned char>(last_three[2]);
        const unsigned high = hex_values.value[static_cast<unsigned char>(last_three[1])];
        const unsigned low = hex_values.value[static_cast<unsigned char>(last_three[2])];
        if (last_three[0] == '*' && (high | low) < 16) {
            if (computed != (high << 4 | low)) {
                return NMEA_BAD_CHECKSUM;
            }
            return identified(work, length);
        }
    }
    return odd_checksum(work, length, computed);
}
