// The signals page: a bar of every band of every satellite in view.
#pragma once

#include "monitor/glyphs.h"
#include "monitor/page_cells.h"
#include "nmea/sky_view.h"

// Rows 2 to 23 from the view (row 1 is the pages' own): a legend, then the
// bars over a scale in dB-Hz, grouped by system, a band's bar beside the
// other bands of its satellite and told from them by its glyph; under the
// bars whether the fix uses the satellite, its ID with the characters one
// above the other, and the name of each system under its group. Without
// room for every band the weakest unused satellites are left out, and
// counted.
void draw_signals(const SkyView& view, PageCells& cells);

// The glyph of each band's bar.
inline constexpr std::array<std::uint8_t, kBands> kBandGlyph{kGlyphFullBlock, kGlyphDarkShade,
                                                             kGlyphMediumShade};
