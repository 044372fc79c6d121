#include <cstdio>
#include <cstring>

#include "nmea/nmea.h"

std::uint8_t nmea_checksum(const char* text, std::int32_t length) {
    if (text == nullptr || text[0] == '\0' || length <= 1) {
        return 0;
    }
    std::uint8_t sum = 0;
    for (std::int32_t i = 1; i < length; ++i) {
        sum ^= static_cast<std::uint8_t>(text[i]);
    }
    return sum;
}

void nmea_append_checksum(char* text) {
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    const std::size_t length = std::strlen(text);
    const unsigned sum = nmea_checksum(text, static_cast<std::int32_t>(length));
    // "*HH\r\n" and the NUL: exactly the six bytes the caller has room for.
    std::snprintf(text + length, 6, "*%02X\r\n", sum);
}
