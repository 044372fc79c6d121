// The NMEA 0183 decoder: framing, checksum and the seven GP sentences.
#pragma once

#include <cstdint>

#include "serial/line_assembler.h"

enum NmeaResult : int {
    NMEA_OK = 0,           // recognised; its fields went to its handler
    NMEA_UNKNOWN = 1,      // start and checksum right, identifier none of the seven
    NMEA_BAD_CHECKSUM = 2, // computed and transmitted checksum differ
    NMEA_NO_START = 3,     // the line does not begin with '$'
};

// XOR of the characters at positions 1 to length-1; 0 for a null or empty
// text and for a length of 1 or less. Reads exactly length positions.
std::uint8_t nmea_checksum(const char* text, std::int32_t length);

// Takes the finished line out of buffer.rx, frees the receive half and
// decodes the copy into fix_state (and, for GGA and GLL, tz_offset).
NmeaResult nmea_decode(SentenceBuffer& buffer);

// Completes an outgoing sentence: appends "*HH\r\n" and a NUL. The buffer
// must have room for six more bytes.
void nmea_append_checksum(char* text);
