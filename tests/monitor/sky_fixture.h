// Views of the sky for the satellite pages' tests, built satellite by
// satellite, and the pages' cells read back as text.
#pragma once

#include <initializer_list>
#include <string>

#include "monitor/page_cells.h"
#include "nmea/sky_view.h"

namespace sky_test {

// The systems by the letters that name their satellites.
inline constexpr auto G = Constellation::gps;
inline constexpr auto R = Constellation::glonass;
inline constexpr auto E = Constellation::galileo;
inline constexpr auto C = Constellation::beidou;
inline constexpr auto S = Constellation::sbas;

// A band's signal in a fixture: absent, listed without a signal, or dB-Hz.
inline constexpr int kAbsent = -1;

struct Sat {
    Constellation system;
    int number;
    int elevation; // kNoAngle when not known
    int azimuth;
    int l1, l2, l5; // kAbsent, 0 (no signal) or dB-Hz
    Used used;
};

inline SkySatellite make(const Sat& s) {
    SkySatellite out{};
    out.system = s.system;
    out.number = static_cast<std::uint8_t>(s.number);
    out.elevation = static_cast<std::int16_t>(s.elevation);
    out.azimuth = static_cast<std::int16_t>(s.azimuth);
    const int snr[kBands] = {s.l1, s.l2, s.l5};
    for (int b = 0; b < kBands; ++b) {
        if (snr[b] != kAbsent) {
            out.bands = static_cast<std::uint8_t>(out.bands | (1U << b));
            out.snr[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(snr[b]);
        }
    }
    out.used = s.used;
    return out;
}

// The satellites in the order given; the systems whose use is known are
// those with a satellite whose use is not Used::unknown.
inline SkyView view_of(std::initializer_list<Sat> sats) {
    SkyView v{};
    for (const Sat& s : sats) {
        v.satellites[v.count++] = make(s);
        if (s.used != Used::unknown) {
            v.used_known[static_cast<std::size_t>(s.system)] = true;
        }
    }
    return v;
}

inline void add(SkyView& v, const Sat& s) {
    v.satellites[v.count++] = make(s);
    if (s.used != Used::unknown) {
        v.used_known[static_cast<std::size_t>(s.system)] = true;
    }
}

// Row r of the cells (1-based), trailing blanks kept: all 80 cells.
inline std::string row_of(const PageCells& cells, int r) {
    std::string text;
    for (int c = 1; c <= kPageColumns; ++c) {
        text += static_cast<char>(cells_at(cells, r, c));
    }
    return text;
}

// Row r without its trailing blanks.
inline std::string text_of(const PageCells& cells, int r) {
    std::string text = row_of(cells, r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Columns [first, last] of row r.
inline std::string span_of(const PageCells& cells, int r, int first, int last) {
    return row_of(cells, r).substr(static_cast<std::size_t>(first - 1),
                                   static_cast<std::size_t>(last - first + 1));
}

inline PageCells blank_cells() {
    PageCells cells{};
    cells_clear(cells);
    return cells;
}

} // namespace sky_test
