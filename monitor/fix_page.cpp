#include "monitor/fix_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "monitor/fix_trends.h"
#include "monitor/glyphs.h"

namespace {

constexpr int kFirstFixRow = 2;
constexpr int kLossRow = 3;
constexpr int kShareColumn = 42;
constexpr int kStatisticsRow = 5;
constexpr int kValueColumn = 12;
constexpr int kReferenceRow = 14;
constexpr int kScaleRow = 16;
constexpr int kTrendsRow = 17;
constexpr int kSparklineColumn = 21;

constexpr std::uint8_t kFrameTopLeft = kGlyphBoxTopLeft;
constexpr std::uint8_t kFrameTopRight = kGlyphBoxTopRight;
constexpr std::uint8_t kFrameBottomLeft = kGlyphBoxBottomLeft;
constexpr std::uint8_t kFrameBottomRight = kGlyphBoxBottomRight;
constexpr std::uint8_t kFrameAcross = kGlyphBoxAcross;
constexpr std::uint8_t kFrameDown = kGlyphBoxDown;
constexpr std::uint8_t kLowerHalf = kGlyphLowerHalf;
constexpr std::uint8_t kFullBlock = kGlyphFullBlock;
constexpr std::uint8_t kCentreMark = '+';
constexpr std::uint8_t kLatestMark = 'X';
constexpr std::uint8_t kDegreeSign = kGlyphDegree;

// How many fixes fell in a cell, as shading: 1 or 2, up to 9, up to 99, more.
constexpr std::array<std::uint8_t, 4> kDensity{kGlyphLightShade, kGlyphMediumShade, kGlyphDarkShade,
                                               kGlyphFullBlock};

// Every figure below is written digit by digit (cells_put_decimal): the
// page is drawn at every redraw, and printf would cost it several times
// what the status page costs.

const char* plural(std::uint32_t count, const char* one, const char* many) {
    return count == 1 ? one : many;
}

// "34.2 s", or "unknown".
int put_seconds(PageCells& cells, int row, int column, const FixFigure& f) {
    if (!f.known) {
        return cells_put(cells, row, column, "unknown");
    }
    column = cells_put_decimal(cells, row, column, 0, f.value, 1);
    return cells_put(cells, row, column, " s");
}

int put_count(PageCells& cells, int row, int column, std::uint32_t count) {
    return cells_put_decimal(cells, row, column, 0, count, 0);
}

void draw_first_fix(const FirstFix& first_fix, std::uint32_t now, PageCells& cells) {
    const FixFigure ttff = ttff_time_to_first_fix(first_fix, now);
    int column = 1;
    if (!ttff.known) {
        cells_put(cells, kFirstFixRow, column, "Time to first fix: no character yet");
    } else {
        column = cells_put(cells, kFirstFixRow, column,
                           first_fix.fixed_once ? "Time to first fix "
                                                : "Time to first fix: searching, ");
        put_seconds(cells, kFirstFixRow, column, ttff);
    }
    const FixFigure share = ttff_fixed_share(first_fix);
    if (share.known) {
        column = cells_put(cells, kFirstFixRow, kShareColumn, "Epochs with a fix ");
        column = cells_put_decimal(cells, kFirstFixRow, column, 0, share.value, 1);
        column = cells_put(cells, kFirstFixRow, column, " % of ");
        put_count(cells, kFirstFixRow, column, share.count);
    } else {
        cells_put(cells, kFirstFixRow, kShareColumn, "Epochs with a fix: none yet");
    }

    const FixFigure since = ttff_since_loss(first_fix, now);
    if (!since.known) {
        cells_put(cells, kLossRow, 1,
                  first_fix.fixed_once ? "Fix lost: never" : "Fix lost: no fix yet");
        return;
    }
    column = cells_put(cells, kLossRow, 1, "Fix lost ");
    column = put_count(cells, kLossRow, column, since.count);
    column = cells_put(cells, kLossRow, column + 1, plural(since.count, "time", "times"));
    column = cells_put(cells, kLossRow, column, ", the last ");
    column = put_seconds(cells, kLossRow, column, since);
    column = cells_put(cells, kLossRow, column, " ago");
    if (first_fix.loss.fixed_again) {
        column = cells_put(cells, kLossRow, column, "; fixed again after ");
        put_seconds(cells, kLossRow, column, ttff_time_to_fix_again(first_fix, now));
    } else {
        cells_put(cells, kLossRow, column, "; searching since");
    }
}

// " over 164 fixes" after a known figure.
int put_over(PageCells& cells, int row, int column, const FixFigure& f) {
    if (!f.known) {
        return column;
    }
    column = cells_put(cells, row, column, " over ");
    column = put_count(cells, row, column, f.count);
    return cells_put(cells, row, column + 1, plural(f.count, "fix", "fixes"));
}

void put_degrees(PageCells& cells, int row, const char* label, const FixFigure& f, char positive,
                 char negative) {
    cells_put(cells, row, 1, label);
    if (!f.known) {
        cells_put(cells, row, kValueColumn, "unknown");
        return;
    }
    const int column = cells_put_decimal(cells, row, kValueColumn, 0, std::fabs(f.value), 7);
    cells_put_char(cells, row, column, kDegreeSign);
    cells_put_char(cells, row, column + 1,
                   static_cast<std::uint8_t>(f.value < 0 ? negative : positive));
}

void put_metres(PageCells& cells, int row, const char* label, const FixFigure& f) {
    cells_put(cells, row, 1, label);
    if (!f.known) {
        cells_put(cells, row, kValueColumn, "unknown");
        return;
    }
    int column = cells_put_decimal(cells, row, kValueColumn, 0, f.value, 2);
    column = cells_put(cells, row, column, " m");
    put_over(cells, row, column, f);
}

// "N 0.81  E 0.77  U 1.52 m", or with signs "N +0.21  E -0.10  U +2.10 m";
// one not known as "?", the whole as unknown when none is known.
void put_axes(PageCells& cells, int row, const char* label, const FixFigure& north,
              const FixFigure& east, const FixFigure& up, bool signed_values) {
    cells_put(cells, row, 1, label);
    if (!north.known && !east.known && !up.known) {
        cells_put(cells, row, kValueColumn, "unknown");
        return;
    }
    int column = kValueColumn;
    const std::array<std::pair<char, const FixFigure*>, 3> axes{
        {{'N', &north}, {'E', &east}, {'U', &up}}};
    for (const auto& [letter, f] : axes) {
        cells_put_char(cells, row, column, static_cast<std::uint8_t>(letter));
        column += 2;
        if (!f->known) {
            cells_put_char(cells, row, column++, '?');
        } else {
            // A value that rounds to zero has no sign of its own: +0.00.
            if (signed_values && std::round(f->value * 100.0) >= 0.0) {
                cells_put_char(cells, row, column++, '+');
            }
            column = cells_put_decimal(cells, row, column, 0, f->value, 2);
        }
        column += 2;
    }
    cells_put(cells, row, column - 2, " m");
}

void draw_statistics(const FixStatisticsReading& r, PageCells& cells) {
    int row = kStatisticsRow;
    // The fixes the reading is of (it may be a second older than the
    // statistics).
    const std::uint32_t fixes = r.latitude.known ? r.latitude.count : 0;
    int column =
        cells_put(cells, row, 1, r.about_reference ? "About the reference, " : "About the mean, ");
    column = put_count(cells, row, column, fixes);
    cells_put(cells, row, column + 1, plural(fixes, "fix", "fixes"));
    // The key, under the figures it starts again.
    cells_put(cells, kScaleRow, 1, "r starts them again");
    ++row;
    put_degrees(cells, row++, "Latitude", r.latitude, 'N', 'S');
    put_degrees(cells, row++, "Longitude", r.longitude, 'E', 'W');
    put_metres(cells, row++, "Altitude", r.altitude);
    put_axes(cells, row++, r.about_reference ? "RMS" : "SD", r.deviation_north, r.deviation_east,
             r.deviation_up, false);
    put_metres(cells, row++, "CEP50", r.cep50);
    put_metres(cells, row++, "CEP95", r.cep95);
    put_metres(cells, row++, "2DRMS", r.drms2);
    put_metres(cells, row++, "Farthest", r.farthest);

    row = kReferenceRow;
    if (!r.about_reference) {
        cells_put(cells, row++, 1, "--reference=LAT,LON[,ALT] takes them against");
        cells_put(cells, row, 1, "a known point instead of the mean");
        return;
    }
    column = cells_put(cells, row, 1, "Within");
    for (std::size_t k = 0; k < kFixShareRadii.size(); ++k) {
        const FixFigure& share = r.within[k];
        column = cells_put_decimal(cells, row, column + (k == 0 ? 1 : 2), 0, kFixShareRadii[k], 0);
        column = cells_put(cells, row, column, " m ");
        if (share.known) {
            column = cells_put_decimal(cells, row, column, 0, share.value, 0);
            cells_put_char(cells, row, column++, '%');
        } else {
            cells_put_char(cells, row, column++, '?');
        }
    }
    put_axes(cells, row + 1, "Mean off", r.offset_north, r.offset_east, r.offset_up, true);
}

// The decimals that write a round scale (1, 2 or 5 times a power of ten)
// whole.
int scale_decimals(double metres) {
    return metres >= 1.0 ? 0 : metres >= 0.1 ? 1 : metres >= 0.01 ? 2 : 3;
}

void draw_frame(PageCells& cells) {
    const int left = kScatterFrameColumn;
    const int top = kScatterFrameRow;
    const int right = left + kScatterColumns + 1;
    const int bottom = top + kScatterRows + 1;
    for (int c = left + 1; c < right; ++c) {
        cells_put_char(cells, top, c, kFrameAcross);
        cells_put_char(cells, bottom, c, kFrameAcross);
    }
    for (int row = top + 1; row < bottom; ++row) {
        cells_put_char(cells, row, left, kFrameDown);
        cells_put_char(cells, row, right, kFrameDown);
    }
    cells_put_char(cells, top, left, kFrameTopLeft);
    cells_put_char(cells, top, right, kFrameTopRight);
    cells_put_char(cells, bottom, left, kFrameBottomLeft);
    cells_put_char(cells, bottom, right, kFrameBottomRight);
}

void draw_scatter(const ScatterGrid& grid, bool has_fix, PageCells& cells) {
    draw_frame(cells);
    const int left = kScatterFrameColumn + 1;
    const int top = kScatterFrameRow + 1;
    cells_put_char(cells, kScatterFrameRow, left + grid.centre_column, 'N');
    static_assert(kScatterFrameRow + kScatterRows < kPageRows &&
                  kScatterFrameColumn + kScatterColumns < kPageColumns);
    for (int row = 0; row < grid.rows; ++row) {
        // The box lies within the page, and the grid's cells within its
        // bounds: both are read and written directly.
        auto& cells_row = cells.rows[static_cast<std::size_t>(top + row - 1)];
        const std::uint16_t* hits_row =
            grid.hits.data() + static_cast<std::size_t>(row) * kScatterMaxColumns;
        for (int column = 0; column < grid.columns; ++column) {
            const std::uint16_t hits = hits_row[column];
            if (hits > 0) {
                cells_row[static_cast<std::size_t>(left + column - 1)] = kDensity[hits <= 2    ? 0
                                                                                  : hits <= 9  ? 1
                                                                                  : hits <= 99 ? 2
                                                                                               : 3];
            }
        }
    }
    if (scatter_hits_at(grid, grid.centre_column, grid.centre_row) == 0) {
        cells_put_char(cells, top + grid.centre_row, left + grid.centre_column, kCentreMark);
    }
    if (!has_fix) {
        cells_put(cells, top + grid.centre_row + 2, left + grid.centre_column - 5, "no fix yet");
        return;
    }
    cells_put_char(cells, top + grid.latest_row, left + grid.latest_column, kLatestMark);
    // "0.5 m a column, 1 m a row; X latest", ending at the page's edge.
    const double column_metres = grid.metres_per_column;
    const double row_metres = 2.0 * grid.metres_per_column;
    PageCells scale{};
    int end = cells_put_decimal(scale, 1, 1, 0, column_metres, scale_decimals(column_metres));
    end = cells_put(scale, 1, end, " m a column, ");
    end = cells_put_decimal(scale, 1, end, 0, row_metres, scale_decimals(row_metres));
    end = cells_put(scale, 1, end, " m a row; X latest");
    const int length = end - 1;
    for (int c = 1; c <= length; ++c) {
        cells_put_char(cells, kScaleRow, kPageColumns - length + c, cells_at(scale, 1, c));
    }
}

// "last 12, 9 to 12": the latest value in the window, the lowest and the
// highest, with `decimals` decimals.
void put_trend_figures(PageCells& cells, int row, const TrendWindow& w, int decimals) {
    if (!w.lowest.known) {
        cells_put(cells, row, 1, "no values yet");
        return;
    }
    int column = cells_put(cells, row, 1, "last ");
    column = cells_put_decimal(cells, row, column, 0, w.current.value, decimals);
    column = cells_put(cells, row, column, ", ");
    column = cells_put_decimal(cells, row, column, 0, w.lowest.value, decimals);
    column = cells_put(cells, row, column, " to ");
    cells_put_decimal(cells, row, column, 0, w.highest.value, decimals);
}

void draw_trend(PageCells& cells, int row, const char* name, const TrendWindow& w, int decimals) {
    cells_put(cells, row, 1, name);
    put_trend_figures(cells, row + 1, w, decimals);
    static_assert(kSparklineColumn + kTrendBuckets - 1 <= kPageColumns);
    auto& top = cells.rows[static_cast<std::size_t>(row - 1)];
    auto& bottom = cells.rows[static_cast<std::size_t>(row)];
    const auto low = static_cast<float>(w.lowest.value);
    const auto high = static_cast<float>(w.highest.value);
    for (int i = 0; i < kTrendBuckets; ++i) {
        const TrendPoint& p = w.buckets[static_cast<std::size_t>(i)];
        const int level = p.known ? sparkline_level(p.mean, low, high) : 0;
        const auto at = static_cast<std::size_t>(kSparklineColumn + i - 1);
        top[at] = sparkline_glyph(level, 1);
        bottom[at] = sparkline_glyph(level, 0);
    }
}

void draw_trends(const std::array<TrendWindow, 3>& trends, PageCells& cells) {
    cells_put(cells, kTrendsRow, 1, "Last 10 minutes");
    cells_put(cells, kTrendsRow, kSparklineColumn, "a column each 10 s, the newest at the right");
    draw_trend(cells, kTrendsRow + 1, "Satellites used", trends[0], 0);
    draw_trend(cells, kTrendsRow + 3, "HDOP", trends[1], 1);
    draw_trend(cells, kTrendsRow + 5, "SNR of used, dB-Hz", trends[2], 0);
}

} // namespace

std::uint8_t sparkline_glyph(int level, int row_from_bottom) {
    // The bottom row: the underscore, half a cell, a whole one; the top row
    // goes on from there.
    if (row_from_bottom == 0) {
        return level <= 0 ? ' ' : level == 1 ? '_' : level == 2 ? kLowerHalf : kFullBlock;
    }
    return level <= 3 ? ' ' : level == 4 ? kLowerHalf : kFullBlock;
}

int sparkline_level(float value, float lowest, float highest) {
    if (!(highest > lowest)) {
        return 3;
    }
    const float share = std::clamp((value - lowest) / (highest - lowest), 0.0F, 1.0F);
    return 1 + static_cast<int>(std::lround(share * 4.0F));
}

void fix_page_read_statistics(const FixStatistics& statistics, FixPageView* view) {
    fix_stats_read(statistics, &view->reading);
    const FixStatisticsReading& r = view->reading;
    const std::span<const PlanePoint> points(r.points.data(), r.point_count);
    scatter_draw(points, r.has_latest ? &r.latest : nullptr, kScatterColumns, kScatterRows,
                 &view->grid);
}

void fix_page_read_trends(const FixTrends& trends, std::uint32_t now, FixPageView* view) {
    trend_read(trends.satellites_used, now, FigureUnit::satellites, &view->trends[0]);
    trend_read(trends.hdop, now, FigureUnit::none, &view->trends[1]);
    trend_read(trends.used_snr, now, FigureUnit::dbhz, &view->trends[2]);
}

void draw_fix(const FixWatch& watch, const FixPageView& view, std::uint32_t now, PageCells& cells) {
    draw_first_fix(watch.first_fix, now, cells);
    draw_statistics(view.reading, cells);
    draw_scatter(view.grid, view.reading.has_latest, cells);
    draw_trends(view.trends, cells);
}
