// What comes over the line, line by line, for the line page: each
// identifier (talker and sentence type) with its count, its rate and the
// age of the last one; the lines that failed and why; the last lines as
// they came; when a sentence last set each group of the status page's
// figures; and the characters a second. Fixed tables and constant work per
// line, whatever the length of the run; times are BIOS ticks passed in
// (bios_ticks.h), nothing here reads a clock.
#pragma once

#include <array>
#include <cstdint>

#include "monitor/fix_figure.h"
#include "nmea/nmea.h"

// Identifiers kept apart; the lines of any later one are counted together
// in the table's "other" entry.
inline constexpr int kLineIdentifiers = 32;
// The characters of a line's address field kept: "GPGSV", "PUBX", and the
// first six of a longer maker's one ("PMTK314" is "PMTK31").
inline constexpr int kIdentifierLength = 6;
// Rates are taken over the last ten whole seconds.
inline constexpr int kRateSeconds = 10;
// The last lines kept as they came, and the characters kept of each: what
// a row of the page shows after the line's mark.
inline constexpr int kLastLines = 16;
inline constexpr int kKeptCharacters = 79;
// The assembler closes a line that fills its 255 bytes without a CR or LF.
inline constexpr int kCutLength = 255;

// The lines of each of the last seconds and when the first of them came,
// so that a rate follows what the receiver sends now and falls when it
// stops.
struct SecondSlot {
    std::uint16_t lines; // saturates
    std::uint32_t first_tick;
};
struct SecondCounts {
    std::uint32_t newest; // the second the newest slot counts
    // Second s in slots[s % size], for the seconds up to `newest` that the
    // ring still holds.
    std::array<SecondSlot, kRateSeconds + 1> slots;
};

struct IdentifierCount {
    std::array<char, kIdentifierLength + 1> identifier; // NUL-terminated
    std::uint32_t lines;
    std::uint32_t decoded; // those the decoder took (NMEA_OK)
    std::uint32_t first_tick;
    std::uint32_t last_tick;
    SecondCounts per_second;
};

// How a kept line fared, in the order a line is classed: a line is counted
// once, in the first class it belongs to.
enum class LineClass : std::uint8_t {
    decoded,
    not_decoded,  // start and checksum right, an identifier the decoder does not take
    bad_checksum, // computed and transmitted checksum differ
    no_start,     // the line does not begin with '$'
    cut,          // 255 bytes without an end: closed for length
};

struct KeptLine {
    std::array<std::uint8_t, kKeptCharacters> text; // as it came, byte for byte
    std::uint8_t length;                            // bytes of text used
    bool longer;                                    // the line went on past them
    LineClass line_class;
};

// The groups of the status page's figures, and the sentences that set them
// when the decoder takes them: time and position from GGA, GLL, RMC, GNS
// and ZDA; the dilutions from GGA and GNS (HDOP) and from GPGSA and GNGSA;
// the satellites from GGA and GNS (the count used), GPGSA and GNGSA (the
// list used) and GPGSV (the table); speed and heading from VTG.
enum FigureGroup : std::uint8_t {
    kGroupTimePosition,
    kGroupDilutions,
    kGroupSatellites,
    kGroupMotion,
    kFigureGroups,
};

// The receive handler's count of characters, as it stood at the first look
// in a second.
struct CharacterSample {
    bool taken;
    std::uint32_t second;
    std::uint32_t tick;
    std::uint32_t characters;
};

// Zero is the record before the first line.
struct LineStatistics {
    bool started;
    std::uint32_t start_tick; // second 0 begins here

    std::uint32_t lines;
    std::uint32_t not_decoded;
    std::uint32_t bad_checksum;
    std::uint32_t no_start;
    std::uint32_t cut;

    // identifiers[0 .. identifier_count - 1] in the order they first came.
    std::array<IdentifierCount, kLineIdentifiers> identifiers;
    std::uint8_t identifier_count;
    IdentifierCount other; // every identifier after the table is full

    // The newest of the last lines is last[(kept - 1) % kLastLines].
    std::array<KeptLine, kLastLines> last;
    std::uint32_t kept;

    std::array<bool, kFigureGroups> group_set;
    std::array<std::uint32_t, kFigureGroups> group_tick;

    std::array<CharacterSample, kRateSeconds + 1> characters; // second s in [s % size]
};

// The program's, zero at load and at start-up.
extern LineStatistics line_statistics;

// One line handed to the decoder: `result` what nmea_decode said of it,
// `line` the decoder's copy (SentenceBuffer::work, its 256 bytes), at
// `tick`.
void line_stats_take(LineStatistics* stats, NmeaResult result, const std::uint8_t* line,
                     std::uint32_t tick);
// The receive handler's count of characters at `tick`: looked at with every
// line and at every drawing of the page.
void line_stats_characters(LineStatistics* stats, std::uint32_t characters, std::uint32_t tick);

// Lines a second of an identifier over about the last kRateSeconds: the
// lines of those seconds over the time from the first of them to the last,
// so that a receiver's steady rate reads steady wherever its lines fall in
// the seconds; over the time from the first to `now` once the next line is
// overdue (twice the usual gap), so that the rate falls when the lines
// stop. With one line or none in the window: that over the window, or
// unknown while the identifier is newer than the window. Counts the lines
// it is taken over.
FixFigure line_stats_rate(const LineStatistics& stats, const IdentifierCount& identifier,
                          std::uint32_t now);
// Seconds since the last line of an identifier.
FixFigure line_stats_age(const IdentifierCount& identifier, std::uint32_t now);
// Seconds since a sentence last set a group; unknown while none has.
FixFigure line_stats_group_age(const LineStatistics& stats, FigureGroup group, std::uint32_t now);
// Characters a second, from the receive handler's count now and as it was
// seen about kRateSeconds ago (at least a second ago); unknown before that.
FixFigure line_stats_characters_per_second(const LineStatistics& stats, std::uint32_t characters,
                                           std::uint32_t now);

// The characters a second a line carries at `baud` with the UART's line
// control value `lcr` (word length, stop bits, parity): a start bit, the
// data bits, the parity bit, and one, one and a half or two stop bits. The
// UART runs at 115200 baud divided by a whole number, as the driver sets
// it; unknown for a rate it cannot be set to.
FixFigure line_capacity(std::uint32_t baud, std::uint8_t lcr);

// The kept line `age` lines before the newest (0 the newest); null when
// there is none.
const KeptLine* line_stats_kept(const LineStatistics& stats, int age);
