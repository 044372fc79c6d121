#include "monitor/line_statistics.h"

#include <algorithm>
#include <cstring>

#include "monitor/bios_ticks.h"

LineStatistics line_statistics;

namespace {

constexpr std::uint32_t kRingSeconds = kRateSeconds + 1;

// The whole seconds since the first line; a tick is 65536 / 1193182 s.
std::uint32_t second_of(const LineStatistics& stats, std::uint32_t tick) {
    const std::uint64_t elapsed = ticks_between(stats.start_tick, tick);
    return static_cast<std::uint32_t>(elapsed * 65536U / 1193182U);
}

void start(LineStatistics* stats, std::uint32_t tick) {
    if (!stats->started) {
        stats->started = true;
        stats->start_tick = tick;
    }
}

void count_second(SecondCounts* counts, std::uint32_t second, std::uint32_t tick) {
    if (second > counts->newest) {
        const std::uint32_t passed = std::min(second - counts->newest, kRingSeconds);
        for (std::uint32_t s = second - passed + 1; s <= second; ++s) {
            counts->slots[s % kRingSeconds] = SecondSlot{};
        }
        counts->newest = second;
    }
    SecondSlot& slot = counts->slots[second % kRingSeconds];
    if (slot.lines == 0) {
        slot.first_tick = tick;
    }
    if (slot.lines < UINT16_MAX) {
        ++slot.lines;
    }
}

// The address field after '$': up to the first ',' or '*', at most
// kIdentifierLength characters.
std::array<char, kIdentifierLength + 1> identifier_of(const std::uint8_t* line) {
    std::array<char, kIdentifierLength + 1> id{};
    for (int i = 0; i < kIdentifierLength; ++i) {
        const std::uint8_t c = line[1 + i];
        if (c == 0 || c == ',' || c == '*') {
            break;
        }
        id[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return id;
}

IdentifierCount& entry_for(LineStatistics* stats, const std::array<char, kIdentifierLength + 1>& id,
                           std::uint32_t second, std::uint32_t tick) {
    for (int i = 0; i < stats->identifier_count; ++i) {
        IdentifierCount& entry = stats->identifiers[static_cast<std::size_t>(i)];
        if (entry.identifier == id) {
            return entry;
        }
    }
    IdentifierCount* entry = &stats->other;
    if (stats->identifier_count < kLineIdentifiers) {
        entry = &stats->identifiers[stats->identifier_count++];
        entry->identifier = id;
    }
    if (entry->lines == 0) {
        entry->first_tick = tick;
        entry->per_second.newest = second;
    }
    return *entry;
}

bool is(const std::uint8_t* text, const char (&word)[4]) {
    return text[0] == word[0] && text[1] == word[1] && text[2] == word[2];
}

// The groups of the status page's figures that a decoded sentence sets.
unsigned groups_set_by(const std::uint8_t* line) {
    const std::uint8_t* type = line + 3;
    const bool gp = line[1] == 'G' && line[2] == 'P';
    const bool gn = line[1] == 'G' && line[2] == 'N';
    constexpr unsigned kTimePosition = 1U << kGroupTimePosition;
    constexpr unsigned kDilutions = 1U << kGroupDilutions;
    constexpr unsigned kSatellites = 1U << kGroupSatellites;
    if (is(type, "GGA") || is(type, "GNS")) {
        return kTimePosition | kDilutions | kSatellites;
    }
    if (is(type, "GLL") || is(type, "RMC") || is(type, "ZDA")) {
        return kTimePosition;
    }
    if (is(type, "GSA")) {
        return gp || gn ? kDilutions | kSatellites : 0U;
    }
    if (is(type, "GSV")) {
        return gp ? kSatellites : 0U;
    }
    if (is(type, "VTG")) {
        return 1U << kGroupMotion;
    }
    return 0U;
}

LineClass class_of(NmeaResult result, int length) {
    if (result == NMEA_NO_START) {
        return LineClass::no_start;
    }
    if (length >= kCutLength) {
        return LineClass::cut;
    }
    if (result == NMEA_BAD_CHECKSUM) {
        return LineClass::bad_checksum;
    }
    return result == NMEA_OK ? LineClass::decoded : LineClass::not_decoded;
}

void keep(LineStatistics* stats, const std::uint8_t* line, int length, LineClass line_class) {
    KeptLine& kept = stats->last[stats->kept % kLastLines];
    const int n = std::min(length, kKeptCharacters);
    std::memcpy(kept.text.data(), line, static_cast<std::size_t>(n));
    kept.length = static_cast<std::uint8_t>(n);
    kept.longer = length > kKeptCharacters;
    kept.line_class = line_class;
    ++stats->kept;
}

FixFigure seconds_since(std::uint32_t from, std::uint32_t now) {
    return figure_of(ticks_to_seconds(ticks_between(from, now)), FigureUnit::seconds, 1);
}

} // namespace

void line_stats_take(LineStatistics* stats, NmeaResult result, const std::uint8_t* line,
                     std::uint32_t tick) {
    start(stats, tick);
    const std::uint32_t second = second_of(*stats, tick);
    // The decoder's copy ends at its zero byte, within the 256 bytes.
    const void* end = std::memchr(line, 0, kCutLength + 1);
    const int length = end == nullptr
                           ? kCutLength
                           : static_cast<int>(static_cast<const std::uint8_t*>(end) - line);
    const LineClass line_class = class_of(result, length);
    ++stats->lines;
    switch (line_class) {
    case LineClass::no_start:
        ++stats->no_start;
        break;
    case LineClass::cut:
        ++stats->cut;
        break;
    case LineClass::bad_checksum:
        ++stats->bad_checksum;
        break;
    case LineClass::not_decoded:
        ++stats->not_decoded;
        break;
    case LineClass::decoded:
        break;
    }
    keep(stats, line, length, line_class);

    // A line whose checksum holds has an identifier worth counting; a cut
    // one the decoder took (a checksum that happened to hold) too.
    if (result == NMEA_OK || result == NMEA_UNKNOWN) {
        IdentifierCount& entry = entry_for(stats, identifier_of(line), second, tick);
        ++entry.lines;
        entry.decoded += result == NMEA_OK ? 1U : 0U;
        entry.last_tick = tick;
        count_second(&entry.per_second, second, tick);
    }
    if (result == NMEA_OK) {
        const unsigned groups = groups_set_by(line);
        for (int g = 0; g < kFigureGroups; ++g) {
            if ((groups & (1U << g)) != 0) {
                stats->group_set[static_cast<std::size_t>(g)] = true;
                stats->group_tick[static_cast<std::size_t>(g)] = tick;
            }
        }
    }
}

void line_stats_characters(LineStatistics* stats, std::uint32_t characters, std::uint32_t tick) {
    start(stats, tick);
    const std::uint32_t second = second_of(*stats, tick);
    CharacterSample& sample = stats->characters[second % kRingSeconds];
    if (!sample.taken || sample.second != second) {
        sample = CharacterSample{true, second, tick, characters};
    }
}

FixFigure line_stats_rate(const LineStatistics& stats, const IdentifierCount& identifier,
                          std::uint32_t now) {
    if (identifier.lines == 0) {
        return figure_unknown(FigureUnit::per_second);
    }
    const std::uint32_t now_second = second_of(stats, now);
    const std::uint32_t from = now_second > kRateSeconds ? now_second - kRateSeconds : 0;
    const SecondCounts& counts = identifier.per_second;
    // The seconds of the window that have lines: the oldest, the newest,
    // how many, and the lines in all of them.
    const SecondSlot* oldest = nullptr;
    const SecondSlot* newest = nullptr;
    std::uint32_t seconds = 0;
    std::uint32_t lines = 0;
    for (std::uint32_t s = from; s <= now_second; ++s) {
        // The ring holds the seconds up to `newest`, and kRateSeconds before.
        if (s > counts.newest || counts.newest - s >= kRingSeconds) {
            continue;
        }
        const SecondSlot& slot = counts.slots[s % kRingSeconds];
        if (slot.lines == 0) {
            continue;
        }
        oldest = oldest == nullptr ? &slot : oldest;
        newest = &slot;
        ++seconds;
        lines += slot.lines;
    }
    if (seconds < 2) {
        // One second's lines, or none: too few to time.
        const double known_for = ticks_to_seconds(ticks_between(identifier.first_tick, now));
        if (known_for < kRateSeconds) {
            return figure_unknown(FigureUnit::per_second);
        }
        return figure_of(static_cast<double>(lines) / kRateSeconds, FigureUnit::per_second, lines);
    }
    // The lines from the first of the oldest second up to the first of the
    // newest, over that time: whole rounds of the receiver's sentences.
    const std::uint32_t span = ticks_between(oldest->first_tick, newest->first_tick);
    const std::uint32_t timed = lines - newest->lines;
    // Overdue: no line for twice the usual time between the seconds that
    // have some.
    const std::uint64_t cadence = span / (seconds - 1);
    if (ticks_between(identifier.last_tick, now) > 2 * cadence || span == 0) {
        const std::uint32_t since_oldest = ticks_between(oldest->first_tick, now);
        if (since_oldest == 0) {
            return figure_unknown(FigureUnit::per_second);
        }
        return figure_of(lines / ticks_to_seconds(since_oldest), FigureUnit::per_second, lines);
    }
    return figure_of(timed / ticks_to_seconds(span), FigureUnit::per_second, timed);
}

FixFigure line_stats_age(const IdentifierCount& identifier, std::uint32_t now) {
    if (identifier.lines == 0) {
        return figure_unknown(FigureUnit::seconds);
    }
    return seconds_since(identifier.last_tick, now);
}

FixFigure line_stats_group_age(const LineStatistics& stats, FigureGroup group, std::uint32_t now) {
    const auto g = static_cast<std::size_t>(group);
    if (g >= kFigureGroups || !stats.group_set[g]) {
        return figure_unknown(FigureUnit::seconds);
    }
    return seconds_since(stats.group_tick[g], now);
}

FixFigure line_stats_characters_per_second(const LineStatistics& stats, std::uint32_t characters,
                                           std::uint32_t now) {
    // Of the samples at least a second old: the oldest within the window,
    // or, when nothing was looked at within it, the newest before it.
    const auto second = static_cast<std::uint32_t>(kTicksPerSecond + 0.5);
    const auto window = static_cast<std::uint32_t>((kRateSeconds + 1) * kTicksPerSecond + 0.5);
    const CharacterSample* from = nullptr;
    std::uint32_t from_age = 0;
    for (const CharacterSample& sample : stats.characters) {
        const std::uint32_t age = ticks_between(sample.tick, now);
        // Too recent, or after `now` (a difference past half the count).
        if (!sample.taken || age < second || age > 0x80000000U) {
            continue;
        }
        const bool better = from == nullptr ||
                            (age <= window && (from_age > window || age > from_age)) ||
                            (age > window && from_age > window && age < from_age);
        if (better) {
            from = &sample;
            from_age = age;
        }
    }
    if (from == nullptr) {
        return figure_unknown(FigureUnit::per_second);
    }
    const std::uint32_t counted = characters - from->characters;
    return figure_of(counted / ticks_to_seconds(from_age), FigureUnit::per_second, counted);
}

FixFigure line_capacity(std::uint32_t baud, std::uint8_t lcr) {
    constexpr std::uint32_t kUartRate = 115200;
    if (baud == 0 || baud > kUartRate) {
        return figure_unknown(FigureUnit::per_second);
    }
    const std::uint32_t divisor = kUartRate / baud;
    const unsigned data_bits = 5U + (lcr & 0x03U);
    const bool two_stop_bits = (lcr & 0x04U) != 0;
    // Five data bits take one and a half stop bits where they would take two.
    const double stop_bits = !two_stop_bits ? 1.0 : data_bits == 5 ? 1.5 : 2.0;
    const double parity_bits = (lcr & 0x08U) != 0 ? 1.0 : 0.0;
    const double bits = 1.0 + data_bits + parity_bits + stop_bits;
    return figure_of(static_cast<double>(kUartRate) / divisor / bits, FigureUnit::per_second, 1);
}

const KeptLine* line_stats_kept(const LineStatistics& stats, int age) {
    if (age < 0 ||
        static_cast<std::uint32_t>(age) >= std::min<std::uint32_t>(stats.kept, kLastLines)) {
        return nullptr;
    }
    return &stats.last[(stats.kept - 1 - static_cast<std::uint32_t>(age)) % kLastLines];
}
