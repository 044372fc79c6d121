// Taking the host options off the command line.
#include "platform/host/options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <vector>

#include "platform/host/sources/source.h"

namespace {

struct Parsed {
    bool ok = false;
    HostOptions options;
    std::string error;
};

Parsed parse(std::initializer_list<const char*> arguments) {
    // argv as the C run-time hands it over: writable texts, then a null.
    static std::vector<std::string> storage;
    storage.assign(arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& text : storage) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    Parsed parsed;
    parsed.ok = host_options_parse(static_cast<int>(storage.size()), argv.data(), &parsed.options,
                                   &parsed.error);
    return parsed;
}

std::vector<std::string> program_arguments(const HostOptions& options) {
    std::vector<std::string> arguments;
    arguments.reserve(options.program_argv.size());
    for (int i = 0; i < options.program_argc(); ++i) {
        arguments.emplace_back(options.program_argv[static_cast<std::size_t>(i)]);
    }
    return arguments;
}

using Strings = std::vector<std::string>;

struct GoodLine {
    const char* name;
    std::initializer_list<const char*> argv;
    std::array<const char*, kComPortCount> com;
    const char* record;
    bool help;
    bool version;
    Strings program;
};

const std::array<const char*, kComPortCount> kDefaultComs = {"/dev/ttyS0", "/dev/ttyS1",
                                                             "/dev/ttyS2", "/dev/ttyS3"};

const GoodLine kGoodLines[] = {
    {"nothing", {"vandrel"}, kDefaultComs, "", false, false, {"vandrel"}},
    {"program_arguments_only",
     {"vandrel", "2", "4800", "-5"},
     kDefaultComs,
     "",
     false,
     false,
     {"vandrel", "2", "4800", "-5"}},
    {"one_port",
     {"vandrel", "--com1=sim://", "1", "9600", "0"},
     {"sim://", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"},
     "",
     false,
     false,
     {"vandrel", "1", "9600", "0"}},
    {"options_among_arguments",
     {"vandrel", "2", "--com2=tcp://[::1]:10110", "9600", "--record=out.nmea", "+1"},
     {"/dev/ttyS0", "tcp://[::1]:10110", "/dev/ttyS2", "/dev/ttyS3"},
     "out.nmea",
     false,
     false,
     {"vandrel", "2", "9600", "+1"}},
    {"all_four_ports",
     {"vandrel", "--com4=gpsd://localhost", "--com3=/dev/serial/by-id/usb-gps",
      "--com2=capture.nmea", "--com1=/dev/ttyUSB0"},
     {"/dev/ttyUSB0", "capture.nmea", "/dev/serial/by-id/usb-gps", "gpsd://localhost"},
     "",
     false,
     false,
     {"vandrel"}},
    {"help_and_version",
     {"vandrel", "--help", "--version"},
     kDefaultComs,
     "",
     true,
     true,
     {"vandrel"}},
    {"double_dash_ends_the_options",
     {"vandrel", "--com1=sim://", "--", "--com2=sim://", "--help", "1"},
     {"sim://", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"},
     "",
     false,
     false,
     {"vandrel", "--com2=sim://", "--help", "1"}},
    {"single_dash_is_the_programs",
     {"vandrel", "-h", "-"},
     kDefaultComs,
     "",
     false,
     false,
     {"vandrel", "-h", "-"}},
};

TEST(HostOptions, GoodLines) {
    for (const GoodLine& row : kGoodLines) {
        SCOPED_TRACE(row.name);
        const Parsed parsed = parse(row.argv);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        for (std::size_t com = 0; com < row.com.size(); ++com) {
            EXPECT_EQ(parsed.options.com_sources[com], row.com[com]) << "COM" << com + 1;
        }
        EXPECT_EQ(parsed.options.record_path, row.record);
        EXPECT_EQ(parsed.options.help, row.help);
        EXPECT_EQ(parsed.options.version, row.version);
        EXPECT_EQ(program_arguments(parsed.options), row.program);
        ASSERT_EQ(parsed.options.program_argv.size(), row.program.size() + 1);
        EXPECT_EQ(parsed.options.program_argv.back(), nullptr);
    }
}

struct BadLine {
    const char* name = nullptr;
    std::initializer_list<const char*> argv;
    const char* error = nullptr;
};

const BadLine kBadLines[] = {
    {"com_without_source", {"vandrel", "--com1"}, "--com1: give the source as --com1=SOURCE"},
    {"com_with_empty_source", {"vandrel", "--com1="}, "--com1: give the source"},
    {"com_five", {"vandrel", "--com5=sim://"}, "unknown option --com5"},
    {"com_zero", {"vandrel", "--com0=sim://"}, "unknown option --com0"},
    {"com_twelve", {"vandrel", "--com12=sim://"}, "unknown option --com12"},
    {"malformed_source",
     {"vandrel", "--com2=tcp://localhost"},
     "--com2=tcp://localhost: missing port"},
    {"unknown_kind_of_source", {"vandrel", "--com1=serial://0"}, "unknown kind of source"},
    {"port_given_twice", {"vandrel", "--com3=sim://", "--com3=sim://"}, "--com3: given twice"},
    {"record_without_file", {"vandrel", "--record"}, "--record: give the file as --record=FILE"},
    {"record_empty_file", {"vandrel", "--record="}, "--record: give the file"},
    {"record_twice", {"vandrel", "--record=a", "--record=b"}, "--record: given twice"},
    {"help_with_value", {"vandrel", "--help=yes"}, "--help: takes no value"},
    {"version_with_value", {"vandrel", "--version="}, "--version: takes no value"},
    {"gnss_with_value", {"vandrel", "--gnss=yes"}, "--gnss: takes no value"},
    {"reference_without_point",
     {"vandrel", "--reference"},
     "--reference: give the point as --reference=LAT,LON or --reference=LAT,LON,ALT"},
    {"reference_empty", {"vandrel", "--reference="}, "--reference: give the point"},
    {"reference_twice",
     {"vandrel", "--reference=1,2", "--reference=1,2"},
     "--reference: given twice"},
    {"unknown", {"vandrel", "1", "--verbose"}, "unknown option --verbose (see --help)"},
    {"unknown_with_value", {"vandrel", "--baud=9600"}, "unknown option --baud"},
    {"wrong_case", {"vandrel", "--COM1=sim://"}, "unknown option --COM1"},
};

TEST(HostOptions, BadLinesAreClearErrors) {
    for (const BadLine& row : kBadLines) {
        SCOPED_TRACE(row.name);
        const Parsed parsed = parse(row.argv);
        EXPECT_FALSE(parsed.ok);
        EXPECT_NE(parsed.error.find(row.error), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line only";
    }
}

// A source where the program wants its COM port number: the line says the
// command that was meant, the source on the first port not wired yet.
TEST(HostOptions, SourceWhereThePortNumberGoesSaysTheCommandMeant) {
    const struct {
        const char* name = nullptr;
        std::initializer_list<const char*> argv;
        const char* error = nullptr;
    } rows[] = {
        {"device",
         {"/usr/bin/vandrel", "/dev/ttyUSB0", "4800", "0"},
         "/dev/ttyUSB0 stands where the COM port number goes; to read it on COM1: vandrel "
         "--com1=/dev/ttyUSB0 1 4800 0"},
        {"alone",
         {"vandrel", "/dev/ttyACM0"},
         "to read it on COM1: vandrel --com1=/dev/ttyACM0 1 9600 0"},
        {"without_the_offset",
         {"vandrel", "./drive.nmea", "4800"},
         "to read it on COM1: vandrel --com1=./drive.nmea 1 4800 0"},
        {"next_free_port",
         {"vandrel", "--com1=sim://", "tcp://host:10110", "9600", "2"},
         "to read it on COM2: vandrel --com1=sim:// --com2=tcp://host:10110 2 9600 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Parsed parsed = parse(row.argv);
        EXPECT_FALSE(parsed.ok);
        EXPECT_NE(parsed.error.find(row.error), std::string::npos) << parsed.error;
    }
    // A word is the program's to read as 0, and after "--" anything is.
    EXPECT_TRUE(parse({"vandrel", "word", "4800", "0"}).ok);
    EXPECT_TRUE(parse({"vandrel", "--", "/dev/ttyUSB0", "4800", "0"}).ok);
}

// With a --comN option, a COM number outside 1 to 4 or a port that no option
// wires is plainly a mistake: refused with the command that was meant.
// Where no option makes it plain, the program's own rules stand: one
// argument is its syntax line, a COM number without a port runs on COM1.
TEST(HostOptions, MistakenCommandLinesSayTheCommandMeant) {
    const struct {
        const char* name = nullptr;
        std::initializer_list<const char*> argv;
        const char* error = nullptr; // null: taken, the program's to read
    } rows[] = {
        {"port left out",
         {"vandrel", "--com1=/dev/ttyUSB0", "4800", "0"},
         "the COM port is 1 to 4, not 4800; to read /dev/ttyUSB0 on COM1: vandrel "
         "--com1=/dev/ttyUSB0 1 4800 0"},
        {"port left out, more after",
         {"vandrel", "--com1=sim://", "4800", "0", "+1"},
         "the COM port is 1 to 4, not 4800; to read sim:// on COM1: vandrel --com1=sim:// 1 4800 "
         "0 +1"},
        {"two rates: the first is the port",
         {"vandrel", "--com1=sim://", "9600", "4800", "0"},
         "the COM port is 1 to 4, not 9600; to read sim:// on COM1: vandrel --com1=sim:// 1 4800 "
         "0"},
        // The rates the program takes, 50 to 115200, stand for a port left
        // out; another number is a port given wrong.
        {"the lowest rate for the port",
         {"vandrel", "--com1=sim://", "50", "0"},
         "to read sim:// on COM1: vandrel --com1=sim:// 1 50 0"},
        {"the highest rate for the port",
         {"vandrel", "--com1=sim://", "115200", "0"},
         "to read sim:// on COM1: vandrel --com1=sim:// 1 115200 0"},
        {"below the rates: a port",
         {"vandrel", "--com1=sim://", "49", "0"},
         "to read sim:// on COM1: vandrel --com1=sim:// 1 0 0"},
        {"above the rates: a port",
         {"vandrel", "--com1=sim://", "115201", "4800"},
         "to read sim:// on COM1: vandrel --com1=sim:// 1 4800 0"},
        {"port five",
         {"vandrel", "--com1=a.nmea", "5", "9600", "0"},
         "the COM port is 1 to 4, not 5; to read a.nmea on COM1: vandrel --com1=a.nmea 1 9600 0"},
        {"port zero, no offset",
         {"/usr/bin/vandrel", "--com2=sim://", "0", "4800"},
         "the COM port is 1 to 4, not 0; to read sim:// on COM2: vandrel --com2=sim:// 2 4800 0"},
        {"a word for the port",
         {"vandrel", "--com1=sim://", "COM1", "4800", "0"},
         "the COM port is 1 to 4, not COM1; to read sim:// on COM1: vandrel --com1=sim:// 1 4800 "
         "0"},
        {"negative port",
         {"vandrel", "--com1=sim://", "-1", "4800", "0"},
         "the COM port is 1 to 4, not -1; to read sim:// on COM1"},
        {"no arguments, COM2 wired",
         {"vandrel", "--com2=/dev/ttyUSB0"},
         "without arguments the program reads COM1, which no option wires; to read /dev/ttyUSB0 "
         "on COM2: vandrel --com2=/dev/ttyUSB0 2 9600 0"},
        {"another port than the one wired",
         {"vandrel", "--com1=sim://", "2", "4800", "0"},
         "the program reads COM2, which no option wires; to read sim:// on COM1: vandrel "
         "--com1=sim:// 1 4800 0"},
        {"the first of the ports wired, the options kept",
         {"vandrel", "--gnss", "--com4=b.nmea", "3", "--com2=a.nmea", "9600", "--record=x"},
         "the program reads COM3, which no option wires; to read a.nmea on COM2: vandrel --gnss "
         "--com4=b.nmea --com2=a.nmea --record=x 2 9600 0"},
        // Taken.
        {"a wired port", {"vandrel", "--com2=sim://", "2", "4800", "0"}, nullptr},
        {"a wired port, signed", {"vandrel", "--com1=sim://", "+1", "4800"}, nullptr},
        {"no arguments, COM1 wired", {"vandrel", "--com1=sim://"}, nullptr},
        {"one argument: the syntax line", {"vandrel", "--com1=sim://", "4800"}, nullptr},
        {"one argument, COM2 wired", {"vandrel", "--com2=sim://", "1"}, nullptr},
        {"no port option: the program's rules", {"vandrel", "5", "9600", "0"}, nullptr},
        {"no port option, another port", {"vandrel", "--record=x", "2", "9600", "0"}, nullptr},
        {"after --, as written", {"vandrel", "--com1=sim://", "--", "5", "9600", "0"}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Parsed parsed = parse(row.argv);
        if (row.error == nullptr) {
            EXPECT_TRUE(parsed.ok) << parsed.error;
            continue;
        }
        EXPECT_FALSE(parsed.ok);
        EXPECT_NE(parsed.error.find(row.error), std::string::npos) << parsed.error;
    }
}

TEST(HostOptions, Gnss) {
    const struct {
        const char* name;
        std::initializer_list<const char*> argv;
        bool gnss;
        Strings program;
    } rows[] = {
        {"off_by_default", {"vandrel", "1", "9600", "0"}, false, {"vandrel", "1", "9600", "0"}},
        {"among_the_arguments",
         {"vandrel", "1", "--gnss", "9600", "--com1=sim://", "0"},
         true,
         {"vandrel", "1", "9600", "0"}},
        {"twice_is_once", {"vandrel", "--gnss", "--gnss"}, true, {"vandrel"}},
        {"after_double_dash_the_programs",
         {"vandrel", "--", "--gnss"},
         false,
         {"vandrel", "--gnss"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Parsed parsed = parse(row.argv);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.gnss, row.gnss);
        EXPECT_EQ(program_arguments(parsed.options), row.program);
    }
    EXPECT_NE(host_options_help().find("--gnss"), std::string::npos);
}

// The point is the program's to read (fix_reference_parse): the host takes
// its text as it stands, wherever the option is.
TEST(HostOptions, Reference) {
    const struct {
        const char* name;
        std::initializer_list<const char*> argv;
        bool given;
        const char* text;
        Strings program;
    } rows[] = {
        {"none_by_default",
         {"vandrel", "1", "9600", "0"},
         false,
         "",
         {"vandrel", "1", "9600", "0"}},
        {"among_the_arguments",
         {"vandrel", "1", "--reference=-33.9,18.4,12", "9600", "0"},
         true,
         "-33.9,18.4,12",
         {"vandrel", "1", "9600", "0"}},
        {"bad_text_is_the_programs_to_refuse",
         {"vandrel", "--reference=52.1N,4.3E"},
         true,
         "52.1N,4.3E",
         {"vandrel"}},
        {"after_double_dash_the_programs",
         {"vandrel", "--", "--reference=1,2"},
         false,
         "",
         {"vandrel", "--reference=1,2"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Parsed parsed = parse(row.argv);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.reference_given, row.given);
        EXPECT_EQ(parsed.options.reference, row.text);
        EXPECT_EQ(program_arguments(parsed.options), row.program);
    }
    EXPECT_NE(host_options_help().find("--reference=LAT,LON[,ALT]"), std::string::npos);
}

TEST(HostOptions, EveryExampleInTheHelpIsASource) {
    const std::string help = host_options_help();
    for (const char* example : {"/dev/ttyUSB0", "capture.nmea", "tcp://192.168.1.20:10110",
                                "gpsd://localhost", "gpsd://[::1]:2947", "sim://"}) {
        SCOPED_TRACE(example);
        EXPECT_NE(help.find(example), std::string::npos);
        std::string error;
        EXPECT_NE(make_source(example, &error), nullptr) << error;
    }
    // The whole command lines it shows are taken as they stand.
    for (const char* line :
         {"vandrel --com1=/dev/ttyUSB0 1 4800 0", "vandrel --com1=sim:// 1 9600 0"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(help.find(std::string("  ") + line + "  "), std::string::npos);
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        HostOptions options;
        std::string error;
        EXPECT_TRUE(
            host_options_parse(static_cast<int>(words.size()), argv.data(), &options, &error))
            << error;
    }
    EXPECT_EQ(help.rfind("Usage: vandrel [--comN=SOURCE]... [--record=FILE] [--gnss]\n"
                         "               [--reference=LAT,LON[,ALT]] [COM_port baudrate "
                         "timezone_offset]\n",
                         0),
              0U);
    // Each line fits a terminal of 80 columns.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LT(line.size(), 80U) << line;
    }
}

} // namespace
