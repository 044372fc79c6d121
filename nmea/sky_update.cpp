// How GSV and GSA change the sky view.
//
// GSV. Each group names a satellite by the talker's numbering
// (satellite_numbers.h) and gives its elevation, azimuth and the SNR of the
// sentence's signal, which falls in one band (L1, L2, L5) per system. A
// satellite new to the view is put in its place (by system, then number);
// one listed again keeps its place. An empty or impossible elevation or
// azimuth keeps the one known (a receiver's second signal often leaves them
// empty); an empty SNR is 0, listed without a signal.
//
// A series is the sentences 1 to N of one talker and one signal. When its
// last sentence comes and every sentence before it came in order, a
// satellite that the series did not list leaves the series' band, if a
// series of the same talker and signal listed the band last; one with no
// band left leaves the view. A series that came broken (a sentence lost to a
// bad checksum, out of order, another series in between) takes nothing
// away: the next whole one does.
//
// Signal ID 0 means "all signals". A series of signal ID 0 is L1, as one
// without a signal ID, while its system has sent no series of another
// signal ID since start (a receiver that sends only ID 0); once one has come
// (a receiver that lists its tracked signals one by one and then, under ID
// 0, the satellites it sees but does not track), an ID 0 series gives the
// elevation and azimuth of satellites in view and nothing else. Signals
// that fall in no band (E6, B3, L6, NavIC S) change nothing.
//
// GSA. A GSA speaks for the systems of its system ID, or of its talker, and
// for the systems of the satellites it lists (GPS with SBAS). For each of
// them its list replaces the used set, and from then on that system's used
// flags are known. A GSA of talker GN without a system ID and without a
// satellite says nothing by itself; such receivers send one GSA per system,
// always in the same order, so the GSA at the same place in the run of GSA
// sentences speaks for the systems it named last time.
#include "nmea/sky_update.h"

#include <bit>

#include "nmea/nmea.h"

namespace {

constexpr std::uint64_t bit(unsigned number) {
    return std::uint64_t{1} << number;
}

constexpr unsigned key_of(const SkySatellite& sat) {
    return static_cast<unsigned>(sat.system) * kSkyNumbers + sat.number;
}

// The satellites from `from` on that have no band left leave the view, the
// others close up behind them, in one pass.
void close_up(SkyView& view, std::size_t from) {
    std::size_t to = from;
    for (; from < view.count; ++from) {
        const SkySatellite& sat = view.satellites[from];
        if (sat.bands == 0) {
            view.place[key_of(sat)] = 0;
            continue;
        }
        if (to != from) {
            view.satellites[to] = sat;
            view.place[key_of(sat)] = static_cast<std::uint8_t>(to + 1);
        }
        ++to;
    }
    for (std::size_t at = to; at < view.count; ++at) {
        view.satellites[at] = {};
    }
    view.count = static_cast<std::uint8_t>(to);
}

// The end of a whole series: a satellite that an earlier series of the
// same key listed in the band and this one did not leaves the band.
void sweep(SkyView& view, const SkySeries& series, const std::uint8_t* band_of) {
    std::size_t first_gone = kSkyCapacity; // the first satellite with no band left
    unsigned systems =
        view.band_systems[kBandL1] | view.band_systems[kBandL2] | view.band_systems[kBandL5];
    while (systems != 0) {
        const auto system = static_cast<unsigned>(std::countr_zero(systems));
        systems &= systems - 1;
        const std::uint8_t band = band_of[system];
        if (band == kNoBand || (view.band_systems[band] & 1U << system) == 0) {
            continue;
        }
        std::uint64_t gone = view.in_band[system][band] & ~view.series_listed[system];
        while (gone != 0) {
            const auto number = static_cast<unsigned>(std::countr_zero(gone));
            gone &= gone - 1;
            const std::size_t at = view.place[system * kSkyNumbers + number] - 1U;
            std::uint8_t& listed = view.listed_in[system * kSkyNumbers + number][band];
            if (view.series_key[listed] != series.key) {
                continue; // another series' to take away
            }
            listed = 0;
            SkySatellite& sat = view.satellites[at];
            sat.snr[band] = 0;
            sat.bands = static_cast<std::uint8_t>(sat.bands & ~(1U << band));
            view.in_band[system][band] &= ~bit(number);
            if (view.in_band[system][band] == 0) {
                view.band_systems[band] =
                    static_cast<std::uint8_t>(view.band_systems[band] & ~(1U << system));
            }
            if (sat.bands == 0 && at < first_gone) {
                first_gone = at;
            }
        }
    }
    if (first_gone < view.count) {
        close_up(view, first_gone);
    }
}

// A satellite new to the view, put in its place by system and number; 0
// when the view is full.
std::uint8_t insert(unsigned key) {
    SkyView& view = sky_view;
    if (view.count >= kSkyCapacity) {
        return 0;
    }
    std::size_t at = view.count;
    for (; at > 0 && key_of(view.satellites[at - 1]) > key; --at) {
        const SkySatellite& before = view.satellites[at - 1];
        view.satellites[at] = before;
        view.place[key_of(before)] = static_cast<std::uint8_t>(at + 1);
    }
    const unsigned system = key / kSkyNumbers;
    const unsigned number = key % kSkyNumbers;
    Used used = Used::unknown;
    if (view.used_known[system]) {
        used = (view.used_numbers[system] & bit(number)) != 0 ? Used::yes : Used::no;
    }
    view.satellites[at] = {static_cast<Constellation>(system),
                           static_cast<std::uint8_t>(number),
                           kNoAngle,
                           kNoAngle,
                           0,
                           {},
                           used};
    view.listed_in[key] = {};
    ++view.count;
    const auto place = static_cast<std::uint8_t>(at + 1);
    view.place[key] = place;
    return place;
}

// An empty or impossible angle keeps the one known.
void angles(std::uint8_t place, std::int32_t elevation, std::int32_t azimuth) {
    if (place == 0) {
        return;
    }
    SkySatellite& sat = sky_view.satellites[place - 1U];
    if (static_cast<std::uint32_t>(elevation) + 90U <= 180U) {
        sat.elevation = static_cast<std::int16_t>(elevation);
    }
    if (static_cast<std::uint32_t>(azimuth) < 360U) {
        sat.azimuth = static_cast<std::int16_t>(azimuth);
    }
}

} // namespace

// A series' first sentence, or one that does not follow the sentence
// before, starts a series with a serial of its own; only the first can
// come whole.
void sky_series_start(std::uint8_t key, std::int32_t total, bool first) {
    SkyView& view = sky_view;
    const auto serial =
        static_cast<std::uint8_t>(view.last_serial == 255 ? 1 : view.last_serial + 1);
    view.last_serial = serial;
    view.series_key[serial] = key;
    const bool countable = total >= 1 && total <= 255;
    view.series = {key, serial, static_cast<std::uint8_t>(countable ? total : 0),
                   static_cast<std::uint8_t>(first && countable ? 2 : 0)};
    view.series_listed = {};
}

void sky_series_end() {
    SkyView& view = sky_view;
    sweep(view, view.series, kBandOfSignal[sky_gsv_walk.signal].data());
    view.series.next = 0;
}

// A series of one signal that lists satellites of a system shows that the
// receiver names its signals one by one.
void sky_signal_series_seen() {
    SkyView& view = sky_view;
    for (unsigned system = 0; system < kConstellations; ++system) {
        view.signal_series_seen[system] =
            view.signal_series_seen[system] || view.series_listed[system] != 0;
    }
}

void sky_gsv_other_group(unsigned key, std::int32_t elevation, std::int32_t azimuth,
                         std::int32_t snr) {
    const SkyGsvWalk& walk = sky_gsv_walk;
    const unsigned system = key / kSkyNumbers;
    const unsigned number = key % kSkyNumbers;
    const std::uint8_t band = sky_band(walk.signal, system);
    if (key == 0 || band == kNoBand) {
        return;
    }
    SkyView& view = sky_view;
    std::uint8_t place = view.place[key];
    if (walk.signal == 0 && view.signal_series_seen[system]) {
        angles(place, elevation, azimuth);
        return;
    }
    if (place == 0 && (place = insert(key)) == 0) {
        return; // the view is full: the satellite is left out
    }
    const std::size_t at = place - 1U;
    SkySatellite& sat = view.satellites[at];
    angles(place, elevation, azimuth);
    sat.snr[band] = sky_snr(snr);
    const auto band_bit = static_cast<std::uint8_t>(1U << band);
    if ((sat.bands & band_bit) == 0) {
        sat.bands = static_cast<std::uint8_t>(sat.bands | band_bit);
        view.in_band[system][band] |= bit(number);
        view.band_systems[band] = static_cast<std::uint8_t>(view.band_systems[band] | 1U << system);
    }
    view.listed_in[key][band] = walk.serial;
    view.series_listed[system] |= bit(number);
}

void sky_gsa(SkyTalker talker, const GsaSentence& sentence) {
    SkyView& view = sky_view;
    const std::uint32_t now = nmea_history.sentences;
    const bool follows_gsa = view.gsa_sentence != 0 && view.gsa_sentence + 1 == now;
    view.gsa_run_position =
        follows_gsa && view.gsa_run_position < 15 ? view.gsa_run_position + 1 : 0;
    view.gsa_sentence = now;

    const SkyTalker rules = sentence.has_system_id ? system_id_talker(sentence.system_id) : talker;
    const std::size_t memory =
        sentence.has_system_id
            ? 16 + static_cast<std::size_t>(
                       sentence.system_id >= 1 && sentence.system_id <= 15 ? sentence.system_id : 0)
            : view.gsa_run_position;
    const Numbering numbering = talker_numbering(rules);

    std::array<std::uint64_t, kConstellations> used{};
    std::uint8_t named = 0;
    if (numbering == Numbering::customary && !sentence.other_ids) {
        // The usual list: GPS satellites alone, or none.
        used[static_cast<std::size_t>(Constellation::gps)] = sentence.ids_to_32;
        named = sentence.ids_to_32 != 0 ? system_bit(Constellation::gps) : 0;
    } else {
        for (const std::int32_t number : sentence.id) {
            const SkyId id = number != 0 ? sky_id(numbering, number) : SkyId{Constellation::gps, 0};
            if (id.number != 0) {
                used[static_cast<std::size_t>(id.system)] |= bit(id.number);
                named = static_cast<std::uint8_t>(named | system_bit(id.system));
            }
        }
    }
    if ((named & system_bit(Constellation::gps)) != 0) {
        named |= system_bit(Constellation::sbas);
    }
    unsigned speaks_for = talker_systems(rules) | named | view.gsa_systems[memory];
    if (named != 0) {
        view.gsa_systems[memory] = named;
    }

    while (speaks_for != 0) {
        const auto system = static_cast<std::size_t>(std::countr_zero(speaks_for));
        speaks_for &= speaks_for - 1;
        const std::uint64_t now_used = used[system];
        // Before the first GSA of the system every satellite's flag changes.
        std::uint64_t changed =
            view.used_known[system] ? view.used_numbers[system] ^ now_used : ~std::uint64_t{0} - 1;
        view.used_numbers[system] = now_used;
        view.used_known[system] = true;
        while (changed != 0) {
            const auto number = static_cast<unsigned>(std::countr_zero(changed));
            changed &= changed - 1;
            const std::uint8_t place = view.place[system * kSkyNumbers + number];
            if (place != 0) {
                view.satellites[place - 1U].used =
                    (now_used & bit(number)) != 0 ? Used::yes : Used::no;
            }
        }
    }
}
