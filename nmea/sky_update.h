// The sky view's side of GSV and GSA (sky_update.cpp says what they do to
// it). The GSV handler walks a sentence once and hands each group over as
// it goes; the GSA handler hands over the sentence's list at its end.
#pragma once

#include <array>
#include <climits>
#include <cstdint>

#include "nmea/satellite_numbers.h"

// A field that the sentence left empty, or that the line ended before.
inline constexpr std::int32_t kFieldEmpty = INT32_MIN;

// A signal ID field that is there but not one hexadecimal digit: a signal
// the view does not know, which changes nothing.
inline constexpr std::uint8_t kOtherSignalId = kNoSignalId + 1;

// What a GSV sentence's walk carries for the view, from sky_gsv_begin.
// A few bytes, passed in a register.
struct SkyGsvWalk {
    Numbering numbering;
    std::uint8_t serial; // the mark of the sentence's series
    std::uint8_t signal; // 0 to 15, kNoSignalId or kOtherSignalId
    // The signal whose bands the usual group takes: kOtherSignalId, no band
    // throughout, for a sentence of signal ID 0, whose groups all take the
    // other way.
    std::uint8_t usual_signal;
};

// The GSV sentence being walked, for what goes out of the way of the usual
// group: set by sky_gsv_begin. Zero at load.
inline constexpr SkyGsvWalk kSkyGsvWalkAtLoad{};
inline SkyGsvWalk sky_gsv_walk = kSkyGsvWalkAtLoad;

// The band of a walk's signal for a system, or kNoBand.
constexpr std::uint8_t sky_band(std::uint8_t signal, unsigned system) {
    return kBandOfSignal[signal][system];
}

// An SNR field as the view keeps it: 0 to 99, 0 for an empty field or one
// that reads below 0.
constexpr std::uint8_t sky_snr(std::int32_t snr) {
    if (static_cast<std::uint32_t>(snr) <= 99U) {
        return static_cast<std::uint8_t>(snr);
    }
    return snr > 99 ? 99 : 0;
}

// A series' talker and signal in one byte, never 0.
inline constexpr std::uint8_t kTalkerKeys = kOtherSignalId + 1;
constexpr std::uint8_t series_key(SkyTalker talker, std::uint8_t signal) {
    return static_cast<std::uint8_t>(1 + static_cast<int>(talker) * kTalkerKeys + signal);
}
static_assert(1 + (kSkyTalkers - 1) * kTalkerKeys + kOtherSignalId <= 255);

// Out of the way of the usual sentence: a series that starts (first: with
// its sentence 1, so that it can come whole), a series that came whole, and
// a sentence of a single signal.
void sky_series_start(std::uint8_t key, std::int32_t total, bool first);
void sky_series_end();
void sky_signal_series_seen();

// The start of a GSV of talker (GP without the setting gnss, any of the
// view's talkers with it): fields 0 and 1 (kFieldEmpty when empty) and the
// signal ID, which the handler reads first from the line's end. The usual
// sentence follows the one before in its series.
[[gnu::always_inline]] inline SkyGsvWalk sky_gsv_begin(SkyTalker talker, std::int32_t total,
                                                       std::int32_t number, std::uint8_t signal) {
    // Serial 0 is no series', so that a sentence of a signal the view does
    // not read ends none.
    SkyGsvWalk walk{talker_numbering(talker), 0, signal, signal == 0 ? kOtherSignalId : signal};
    if (signal == kOtherSignalId) {
        sky_gsv_walk = walk;
        return walk;
    }
    const std::uint8_t key = series_key(talker, signal);
    SkySeries& series = sky_view.series;
    // A series' next number is 2 or more, so this is never its sentence 1.
    if (series.key == key && series.next != 0 && number == series.next && total == series.total) {
        ++series.next;
    } else if (number == 1 || series.key != key || series.next != 0) {
        sky_series_start(key, total, number == 1);
    }
    walk.serial = series.serial;
    sky_gsv_walk = walk;
    return walk;
}

// A group of any other kind than the usual one below (an ID outside every
// range, a satellite new to the view or to the band, a signal without a
// band, a group of an "all signals" series): the whole of the group's
// rules, out of the way.
void sky_gsv_other_group(unsigned key, std::int32_t elevation, std::int32_t azimuth,
                         std::int32_t snr);

// One group with an ID, by its key (sky_key of the walk's numbering):
// elevation, azimuth and SNR, kFieldEmpty where the field is empty or the
// line ended before it. The usual group is a satellite in view, listed
// again in a band it has: its angles, its SNR and the series that listed
// it. Key 0, an ID outside every range, has no place. l1: the sentence has
// no signal ID, and every group is L1.
template <bool l1>
[[gnu::always_inline]] inline void sky_gsv_group(SkyGsvWalk walk, unsigned key,
                                                 std::int32_t elevation, std::int32_t azimuth,
                                                 std::int32_t snr) {
    SkyView& view = sky_view;
    const std::uint8_t place = view.place[key];
    const std::uint8_t band =
        l1 ? std::uint8_t{kBandL1} : sky_band(walk.usual_signal, key / kSkyNumbers);
    if (place == 0 || band == kNoBand) {
        sky_gsv_other_group(key, elevation, azimuth, snr);
        return;
    }
    SkySatellite& sat = view.satellites[place - 1U];
    if ((sat.bands & 1U << band) == 0) {
        sky_gsv_other_group(key, elevation, azimuth, snr);
        return;
    }
    // An empty or impossible angle keeps the one known.
    if (static_cast<std::uint32_t>(elevation) + 90U <= 180U) {
        sat.elevation = static_cast<std::int16_t>(elevation);
    }
    if (static_cast<std::uint32_t>(azimuth) < 360U) {
        sat.azimuth = static_cast<std::int16_t>(azimuth);
    }
    sat.snr[band] = sky_snr(snr);
    view.listed_in[key][band] = walk.serial;
    view.series_listed[key / kSkyNumbers] |= std::uint64_t{1} << key % kSkyNumbers;
}

// The end of the sentence: the end of a whole series takes away what it did
// not list.
[[gnu::always_inline]] inline void sky_gsv_end(SkyGsvWalk walk, std::int32_t number) {
    if (walk.signal != 0 && walk.signal < kSignalIds) {
        sky_signal_series_seen();
    }
    const SkySeries& series = sky_view.series;
    if (series.next != 0 && walk.serial == series.serial && number == series.total) {
        sky_series_end();
    }
}

struct GsaSentence {
    std::array<std::int32_t, 12> id; // fields 2 to 13, 0 where empty
    // The usual list, taken on the way: bit n for each ID n from 1 to 32,
    // and whether any other ID but 0 came.
    std::uint64_t ids_to_32;
    bool other_ids;
    bool has_system_id; // field 17 (NMEA 4.10) is there and not empty
    std::int64_t system_id;
};

// One of a GSA's ID fields into `sentence`.
[[gnu::always_inline]] inline void gsa_id(GsaSentence& sentence, int slot, std::int32_t id) {
    sentence.id[static_cast<std::size_t>(slot)] = id;
    if (static_cast<std::uint32_t>(id) - 1U < 32U) {
        sentence.ids_to_32 |= std::uint64_t{1} << id;
    } else if (id != 0) {
        sentence.other_ids = true;
    }
}

// A GSA: the used satellites of each system it speaks for.
void sky_gsa(SkyTalker talker, const GsaSentence& sentence);

// The signal ID field's text (the last field of a GSV, at the place of a
// group's ID): one hexadecimal digit, upper or lower case; kNoSignalId for
// an empty field, kOtherSignalId for any other text.
constexpr std::uint8_t read_signal_id(const char* text) {
    const char c = text[0];
    if (c == ',' || c == '*' || c == '\0') {
        return kNoSignalId;
    }
    const char next = text[1];
    if (next != '*' && next != '\0' && next != ',') {
        return kOtherSignalId;
    }
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    const char upper = static_cast<char>(c & ~0x20);
    if (upper >= 'A' && upper <= 'F') {
        return static_cast<std::uint8_t>(upper - 'A' + 10);
    }
    return kOtherSignalId;
}
