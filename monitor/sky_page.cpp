#include "monitor/sky_page.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "monitor/glyphs.h"

#include "monitor/sky_list.h"

namespace {

// The plot: zenith at column 16 of row 11, the horizon 7 rows from it. A
// cell is about twice as tall as it is wide, so a distance across counts
// two columns for every row, and the horizon is a circle on the screen.
constexpr int kZenithColumn = 16;
constexpr int kZenithRow = 11;
constexpr double kHorizonRows = 7.0;
constexpr double kColumnsPerRow = 2.0;

// The horizon in bullets, the rings in smaller dots.
constexpr std::uint8_t kHorizonDot = kGlyphBullet;
constexpr std::uint8_t kRingDot = kGlyphMiddleDot;

// The table: two columns of entries of 22 cells, rows 4 to 23.
constexpr int kTableColumn = 35;
constexpr int kEntryWidth = 22;
constexpr int kEntryGap = 2;
constexpr int kTableFirstRow = 4;
constexpr int kTableRows = 20;
constexpr int kTableCapacity = 2 * kTableRows;

constexpr int kCountsRow = 2;
constexpr int kHeaderRow = 3;
constexpr int kLegendRow = 20;

// Where a place in the sky falls on the plot: the distance from the zenith
// grows with 90 degrees less the elevation, north is up and east right.
struct Cell {
    int row;
    int column;
};
Cell plot_cell(double elevation, double azimuth) {
    const double r = kHorizonRows * (90.0 - elevation) / 90.0;
    const double a = azimuth * std::numbers::pi / 180.0;
    return Cell{kZenithRow - static_cast<int>(std::lround(r * std::cos(a))),
                kZenithColumn + static_cast<int>(std::lround(kColumnsPerRow * r * std::sin(a)))};
}

// The horizon, the two rings and the cardinal points: the same on every
// redraw, so their cells are worked out once.
struct FrameDot {
    Cell cell;
    std::uint8_t glyph;
};
constexpr int kCircleSteps = 120; // every 3 degrees of azimuth
constexpr std::array<double, 3> kCircleElevations{0.0, 30.0, 60.0};
using Frame = std::array<FrameDot, kCircleElevations.size() * kCircleSteps + 4>;

Frame make_frame() {
    Frame frame{};
    std::size_t n = 0;
    for (const double elevation : kCircleElevations) {
        const std::uint8_t dot = elevation == 0.0 ? kHorizonDot : kRingDot;
        for (int step = 0; step < kCircleSteps; ++step) {
            frame[n++] = FrameDot{plot_cell(elevation, step * 360.0 / kCircleSteps), dot};
        }
    }
    const int reach = static_cast<int>(kHorizonRows);
    frame[n++] = FrameDot{Cell{kZenithRow - reach - 1, kZenithColumn}, 'N'};
    frame[n++] = FrameDot{Cell{kZenithRow + reach + 1, kZenithColumn}, 'S'};
    frame[n++] = FrameDot{Cell{kZenithRow, kZenithColumn - 2 * reach - 1}, 'W'};
    frame[n] = FrameDot{Cell{kZenithRow, kZenithColumn + 2 * reach + 1}, 'E'};
    return frame;
}

void draw_plot_frame(PageCells& cells) {
    static const Frame frame = make_frame();
    for (const FrameDot& dot : frame) {
        cells_put_char(cells, dot.cell.row, dot.cell.column, dot.glyph);
    }
}

bool place_known(const SkySatellite& s) {
    return s.elevation != kNoAngle && s.azimuth != kNoAngle;
}

Cell satellite_cell(const SkySatellite& s) {
    const double elevation = s.elevation < 0 ? 0.0 : s.elevation > 90 ? 90.0 : s.elevation;
    const double azimuth = ((s.azimuth % 360) + 360) % 360;
    return plot_cell(elevation, azimuth);
}

// The plot's satellites: each one's mark at its place, the used ones last
// so that where two meet the used one's shows; then the IDs, the used ones'
// first, each after its mark, or before it where that is taken, or not at
// all: an ID never covers another satellite's mark or ID, nor stands beside
// a mark that is not its own.
constexpr int kPlotColumns = 33;
constexpr int kIdWidth = 3;

void draw_satellites(PageCells& cells, const SkyView& view, const SkyList& list) {
    // 1 + the index in the view of the satellite whose mark or ID holds a
    // cell of the plot; 0 for a free cell.
    std::array<std::array<std::uint8_t, kPlotColumns + 1>, kPageRows + 1> owner{};
    std::uint8_t off_plot = 0;
    const auto own = [&](Cell c) -> std::uint8_t& {
        if (c.row < 1 || c.row > kPageRows || c.column < 1 || c.column > kPlotColumns) {
            off_plot = 0xFF; // never free, never a satellite's own
            return off_plot;
        }
        return owner[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.column)];
    };
    const auto free_run = [&](int row, int first) {
        if (first < 1 || first + kIdWidth - 1 > kPlotColumns) {
            return false;
        }
        for (int c = first; c < first + kIdWidth; ++c) {
            if (own(Cell{row, c}) != 0) {
                return false;
            }
        }
        return true;
    };
    // The satellites of the list with a place on the plot, the used ones or
    // the others, with their index in the view and their cell.
    const auto each_placed = [&](bool used, const auto& act) {
        for (int i = 0; i < list.count; ++i) {
            const std::uint8_t index = list.index[static_cast<std::size_t>(i)];
            const SkySatellite& s = view.satellites[index];
            if ((s.used == Used::yes) == used && place_known(s)) {
                act(s, static_cast<std::uint8_t>(index + 1), satellite_cell(s));
            }
        }
    };
    const auto put_mark = [&](const SkySatellite& s, std::uint8_t mine, Cell c) {
        cells_put_char(cells, c.row, c.column, static_cast<std::uint8_t>(use_mark(s.used)));
        own(c) = mine;
    };
    const auto put_id = [&](const SkySatellite& s, std::uint8_t mine, Cell c) {
        if (own(c) != mine) {
            return;
        }
        int first = c.column + 1;
        if (!free_run(c.row, first)) {
            first = c.column - kIdWidth;
            if (!free_run(c.row, first)) {
                return;
            }
        }
        cells_put(cells, c.row, first, satellite_id(s).text);
        for (int k = first; k < first + kIdWidth; ++k) {
            own(Cell{c.row, k}) = mine;
        }
    };
    each_placed(false, put_mark);
    each_placed(true, put_mark);
    each_placed(true, put_id);
    each_placed(false, put_id);
}

// An angle in three cells: "--" when the receiver left it empty, "???" for
// one that three cells cannot hold.
int put_angle(PageCells& cells, int row, int column, int degrees) {
    if (degrees == kNoAngle) {
        return cells_put(cells, row, column, " --");
    }
    return cells_put_number(cells, row, column, 3, degrees);
}

// A band's signal in two cells: blank when the satellite has no such band,
// "--" when it is listed without a signal.
int put_snr(PageCells& cells, int row, int column, const SkySatellite& s, int band) {
    if ((s.bands & (1U << band)) == 0) {
        return cells_put(cells, row, column, "  ");
    }
    const std::uint8_t snr = s.snr[static_cast<std::size_t>(band)];
    if (snr == 0) {
        return cells_put(cells, row, column, "--");
    }
    return cells_put_number(cells, row, column, 2, snr);
}

// "G05  45 123 45 38    *": ID, elevation, azimuth, the SNR of each band
// and the use mark.
void draw_entry(PageCells& cells, int row, int column, const SkySatellite& s) {
    column = cells_put(cells, row, column, satellite_id(s).text) + 1;
    column = put_angle(cells, row, column, s.elevation) + 1;
    column = put_angle(cells, row, column, s.azimuth) + 1;
    for (int b = 0; b < kBands; ++b) {
        column = put_snr(cells, row, column, s, b) + 1;
    }
    cells_put_char(cells, row, column, static_cast<std::uint8_t>(use_mark(s.used)));
}

// "GPS 12/9": in view and used per system, "?" for a system whose use is not
// known; with the systems' letters instead of their names when the names
// do not fit on the row.
void draw_counts(PageCells& cells, const SkyView& view, const SkyList& list) {
    std::array<int, kConstellations> in_view{};
    std::array<int, kConstellations> used{};
    for (int i = 0; i < list.count; ++i) {
        const SkySatellite& s = view.satellites[list.index[static_cast<std::size_t>(i)]];
        const auto system = static_cast<std::size_t>(s.system);
        if (system >= in_view.size()) {
            continue;
        }
        ++in_view[system];
        if (s.used == Used::yes) {
            ++used[system];
        }
    }
    for (const bool names : {true, false}) {
        char text[160];
        int length = std::snprintf(text, sizeof text, "In view/used:");
        for (std::size_t system = 0; system < in_view.size(); ++system) {
            if (in_view[system] == 0) {
                continue;
            }
            char count[8];
            if (view.used_known[system]) {
                std::snprintf(count, sizeof count, "%d", used[system]);
            } else {
                std::snprintf(count, sizeof count, "?");
            }
            char letter[2] = {kConstellationLetter[system], '\0'};
            length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                    "  %s %d/%s", names ? kConstellationName[system] : letter,
                                    in_view[system], count);
        }
        if (length <= kPageColumns || !names) {
            cells_put(cells, kCountsRow, 1, text);
            return;
        }
    }
}

int one_entry(const SkySatellite& /*satellite*/) {
    return 1;
}

} // namespace

char use_mark(Used used) {
    switch (used) {
    case Used::yes:
        return kMarkUsed;
    case Used::no:
        return kMarkNotUsed;
    case Used::unknown:
        break;
    }
    return kMarkUseUnknown;
}

SatelliteId satellite_id(const SkySatellite& satellite) {
    SatelliteId id{};
    const auto system = static_cast<std::size_t>(satellite.system);
    const char letter = system < kConstellationLetter.size() ? kConstellationLetter[system] : '?';
    id.text[0] = letter;
    id.text[1] = static_cast<char>('0' + satellite.number / 10 % 10);
    id.text[2] = static_cast<char>('0' + satellite.number % 10);
    return id;
}

void draw_sky(const SkyView& view, PageCells& cells) {
    const SkyList all = sky_list(view);
    draw_counts(cells, view, all);

    draw_plot_frame(cells);
    draw_satellites(cells, view, all);
    cells_printf(cells, kLegendRow, 1, "%c used  %c not used  %c not known", kMarkUsed,
                 kMarkNotUsed, kMarkUseUnknown);
    cells_put(cells, kLegendRow + 1, 1, "rings 30\xF8 and 60\xF8, SNR in dB-Hz");

    SkyList table = all;
    const int left_out = sky_leave_out(table, view, one_entry, kTableCapacity);
    if (left_out > 0) {
        cells_printf(cells, kLegendRow + 2, 1, "+%d not in the table", left_out);
    }
    if (table.count == 0) {
        cells_put(cells, kTableFirstRow, kTableColumn, "No satellites in view");
        return;
    }
    // Down the first column, then the second, so that the table reads in
    // its order; the rows split evenly between the two.
    const int rows = (table.count + 1) / 2;
    for (int column = 0; column < (table.count > rows ? 2 : 1); ++column) {
        cells_put(cells, kHeaderRow, kTableColumn + column * (kEntryWidth + kEntryGap),
                  "ID  El\xF8 Az\xF8 L1 L2 L5 U");
    }
    for (int i = 0; i < table.count; ++i) {
        const SkySatellite& s = view.satellites[table.index[static_cast<std::size_t>(i)]];
        draw_entry(cells, kTableFirstRow + i % rows,
                   kTableColumn + (i / rows) * (kEntryWidth + kEntryGap), s);
    }
}
