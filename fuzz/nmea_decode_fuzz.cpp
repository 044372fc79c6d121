// nmea_decode on whatever the receive half may hold: no fault, the half
// always given back, and the result the framing rules give when worked out
// the plain way (measure, XOR, "*%02X", compare the identifiers).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "monitor/monitor_state.h"
#include "nmea/fix_state.h"
#include "nmea/nmea.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// One of the seven types under another talker than GP, as the setting gnss
// takes them: GGA, GLL, RMC, VTG and ZDA of any talker, GSA of GN.
bool taken_only_with_gnss(const char* line) {
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (!capital(line[1]) || line[1] == 'P' || !capital(line[2]) ||
        std::strncmp(line + 1, "GP", 2) == 0) {
        return false;
    }
    for (const char* type : {"GGA", "GLL", "RMC", "VTG", "ZDA"}) {
        if (std::strncmp(line + 3, type, 3) == 0) {
            return true;
        }
    }
    return std::strncmp(line, "$GNGSA", 6) == 0;
}

NmeaResult expected_result(const std::uint8_t* half, bool gnss) {
    const auto* line = reinterpret_cast<const char*>(half);
    if (line[0] != '$') {
        return NMEA_NO_START;
    }
    const auto n = static_cast<std::int32_t>(strnlen(line, 255));
    unsigned transmitted = 0;
    if (n >= 3 && std::sscanf(line + n - 3, "*%02X", &transmitted) != 1) {
        transmitted = 0;
    }
    if (nmea_checksum(line, n - 3) != transmitted) {
        return NMEA_BAD_CHECKSUM;
    }
    for (const char* id : {"$GPGGA", "$GPGLL", "$GPGSA", "$GPRMC", "$GPGSV", "$GPVTG", "$GPZDA"}) {
        if (std::strncmp(line, id, 6) == 0) {
            return NMEA_OK;
        }
    }
    return gnss && taken_only_with_gnss(line) ? NMEA_OK : NMEA_UNKNOWN;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the state the decoder meets: the fix state carried
    // over from the inputs before, or a fresh one; the setting gnss; a
    // negative time zone.
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) != 0) {
        std::memset(&fix_state, 0, sizeof fix_state);
    }
    nmea_settings.gnss = (data[0] & 2) != 0;
    monitor_state.tz_offset = static_cast<std::int8_t>(data[0]);
    ++data;
    --size;

    std::memset(&sentence_buffer, 0, sizeof sentence_buffer);
    std::memcpy(sentence_buffer.rx, data, size < 256 ? size : 256);
    // A finished line always has its zero byte within the half.
    sentence_buffer.rx[size < 255 ? size : 255] = 0;
    line_ready.store(1);
    const std::int8_t tz_before = monitor_state.tz_offset;
    const std::uint32_t count_before = nmea_other_talker_sentences;

    const NmeaResult result = nmea_decode(sentence_buffer);

    require(line_ready.load() == 0, "line_ready not cleared");
    require(std::memcmp(sentence_buffer.work, sentence_buffer.rx, 256) == 0, "work half differs");
    require(result == expected_result(sentence_buffer.rx, nmea_settings.gnss),
            "result differs from the plain rules");
    const bool counted = !nmea_settings.gnss && result == NMEA_UNKNOWN &&
                         taken_only_with_gnss(reinterpret_cast<const char*>(sentence_buffer.rx));
    require(nmea_other_talker_sentences == count_before + (counted ? 1U : 0U),
            "other talker's sentence counted wrongly");
    for (int slot = 12; slot < 32; ++slot) {
        require(fix_state.used_prn[slot] == 0, "used_prn beyond slot 11");
    }
    if (result != NMEA_OK) {
        require(monitor_state.tz_offset == tz_before, "rejected line moved the time zone");
    }
    return 0;
}
