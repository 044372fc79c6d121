// The position report: the position at every digit the receiver sent, from
// each sentence that gives one, with its time, altitude and validity.
#include "decoder_fixture.h"

#include <ostream>

namespace {

template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

constexpr double unknown = -1; // the figure is not known

struct ReportCase {
    const char* name;
    const char* bodies[3];
    double latitude;
    double longitude;
    double altitude;    // metres, or unknown
    double utc_seconds; // or unknown
    std::uint32_t reports;
    bool fix_valid;
    PositionSource source;
    bool gnss;
};

// A Trimble RTK rover: eight digits of minutes, a millimetre's worth.
constexpr const char* rtk_gga =
    "$GPGGA,172814.00,3723.46587704,N,12202.26957864,W,4,12,0.8,10.293,M,-30.145,M,1.2,0031";

const ReportCase report_cases[] = {
    {"RtkRoverEveryDigit",
     {rtk_gga},
     37 + 23.46587704 / 60,
     -(122 + 2.26957864 / 60),
     10.293,
     17 * 3600 + 28 * 60 + 14,
     1,
     true,
     PositionSource::gga,
     false},
    // More digits than the fix state's fraction keeps (it keeps nine).
    {"TwelveDigitsOfMinutes",
     {"$GPGGA,172814.25,3723.465877041234,S,12202.269578641234,E,4,12,0.8,10.293,M,-30.145,M,,"},
     -(37 + 23.465877041234 / 60),
     122 + 2.269578641234 / 60,
     10.293,
     17 * 3600 + 28 * 60 + 14.25,
     1,
     true,
     PositionSource::gga,
     false},
    // Too long a number to read again: the minutes without their fraction.
    {"FractionBeyondReading",
     {"$GPGGA,172814.00,3723.465877041234e999,N,12202.269578641234,W,4,12,0.8,10.293,M,,M,,"},
     37 + 23.0 / 60,
     -(122 + 2.269578641234 / 60),
     10.293,
     17 * 3600 + 28 * 60 + 14,
     1,
     true,
     PositionSource::gga,
     false},
    // The seconds' fraction to nine digits, as the fix state keeps it;
    // beyond that the report has the whole seconds.
    {"NineDigitsOfSeconds",
     {"$GPGGA,172814.123456789,3723.46587704,N,12202.26957864,W,4,12,0.8,10.293,M,,M,,"},
     37 + 23.46587704 / 60,
     -(122 + 2.26957864 / 60),
     10.293,
     17 * 3600 + 28 * 60 + 14.123456789,
     1,
     true,
     PositionSource::gga,
     false},
    {"TenDigitsOfSeconds",
     {"$GPGGA,172814.1234567891,3723.46587704,N,12202.26957864,W,4,12,0.8,10.293,M,,M,,"},
     37 + 23.46587704 / 60,
     -(122 + 2.26957864 / 60),
     10.293,
     17 * 3600 + 28 * 60 + 14,
     1,
     true,
     PositionSource::gga,
     false},
    // Hours and minutes alone are no time of day.
    {"TimeWithoutSeconds",
     {"$GPRMC,1728,A,3723.46587704,N,12202.26957864,W,0.01,0.0,311214,,,R"},
     37 + 23.46587704 / 60,
     -(122 + 2.26957864 / 60),
     unknown,
     unknown,
     1,
     true,
     PositionSource::rmc,
     false},
    // A longitude of degrees alone is no position: no report.
    {"LongitudeWithoutMinutes",
     {"$GPGLL,3723.46587704,N,12,W,172814.00,A,R"},
     0,
     0,
     unknown,
     unknown,
     0,
     false,
     PositionSource::none,
     false},
    {"MinutesWithoutFraction",
     {"$GPGGA,000001,4807,N,01131,E,1,05,1.8,545.4,M,46.9,M,,"},
     48 + 7.0 / 60,
     11 + 31.0 / 60,
     545.4,
     1,
     1,
     true,
     PositionSource::gga,
     false},
    {"GgaWithoutFix",
     {"$GPGGA,092750.000,5321.6802,N,00630.3372,W,0,00,99.9,,M,,M,,"},
     53 + 21.6802 / 60,
     -(6 + 30.3372 / 60),
     unknown,
     9 * 3600 + 27 * 60 + 50,
     1,
     false,
     PositionSource::gga,
     false},
    {"AltitudeInFeet",
     {"$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,08,1.0,1000,F,55.2,M,,"},
     53 + 21.6802 / 60,
     -(6 + 30.3372 / 60),
     304.8,
     9 * 3600 + 27 * 60 + 50,
     1,
     true,
     PositionSource::gga,
     false},
    {"RmcActive",
     {"$GPRMC,030726.500,A,3747.0877,S,17518.8936,E,0.59,181.39,311214,,,A"},
     -(37 + 47.0877 / 60),
     175 + 18.8936 / 60,
     unknown,
     3 * 3600 + 7 * 60 + 26.5,
     1,
     true,
     PositionSource::rmc,
     false},
    {"RmcVoid",
     {"$GPRMC,030726.000,V,3747.0877,S,17518.8936,E,0.0,0.0,311214,,,N"},
     -(37 + 47.0877 / 60),
     175 + 18.8936 / 60,
     unknown,
     3 * 3600 + 7 * 60 + 26,
     1,
     false,
     PositionSource::rmc,
     false},
    {"GllWithoutTime",
     {"$GPGLL,5504.4344,N,01025.5385,E,,A,D"},
     55 + 4.4344 / 60,
     10 + 25.5385 / 60,
     unknown,
     unknown,
     1,
     true,
     PositionSource::gll,
     false},
    {"TeseoGns",
     {"$GNGNS,112256.000,4055.04813,N,01416.54500,E,AAN,16,0.7,112.8,46.4,,,V"},
     40 + 55.04813 / 60,
     14 + 16.545 / 60,
     112.8,
     11 * 3600 + 22 * 60 + 56,
     1,
     true,
     PositionSource::gns,
     true},
    {"GnsWithoutFix",
     {"$GNGNS,112256.000,4055.04813,N,01416.54500,E,NN,00,99.9,112.8,46.4,,,V"},
     40 + 55.04813 / 60,
     14 + 16.545 / 60,
     112.8,
     11 * 3600 + 22 * 60 + 56,
     1,
     false,
     PositionSource::gns,
     true},
    // One report per sentence that gives a position; the latest stands.
    {"EverySentenceReports",
     {rtk_gga, "$GPRMC,172815.00,A,3723.46587710,N,12202.26957870,W,0.01,0.0,311214,,,R",
      "$GPGLL,3723.46587720,N,12202.26957880,W,172816.00,A,R"},
     37 + 23.46587720 / 60,
     -(122 + 2.26957880 / 60),
     unknown,
     17 * 3600 + 28 * 60 + 16,
     3,
     true,
     PositionSource::gll,
     false},
    // A sentence without a position reports nothing; the one before stands.
    {"NoPositionNoReport",
     {rtk_gga, "$GPGGA,172815.00,,,,,0,00,99.9,,M,,M,,"},
     37 + 23.46587704 / 60,
     -(122 + 2.26957864 / 60),
     10.293,
     17 * 3600 + 28 * 60 + 14,
     1,
     true,
     PositionSource::gga,
     false},
    // The talker rank holds for the report too: SiRF's GLGGA after GPGGA.
    {"LowerTalkerReportsNothing",
     {"$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,10,0.9,61.7,M,55.2,M,,0000",
      "$GLGGA,092751.000,5322.6805,N,00631.3370,W,1,05,1.6,62.3,M,55.2,M,,0000"},
     53 + 21.6802 / 60,
     -(6 + 30.3372 / 60),
     61.7,
     9 * 3600 + 27 * 60 + 50,
     1,
     true,
     PositionSource::gga,
     true},
};

class ReportTest : public DecoderTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTest, ReportAfterSentences) {
    const ReportCase& c = GetParam();
    nmea_settings.gnss = c.gnss;
    for (const char* body : c.bodies) {
        if (body != nullptr) {
            decode_sentence(body);
        }
    }
    const PositionReport& r = position_report;
    // A hundred-millionth of a minute is 1.7e-10 degrees: every digit
    // shows within 1e-12.
    EXPECT_NEAR(r.latitude, c.latitude, 1e-12);
    EXPECT_NEAR(r.longitude, c.longitude, 1e-12);
    EXPECT_EQ(r.altitude_known, c.altitude != unknown);
    if (r.altitude_known) {
        EXPECT_NEAR(r.altitude, c.altitude, 1e-9);
    }
    EXPECT_EQ(r.time_known, c.utc_seconds != unknown);
    if (r.time_known) {
        EXPECT_NEAR(r.utc_seconds, c.utc_seconds, 1e-9);
    }
    EXPECT_EQ(r.fix_valid, c.fix_valid);
    EXPECT_EQ(r.source, c.source);
    EXPECT_EQ(r.reports, c.reports);
}

INSTANTIATE_TEST_SUITE_P(Sentences, ReportTest, ::testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecoderTest, NoReportBeforeAPosition) {
    ASSERT_EQ(decode_sentence("$GPZDA,081530.50,21,11,2024,00,00"), NMEA_OK);
    ASSERT_EQ(decode_sentence("$GPGGA,081531.00,,,,,0,00,99.9,,M,,M,,"), NMEA_OK);
    EXPECT_EQ(position_report.reports, 0U);
    EXPECT_EQ(position_report.source, PositionSource::none);
}

} // namespace
