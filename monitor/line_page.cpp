#include "monitor/line_page.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "monitor/glyphs.h"

namespace {

constexpr int kCharactersRow = 2;
constexpr int kLinesRow = 3;
constexpr int kAgesRow = 4;
constexpr int kViewRow = 5;
constexpr int kHeaderRow = 6;
constexpr int kFirstEntryRow = 7;
constexpr int kEntryRows = kPageRows - kFirstEntryRow + 1;
constexpr int kEntryWidth = 40;

constexpr int kBarCells = 20;
constexpr std::uint8_t kBarFull = kGlyphFullBlock;
constexpr std::uint8_t kBarEmpty = kGlyphLightShade;

// Every figure below is written digit by digit (cells_put_decimal): the
// page is drawn at every redraw, and printf would cost it several times
// what the status page costs.

// "912/s", or "unknown".
int put_rate(PageCells& cells, int row, int column, const FixFigure& f) {
    if (!f.known) {
        return cells_put(cells, row, column, "unknown");
    }
    column = cells_put_decimal(cells, row, column, 0, f.value, 0);
    return cells_put(cells, row, column, "/s");
}

// A tenth of a second while it is below ten, whole seconds after that, so
// that an old age changes once a second and not at every redraw.
int put_age(PageCells& cells, int row, int column, int width, double seconds) {
    return cells_put_decimal(cells, row, column, width, seconds, seconds < 10.0 ? 1 : 0);
}

// "8N1": data bits, parity and stop bits from the line control value.
int put_format(PageCells& cells, int row, int column, std::uint8_t lcr) {
    constexpr std::array<char, 8> kParity{'N', 'O', 'N', 'E', 'N', 'M', 'N', 'S'};
    const unsigned data_bits = 5U + (lcr & 0x03U);
    cells_put_char(cells, row, column++, static_cast<std::uint8_t>('0' + data_bits));
    cells_put_char(cells, row, column++, static_cast<std::uint8_t>(kParity[(lcr >> 3) & 0x07U]));
    return cells_put(cells, row, column, (lcr & 0x04U) == 0 ? "1" : data_bits == 5 ? "1.5" : "2");
}

void draw_characters(const LineStatistics& stats, const LineFacts& facts, PageCells& cells) {
    const FixFigure rate = line_stats_characters_per_second(stats, facts.characters, facts.now);
    const FixFigure capacity = line_capacity(facts.baud, facts.line_control);
    const int row = kCharactersRow;
    int column = cells_put(cells, row, 1, "Characters ");
    column = put_rate(cells, row, column, rate);
    column = cells_put(cells, row, column, " of ");
    column = put_rate(cells, row, column, capacity);
    column = cells_put(cells, row, column, " at ");
    column = cells_put_decimal(cells, row, column, 0, facts.baud, 0);
    column = cells_put(cells, row, column, " baud ");
    column = put_format(cells, row, column, facts.line_control);
    if (!rate.known || !capacity.known || capacity.value <= 0.0) {
        return;
    }
    const double percent = 100.0 * rate.value / capacity.value;
    column += 2;
    const auto full =
        static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0) * kBarCells / 100.0));
    for (int i = 0; i < kBarCells; ++i) {
        cells_put_char(cells, row, column + i, i < full ? kBarFull : kBarEmpty);
    }
    column = cells_put_decimal(cells, row, column + kBarCells + 1, 0, percent, 0);
    cells_put(cells, row, column, " %");
}

void draw_lines(const LineStatistics& stats, PageCells& cells) {
    const int row = kLinesRow;
    int column = cells_put(cells, row, 1, "Lines ");
    column = cells_put_decimal(cells, row, column, 0, stats.lines, 0);
    column = cells_put(cells, row, column, ": checksum failed ");
    column = cells_put_decimal(cells, row, column, 0, stats.bad_checksum, 0);
    column = cells_put(cells, row, column, ", no $ ");
    column = cells_put_decimal(cells, row, column, 0, stats.no_start, 0);
    column = cells_put(cells, row, column, ", cut at 255 ");
    column = cells_put_decimal(cells, row, column, 0, stats.cut, 0);
    column = cells_put(cells, row, column, ", not decoded ");
    cells_put_decimal(cells, row, column, 0, stats.not_decoded, 0);
}

void draw_ages(const LineStatistics& stats, std::uint32_t now, PageCells& cells) {
    constexpr std::array<const char*, kFigureGroups> kNames{"time+position", "dilutions",
                                                            "satellites", "speed"};
    int column = cells_put(cells, kAgesRow, 1, "Set ago");
    for (int g = 0; g < kFigureGroups; ++g) {
        const FixFigure age = line_stats_group_age(stats, static_cast<FigureGroup>(g), now);
        column = cells_put(cells, kAgesRow, column + 2, kNames[static_cast<std::size_t>(g)]);
        if (!age.known) {
            column = cells_put(cells, kAgesRow, column, " never");
        } else {
            column = put_age(cells, kAgesRow, column + 1, 0, age.value);
            column = cells_put(cells, kAgesRow, column, " s");
        }
    }
}

// One entry of the table, from `column`: the identifier, its lines, its
// lines a second and the age of its last line, under the header's words.
void draw_entry(PageCells& cells, int row, int column, const LineStatistics& stats,
                const IdentifierCount& entry, const char* name, std::uint32_t now) {
    const FixFigure rate = line_stats_rate(stats, entry, now);
    const FixFigure age = line_stats_age(entry, now);
    cells_put(cells, row, column, name[0] == '\0' ? "(none)" : name);
    cells_put_decimal(cells, row, column + 7, 9, entry.lines, 0);
    if (rate.known) {
        cells_put_decimal(cells, row, column + 17, 7, rate.value, 1);
    } else {
        cells_put_char(cells, row, column + 23, '-');
    }
    put_age(cells, row, column + 25, 7, age.known ? age.value : 0.0);
    if (entry.decoded == 0) {
        cells_put_char(cells, row, column + 33, kMarkNotDecoded);
    }
}

void draw_table(const LineStatistics& stats, std::uint32_t now, PageCells& cells) {
    static_assert(kRateSeconds == 10 && kMarkNotDecoded == '?', "the page's words say so");
    cells_put(cells, kViewRow, 1,
              "By identifier, rates over the last 10 s; ? not decoded; l: the last lines");
    for (int side = 0; side < 2; ++side) {
        cells_put(cells, kHeaderRow, 1 + side * kEntryWidth, "Sentence   lines   per s   age s");
    }
    const int count = stats.identifier_count;
    int slot = 0;
    const auto place = [&](int n, int* row, int* column) {
        *row = kFirstEntryRow + n % kEntryRows;
        *column = 1 + n / kEntryRows * kEntryWidth;
    };
    for (; slot < count; ++slot) {
        const IdentifierCount& entry = stats.identifiers[static_cast<std::size_t>(slot)];
        int row = 0;
        int column = 0;
        place(slot, &row, &column);
        draw_entry(cells, row, column, stats, entry, entry.identifier.data(), now);
    }
    if (stats.other.lines > 0) {
        int row = 0;
        int column = 0;
        place(slot, &row, &column);
        draw_entry(cells, row, column, stats, stats.other, "other", now);
    }
    if (count == 0) {
        cells_put(cells, kFirstEntryRow, 1, "No sentence with a right checksum yet");
    }
}

char mark_of(LineClass line_class) {
    switch (line_class) {
    case LineClass::bad_checksum:
        return kMarkBadChecksum;
    case LineClass::cut:
        return kMarkCut;
    case LineClass::no_start:
        return kMarkNoStart;
    case LineClass::not_decoded:
        return kMarkNotDecoded;
    case LineClass::decoded:
        break;
    }
    return ' ';
}

void draw_last_lines(const LineStatistics& stats, PageCells& cells) {
    cells_printf(cells, kViewRow, 1,
                 "The last %d lines as they came, the newest last; l: the table", kLastLines);
    cells_printf(cells, kHeaderRow, 1, "%c checksum failed  %c cut at 255  %c no $  %c not decoded",
                 kMarkBadChecksum, kMarkCut, kMarkNoStart, kMarkNotDecoded);
    const int kept = static_cast<int>(std::min<std::uint32_t>(stats.kept, kLastLines));
    for (int age = kept - 1; age >= 0; --age) {
        const KeptLine* line = line_stats_kept(stats, age);
        const int row = kFirstEntryRow + (kept - 1 - age);
        cells_put_char(cells, row, 1, static_cast<std::uint8_t>(mark_of(line->line_class)));
        for (int c = 0; c < line->length; ++c) {
            cells_put_char(cells, row, 2 + c, line->text[static_cast<std::size_t>(c)]);
        }
        if (line->longer) {
            cells_put_char(cells, row, kPageColumns, kMarkLonger);
        }
    }
    if (kept == 0) {
        cells_put(cells, kFirstEntryRow, 2, "No line yet");
    }
}

} // namespace

void draw_line(const LineStatistics& stats, const LineFacts& facts, PageCells& cells) {
    draw_characters(stats, facts, cells);
    draw_lines(stats, cells);
    draw_ages(stats, facts.now, cells);
    if (facts.last_lines) {
        draw_last_lines(stats, cells);
    } else {
        draw_table(stats, facts.now, cells);
    }
}
