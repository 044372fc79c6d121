#include "nmea/conversions.h"

#include <cstdlib>

namespace {

constexpr bool is_hex_digit(char c) {
    return nmea_is_digit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 6;
}

constexpr unsigned hex_value(char c) {
    return nmea_is_digit(c) ? static_cast<unsigned>(c - '0')
                            : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// Powers of ten that a double (up to 1e22) and a float (up to 1e10) hold
// exactly: one multiplication or division by them rounds correctly.
constexpr double exact_double_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr float exact_float_powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                        1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

} // namespace

GeneralReading<std::int64_t> read_integer_general(const char* text) {
    const char* p = text;
    while (nmea_is_space(*p)) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (!nmea_is_digit(*p)) {
        return {0, text}; // no number: nothing taken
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
            return {INT64_MIN, p};
        }
        return {static_cast<std::int64_t>(0 - magnitude), p};
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
        return {INT64_MAX, p};
    }
    return {static_cast<std::int64_t>(magnitude), p};
}

namespace {

// A decimal number as written: up to 19 significant digits exactly, the
// power of ten that goes with them, and whether the text held one at all.
struct DecimalText {
    std::uint64_t mantissa = 0;
    std::int64_t exponent = 0;
    bool negative = false;
    bool number = false;
    bool exact = true; // false: more significant digits than the mantissa holds
    const char* end = nullptr;
};

DecimalText read_decimal_text(const char* text) {
    DecimalText d;
    const char* p = text;
    while (nmea_is_space(*p)) {
        ++p;
    }
    d.negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    // strtod would read "0x1p3" as eight; here it is no number.
    if (p[0] == '0' && (p[1] | 0x20) == 'x' &&
        (is_hex_digit(p[2]) || (p[2] == '.' && is_hex_digit(p[3])))) {
        return d;
    }
    int significant = 0;
    bool digits = false;
    for (; nmea_is_digit(*p); ++p) {
        digits = true;
        if (d.mantissa == 0 && *p == '0') {
            continue;
        }
        if (significant < 19) {
            d.mantissa = d.mantissa * 10 + static_cast<unsigned>(*p - '0');
        } else {
            ++d.exponent;
            d.exact = false;
        }
        ++significant;
    }
    if (*p == '.') {
        ++p;
        for (; nmea_is_digit(*p); ++p) {
            digits = true;
            if (d.mantissa == 0 && *p == '0') {
                --d.exponent;
                continue;
            }
            if (significant < 19) {
                d.mantissa = d.mantissa * 10 + static_cast<unsigned>(*p - '0');
                --d.exponent;
            } else {
                d.exact = false;
            }
            ++significant;
        }
    }
    // Neither "inf", "nan", nor a lone sign or point is a number.
    if (!digits) {
        return d;
    }
    d.number = true;
    if ((*p | 0x20) == 'e') {
        const char* e = p + 1;
        const bool negative_exponent = *e == '-';
        if (*e == '-' || *e == '+') {
            ++e;
        }
        if (nmea_is_digit(*e)) {
            std::int64_t written = 0;
            for (; nmea_is_digit(*e); ++e) {
                // Far beyond any double's range; the rest cannot matter.
                if (written < 100000) {
                    written = written * 10 + (*e - '0');
                }
            }
            d.exponent += negative_exponent ? -written : written;
            p = e;
        }
    }
    d.end = p;
    return d;
}

} // namespace

GeneralReading<double> read_decimal_general(const char* text) {
    const DecimalText d = read_decimal_text(text);
    if (!d.number) {
        return {0.0, text};
    }
    if (d.mantissa == 0 && d.exact) {
        return {d.negative ? -0.0 : 0.0, d.end};
    }
    if (d.exact && d.mantissa <= (std::uint64_t{1} << 53) && d.exponent >= -22 &&
        d.exponent <= 22) {
        auto value = static_cast<double>(d.mantissa);
        value = d.exponent < 0 ? value / exact_double_powers[-d.exponent]
                               : value * exact_double_powers[d.exponent];
        return {d.negative ? -value : value, d.end};
    }
    // Long or extreme numbers, rare in a sentence: the library rounds them
    // correctly. The text holds a decimal number here, never inf, nan or hex.
    return {std::strtod(text, nullptr), d.end};
}

GeneralReading<float> read_decimal_single_general(const char* text) {
    const DecimalText d = read_decimal_text(text);
    if (!d.number) {
        return {0.0f, text};
    }
    if (d.mantissa == 0 && d.exact) {
        return {d.negative ? -0.0f : 0.0f, d.end};
    }
    if (d.exact && d.mantissa <= (std::uint64_t{1} << 24) && d.exponent >= -10 &&
        d.exponent <= 10) {
        auto value = static_cast<float>(d.mantissa);
        value = d.exponent < 0 ? value / exact_float_powers[-d.exponent]
                               : value * exact_float_powers[d.exponent];
        return {d.negative ? -value : value, d.end};
    }
    // Rounded once, straight to single precision; a value beyond a float's
    // range comes back as infinity, never from an out-of-range conversion.
    return {std::strtof(text, nullptr), d.end};
}

unsigned read_transmitted_checksum_general(const char* last_three) {
    const char* p = last_three;
    if (p[0] != '*') {
        return 0;
    }
    // The odd forms, read as "%02X" reads them: white space skipped, then
    // two characters at most, a sign and a "0x" prefix counted among them.
    const char* end = p + 3;
    ++p;
    while (p < end && nmea_is_space(*p)) {
        ++p;
    }
    int left = 2;
    const bool negative = *p == '-';
    if (p < end && (*p == '-' || *p == '+')) {
        ++p;
        --left;
    }
    unsigned value = 0;
    bool digits = false;
    if (left > 0 && p < end && *p == '0') {
        digits = true;
        ++p;
        --left;
        if (left > 0 && p < end && (*p | 0x20) == 'x') {
            ++p;
            --left;
        }
    }
    for (; left > 0 && p < end && is_hex_digit(*p); ++p, --left) {
        digits = true;
        value = value << 4 | hex_value(*p);
    }
    if (!digits) {
        return 0;
    }
    return negative ? 0U - value : value;
}
