// The sky as the receiver reports it: every satellite of every system it
// tracks, with its place in the sky, the signal of each band and whether the
// fix uses it. Beside the fix state, which keeps the GPS table the status
// page shows, the decoder keeps this view from the GSV and GSA sentences
// (those of every talker with the setting `gnss`, those of talker GP
// without it), and the pages that show the whole sky read it.
//
// The view is the receiver's latest epoch, never a history: a satellite
// that the last series of its system and band did not list leaves that
// band, and one with no band left leaves the view.
#pragma once

#include <array>
#include <cstdint>

// The satellite systems, in the order the pages group them.
enum class Constellation : std::uint8_t {
    gps,
    glonass,
    galileo,
    beidou,
    qzss,
    navic,
    sbas,
};
inline constexpr int kConstellations = 7;

// The letter RINEX writes before a satellite's number (G05, R12, S23), and
// the system's name as the pages show it.
inline constexpr std::array<char, kConstellations> kConstellationLetter{'G', 'R', 'E', 'C',
                                                                        'J', 'I', 'S'};
inline constexpr std::array<const char*, kConstellations> kConstellationName{
    "GPS", "GLONASS", "Galileo", "BeiDou", "QZSS", "NavIC", "SBAS"};

// The bands a satellite's signals are grouped in: L1 (with E1, B1, G1), L2
// (with E5b, B2I, G2) and L5 (with E5a, B2a).
enum Band : std::uint8_t {
    kBandL1,
    kBandL2,
    kBandL5,
};
inline constexpr int kBands = 3;
inline constexpr std::array<const char*, kBands> kBandName{"L1", "L2", "L5"};

// Whether the fix uses a satellite. Unknown until a GSA of its system has
// come: a receiver that sends no GSA has no used flags at all.
enum class Used : std::uint8_t {
    unknown,
    no,
    yes,
};

// A satellite's elevation or azimuth that the receiver left empty.
inline constexpr std::int16_t kNoAngle = -999;

struct SkySatellite {
    Constellation system;
    std::uint8_t number;    // within its system, as RINEX numbers it (SBAS: PRN - 100)
    std::int16_t elevation; // degrees, or kNoAngle
    std::int16_t azimuth;   // degrees true, or kNoAngle
    std::uint8_t bands;     // bit b set: band b was listed in the latest series of that band
    std::array<std::uint8_t, kBands> snr; // dB-Hz per listed band; 0: listed, no signal
    Used used;
};

// Enough for every satellite a receiver of today reports at once (one that
// tracks four systems lists about 55).
inline constexpr int kSkyCapacity = 96;

// A satellite's number within its system runs from 1 to kSkyNumbers - 1;
// the decoder drops any other.
inline constexpr int kSkyNumbers = 64;

// The GSV series that is coming in: the sentences of one talker and one
// signal, numbered 1 to the total. Only a series that came whole, in order,
// takes a satellite away.
struct SkySeries {
    std::uint8_t key;    // talker and signal; 0: none yet
    std::uint8_t serial; // this series' mark in `SkyView::listed_in`
    std::uint8_t total;  // sentences in the series
    std::uint8_t next;   // the number the next sentence must have; 0: broken or done
};

struct SkyView {
    // satellites[0 .. count-1], in the order of the systems above and by
    // number within each system.
    std::array<SkySatellite, kSkyCapacity> satellites;
    std::uint8_t count;
    // A GSA of that system has come since start, so its satellites' used
    // flags are known.
    std::array<bool, kConstellations> used_known;

    // From here on the decoder's own bookkeeping; the pages read none of it.

    // Where each satellite stands: 1 + its index in `satellites`, 0 when it
    // is not in view. By key, system * kSkyNumbers + number.
    std::array<std::uint8_t, std::size_t{kConstellations} * kSkyNumbers> place;
    // Per system and band, bit n: satellite n has the band (its `bands`
    // says the same); per band, bit s: system s has satellites in it.
    std::array<std::array<std::uint64_t, kBands>, kConstellations> in_band;
    std::array<std::uint8_t, kBands> band_systems;
    // Per satellite in view (by key), per band: the serial of the series
    // that listed the band last (four bytes a satellite, the fourth unused,
    // so that a key finds its marks in one step). A series' serial is
    // new with each series, and `series_key` tells whose it was: the end of
    // a whole series takes the band from a satellite that an earlier series
    // of its own talker and signal listed and it did not, and leaves alone
    // what another series listed (L2 P and L2C, QZSS under GP and under its
    // own talker).
    std::array<std::array<std::uint8_t, 4>, std::size_t{kConstellations} * kSkyNumbers> listed_in;
    std::array<std::uint8_t, 256> series_key;
    SkySeries series;
    std::uint8_t last_serial;
    // Per system, bit n: the series under way has listed satellite n.
    std::array<std::uint64_t, kConstellations> series_listed;
    // Per system, bit n: the latest GSA of the system uses satellite n.
    std::array<std::uint64_t, kConstellations> used_numbers;
    // Per system: a series with a signal ID other than 0 ("all signals")
    // has come, so a series of signal ID 0 gives elevation and azimuth only.
    std::array<bool, kConstellations> signal_series_seen;
    // The GSA sentences that come one after the other: where the latest
    // stands in its run, and when it came (`nmea_history.sentences`).
    std::uint8_t gsa_run_position;
    std::uint32_t gsa_sentence;
    // Per GSA (by its system ID, or without one by its place in the run),
    // bit s: the systems its latest list named. Such a GSA also speaks for
    // those systems when it names none of them, so that a system whose
    // satellites all left the fix is not left with used flags of before.
    std::array<std::uint8_t, 32> gsa_systems;
};

// Zero at load: no satellite, nothing known.
inline constexpr SkyView kSkyViewAtLoad{};
extern SkyView sky_view;
