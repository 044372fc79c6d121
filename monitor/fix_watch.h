// The fix page's figures kept up to date from the decoder, line by line,
// whatever page is shown: the first fix and its losses, the statistics of
// the positions and the trends. Constant work per line; the tick is passed
// in, nothing here reads a clock.
//
// What feeds them, after each line the decoder took:
// - every position report (its counter rose): an epoch report for the
//   first fix, and, when the epoch's first valid report, a fix for the
//   statistics (the altitude of a later report of the same epoch too);
// - a GGA, RMC, GLL or GNS decoded without a position (a receiver without
//   a fix leaves the fields empty): a report without a fix, so that such
//   epochs count and a loss of the fix is seen;
// - the first report of each epoch: the satellites used and the HDOP as
//   the fix state holds them, and the mean SNR of the satellites used in
//   the sky view, into the trends, once a sentence has given them.
#pragma once

#include <cstdint>

#include "monitor/first_fix.h"
#include "monitor/fix_settings.h"
#include "monitor/fix_statistics.h"
#include "monitor/fix_trends.h"
#include "nmea/nmea.h"

struct FixWatch {
    FirstFix first_fix;
    FixStatistics statistics;
    FixTrends trends;
    std::uint32_t reports; // position_report.reports as last seen
    // A sentence has given the count of satellites used (GGA, GNS), or the
    // HDOP (GGA, GNS, GSA): until then the fix state's zero is no value.
    bool satellites_used_known;
    bool hdop_known;
    // Rises with every change of the statistics (a fix, an altitude, a new
    // start), so that a reading of them can be kept until they change.
    std::uint32_t statistics_changes;
};

// Zero at load.
extern FixWatch fix_watch;

// At start-up: everything zero, the statistics against the reference of
// `settings` when it has one.
void fix_watch_start(const FixSettings& settings);
// The first character off the line, at `tick`; later calls change nothing.
void fix_watch_line_started(std::uint32_t tick);
// After the decoder took `line` (SentenceBuffer::work) with `result`.
void fix_watch_take(NmeaResult result, const std::uint8_t* line, std::uint32_t tick);
// Starts the position statistics again from the next fix.
void fix_watch_restart_statistics();
