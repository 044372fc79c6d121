// The sentence handlers, one per sentence type. Each runs the work it does
// before the fields, then the field walk with its actions, on a line whose
// first six characters are its identifier. The talker is not looked at
// unless said: with the decoder's setting `gnss` the same handlers take GGA,
// GLL, RMC, VTG, ZDA and GNS of other talkers. The handlers of GSV and GSA
// also feed the sky view; GGA, GLL, RMC and GNS the position report. Each
// returns NMEA_OK, the decoder's result for the line, so that the decoder
// hands the line over as its last step and keeps nothing across the call.
#pragma once

#include <cstdint>

#include "nmea/nmea.h"
#include "nmea/satellite_numbers.h"

NmeaResult sentence_gga(const char* line);
NmeaResult sentence_gll(const char* line);
NmeaResult sentence_gsa(const char* line);
// GSA of talker GN: as GSA, except that the fix state's list of used
// satellites is taken only from a sentence that lists GPS satellites.
NmeaResult sentence_gngsa(const char* line);
// GSA of a single system's talker (GL, GA, GB, BD, GQ, QZ, GI): the sky
// view alone.
NmeaResult sentence_sky_gsa(const char* line, SkyTalker talker);
NmeaResult sentence_rmc(const char* line);
// GNS (with the setting gnss): as GGA, the fix quality from the mode field.
NmeaResult sentence_gns(const char* line);
// GSV of talker GP: the fix state's GPS table and the sky view. length:
// the line's, up to its zero byte.
NmeaResult sentence_gsv(const char* line, int length);
// GSV of another talker (with the setting gnss): the sky view alone.
NmeaResult sentence_sky_gsv(const char* line, int length, SkyTalker talker);
// The signal identifier (NMEA 4.10) a GSV line ends with: 0 to 15,
// kNoSignalId when it has none, or kOtherSignalId.
std::uint8_t gsv_signal_id(const char* line);
NmeaResult sentence_vtg(const char* line);
NmeaResult sentence_zda(const char* line);
