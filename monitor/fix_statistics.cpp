#include "monitor/fix_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// cos and sin of k * pi / kFixExtremeAxes.
constexpr std::array<std::array<float, 2>, kFixExtremeAxes> kAxes{{
    {1.0F, 0.0F},
    {0.980785280F, 0.195090322F},
    {0.923879533F, 0.382683432F},
    {0.831469612F, 0.555570233F},
    {0.707106781F, 0.707106781F},
    {0.555570233F, 0.831469612F},
    {0.382683432F, 0.923879533F},
    {0.195090322F, 0.980785280F},
    {0.0F, 1.0F},
    {-0.195090322F, 0.980785280F},
    {-0.382683432F, 0.923879533F},
    {-0.555570233F, 0.831469612F},
    {-0.707106781F, 0.707106781F},
    {-0.831469612F, 0.555570233F},
    {-0.923879533F, 0.382683432F},
    {-0.980785280F, 0.195090322F},
}};

enum Comoment : std::size_t { kEE, kNN, kUU, kEN, kEU, kNU };

bool on_the_globe(const FixPosition& fix) {
    return std::fabs(fix.latitude) <= 90.0 && std::fabs(fix.longitude) <= 180.0 &&
           (!fix.has_altitude || std::isfinite(fix.altitude));
}

// The height a fix is placed at on the ellipsoid.
double height_of(const FixStatistics& stats, const FixPosition& fix) {
    if (fix.has_altitude) {
        return fix.altitude;
    }
    if (stats.altitude_fixes > 0) {
        return stats.altitude_mean;
    }
    if (stats.has_reference && stats.reference.has_altitude) {
        return stats.reference.altitude;
    }
    return 0.0;
}

void add_altitude(FixStatistics* stats, double altitude) {
    const std::uint32_t n = ++stats->altitude_fixes;
    const double before = altitude - stats->altitude_mean;
    stats->altitude_mean += before / n;
    stats->altitude_squares += before * (altitude - stats->altitude_mean);
}

void keep_extremes(FixStatistics* stats, const FixOffset& offset) {
    const bool first = stats->fixes == 1;
    for (std::size_t k = 0; k < kFixExtremeAxes; ++k) {
        const float reach = offset.east * kAxes[k][0] + offset.north * kAxes[k][1];
        const std::size_t out = 2 * k;
        if (first || reach > stats->extreme_reach[out]) {
            stats->extreme_reach[out] = reach;
            stats->extremes[out] = offset;
        }
        if (first || -reach > stats->extreme_reach[out + 1]) {
            stats->extreme_reach[out + 1] = -reach;
            stats->extremes[out + 1] = offset;
        }
    }
}

void keep_sample(FixStatistics* stats, std::uint32_t index, const FixOffset& offset) {
    if ((index & ((1U << stats->sample_shift) - 1U)) != 0) {
        return;
    }
    if (stats->sample_count == kFixSampleCapacity) {
        // Fix `index` is the capacity times the stride: it is due at the
        // doubled stride too.
        for (std::size_t i = 0; i < kFixSampleCapacity / 2; ++i) {
            stats->sample[i] = stats->sample[2 * i];
        }
        stats->sample_count = kFixSampleCapacity / 2;
        ++stats->sample_shift;
    }
    stats->sample[stats->sample_count++] = offset;
}

void keep_reference_figures(FixStatistics* stats, const EnuVector& v) {
    const double distance = std::sqrt(v.east * v.east + v.north * v.north);
    stats->farthest_from_reference = std::max(stats->farthest_from_reference, distance);
    for (std::size_t r = 0; r < kFixShareRadii.size(); ++r) {
        stats->within_reference[r] += distance <= kFixShareRadii[r] ? 1U : 0U;
    }
}

GeodeticPoint reference_point(const FixReference& reference) {
    // The height moves the point along its own up axis only, so it does not
    // change a horizontal figure.
    return GeodeticPoint{reference.latitude, reference.longitude,
                         reference.has_altitude ? reference.altitude : 0.0};
}

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix covariance(const FixStatistics& stats) {
    const double n = stats.fixes;
    const auto& c = stats.comoments;
    return Matrix{{
        {c[kEE] / n, c[kEN] / n, c[kEU] / n},
        {c[kEN] / n, c[kNN] / n, c[kNU] / n},
        {c[kEU] / n, c[kNU] / n, c[kUU] / n},
    }};
}

// turn * m * turn^T: the covariance on the turned axes.
Matrix turned(const Wgs84Axes& turn, const Matrix& m) {
    Matrix tm{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t k = 0; k < 3; ++k) {
                tm[i][j] += turn[i][k] * m[k][j];
            }
        }
    }
    Matrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t k = 0; k < 3; ++k) {
                out[i][j] += tm[i][k] * turn[j][k];
            }
        }
    }
    return out;
}

// A point of the working frame about the centre: turned, then measured
// from the centre (`centre` is the centre on the working frame's plane).
PlanePoint about_centre(const Wgs84Axes& turn, const EnuVector& centre, const FixOffset& p) {
    const EnuVector v = wgs84_apply(
        turn, EnuVector{p.east - centre.east, p.north - centre.north, p.up - centre.up});
    return PlanePoint{static_cast<float>(v.east), static_cast<float>(v.north)};
}

// Distances on the earth need none of hypot's care against overflow, and
// hypot is a call for each of the sample's points.
float distance_of(const PlanePoint& p) {
    return std::sqrt(p.east * p.east + p.north * p.north);
}

// The nearest rank: the smallest distance that at least `percent` of the
// points are within, looked for from `from` on (every distance before it
// is no greater than those after). Reorders `distances` from there.
float percentile(std::span<float> distances, std::size_t from, std::uint32_t percent,
                 std::size_t* rank_index) {
    const std::size_t count = distances.size();
    const std::size_t rank = (count * percent + 99) / 100;
    *rank_index = rank - 1;
    const auto nth = distances.begin() + static_cast<std::ptrdiff_t>(rank - 1);
    std::nth_element(distances.begin() + static_cast<std::ptrdiff_t>(from), nth, distances.end());
    return *nth;
}

double root_of(double squares) {
    return std::sqrt(std::max(0.0, squares));
}

} // namespace

bool fix_stats_add(FixStatistics* stats, const FixPosition& fix) {
    if (!on_the_globe(fix)) {
        return false;
    }
    const GeodeticPoint point{fix.latitude, fix.longitude, height_of(*stats, fix)};
    if (stats->fixes == 0) {
        stats->frame =
            wgs84_frame(stats->has_reference ? reference_point(stats->reference) : point);
    }
    const EnuVector v = wgs84_to_enu(stats->frame, wgs84_to_ecef(point));

    const std::uint32_t index = stats->fixes;
    const std::uint32_t n = ++stats->fixes;
    auto& mean = stats->mean;
    const std::array<double, 3> before{v.east - mean[0], v.north - mean[1], v.up - mean[2]};
    mean[0] += before[0] / n;
    mean[1] += before[1] / n;
    mean[2] += before[2] / n;
    const std::array<double, 3> after{v.east - mean[0], v.north - mean[1], v.up - mean[2]};
    auto& c = stats->comoments;
    c[kEE] += before[0] * after[0];
    c[kNN] += before[1] * after[1];
    c[kUU] += before[2] * after[2];
    c[kEN] += before[0] * after[1];
    c[kEU] += before[0] * after[2];
    c[kNU] += before[1] * after[2];

    if (fix.has_altitude) {
        add_altitude(stats, fix.altitude);
    }
    const FixOffset offset{static_cast<float>(v.east), static_cast<float>(v.north),
                           static_cast<float>(v.up)};
    keep_extremes(stats, offset);
    if (stats->has_reference) {
        keep_reference_figures(stats, v);
    }
    keep_sample(stats, index, offset);
    stats->latest = offset;
    return true;
}

bool fix_stats_add_altitude(FixStatistics* stats, double altitude) {
    if (!std::isfinite(altitude)) {
        return false;
    }
    add_altitude(stats, altitude);
    return true;
}

void fix_stats_reset(FixStatistics* stats) {
    const bool has_reference = stats->has_reference;
    const FixReference reference = stats->reference;
    *stats = FixStatistics{};
    stats->has_reference = has_reference;
    stats->reference = reference;
}

void fix_stats_set_reference(FixStatistics* stats, const FixReference& reference) {
    stats->has_reference = true;
    stats->reference = reference;
    fix_stats_reset(stats);
}

void fix_stats_read(const FixStatistics& stats, FixStatisticsReading* reading) {
    FixStatisticsReading& r = *reading;
    const std::uint32_t n = stats.fixes;
    r.about_reference = stats.has_reference;
    r.latitude = figure_unknown(FigureUnit::degrees);
    r.longitude = figure_unknown(FigureUnit::degrees);
    r.altitude = figure_unknown(FigureUnit::metres);
    r.deviation_north = r.deviation_east = r.deviation_up = figure_unknown(FigureUnit::metres);
    r.offset_north = r.offset_east = r.offset_up = figure_unknown(FigureUnit::metres);
    r.cep50 = r.cep95 = r.drms2 = r.farthest = figure_unknown(FigureUnit::metres);
    r.within.fill(figure_unknown(FigureUnit::percent));
    r.point_count = 0;
    r.has_latest = false;
    if (n == 0) {
        return;
    }

    const EcefPoint mean_ecef =
        wgs84_from_enu(stats.frame, EnuVector{stats.mean[0], stats.mean[1], stats.mean[2]});
    const GeodeticPoint mean = wgs84_from_ecef(mean_ecef);
    r.latitude = figure_of(mean.latitude, FigureUnit::degrees, n);
    r.longitude = figure_of(mean.longitude, FigureUnit::degrees, n);
    if (stats.altitude_fixes > 0) {
        r.altitude = figure_of(stats.altitude_mean, FigureUnit::metres, stats.altitude_fixes);
    }

    // The centre's plane, and the centre on the working frame's plane.
    const LocalFrame centre = stats.has_reference ? stats.frame : wgs84_frame(mean);
    const Wgs84Axes turn = wgs84_turn(centre, stats.frame);
    const EnuVector centre_on_frame = wgs84_to_enu(stats.frame, centre.origin);
    const Matrix spread = turned(turn, covariance(stats));
    const EnuVector offset = wgs84_apply(turn, EnuVector{stats.mean[0] - centre_on_frame.east,
                                                         stats.mean[1] - centre_on_frame.north,
                                                         stats.mean[2] - centre_on_frame.up});
    if (stats.has_reference) {
        r.offset_east = figure_of(offset.east, FigureUnit::metres, n);
        r.offset_north = figure_of(offset.north, FigureUnit::metres, n);
        if (stats.reference.has_altitude && stats.altitude_fixes > 0) {
            r.offset_up = figure_of(stats.altitude_mean - stats.reference.altitude,
                                    FigureUnit::metres, stats.altitude_fixes);
        }
    }

    for (std::uint32_t i = 0; i < stats.sample_count; ++i) {
        r.points[i] = about_centre(turn, centre_on_frame, stats.sample[i]);
        r.distances[i] = distance_of(r.points[i]);
    }
    r.point_count = stats.sample_count;
    r.latest = about_centre(turn, centre_on_frame, stats.latest);
    r.has_latest = true;

    // About the mean, a single fix says nothing of the spread.
    if (!stats.has_reference && n < 2) {
        return;
    }
    const double east_squares = spread[0][0] + offset.east * offset.east;
    const double north_squares = spread[1][1] + offset.north * offset.north;
    r.deviation_east = figure_of(root_of(east_squares), FigureUnit::metres, n);
    r.deviation_north = figure_of(root_of(north_squares), FigureUnit::metres, n);
    r.drms2 = figure_of(2.0 * root_of(east_squares + north_squares), FigureUnit::metres, n);
    if (stats.altitude_fixes > 0) {
        double up_squares = stats.altitude_squares / stats.altitude_fixes;
        const bool about_reference_altitude = stats.has_reference && stats.reference.has_altitude;
        if (about_reference_altitude) {
            const double bias = stats.altitude_mean - stats.reference.altitude;
            up_squares += bias * bias;
        }
        if (about_reference_altitude || stats.altitude_fixes >= 2) {
            r.deviation_up =
                figure_of(root_of(up_squares), FigureUnit::metres, stats.altitude_fixes);
        }
    }

    const std::span<float> distances(r.distances.data(), r.point_count);
    // CEP95 lies after CEP50: it is looked for among the distances the first
    // search left after it.
    std::size_t cep50_index = 0;
    std::size_t cep95_index = 0;
    r.cep50 = figure_of(percentile(distances, 0, 50, &cep50_index), FigureUnit::metres, n);
    r.cep95 =
        figure_of(percentile(distances, cep50_index, 95, &cep95_index), FigureUnit::metres, n);

    if (stats.has_reference) {
        r.farthest = figure_of(stats.farthest_from_reference, FigureUnit::metres, n);
        for (std::size_t k = 0; k < kFixShareRadii.size(); ++k) {
            r.within[k] = figure_of(100.0 * stats.within_reference[k] / n, FigureUnit::percent, n);
        }
        return;
    }
    float farthest = distance_of(r.latest);
    for (const float d : distances) {
        farthest = std::max(farthest, d);
    }
    for (const FixOffset& extreme : stats.extremes) {
        farthest = std::max(farthest, distance_of(about_centre(turn, centre_on_frame, extreme)));
    }
    r.farthest = figure_of(farthest, FigureUnit::metres, n);
}
