#include "monitor/signal_page.h"

#include "monitor/glyphs.h"
#include "monitor/sky_list.h"
#include "monitor/sky_page.h"

namespace {

constexpr int kLegendRow = 2;
constexpr int kUnitRow = 3;
// The bars: 12 rows of 5 dB-Hz each, from row 15 up to row 4. A bar fills
// as many rows as its signal has started fives: 1 to 5 dB-Hz one row, 60
// and more all twelve.
constexpr int kTopRow = 4;
constexpr int kLevels = 12;
constexpr int kDbPerLevel = 5;
constexpr int kBottomRow = kTopRow + kLevels - 1;
constexpr int kUseRow = kBottomRow + 1;
constexpr int kIdRow = kUseRow + 1; // three rows: the letter and two digits
constexpr int kSystemRow = kIdRow + 3;
constexpr int kLeftOutRow = kSystemRow + 1;

// The scale takes the first three columns; the bars have the rest.
constexpr int kScaleWidth = 3;
constexpr int kFirstBarColumn = kScaleWidth + 1;
constexpr int kBarColumns = kPageColumns - kScaleWidth;

constexpr std::uint8_t kNoSignal = '-';
constexpr std::uint8_t kAxis = kGlyphBoxDown;
constexpr std::uint8_t kAxisTick = kGlyphBoxDownLeft;
constexpr std::uint8_t kGroupLine = kGlyphBoxAcross;

void draw_scale(PageCells& cells) {
    cells_put(cells, kUnitRow, 1, "dB-Hz");
    for (int level = 0; level < kLevels; ++level) {
        const int row = kBottomRow - level;
        const int top = (level + 1) * kDbPerLevel;
        if (top % 10 == 0) {
            cells_printf(cells, row, 1, "%2d", top);
            cells_put_char(cells, row, kScaleWidth, kAxisTick);
        } else {
            cells_put_char(cells, row, kScaleWidth, kAxis);
        }
    }
}

void draw_legend(PageCells& cells) {
    int column = 1;
    for (int b = 0; b < kBands; ++b) {
        cells_put_char(cells, kLegendRow, column, kBandGlyph[static_cast<std::size_t>(b)]);
        column = cells_put(cells, kLegendRow, column + 2, kBandName[static_cast<std::size_t>(b)]);
        column += 2;
    }
    cells_printf(cells, kLegendRow, column, "%c no signal    %c used  %c not used  %c not known",
                 kNoSignal, kMarkUsed, kMarkNotUsed, kMarkUseUnknown);
}

int levels_of(int snr) {
    const int levels = (snr + kDbPerLevel - 1) / kDbPerLevel;
    return levels > kLevels ? kLevels : levels;
}

void draw_bar(PageCells& cells, int column, int band, int snr) {
    if (snr == 0) {
        cells_put_char(cells, kBottomRow, column, kNoSignal);
        return;
    }
    for (int level = 0; level < levels_of(snr); ++level) {
        cells_put_char(cells, kBottomRow - level, column,
                       kBandGlyph[static_cast<std::size_t>(band)]);
    }
}

// A satellite from `column`: a bar for each of its bands, in band order;
// under the first its use and its ID. Returns the column after it.
int draw_satellite(PageCells& cells, int column, const SkySatellite& s) {
    cells_put_char(cells, kUseRow, column, static_cast<std::uint8_t>(use_mark(s.used)));
    const SatelliteId id = satellite_id(s);
    for (int k = 0; k < 3; ++k) {
        cells_put_char(cells, kIdRow + k, column, static_cast<std::uint8_t>(id.text[k]));
    }
    bool any = false;
    for (int b = 0; b < kBands; ++b) {
        if ((s.bands & (1U << b)) != 0) {
            draw_bar(cells, column++, b, s.snr[static_cast<std::size_t>(b)]);
            any = true;
        }
    }
    return any ? column : column + 1;
}

// The name of a group under its columns, from `first` to `last`, the rest
// of its span drawn as a line; the system's letter when the name does not
// fit.
void draw_group_name(PageCells& cells, int first, int last, Constellation system) {
    const auto index = static_cast<std::size_t>(system);
    for (int c = first; c <= last; ++c) {
        cells_put_char(cells, kSystemRow, c, kGroupLine);
    }
    const std::string_view name =
        index < kConstellationName.size() ? kConstellationName[index] : "?";
    if (static_cast<int>(name.size()) <= last - first + 1) {
        cells_put(cells, kSystemRow, first, name);
    } else {
        cells_put_char(cells, kSystemRow, first,
                       static_cast<std::uint8_t>(index < kConstellationLetter.size()
                                                     ? kConstellationLetter[index]
                                                     : '?'));
    }
}

} // namespace

void draw_signals(const SkyView& view, PageCells& cells) {
    draw_legend(cells);
    draw_scale(cells);

    SkyList list = sky_list(view);
    const int left_out = sky_leave_out(list, view, sky_band_count, kBarColumns);
    if (list.count == 0) {
        cells_put(cells, kTopRow + kLevels / 2, kFirstBarColumn + 2, "No satellites in view");
        return;
    }
    const auto at = [&](int i) -> const SkySatellite& {
        return view.satellites[list.index[static_cast<std::size_t>(i)]];
    };

    // A blank column between two satellites while there is room for it,
    // else between two systems, else none: the bands' glyphs and the IDs
    // still tell them apart.
    int width = 0;
    int groups = 0;
    for (int i = 0; i < list.count; ++i) {
        width += sky_band_count(at(i));
        if (i == 0 || at(i).system != at(i - 1).system) {
            ++groups;
        }
    }
    const bool satellite_gaps = width + list.count - 1 <= kBarColumns;
    const bool group_gaps = satellite_gaps || width + groups - 1 <= kBarColumns;

    int column = kFirstBarColumn;
    int group_start = column;
    for (int i = 0; i < list.count; ++i) {
        const SkySatellite& s = at(i);
        if (i > 0) {
            const bool new_group = s.system != at(i - 1).system;
            if (new_group) {
                draw_group_name(cells, group_start, column - 1, at(i - 1).system);
            }
            if (satellite_gaps || (new_group && group_gaps)) {
                ++column;
            }
            if (new_group) {
                group_start = column;
            }
        }
        column = draw_satellite(cells, column, s);
    }
    draw_group_name(cells, group_start, column - 1, at(list.count - 1).system);

    if (left_out > 0) {
        cells_printf(cells, kLeftOutRow, kFirstBarColumn, "+%d not shown, the weakest unused first",
                     left_out);
    }
}
