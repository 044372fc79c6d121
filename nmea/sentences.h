// The handlers of the seven GP sentences, one per sentence type. Each runs
// the work it does before the fields, then the field walk with its actions.
#pragma once

#include "nmea/field_walk.h"

void sentence_gga(const LineFields& line);
void sentence_gll(const LineFields& line);
void sentence_gsa(const LineFields& line);
void sentence_rmc(const LineFields& line);
void sentence_gsv(const LineFields& line);
void sentence_vtg(const LineFields& line);
void sentence_zda(const LineFields& line);
