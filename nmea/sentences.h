// The handlers of the seven GP sentences, one per sentence type. Each runs
// the work it does before the fields, then the field walk with its actions,
// on a line whose first six characters are its identifier. The talker is not
// looked at: with the decoder's setting `gnss` the same handlers take GGA,
// GLL, RMC, VTG and ZDA of other talkers.
#pragma once

void sentence_gga(const char* line);
void sentence_gll(const char* line);
void sentence_gsa(const char* line);
// GSA of talker GN: as GSA, except that the list of used satellites is taken
// only from a sentence that lists GPS satellites.
void sentence_gngsa(const char* line);
void sentence_rmc(const char* line);
void sentence_gsv(const char* line);
// Whether a GSV line ends with a signal identifier (NMEA 4.10) of another
// signal than GPS L1 C/A, such as L2 or L5 of a dual-frequency receiver.
bool gsv_of_other_signal(const char* line);
void sentence_vtg(const char* line);
void sentence_zda(const char* line);
