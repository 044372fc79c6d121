// How receivers name satellites and signals in GSV and GSA, and what the sky
// view makes of it: the talkers, the number ranges, the NMEA 4.11 system
// IDs and signal IDs. The README's table of number ranges is this file's.
#pragma once

#include <array>
#include <cstdint>

#include "nmea/sky_view.h"

// The talkers whose GSV and GSA the view takes. GB and BD both mean BeiDou,
// GQ and QZ both QZSS (QZ before NMEA 4.11); they stay apart as talkers, so
// that their series do not mix.
enum class SkyTalker : std::uint8_t { gp, gl, ga, gb, bd, gq, qz, gi, gn, none };
inline constexpr int kSkyTalkers = 9;

constexpr SkyTalker sky_talker(char first, char second) {
    const int pair = first << 8 | second;
    switch (pair) {
    case 'G' << 8 | 'P':
        return SkyTalker::gp;
    case 'G' << 8 | 'L':
        return SkyTalker::gl;
    case 'G' << 8 | 'A':
        return SkyTalker::ga;
    case 'G' << 8 | 'B':
        return SkyTalker::gb;
    case 'B' << 8 | 'D':
        return SkyTalker::bd;
    case 'G' << 8 | 'Q':
        return SkyTalker::gq;
    case 'Q' << 8 | 'Z':
        return SkyTalker::qz;
    case 'G' << 8 | 'I':
        return SkyTalker::gi;
    case 'G' << 8 | 'N':
        return SkyTalker::gn;
    default:
        return SkyTalker::none;
    }
}

// Which rules a satellite ID is read by: those of one system (its own
// talker, or a GSA's system ID), or the customary ranges of talkers GP and
// GN, which carry satellites of every system.
enum class Numbering : std::uint8_t { customary, glonass, galileo, beidou, qzss, navic };

// A satellite as the view names it. Number 0: an ID outside every range.
struct SkyId {
    Constellation system;
    std::uint8_t number;
};

namespace satellite_numbers_detail {

constexpr SkyId in_range(std::int32_t id, std::int32_t first, std::int32_t last,
                         Constellation system, std::int32_t offset) {
    if (id < first || id > last) {
        return {system, 0};
    }
    return {system, static_cast<std::uint8_t>(id - offset)};
}

} // namespace satellite_numbers_detail

// The customary ranges, for talkers GP and GN without a system ID:
//   1-32    GPS        G01-G32
//   33-64   SBAS       PRN 120-151 (the ID plus 87), S20-S51
//   65-96   GLONASS    slot 1-32 (the ID minus 64), R01-R32
//   120-158 SBAS       its PRN, S20-S58 (SiRF; u-blox for 152-158)
//   193-200 QZSS       J01-J08 (the ID minus 192)
//   201-263 BeiDou     C01-C63 (the ID minus 200; MediaTek, Allystar, Unicore)
//   301-336 Galileo    E01-E36 (the ID minus 300; u-blox before NMEA 4.10)
//   401-463 BeiDou     C01-C63 (the ID minus 400; u-blox before NMEA 4.10)
// QZSS reserves 193 to 202, but no satellite uses 201 or 202, while BeiDou's
// C01 and C02 are geostationary satellites seen wherever QZSS is: under GP
// and GN those two IDs are BeiDou's.
//
// Under a system's own talker or system ID, its own numbers 1 and up are
// taken as they are (GLONASS slots 1-32, Galileo 1-36, BeiDou 1-63, QZSS
// 1-10, NavIC 1-14), and its customary range as above; GLONASS, QZSS and
// NavIC also carry SBAS as 33-64.
constexpr SkyId sky_id(Numbering numbering, std::int32_t id) {
    using satellite_numbers_detail::in_range;
    using C = Constellation;
    switch (numbering) {
    case Numbering::customary:
        if (id <= 32) {
            return in_range(id, 1, 32, C::gps, 0);
        }
        if (id <= 64) {
            return in_range(id, 33, 64, C::sbas, -87 + 100);
        }
        if (id <= 96) {
            return in_range(id, 65, 96, C::glonass, 64);
        }
        if (id <= 158) {
            return in_range(id, 120, 158, C::sbas, 100);
        }
        if (id <= 200) {
            return in_range(id, 193, 200, C::qzss, 192);
        }
        if (id <= 263) {
            return in_range(id, 201, 263, C::beidou, 200);
        }
        if (id <= 336) {
            return in_range(id, 301, 336, C::galileo, 300);
        }
        return in_range(id, 401, 463, C::beidou, 400);
    case Numbering::glonass:
        if (id <= 32) {
            return in_range(id, 1, 32, C::glonass, 0);
        }
        if (id <= 64) {
            return in_range(id, 33, 64, C::sbas, -87 + 100);
        }
        return in_range(id, 65, 96, C::glonass, 64);
    case Numbering::galileo:
        if (id <= 36) {
            return in_range(id, 1, 36, C::galileo, 0);
        }
        return in_range(id, 301, 336, C::galileo, 300);
    case Numbering::beidou:
        if (id <= 63) {
            return in_range(id, 1, 63, C::beidou, 0);
        }
        if (id <= 263) {
            return in_range(id, 201, 263, C::beidou, 200);
        }
        return in_range(id, 401, 463, C::beidou, 400);
    case Numbering::qzss:
        if (id <= 10) {
            return in_range(id, 1, 10, C::qzss, 0);
        }
        if (id <= 64) {
            return in_range(id, 33, 64, C::sbas, -87 + 100);
        }
        return in_range(id, 193, 202, C::qzss, 192);
    case Numbering::navic:
        if (id <= 14) {
            return in_range(id, 1, 14, C::navic, 0);
        }
        return in_range(id, 33, 64, C::sbas, -87 + 100);
    }
    return {C::gps, 0};
}

// The customary ranges by ID, as keys (system * kSkyNumbers + number), 0
// for an ID outside every range; the highest range ends at 463.
inline constexpr int kCustomaryIds = 464;
inline constexpr auto kCustomaryKeys = [] {
    std::array<std::uint16_t, kCustomaryIds> keys{};
    for (int id = 0; id < kCustomaryIds; ++id) {
        const SkyId found = sky_id(Numbering::customary, id);
        keys[static_cast<std::size_t>(id)] =
            found.number == 0 ? 0
                              : static_cast<std::uint16_t>(
                                    static_cast<int>(found.system) * kSkyNumbers + found.number);
    }
    return keys;
}();

// A satellite's key, system * kSkyNumbers + number, 0 for an ID outside
// every range. Talkers GP and GN, whose numbering is the customary one, by
// the table.
[[gnu::always_inline]] inline unsigned sky_key(Numbering numbering, std::int32_t id) {
    if (numbering == Numbering::customary) {
        if (static_cast<std::uint32_t>(id) - 1U < 32U) {
            return static_cast<unsigned>(id); // GPS, the usual satellite
        }
        return static_cast<std::uint32_t>(id) < kCustomaryIds
                   ? kCustomaryKeys[static_cast<std::size_t>(id)]
                   : 0;
    }
    const SkyId found = sky_id(numbering, id);
    return found.number == 0 ? 0 : static_cast<unsigned>(found.system) * kSkyNumbers + found.number;
}

constexpr Numbering talker_numbering(SkyTalker talker) {
    switch (talker) {
    case SkyTalker::gl:
        return Numbering::glonass;
    case SkyTalker::ga:
        return Numbering::galileo;
    case SkyTalker::gb:
    case SkyTalker::bd:
        return Numbering::beidou;
    case SkyTalker::gq:
    case SkyTalker::qz:
        return Numbering::qzss;
    case SkyTalker::gi:
        return Numbering::navic;
    default:
        return Numbering::customary;
    }
}

constexpr std::uint8_t system_bit(Constellation system) {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(system));
}

// The systems a GSA speaks for by its talker alone (GN: none; GP: GPS, and
// SBAS, which receivers report with GPS).
constexpr std::uint8_t talker_systems(SkyTalker talker) {
    using C = Constellation;
    switch (talker) {
    case SkyTalker::gp:
        return system_bit(C::gps) | system_bit(C::sbas);
    case SkyTalker::gl:
        return system_bit(C::glonass);
    case SkyTalker::ga:
        return system_bit(C::galileo);
    case SkyTalker::gb:
    case SkyTalker::bd:
        return system_bit(C::beidou);
    case SkyTalker::gq:
    case SkyTalker::qz:
        return system_bit(C::qzss);
    case SkyTalker::gi:
        return system_bit(C::navic);
    default:
        return 0;
    }
}

// NMEA 4.11 system IDs of GSA (field 17): 1 GPS (with SBAS), 2 GLONASS,
// 3 Galileo, 4 BeiDou, 5 QZSS, 6 NavIC. The talker that stands for each:
// its numbering and the systems it speaks for. Any other ID: none.
constexpr SkyTalker system_id_talker(std::int64_t system_id) {
    constexpr std::array<SkyTalker, 7> by_id{SkyTalker::none, SkyTalker::gp, SkyTalker::gl,
                                             SkyTalker::ga,   SkyTalker::gb, SkyTalker::gq,
                                             SkyTalker::gi};
    return system_id >= 1 && system_id <= 6 ? by_id[static_cast<std::size_t>(system_id)]
                                            : SkyTalker::none;
}

// The signal ID of a GSV (NMEA 4.10 and later, one hexadecimal digit after
// the last group): the band it falls in for each system. A sentence without
// a signal ID is L1; signal ID 0, "all signals", is L1 as long as the system
// has sent no other (see sky_update.cpp).
inline constexpr std::uint8_t kNoBand = kBands;
inline constexpr std::uint8_t kSignalIds = 16;
inline constexpr std::uint8_t kNoSignalId = kSignalIds; // the sentence has none

inline constexpr std::array<std::array<std::uint8_t, kSignalIds>, kConstellations> kSignalBand =
    [] {
        constexpr std::uint8_t l1 = kBandL1, l2 = kBandL2, l5 = kBandL5, no = kNoBand;
        std::array<std::array<std::uint8_t, kSignalIds>, kConstellations> table{};
        const std::array<std::uint8_t, kSignalIds> gps{
            // 0 all, 1 L1 C/A, 2 L1 P(Y), 3 L1 M, 4 L2 P(Y), 5 L2C-M, 6 L2C-L,
            // 7 L5-I, 8 L5-Q
            l1, l1, l1, l1, l2, l2, l2, l5, l5, no, no, no, no, no, no, no};
        const std::array<std::uint8_t, kSignalIds> glonass{// 1 G1 C/A, 2 G1 P, 3 G2 C/A, 4 G2 P
                                                           l1, l1, l1, l2, l2, no, no, no,
                                                           no, no, no, no, no, no, no, no};
        const std::array<std::uint8_t, kSignalIds> galileo{
            // 1 E5a, 2 E5b, 3 E5 AltBOC, 4 E6-A, 5 E6-BC, 6 E1-A, 7 E1-BC
            l1, l5, l2, no, no, no, l1, l1, no, no, no, no, no, no, no, no};
        const std::array<std::uint8_t, kSignalIds> beidou{
            // 1 B1I, 2 B1Q, 3 B1C, 4 B1A, 5 B2a, 6 B2b, 7 B2a+b, 8-A B3,
            // B B2I, C B2Q
            l1, l1, l1, l1, l1, l5, l2, no, no, no, no, l2, l2, no, no, no};
        const std::array<std::uint8_t, kSignalIds> qzss{
            // 1 L1 C/A, 2 L1C(D), 3 L1C(P), 4 L1S, 5 L2C-M, 6 L2C-L, 7 L5-I,
            // 8 L5-Q, 9 L6D, A L6E
            l1, l1, l1, l1, l1, l2, l2, l5, l5, no, no, no, no, no, no, no};
        const std::array<std::uint8_t, kSignalIds> navic{
            // 1 L5-SPS, 2 S-SPS, 3 L5-RS, 4 S-RS, 5 L1-SPS
            l1, l5, no, l5, no, l1, no, no, no, no, no, no, no, no, no, no};
        table[static_cast<int>(Constellation::gps)] = gps;
        table[static_cast<int>(Constellation::glonass)] = glonass;
        table[static_cast<int>(Constellation::galileo)] = galileo;
        table[static_cast<int>(Constellation::beidou)] = beidou;
        table[static_cast<int>(Constellation::qzss)] = qzss;
        table[static_cast<int>(Constellation::navic)] = navic;
        table[static_cast<int>(Constellation::sbas)] = gps; // under GPS's signal IDs
        return table;
    }();

// The same by signal, then system, with a row for a sentence without a
// signal ID (L1 throughout) and one for a signal ID the view does not read
// (no band throughout).
inline constexpr std::array<std::array<std::uint8_t, kConstellations>, kSignalIds + 2>
    kBandOfSignal = [] {
        std::array<std::array<std::uint8_t, kConstellations>, kSignalIds + 2> table{};
        for (int signal = 0; signal < kSignalIds; ++signal) {
            for (int system = 0; system < kConstellations; ++system) {
                table[static_cast<std::size_t>(signal)][static_cast<std::size_t>(system)] =
                    kSignalBand[static_cast<std::size_t>(system)][static_cast<std::size_t>(signal)];
            }
        }
        for (int system = 0; system < kConstellations; ++system) {
            table[kNoSignalId][static_cast<std::size_t>(system)] = kBandL1;
            table[kNoSignalId + 1][static_cast<std::size_t>(system)] = kNoBand;
        }
        return table;
    }();
