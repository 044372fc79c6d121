#include "monitor/fix_watch.h"

#include "nmea/fix_state.h"
#include "nmea/position_report.h"
#include "nmea/sky_view.h"

FixWatch fix_watch;

namespace {

bool type_is(const std::uint8_t* line, const char (&type)[4]) {
    return line[3] == type[0] && line[4] == type[1] && line[5] == type[2];
}

// The position sentence a line is, by its type; false for any other.
bool position_sentence(const std::uint8_t* line, PositionSentence* sentence) {
    if (type_is(line, "GGA")) {
        *sentence = PositionSentence::gga;
    } else if (type_is(line, "RMC")) {
        *sentence = PositionSentence::rmc;
    } else if (type_is(line, "GLL")) {
        *sentence = PositionSentence::gll;
    } else if (type_is(line, "GNS")) {
        *sentence = PositionSentence::gns;
    } else {
        return false;
    }
    return true;
}

PositionSentence sentence_of(PositionSource source) {
    switch (source) {
    case PositionSource::rmc:
        return PositionSentence::rmc;
    case PositionSource::gll:
        return PositionSentence::gll;
    case PositionSource::gns:
        return PositionSentence::gns;
    default:
        return PositionSentence::gga;
    }
}

// The UTC time of day the fix state holds, for a sentence that gave no
// position (and so no report). The fraction's digits are not kept: it is
// scaled by the digits of its value, which tells the epochs of a receiver
// apart however many digits it writes, but for a fraction with leading
// zeros ("00.05"), which is read as 0.5.
double utc_seconds_of(const FixState& f) {
    double fraction = f.utc_fraction;
    while (fraction >= 1.0) {
        fraction /= 10.0;
    }
    return f.utc_hour * 3600.0 + f.utc_minute * 60.0 + f.utc_second + fraction;
}

void sample_trends(FixWatch* watch, std::uint32_t tick) {
    if (watch->satellites_used_known) {
        trend_add(&watch->trends.satellites_used, static_cast<float>(fix_state.sats_used), tick);
    }
    // A dilution of 0 is none: the field was left empty.
    if (watch->hdop_known && fix_state.hdop > 0.0F) {
        trend_add(&watch->trends.hdop, fix_state.hdop, tick);
    }
    const FixFigure snr = trend_used_snr(sky_view);
    if (snr.known) {
        trend_add(&watch->trends.used_snr, static_cast<float>(snr.value), tick);
    }
}

void take_report(FixWatch* watch, const EpochReport& report, const FixPosition* position,
                 std::uint32_t tick) {
    const EpochStep step = ttff_report(&watch->first_fix, report, tick);
    if (step.new_epoch) {
        sample_trends(watch, tick);
    }
    if (position == nullptr) {
        return;
    }
    if (step.take_position) {
        FixPosition fix = *position;
        fix.has_altitude = fix.has_altitude && step.take_altitude;
        watch->statistics_changes += fix_stats_add(&watch->statistics, fix) ? 1U : 0U;
    } else if (step.take_altitude) {
        watch->statistics_changes +=
            fix_stats_add_altitude(&watch->statistics, position->altitude) ? 1U : 0U;
    }
}

} // namespace

void fix_watch_start(const FixSettings& settings) {
    fix_watch = FixWatch{};
    fix_watch.reports = position_report.reports;
    if (settings.has_reference) {
        fix_stats_set_reference(&fix_watch.statistics, settings.reference);
    }
}

void fix_watch_line_started(std::uint32_t tick) {
    ttff_line_started(&fix_watch.first_fix, tick);
}

void fix_watch_take(NmeaResult result, const std::uint8_t* line, std::uint32_t tick) {
    FixWatch& watch = fix_watch;
    if (result != NMEA_OK) {
        return;
    }
    if (type_is(line, "GGA") || type_is(line, "GNS")) {
        watch.satellites_used_known = true;
        watch.hdop_known = true;
    } else if (type_is(line, "GSA")) {
        watch.hdop_known = true; // GSA lists the satellites used, and gives no count of them
    }
    const PositionReport& p = position_report;
    if (p.reports != watch.reports) {
        watch.reports = p.reports;
        const EpochReport report{sentence_of(p.source), p.time_known, p.utc_seconds, p.fix_valid,
                                 p.altitude_known};
        const FixPosition position{p.latitude, p.longitude, p.altitude_known, p.altitude};
        take_report(&watch, report, &position, tick);
        return;
    }
    PositionSentence sentence{};
    if (position_sentence(line, &sentence)) {
        const EpochReport report{sentence, true, utc_seconds_of(fix_state), false, false};
        take_report(&watch, report, nullptr, tick);
    }
}

void fix_watch_restart_statistics() {
    fix_stats_reset(&fix_watch.statistics);
    ++fix_watch.statistics_changes;
}
