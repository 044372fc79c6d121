// A day (or the hours given) of a 10 Hz receiver through the program's line
// handling, as fast as it runs: each sentence's bytes through the line
// assembler, counted as the receive handler counts them, decoded, and handed
// to the fix and line pages' counts at its time on the BIOS clock, as the
// main loop does; the page shown (the fix page, then the line page, turn
// about every minute) redrawn after every eighth line and once the line
// has been quiet for a tick after each epoch (ten times a second), into
// video memory.
//
// The receiver: GGA and RMC at every epoch, at a position that wanders by a
// metre or two (bench/fix_day.h); GSA, three GSV and VTG once a second, at
// 115200 baud; the BIOS clock at each line the time it came at. Prints, at the end of each of the
// hours asked for in REPORT_HOURS (1, 6 and 24 unless given), the lines, the fixes counted and the
// process's peak resident size so far; the records' sizes first.
//
//   build-bench/bench/fix_line_day [HOURS [--write | --page=fix | --page=line]]
// Run under callgrind with --toggle-collect='page_feed_line*' for the
// instructions of the counts alone, 'page_redraw*' for the redraws'. With
// --page= one page is shown all along; with --write the sentences go to
// standard output instead, for a replay through the whole program.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/fix_day.h"
#include "monitor/fix_watch.h"
#include "monitor/line_statistics.h"
#include "monitor/page_feed.h"
#include "monitor/pages.h"
#include "nmea/nmea.h"
#include "platform/pc/bios_timer.h"
#include "platform/platform.h"
#include "serial/line_assembler.h"
#include "serial/serial_driver.h"

namespace {

constexpr int kEpochsPerSecond = 10;
constexpr std::uint64_t kNanosecondsPerCharacter = 10ULL * 1000000000ULL / 115200;

std::chrono::nanoseconds clock_time{0};
std::uint64_t lines = 0;
bool write_only = false;
std::uint64_t lines_since_redraw = 0;

std::uint64_t redraws = 0;

void redraw() {
    page_redraw();
    lines_since_redraw = 0;
    ++redraws;
}

// ddmm.mmmmmm and its hemisphere letter.
void angle(char* out, std::size_t size, double degrees, int degree_digits, char positive,
           char negative) {
    const double magnitude = std::fabs(degrees);
    const double whole = std::floor(magnitude);
    std::snprintf(out, size, "%0*.0f%09.6f,%c", degree_digits, whole, (magnitude - whole) * 60.0,
                  degrees < 0 ? negative : positive);
}

// The sentence through the assembler, then decoded and counted.
void send(const char* body) {
    char line[128];
    std::snprintf(line, sizeof line, "%s", body);
    nmea_append_checksum(line);
    if (write_only) {
        std::fputs(line, stdout);
        return;
    }
    for (const char* c = line; *c != '\0'; ++c) {
        clock_time += std::chrono::nanoseconds(kNanosecondsPerCharacter);
        rx_accept_byte(static_cast<std::uint8_t>(*c));
        serial_bytes_read.store(serial_bytes_read.load(std::memory_order_relaxed) + 1,
                                std::memory_order_relaxed);
        if (line_ready.load(std::memory_order_acquire) == 0) {
            continue;
        }
        bios_timer_set_time(PcTime{} + clock_time);
        page_feed_pass();
        page_feed_line(nmea_decode(sentence_buffer));
        ++lines_since_redraw;
        if (++lines % 8 == 0) {
            redraw();
        }
    }
}

void epoch(bench::FixDay& day, std::uint64_t number) {
    // The receiver begins each epoch's sentences on its tenth of a second;
    // they come off the line a character time apart from there.
    clock_time = std::chrono::nanoseconds(number * 100'000'000ULL);
    const FixPosition p = day.next();
    const std::uint64_t tenths = number % (24ULL * 3600 * kEpochsPerSecond);
    const unsigned hour = static_cast<unsigned>(tenths / 36000);
    const unsigned minute = static_cast<unsigned>(tenths / 600 % 60);
    const double second = static_cast<double>(tenths % 600) / kEpochsPerSecond;
    char latitude[32];
    char longitude[32];
    angle(latitude, sizeof latitude, p.latitude, 2, 'N', 'S');
    angle(longitude, sizeof longitude, p.longitude, 3, 'E', 'W');
    char body[128];
    std::snprintf(body, sizeof body, "$GPGGA,%02u%02u%04.1f,%s,%s,1,12,0.9,%.1f,M,47.0,M,,", hour,
                  minute, second, latitude, longitude, p.altitude);
    send(body);
    std::snprintf(body, sizeof body, "$GPRMC,%02u%02u%04.1f,A,%s,%s,0.1,0.0,251226,,,A", hour,
                  minute, second, latitude, longitude);
    send(body);
    if (number % kEpochsPerSecond == 0) {
        send("$GPGSA,A,3,02,05,07,09,13,15,18,21,24,26,29,30,1.6,0.9,1.3");
        send("$GPGSV,3,1,12,02,45,065,38,05,63,283,42,07,16,313,30,09,28,156,35");
        send("$GPGSV,3,2,12,13,41,050,46,15,60,317,49,18,34,315,45,21,35,148,45");
        send("$GPGSV,3,3,12,24,12,038,26,26,07,270,28,29,46,259,27,30,01,143,28");
        send("$GPVTG,0.0,T,,M,0.1,N,0.2,K,A");
    }
    // The line is quiet for the rest of the tenth, longer than a tick: the
    // main loop's redraw of a line gone quiet.
    if (!write_only && lines_since_redraw > 0) {
        bios_timer_set_time(PcTime{} + clock_time + std::chrono::milliseconds(56));
        redraw();
    }
}

long peak_resident_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const double hours = argc > 1 ? std::atof(argv[1]) : 24.0;
    write_only = argc > 2 && std::strcmp(argv[2], "--write") == 0;
    const bool fix_only = argc > 2 && std::strcmp(argv[2], "--page=fix") == 0;
    const bool line_only = argc > 2 && std::strcmp(argv[2], "--page=line") == 0;
    if (write_only) {
        bench::FixDay day;
        const auto epochs = static_cast<std::uint64_t>(hours * 3600 * kEpochsPerSecond);
        for (std::uint64_t e = 0; e < epochs; ++e) {
            epoch(day, e);
        }
        return 0;
    }
    std::printf("records: FixWatch %zu bytes (FixStatistics %zu), LineStatistics %zu, "
                "PageState %zu\n",
                sizeof(FixWatch), sizeof(FixStatistics), sizeof(LineStatistics), sizeof(PageState));
    std::printf("peak resident before the first line: %ld KB\n", peak_resident_kb());
    console_clear();
    console_set_cursor(0);
    page_key(line_only ? kKeyF5 : kKeyF4);

    bench::FixDay day;
    const auto epochs = static_cast<std::uint64_t>(hours * 3600 * kEpochsPerSecond);
    const std::uint64_t minute = 60ULL * kEpochsPerSecond;
    bool fix_page = true;
    for (std::uint64_t e = 0; e < epochs; ++e) {
        epoch(day, e);
        if ((e + 1) % minute == 0 && !fix_only && !line_only) {
            fix_page = !fix_page;
            page_key(fix_page ? kKeyF4 : kKeyF5);
        }
        const std::uint64_t hour = 3600ULL * kEpochsPerSecond;
        if ((e + 1) % hour == 0) {
            const std::uint64_t h = (e + 1) / hour;
            if (h == 1 || h == 6 || h % 24 == 0 || e + 1 == epochs) {
                std::printf("after %2llu h: %llu lines, %u fixes counted (sample %u), "
                            "peak resident %ld KB\n",
                            static_cast<unsigned long long>(h),
                            static_cast<unsigned long long>(lines), fix_watch.statistics.fixes,
                            fix_watch.statistics.sample_count, peak_resident_kb());
            }
        }
    }
    std::printf("%llu epochs, %llu lines, %llu redraws; line page: %u lines, %u identifiers, "
                "%u failed\n",
                static_cast<unsigned long long>(epochs), static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(redraws), line_statistics.lines,
                line_statistics.identifier_count,
                line_statistics.bad_checksum + line_statistics.cut + line_statistics.no_start);
    return 0;
}
