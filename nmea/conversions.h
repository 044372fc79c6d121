// The four conversions the sentence handlers apply to a field's text. The
// text runs on to the end of the line, so each conversion stops at the first
// character it cannot take. They read exactly as the C library reads the same
// forms (strtol, strtod/strtof, sscanf), so that no result is left to taste,
// but they are written out here: the library is slow for the few digits a
// field holds, and its results for out-of-range numbers are not all defined.
// The fuzz target nmea_conversions holds every one of them against the
// library on random text.
//
// Each read_ and scan_ function takes its text by reference and leaves it at
// the first character it did not take, so that the field walk can look for
// the next comma from there. None of them ever takes a ',' or the line's
// zero byte. The usual forms (plain digits, one point) are read inline; any
// other text goes to the general reading, which handles every form.
#pragma once

#include <cstdint>

// White space as the C locale's isspace() sees it.
constexpr bool nmea_is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The digit's value, or 10 and more for any other character.
constexpr unsigned digit_value(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

constexpr bool nmea_is_digit(char c) {
    return digit_value(c) < 10;
}

// character: the field's first character, unchanged.
constexpr char convert_character(const char* text) {
    return text[0];
}

// What a general reading gives: the value and where it stopped. Returned,
// not written through a pointer, so that no caller's pointer has its
// address taken and leaves its register.
template <typename Value>
struct GeneralReading {
    Value value;
    const char* end;
};

// integer: as strtol(text, nullptr, 10) with a 64-bit long: white space, one
// sign, digits; 0 without a number. A run of digits beyond 64 bits saturates
// as strtol does. Narrower targets keep the low bits of the result.
GeneralReading<std::int64_t> read_integer_general(const char* text);

inline std::int64_t read_integer(const char*& text) {
    const char* p = text;
    const unsigned d0 = digit_value(p[0]);
    if (d0 < 10) {
        const unsigned d1 = digit_value(p[1]);
        if (d1 >= 10) {
            text = p + 1;
            return d0;
        }
        const unsigned d2 = digit_value(p[2]);
        if (d2 >= 10) {
            text = p + 2;
            return d0 * 10 + d1;
        }
        const unsigned d3 = digit_value(p[3]);
        if (d3 >= 10) {
            text = p + 3;
            return d0 * 100 + d1 * 10 + d2;
        }
        // A year.
        if (digit_value(p[4]) >= 10) {
            text = p + 4;
            return d0 * 1000 + d1 * 100 + d2 * 10 + d3;
        }
    }
    const GeneralReading<std::int64_t> general = read_integer_general(text);
    text = general.end;
    return general.value;
}

inline std::int64_t convert_integer(const char* text) {
    return read_integer(text);
}

// decimal: as strtod (double target) or strtof (float target), except that
// "inf", "nan" and hexadecimal forms are no number here and give 0. A value
// beyond a float's range is infinity, as strtof gives it.
GeneralReading<double> read_decimal_general(const char* text);
GeneralReading<float> read_decimal_single_general(const char* text);

// Exact powers of ten: one division by them rounds correctly.
inline constexpr double exact_powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// The same as floats, up to the seventh, exact in a float as well.
inline constexpr float exact_powers_of_ten_single[] = {1e0F, 1e1F, 1e2F, 1e3F,
                                                       1e4F, 1e5F, 1e6F, 1e7F};

// The usual form: an optional '-', digits, an optional point and digits, and
// no exponent or 'x' after them. Fills mantissa and the count of fraction
// digits and returns where it stopped, or nullptr for any other form.
inline const char* plain_decimal(const char* p, bool& negative, std::uint64_t& mantissa,
                                 int& digits, int& fraction) {
    negative = *p == '-';
    p += negative ? 1 : 0;
    // Past 15 digits the mantissa may wrap; such a number is left to the
    // general reading, so that does not matter.
    // The digit in 64 bits, so that adding it needs no widening.
    std::uint64_t m = 0;
    const char* start = p;
    std::uint64_t d = 0;
    while ((d = digit_value(*p)) < 10) {
        m = m * 10 + d;
        ++p;
    }
    auto count = static_cast<int>(p - start);
    int after_point = 0;
    if (*p == '.') {
        const char* point = ++p;
        while ((d = digit_value(*p)) < 10) {
            m = m * 10 + d;
            ++p;
        }
        after_point = static_cast<int>(p - point);
        count += after_point;
    }
    const char rest = static_cast<char>(*p | 0x20);
    if (count == 0 || count > 15 || rest == 'e' || rest == 'x') {
        return nullptr;
    }
    mantissa = m;
    digits = count;
    fraction = after_point;
    return p;
}

inline double read_decimal(const char*& text) {
    bool negative = false;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    // At most 15 digits: the mantissa is exact in a double.
    const char* end = plain_decimal(text, negative, mantissa, digits, fraction);
    if (end == nullptr) {
        const GeneralReading<double> general = read_decimal_general(text);
        text = general.end;
        return general.value;
    }
    text = end;
    // Below 2^53, so the signed conversion is exact and needs no test of the
    // top bit.
    const double value =
        static_cast<double>(static_cast<std::int64_t>(mantissa)) / exact_powers_of_ten[fraction];
    return negative ? -value : value;
}

inline float read_decimal_single(const char*& text) {
    bool negative = false;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    const char* end = plain_decimal(text, negative, mantissa, digits, fraction);
    // At most 7 digits: the mantissa and the power are exact in a float.
    if (end == nullptr || digits > 7) {
        const GeneralReading<float> general = read_decimal_single_general(text);
        text = general.end;
        return general.value;
    }
    text = end;
    const float value = static_cast<float>(static_cast<std::int64_t>(mantissa)) /
                        exact_powers_of_ten_single[fraction];
    return negative ? -value : value;
}

inline double convert_decimal(const char* text) {
    return read_decimal(text);
}

inline float convert_decimal_single(const char* text) {
    return read_decimal_single(text);
}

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

// "%u" on the usual text, plain digits: up to 19 of them cannot pass 64 bits.
// Any other text goes to the general directive.
inline bool scan_fraction(const char*& text, std::int32_t& target, std::int32_t* digits = nullptr) {
    const char* p = text;
    unsigned d = digit_value(*p);
    if (d >= 10) {
        return scan_unsigned(text, 0, target, digits);
    }
    // Past 19 digits the value may wrap; then the general reading saturates.
    // The digit in 64 bits, so that adding it needs no widening.
    std::uint64_t value = d;
    std::uint64_t next = 0;
    while ((next = digit_value(*++p)) < 10) {
        value = value * 10 + next;
    }
    const auto count = static_cast<std::int32_t>(p - text);
    if (count > 19) {
        return scan_unsigned(text, 0, target, digits);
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

// Two plain digits as one number, the usual "%02u".
inline bool two_digits(const char* p, std::int32_t& value) {
    const unsigned tens = digit_value(p[0]);
    if (tens >= 10) {
        return false;
    }
    const unsigned ones = digit_value(p[1]);
    if (ones >= 10) {
        return false;
    }
    value = static_cast<std::int32_t>(tens * 10 + ones);
    return true;
}

// The scan formats of the position and time fields. Each returns how many
// targets it stored, as sscanf would (0 where sscanf gives EOF); the targets
// after the first mismatch keep their values.

// "%02u%02u%02u.%u": hhmmss.ss; fraction_digits (when given) receives how
// many digits the fraction had. Always inline: the digits' count is known
// only where it is asked for.
[[gnu::always_inline]] inline int scan_time_at(const char*& text, std::int32_t& hour,
                                               std::int32_t& minute, std::int32_t& second,
                                               std::int32_t& fraction,
                                               std::int32_t* fraction_digits = nullptr) {
    std::int32_t h = 0, m = 0, s = 0;
    if (two_digits(text, h) && two_digits(text + 2, m) && two_digits(text + 4, s)) {
        hour = h;
        minute = m;
        second = s;
        text += 6;
    } else {
        if (!scan_unsigned(text, 2, hour)) {
            return 0;
        }
        if (!scan_unsigned(text, 2, minute)) {
            return 1;
        }
        if (!scan_unsigned(text, 2, second)) {
            return 2;
        }
    }
    if (!scan_literal(text, '.') || !scan_fraction(text, fraction, fraction_digits)) {
        return 3;
    }
    return 4;
}

// "%02u%02u.%u" (latitude, degree_width 2) or "%03u%02u.%u" (longitude,
// degree_width 3): degrees, minutes, and the digits after the minutes' point
// as one number, with their count in fraction_digits.
template <int degree_width>
inline int scan_angle_at(const char*& text, std::int32_t& degrees, std::int32_t& minutes,
                         std::int32_t& fraction, std::int32_t& fraction_digits) {
    static_assert(degree_width == 2 || degree_width == 3);
    std::int32_t d = 0, m = 0;
    const char* p = text;
    bool plain = false;
    if constexpr (degree_width == 3) {
        const unsigned hundreds = digit_value(p[0]);
        plain = hundreds < 10 && two_digits(p + 1, d) && two_digits(p + 3, m);
        if (plain) {
            d += static_cast<std::int32_t>(hundreds * 100);
        }
    } else {
        plain = two_digits(p, d) && two_digits(p + 2, m);
    }
    if (plain) {
        degrees = d;
        minutes = m;
        text += degree_width + 2;
    } else {
        if (!scan_unsigned(text, degree_width, degrees)) {
            return 0;
        }
        if (!scan_unsigned(text, 2, minutes)) {
            return 1;
        }
    }
    if (!scan_literal(text, '.') || !scan_fraction(text, fraction, &fraction_digits)) {
        return 2;
    }
    return 3;
}

// The usual forms of the time and of an angle, for the position sentences'
// scans, which work out a part of the report from them: plain digits, a
// point and one to nine digits of fraction (the time may also end before
// its point). Each stores what scan_time_at or scan_angle_at stores for the
// same text and returns where it stopped; for any other text it stores
// nothing and returns nullptr, and the caller hands the text to the full
// scan. No call on the way, so that the callers need no saved registers.

// One to nine plain digits: their value and count, and where they end;
// nullptr for none or more.
[[gnu::always_inline]] inline const char* usual_fraction(const char* p, std::int32_t& value,
                                                         std::int32_t& count) {
    const char* const start = p;
    std::uint32_t v = digit_value(*p);
    if (v >= 10) {
        return nullptr;
    }
    std::uint32_t d = 0;
    while ((d = digit_value(*++p)) < 10) {
        v = v * 10 + d;
    }
    if (p - start > 9) {
        return nullptr;
    }
    value = static_cast<std::int32_t>(v);
    count = static_cast<std::int32_t>(p - start);
    return p;
}

struct UsualTime {
    std::int32_t hour, minute, second;
    std::int32_t fraction, digits; // when scanned is 4
    int scanned;                   // 3 or 4, as scan_time_at counts
};

// "hhmmss", or "hhmmss." and one to nine digits.
[[gnu::always_inline]] inline const char* scan_usual_time(const char* text, UsualTime& time) {
    if (!two_digits(text, time.hour) || !two_digits(text + 2, time.minute) ||
        !two_digits(text + 4, time.second)) {
        return nullptr;
    }
    if (text[6] != '.') {
        time.scanned = 3;
        return text + 6;
    }
    time.scanned = 4;
    return usual_fraction(text + 7, time.fraction, time.digits);
}

struct UsualAngle {
    std::int32_t degrees, minutes, fraction, digits;
};

// "ddmm." or "dddmm." and one to nine digits.
template <int degree_width>
[[gnu::always_inline]] inline const char* scan_usual_angle(const char* text, UsualAngle& angle) {
    static_assert(degree_width == 2 || degree_width == 3);
    const char* p = text;
    if constexpr (degree_width == 3) {
        const unsigned hundreds = digit_value(*p++);
        if (hundreds >= 10 || !two_digits(p, angle.degrees)) {
            return nullptr;
        }
        angle.degrees += static_cast<std::int32_t>(hundreds * 100);
    } else if (!two_digits(p, angle.degrees)) {
        return nullptr;
    }
    if (!two_digits(p + 2, angle.minutes) || p[4] != '.') {
        return nullptr;
    }
    return usual_fraction(p + 5, angle.fraction, angle.digits);
}

// "%02u%02u%02u": ddmmyy
inline int scan_date_at(const char*& text, std::int32_t& day, std::int32_t& month,
                        std::int32_t& year) {
    std::int32_t d = 0, m = 0, y = 0;
    if (two_digits(text, d) && two_digits(text + 2, m) && two_digits(text + 4, y)) {
        day = d;
        month = m;
        year = y;
        text += 6;
        return 3;
    }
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

inline int scan_time(const char* text, std::int32_t& hour, std::int32_t& minute,
                     std::int32_t& second, std::int32_t& fraction) {
    return scan_time_at(text, hour, minute, second, fraction);
}

inline int scan_angle(const char* text, int degree_width, std::int32_t& degrees,
                      std::int32_t& minutes, std::int32_t& fraction,
                      std::int32_t& fraction_digits) {
    return degree_width == 3 ? scan_angle_at<3>(text, degrees, minutes, fraction, fraction_digits)
                             : scan_angle_at<2>(text, degrees, minutes, fraction, fraction_digits);
}

inline int scan_date(const char* text, std::int32_t& day, std::int32_t& month, std::int32_t& year) {
    return scan_date_at(text, day, month, year);
}

// The value of each hexadecimal digit, 16 for every other byte.
inline constexpr auto hex_values = [] {
    struct Table {
        std::uint8_t value[256];
    } table{};
    for (int c = 0; c < 256; ++c) {
        table.value[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                         : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                         : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                                                : 16;
    }
    return table;
}();

// The transmitted checksum: the three characters read by "*%02X". 0 when
// they do not have that form.
unsigned read_transmitted_checksum_general(const char* last_three);

inline unsigned read_transmitted_checksum(const char* last_three) {
    const unsigned high = hex_values.value[static_cast<unsigned char>(last_three[1])];
    const unsigned low = hex_values.value[static_cast<unsigned char>(last_three[2])];
    if (last_three[0] == '*' && (high | low) < 16) {
        return high << 4 | low;
    }
    return read_transmitted_checksum_general(last_three);
}
