// The field walk shared by the seven sentence handlers. nmea_decode finds
// every comma of the line in the same pass that computes the checksum, so the
// walk only visits the commas it has already found instead of searching the
// text again.
#pragma once

#include <bit>
#include <cstdint>

// One line of the work half: its text and, per 8-byte word, a mask with the
// top bit of each byte that is a ',' (only bytes before the line's end).
struct LineFields {
    const char* text;
    std::uint64_t comma_lanes[32];
    int words; // words of comma_lanes that cover the line
};

// Calls action(field, text) for every field that is not empty, fields
// numbered from 0 after the identifier. The text runs on to the end of the
// line; the last field ends at the '*', so an empty last field is handed over
// as the text at the '*'.
template <typename Action>
inline void field_walk(const LineFields& line, Action&& action) {
    int field = 0;
    for (int word = 0; word < line.words; ++word) {
        std::uint64_t lanes = line.comma_lanes[word];
        while (lanes != 0) {
            const int comma = word * 8 + (std::countr_zero(lanes) >> 3);
            lanes &= lanes - 1;
            const char* start = line.text + comma + 1;
            if (*start != ',') {
                action(field, start);
            }
            ++field;
        }
    }
}
