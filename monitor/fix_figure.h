// One figure of the fix page as the page shows it: its value, its unit and
// what it is taken over ("CEP50 1.28 m over 164 fixes"), or unknown. A figure
// that is not known is never given as 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class FigureUnit : std::uint8_t {
    none, // a dilution of precision
    degrees,
    metres,
    seconds,
    percent,
    satellites,
    dbhz,
    per_second, // lines or characters a second
};

// How the page writes each unit; code page 437 (0xF8 is the degree sign).
inline constexpr std::array<const char*, 8> kFigureUnitText{"",  "\xF8", "m",     "s",
                                                            "%", "sats", "dB-Hz", "/s"};

struct FixFigure {
    bool known;
    double value;
    FigureUnit unit;
    // What the figure is taken over: fixes, epochs or values, as the function
    // that gives it says.
    std::uint32_t count;
};

constexpr FixFigure figure_unknown(FigureUnit unit) {
    return FixFigure{false, 0.0, unit, 0};
}

constexpr FixFigure figure_of(double value, FigureUnit unit, std::uint32_t count) {
    return FixFigure{true, value, unit, count};
}

constexpr const char* figure_unit_text(FigureUnit unit) {
    return kFigureUnitText[static_cast<std::size_t>(unit)];
}
