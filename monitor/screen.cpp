#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "monitor/glyphs.h"
#include "monitor/monitor_state.h"
#include "monitor/screen.h"
#include "nmea/fix_state.h"
#include "platform/platform.h"

namespace {

// The degree sign is code page 437's 0xF8 in the texts below.
constexpr char kFullBlock = static_cast<char>(kGlyphFullBlock);

constexpr std::array<const char*, 9> kFixQualityNames{
    " (invalid)",   " (valid)",     " (DGPS)",         " (PPS)",        " (RTK)",
    " (Float RTK)", " (estimated)", " (manual input)", " (simulation)",
};

// "%u" of a field: its value widened to 32 bits (with its sign for the
// 8-bit ones) and read as unsigned.
unsigned as_u(std::int32_t value) {
    return static_cast<unsigned>(value);
}

// The text rows (5 to 10) never pass their end: what a receiver's figures
// would put beyond it is dropped, so that no row wraps onto the next and
// none scrolls the screen. A row holds 79 characters: one in column 80
// would take the cursor to the next row by itself, and the row's end (the
// clearing and the newline) would then land on the row below.
constexpr int kRowText = 79;
// The text row being drawn: its pieces are formatted into it as they come,
// cut where the row ends, and written at the row's end in one go.
char row_text[kRowText + 1];
int row_used = 0; // characters of row_text in use

// A formatted piece of the row's text, kept up to the row's end; the NUL of
// a %c whose letter no sentence set is kept as it is.
__attribute__((format(printf, 1, 2))) void row_write(const char* format, ...) {
    const int room = kRowText - row_used;
    va_list args;
    va_start(args, format);
    char* const at = row_text + row_used;
    const auto size = static_cast<std::size_t>(room) + 1;
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): started on the line above
    const int length = std::vsnprintf(at, size, format, args);
    va_end(args);
    if (length > 0) {
        row_used += length < room ? length : room;
    }
}

// The row's text goes out through the formatted console_write, a run at a
// time between its NULs (each a console_write of its own); then the rest of
// the row is cleared and the cursor goes to the next.
void end_text_row() {
    const char* p = row_text;
    int left = row_used;
    while (left > 0) {
        int run = 0;
        while (run < left && p[run] != '\0') {
            ++run;
        }
        if (run > 0) {
            console_write("%.*s", run, p);
        } else {
            console_write("%c", '\0');
            run = 1;
        }
        p += run;
        left -= run;
    }
    console_clear_eol();
    console_write_char('\n');
    row_used = 0;
}

// The screen reads the minutes' fraction as ten-thousandths. Receivers send
// anything from none to seven digits and the decoder keeps them as one
// number, so .038 and .0380 would differ by ten; with the count of digits
// received, the fraction is scaled to four digits first (extra digits cut
// off, missing ones taken as zeros). A count of 0 means that no digits came,
// before the first position or from a receiver that sends none: the fraction
// is then taken as it stands, as four digits, which keeps the untouched
// record at 0 and a record set by hand as it was set. Up to nine digits fit
// the record's 32 bits; of a longer fraction the decoder kept a wrapped
// number, and no scaling brings the lost digits back.
std::uint32_t ten_thousandths(std::int32_t fraction, std::int32_t digits) {
    auto value = static_cast<std::uint32_t>(fraction);
    if (digits <= 0 || digits == 4) {
        return value;
    }
    for (std::int32_t d = digits; d < 4; ++d) {
        value *= 10U;
    }
    for (std::int32_t d = 4; d < digits && value != 0; ++d) {
        value /= 10U;
    }
    return value;
}

// Minutes and their fraction in millionths of a degree, in unsigned 32-bit
// arithmetic as the PC computes it.
std::uint32_t degree_millionths(std::int32_t minutes, std::uint32_t fraction) {
    return ((static_cast<std::uint32_t>(minutes) * 10000U + fraction) * 5U) / 3U;
}

struct Seconds {
    unsigned whole;
    unsigned hundredths;
};

// The fraction of a minute as seconds, truncated to hundredths. Computed in
// 64 bits so that a fraction set by hand cannot overflow; for any fraction
// below 10000 the figures are those of 32-bit arithmetic.
Seconds minute_fraction_seconds(std::uint32_t fraction) {
    const std::int64_t t = static_cast<std::int64_t>(static_cast<std::int32_t>(fraction)) * 3;
    return Seconds{static_cast<unsigned>(t / 500), static_cast<unsigned>((t / 5) % 100)};
}

void write_decimal(const char* label, std::int32_t degrees, std::int32_t minutes,
                   std::uint32_t fraction, char hemisphere) {
    row_write("%s: %u.%06lu\xF8%c, ", label, as_u(degrees),
              static_cast<unsigned long>(degree_millionths(minutes, fraction)), hemisphere);
}

void write_dms(const char* label, std::int32_t degrees, std::int32_t minutes,
               std::uint32_t fraction, char hemisphere) {
    const Seconds s = minute_fraction_seconds(fraction);
    row_write("%s: %u\xF8%02u'%02u.%02u\"%c, ", label, as_u(degrees), as_u(minutes), s.whole,
              s.hundredths, hemisphere);
}

// Rows 9 to 22 from the cursor at column 1 of row 9, with slot `slot`
// (0..31) on the detail line.
void draw_satellite_rows(std::int32_t slot) {
    const FixState& f = fix_state;
    row_used = 0;

    // Row 9: the PRNs in the solution, in slot order.
    row_write("Satellites navigation [%u]:", as_u(f.sats_used));
    for (const std::int8_t prn : f.used_prn) {
        if (prn != 0) {
            row_write(" %u", as_u(prn));
        }
    }
    end_text_row();

    // Row 10: one slot per redraw, all 32 in turn.
    const SatelliteInfo& s = f.sats[slot];
    row_write("Satellite ID: %u, Elevation: %u\xF8, Azimuth: %u\xF8"
              ", SNR: %udBHz",
              as_u(slot + 1), as_u(s.elevation), as_u(s.azimuth), as_u(s.snr));
    end_text_row();

    // Rows 11 to 21: level L on row 21 - L. A bar is snr / 10 cells high from
    // level 0; the underscore marks the ground under a slot with no cell
    // there. Each row is one write of its full 64 characters, so it needs no
    // clearing.
    for (int level = 10; level >= 0; --level) {
        std::array<char, 65> row{};
        for (std::size_t c = 0; c < 32; ++c) {
            char cell = ' ';
            if (f.sats[c].snr / 10 > level) {
                cell = kFullBlock;
            } else if (level == 0) {
                cell = '_';
            }
            row[2 * c] = ' ';
            row[2 * c + 1] = cell;
        }
        console_write("%s", row.data());
        console_write_char('\n');
    }

    // Row 22: the PRNs under their columns; the cursor stays after them.
    console_write("0102030405060708091011121314151617181920212223242526272829303132");
}

} // namespace

void screen_refresh() {
    screen_draw_status();
    screen_draw_satellites();
}

void screen_draw_status() {
    const FixState& f = fix_state;
    const MonitorState& m = monitor_state;
    console_goto(1, 5);
    row_used = 0;

    // Row 5: local time, date and fix. 64 bits, so that no hour a sentence
    // can bring overflows; the hour is taken in 0..23 as the modulo leaves a
    // negative remainder.
    std::int64_t hour = (static_cast<std::int64_t>(m.tz_offset) + f.utc_hour) % 24;
    if (hour < 0) {
        hour += 24;
    }
    row_write("UTC+%d: %u:%02u:%02u, ", m.tz_offset, static_cast<unsigned>(hour),
              as_u(f.utc_minute), as_u(f.utc_second));
    row_write("%u.%02u.%04u, Fix: %u", as_u(f.day), as_u(f.month), as_u(f.year),
              as_u(f.fix_quality));
    const auto quality = static_cast<std::uint8_t>(f.fix_quality);
    if (quality < kFixQualityNames.size()) {
        row_write("%s", kFixQualityNames[quality]);
    }
    row_write(", Fix mode: %uD", as_u(f.fix_mode));
    end_text_row();

    // Row 6: position and altitude.
    const std::uint32_t lat_fraction =
        ten_thousandths(f.lat_minute_fraction, f.lat_fraction_digits);
    const std::uint32_t lon_fraction =
        ten_thousandths(f.lon_minute_fraction, f.lon_fraction_digits);
    if (m.dms_mode == 0) {
        write_decimal("Latitude", f.lat_degrees, f.lat_minutes, lat_fraction, f.lat_hemisphere);
        write_decimal("Longitude", f.lon_degrees, f.lon_minutes, lon_fraction, f.lon_hemisphere);
    } else {
        write_dms("Latitude", f.lat_degrees, f.lat_minutes, lat_fraction, f.lat_hemisphere);
        write_dms("Longitude", f.lon_degrees, f.lon_minutes, lon_fraction, f.lon_hemisphere);
    }
    row_write("Atitude: %0.2f%c", f.altitude, f.altitude_unit);
    end_text_row();

    // Row 7: motion and geoid figure.
    row_write("Speed: %0.1f%cm/h, Heading: %0.1f\xF8, ", static_cast<double>(f.speed), f.speed_unit,
              static_cast<double>(f.course));
    row_write("Above mean sea level: %0.2f%c", f.geoid_separation, f.geoid_unit);
    end_text_row();

    // Row 8: precision and satellites in view.
    row_write("PDOP: %0.1f, HDOP: %0.1f, VDOP: %0.1f, ", static_cast<double>(f.pdop),
              static_cast<double>(f.hdop), static_cast<double>(f.vdop));
    row_write("Satellites in view: %u", as_u(f.sats_in_view));
    end_text_row();
}

void screen_draw_satellites() {
    MonitorState& m = monitor_state;
    // Only this function moves detail_index, within 0..31; the check keeps
    // the table read in bounds even so.
    if (m.detail_index < 0 || m.detail_index > 31) {
        m.detail_index = 0;
    }
    draw_satellite_rows(m.detail_index);
    if (++m.detail_index > 31) {
        m.detail_index = 0;
    }
}

void screen_show_again() {
    const std::int32_t slot = monitor_state.detail_index;
    screen_draw_status();
    draw_satellite_rows(slot < 0 || slot > 31 ? 0 : slot);
}
