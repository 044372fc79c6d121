// The four conversions the sentence handlers apply to a field's text. The
// text runs on to the end of the line, so each conversion stops at the first
// character it cannot take. They read exactly as the C library reads the same
// forms (strtol, strtod/strtof, sscanf), so that no result is left to taste,
// but they are written out here: the library is slow for the few digits a
// field holds, and its results for out-of-range numbers are not all defined.
// The fuzz target nmea_conversions holds every one of them against the
// library on random text.
#pragma once

#include <cstdint>

// White space as the C locale's isspace() sees it.
constexpr bool nmea_is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool nmea_is_digit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// character: the field's first character, unchanged.
constexpr char convert_character(const char* text) {
    return text[0];
}

// integer: as strtol(text, nullptr, 10) with a 64-bit long: white space, one
// sign, digits; 0 without a number. A run of digits beyond 64 bits saturates
// as strtol does. Narrower targets keep the low bits of the result.
inline std::int64_t convert_integer(const char* text) {
    const char* p = text;
    while (nmea_is_space(*p)) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    std::uint64_t magnitude = 0;
    while (nmea_is_digit(*p)) {
        const auto digit = static_cast<unsigned>(*p - '0');
        // Past 2^64 the exact value no longer matters: it saturates below.
        if (magnitude <= (UINT64_MAX - 9) / 10) {
            magnitude = magnitude * 10 + digit;
        } else {
            magnitude = UINT64_MAX;
        }
        ++p;
    }
    if (negative) {
        if (magnitude > std::uint64_t{1} << 63) {
            return INT64_MIN;
        }
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
        return INT64_MAX;
    }
    return static_cast<std::int64_t>(magnitude);
}

// decimal: as strtod (double target) or strtof (float target), except that
// "inf", "nan" and hexadecimal forms are no number here and give 0. A value
// beyond a float's range is infinity, as strtof gives it.
double convert_decimal(const char* text);
float convert_decimal_single(const char* text);

// One "%u" or "%0Nu" directive of sscanf: white space skipped, then at most
// width characters (0: any number), one sign counted among them, then digits.
// The value is what strtoul gives for those characters (saturated beyond 64
// bits, negated modulo 2^64 after a '-'), and the target keeps its low 32
// bits. Returns false, leaving target and text untouched, when no digit
// comes; digits (when given) receives how many digits were read.
inline bool scan_unsigned(const char*& text, int width, std::int32_t& target,
                          std::int32_t* digits = nullptr) {
    const char* p = text;
    while (nmea_is_space(*p)) {
        ++p;
    }
    int left = width > 0 ? width : INT32_MAX;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
        --left;
    }
    std::uint64_t value = 0;
    bool saturated = false;
    std::int32_t count = 0;
    while (left > 0 && nmea_is_digit(*p)) {
        const auto digit = static_cast<unsigned>(*p - '0');
        // value * 10 + digit would pass 2^64 - 1: strtoul saturates.
        constexpr std::uint64_t limit = UINT64_MAX / 10;
        if (value > limit || (value == limit && digit > UINT64_MAX % 10)) {
            saturated = true;
        } else {
            value = value * 10 + digit;
        }
        ++p;
        --left;
        ++count;
    }
    if (count == 0) {
        return false;
    }
    if (saturated) {
        value = UINT64_MAX;
    } else if (negative) {
        value = 0 - value;
    }
    target = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (digits != nullptr) {
        *digits = count;
    }
    text = p;
    return true;
}

// A literal character of a scan format: must meet the same character.
inline bool scan_literal(const char*& text, char literal) {
    if (*text != literal) {
        return false;
    }
    ++text;
    return true;
}

// The scan formats of the position and time fields. Each returns how many
// targets it stored, as sscanf would (0 where sscanf gives EOF); the targets
// after the first mismatch keep their values.

// "%02u%02u%02u.%u": hhmmss.ss
inline int scan_time(const char* text, std::int32_t& hour, std::int32_t& minute,
                     std::int32_t& second, std::int32_t& fraction) {
    if (!scan_unsigned(text, 2, hour)) {
        return 0;
    }
    if (!scan_unsigned(text, 2, minute)) {
        return 1;
    }
    if (!scan_unsigned(text, 2, second)) {
        return 2;
    }
    if (!scan_literal(text, '.') || !scan_unsigned(text, 0, fraction)) {
        return 3;
    }
    return 4;
}

// "%02u%02u.%u" (latitude, degree_width 2) or "%03u%02u.%u" (longitude,
// degree_width 3): degrees, minutes, and the digits after the minutes' point
// as one number, with their count in fraction_digits.
inline int scan_angle(const char* text, int degree_width, std::int32_t& degrees,
                      std::int32_t& minutes, std::int32_t& fraction,
                      std::int32_t& fraction_digits) {
    if (!scan_unsigned(text, degree_width, degrees)) {
        return 0;
    }
    if (!scan_unsigned(text, 2, minutes)) {
        return 1;
    }
    if (!scan_literal(text, '.') || !scan_unsigned(text, 0, fraction, &fraction_digits)) {
        return 2;
    }
    return 3;
}

// "%02u%02u%02u": ddmmyy
inline int scan_date(const char* text, std::int32_t& day, std::int32_t& month, std::int32_t& year) {
    if (!scan_unsigned(text, 2, day)) {
        return 0;
    }
    if (!scan_unsigned(text, 2, month)) {
        return 1;
    }
    if (!scan_unsigned(text, 2, year)) {
        return 2;
    }
    return 3;
}

// The transmitted checksum: the three characters read by "*%02X". 0 when
// they do not have that form.
unsigned read_transmitted_checksum(const char* last_three);
