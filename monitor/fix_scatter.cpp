#include "monitor/fix_scatter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The round scales from the finest to the coarsest, 1, 2 and 5 times each
// power of ten, written out so that each is the double nearest its decimal.
constexpr std::array<double, 30> kScales{
    0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0,
    100.0, 200.0, 500.0, 1e3,  2e3,  5e3,  1e4, 2e4, 5e4, 1e5, 2e5, 5e5, 1e6,  2e6,  5e6,
};
static_assert(kScales.front() == kScatterFinestScale && kScales.back() == kScatterCoarsestScale);

// Cells either side of the centre that the box holds on both sides.
int reach_of(int cells) {
    return (cells - 1) / 2;
}

// A point stays in its cell up to half a cell past it: `metres` fit `reach`
// cells of `cell` metres when they round to at most `reach`.
bool fits(double metres, int reach, double cell) {
    return metres < (reach + 0.5) * cell;
}

int cell_of(double metres, double cell, int centre, int cells) {
    // Rounded half away from zero, as std::round does, by the conversion,
    // which cuts toward zero (std::round is a call at every point); an
    // offset beyond the box is brought to its edge before it is converted.
    const double reach = static_cast<double>(cells);
    const double offset = std::clamp(metres / cell, -reach, reach);
    const int rounded = static_cast<int>(offset + (offset < 0 ? -0.5 : 0.5));
    return std::clamp(centre + rounded, 0, cells - 1);
}

std::size_t cell_index(int column, int row) {
    return static_cast<std::size_t>(row) * kScatterMaxColumns + static_cast<std::size_t>(column);
}

} // namespace

void scatter_draw(std::span<const PlanePoint> points, const PlanePoint* latest, int columns,
                  int rows, ScatterGrid* grid) {
    ScatterGrid& g = *grid;
    g.columns = std::clamp(columns, 1, kScatterMaxColumns);
    g.rows = std::clamp(rows, 1, kScatterMaxRows);
    g.centre_column = reach_of(g.columns);
    g.centre_row = reach_of(g.rows);
    g.hits.fill(0);
    g.points = 0;
    g.has_latest = false;

    double east = 0.0;
    double north = 0.0;
    for (const PlanePoint& p : points) {
        east = std::max(east, static_cast<double>(std::fabs(p.east)));
        north = std::max(north, static_cast<double>(std::fabs(p.north)));
    }
    if (latest != nullptr) {
        east = std::max(east, static_cast<double>(std::fabs(latest->east)));
        north = std::max(north, static_cast<double>(std::fabs(latest->north)));
    }
    const int east_reach = reach_of(g.columns);
    const int north_reach = reach_of(g.rows);
    g.metres_per_column = kScales.back();
    for (const double scale : kScales) {
        if (fits(east, east_reach, scale) && fits(north, north_reach, 2.0 * scale)) {
            g.metres_per_column = scale;
            break;
        }
    }

    const auto place = [&g](const PlanePoint& p, int* column, int* row) {
        *column = cell_of(p.east, g.metres_per_column, g.centre_column, g.columns);
        *row = cell_of(-p.north, 2.0 * g.metres_per_column, g.centre_row, g.rows);
    };
    for (const PlanePoint& p : points) {
        int column = 0;
        int row = 0;
        place(p, &column, &row);
        std::uint16_t& hits = g.hits[cell_index(column, row)];
        if (hits < UINT16_MAX) {
            ++hits;
        }
        ++g.points;
    }
    if (latest != nullptr) {
        place(*latest, &g.latest_column, &g.latest_row);
        g.has_latest = true;
    }
}

std::uint16_t scatter_hits_at(const ScatterGrid& grid, int column, int row) {
    if (column < 0 || column >= grid.columns || row < 0 || row >= grid.rows) {
        return 0;
    }
    return grid.hits[cell_index(column, row)];
}
