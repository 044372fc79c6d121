// The handlers of the seven GP sentences, one per sentence type. Each runs
// the work it does before the fields, then the field walk with its actions,
// on a line whose first six characters are its identifier.
#pragma once

void sentence_gga(const char* line);
void sentence_gll(const char* line);
void sentence_gsa(const char* line);
void sentence_rmc(const char* line);
void sentence_gsv(const char* line);
void sentence_vtg(const char* line);
void sentence_zda(const char* line);
