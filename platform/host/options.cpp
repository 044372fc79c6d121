#include "platform/host/options.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/host/sources/source.h"

namespace {

// An option's name and, after '=', its value; `has_value` tells "--x=" (an
// empty value) from "--x".
struct OptionText {
    std::string_view name;
    std::string_view value;
    bool has_value;
};

OptionText split_option(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return {argument, {}, false};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1), true};
}

// The port's number for "--com1" and on, else 0.
static_assert(kComPortCount <= 9, "one digit names a port");
int com_of(std::string_view name) {
    if (name.size() == 6 && name.substr(0, 5) == "--com" && name[5] >= '1' &&
        name[5] < '1' + kComPortCount) {
        return name[5] - '0';
    }
    return 0;
}

// The command that was meant: the program's name, the host options as given
// (and `extra` after them), then the program's arguments `program`, with the
// baud rate and the offset that the program needs after the port.
std::string meant_command(const HostOptions& parsed,
                          const std::vector<std::string_view>& host_arguments,
                          const std::string& extra, std::vector<std::string> program) {
    std::string name(parsed.program_argv[0] != nullptr ? parsed.program_argv[0] : "vandrel");
    name = name.substr(name.find_last_of('/') + 1);
    std::string command = name;
    for (const std::string_view argument : host_arguments) {
        command += " ";
        command += argument;
    }
    command += extra;
    if (program.size() == 1) {
        program.emplace_back("9600");
    }
    if (program.size() == 2) {
        program.emplace_back("0");
    }
    for (const std::string& argument : program) {
        command += " " + argument;
    }
    return command;
}

// The program's arguments after its name.
std::vector<std::string> program_arguments(const HostOptions& parsed, std::size_t from = 1) {
    std::vector<std::string> arguments;
    for (std::size_t i = from; i < parsed.program_argv.size(); ++i) {
        arguments.emplace_back(parsed.program_argv[i]);
    }
    return arguments;
}

// The program takes a COM port number first; a device path or a source
// there (vandrel /dev/ttyUSB0 4800 0) would run on COM1's default device
// and show "COM0". Says what the user meant instead: the host options as
// given, the source on the first port left free, that port's number, and
// the rest of the line.
bool source_where_the_port_goes(const HostOptions& parsed,
                                const std::vector<std::string_view>& host_arguments,
                                std::string* error) {
    if (parsed.program_argv.size() < 2) {
        return true;
    }
    const std::string_view first = parsed.program_argv[1];
    if (first.find('/') == std::string_view::npos) {
        return true; // a number, or a word that converts to 0 as the program reads it
    }
    int com = 1;
    while (com < kComPortCount && parsed.com_chosen[static_cast<std::size_t>(com - 1)]) {
        ++com;
    }
    std::vector<std::string> program = program_arguments(parsed, 2);
    program.insert(program.begin(), std::to_string(com));
    const std::string command = meant_command(
        parsed, host_arguments, " --com" + std::to_string(com) + "=" + std::string(first), program);
    *error = std::string(first) + " stands where the COM port number goes; to read it on COM" +
             std::to_string(com) + ": " + command;
    return false;
}

// A number argument as the program reads it: strtol's decimal number,
// brought into 32 bits; 0 for a text that begins with none.
std::int32_t program_number(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// The rates the program takes.
bool is_baud_rate(const char* text) {
    const std::int32_t rate = program_number(text);
    return rate >= 50 && rate <= 115200;
}

// With a --comN option, the program is plainly meant to read a port that
// an option wires. A COM number outside the PC's ports (vandrel --com1=/dev/ttyUSB0
// 4800 0: COM4800, run on COM1's default device at 9600 baud) or a port no
// option wires (vandrel --com2=/dev/ttyUSB0: COM1, /dev/ttyS0) would run on
// a device nobody named. Says the command meant: the first wired port's
// number in place of the one given, or before the baud rate where the
// number was left out. One argument stays the program's syntax line.
bool port_the_options_wire(const HostOptions& parsed,
                           const std::vector<std::string_view>& host_arguments,
                           std::string* error) {
    int wired = 0;
    for (int com = kComPortCount; com >= 1; --com) {
        if (parsed.com_chosen[static_cast<std::size_t>(com - 1)]) {
            wired = com;
        }
    }
    const std::size_t count = parsed.program_argv.size() - 1; // the program's own arguments
    if (wired == 0 || count == 1) {
        return true;
    }
    const std::int32_t com = count == 0 ? 1 : program_number(parsed.program_argv[1]);
    if (com >= 1 && com <= kComPortCount && parsed.com_chosen[static_cast<std::size_t>(com - 1)]) {
        return true;
    }
    std::vector<std::string> program = program_arguments(parsed);
    std::string what;
    if (count == 0) {
        what = "without arguments the program reads COM1, which no option wires";
    } else if (com < 1 || com > kComPortCount) {
        what = "the COM port is 1 to " + std::to_string(kComPortCount) + ", not " + program.front();
        // "4800 0": the port was left out, and the rate stands in its place.
        if (is_baud_rate(parsed.program_argv[1]) &&
            (count == 2 || !is_baud_rate(parsed.program_argv[2]))) {
            program.insert(program.begin(), "");
        }
    } else {
        what = "the program reads COM" + std::to_string(com) + ", which no option wires";
    }
    if (program.empty()) {
        program.emplace_back();
    }
    program.front() = std::to_string(wired);
    const std::string& source = parsed.com_sources[static_cast<std::size_t>(wired - 1)];
    *error = what + "; to read " + source + " on COM" + std::to_string(wired) + ": " +
             meant_command(parsed, host_arguments, "", program);
    return false;
}

} // namespace

std::array<std::string, kComPortCount> host_default_sources() {
    std::array<std::string, kComPortCount> sources;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sources[i] = "/dev/ttyS" + std::to_string(i);
    }
    return sources;
}

bool host_options_parse(int argc, char* argv[], HostOptions* options, std::string* error) {
    HostOptions parsed;
    std::vector<std::string_view> host_arguments;
    bool record_given = false;
    if (argc > 0) {
        parsed.program_argv.push_back(argv[0]);
    }
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Anything but "--word" is the program's, negative numbers (a time
        // zone of -5) included.
        if (options_ended || argument.substr(0, 2) != "--") {
            parsed.program_argv.push_back(argv[i]);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        host_arguments.push_back(argument);
        const OptionText option = split_option(argument);
        const std::string name(option.name);
        if (const int com = com_of(option.name); com != 0) {
            if (!option.has_value || option.value.empty()) {
                *error = name;
                *error += ": give the source as ";
                *error += name;
                *error += "=SOURCE (see --help)";
                return false;
            }
            if (parsed.com_chosen[com - 1]) {
                *error = name + ": given twice";
                return false;
            }
            std::string reason;
            if (make_source(option.value, &reason) == nullptr) {
                *error = std::string(argument) + ": " + reason;
                return false;
            }
            parsed.com_chosen[com - 1] = true;
            parsed.com_sources[com - 1] = std::string(option.value);
        } else if (option.name == "--record") {
            if (!option.has_value || option.value.empty()) {
                *error = "--record: give the file as --record=FILE";
                return false;
            }
            if (record_given) {
                *error = "--record: given twice";
                return false;
            }
            record_given = true;
            parsed.record_path = std::string(option.value);
        } else if (option.name == "--reference") {
            if (!option.has_value || option.value.empty()) {
                *error = "--reference: give the point as --reference=LAT,LON or "
                         "--reference=LAT,LON,ALT";
                return false;
            }
            if (parsed.reference_given) {
                *error = "--reference: given twice";
                return false;
            }
            parsed.reference_given = true;
            parsed.reference = std::string(option.value);
        } else if (option.name == "--gnss") {
            if (option.has_value) {
                *error = "--gnss: takes no value";
                return false;
            }
            parsed.gnss = true;
        } else if (option.name == "--help" || option.name == "--version") {
            if (option.has_value) {
                *error = name + ": takes no value";
                return false;
            }
            (option.name == "--help" ? parsed.help : parsed.version) = true;
        } else {
            *error = "unknown option " + name + " (see --help)";
            return false;
        }
    }
    // After "--" the arguments are the program's, whatever they look like.
    if (!options_ended && (!source_where_the_port_goes(parsed, host_arguments, error) ||
                           !port_the_options_wire(parsed, host_arguments, error))) {
        return false;
    }
    parsed.program_argv.push_back(nullptr);
    *options = std::move(parsed);
    return true;
}

std::string host_options_help() {
    const std::string last = std::to_string(kComPortCount);
    return "Usage: vandrel [--comN=SOURCE]... [--record=FILE] [--gnss]\n"
           "               [--reference=LAT,LON[,ALT]] [COM_port baudrate timezone_offset]\n"
           "Host options, taken off before the program reads its arguments:\n"
           "  --comN=SOURCE  what the serial line of COMN (N is 1 to " +
           last +
           ") is wired to;\n"
           "                 by default COM1 to COM" +
           last + " are /dev/ttyS0 to /dev/ttyS" + std::to_string(kComPortCount - 1) +
           "\n"
           "  --record=FILE  append every byte received on the serial lines to FILE\n"
           "  --gnss         a receiver that combines GPS with other systems: time,\n"
           "                 position and fix from any talker ($GNRMC, $GNGGA, ...), the\n"
           "                 dilutions and the GPS satellites used from $GNGSA too; the\n"
           "                 satellite chart stays GPS L1\n"
           "  --reference=LAT,LON[,ALT]\n"
           "                 a known point, in decimal degrees (south and west negative)\n"
           "                 and metres above mean sea level: the fix page (F4) takes\n"
           "                 its figures against it instead of the mean, and adds the\n"
           "                 share of fixes within 1, 2, 5 and 10 m\n"
           "  --help         show this help\n"
           "  --version      show the version\n"
           "  --             end of the host options\n"
           "SOURCE is one of:\n"
           "  /dev/ttyUSB0               a serial device, at the speed and format the\n"
           "                             program sets (also /dev/serial/by-id/... or a pty)\n"
           "  capture.nmea               a file of NMEA, replayed at the line's speed\n"
           "  tcp://192.168.1.20:10110   an NMEA stream over TCP ([IPv6]:PORT too)\n"
           "  gpsd://localhost           the NMEA that gpsd relays (port 2947 unless\n"
           "                             given, as in gpsd://[::1]:2947)\n"
           "  sim://                     the built-in simulated receiver\n"
           "Examples:\n"
           "  vandrel --com1=/dev/ttyUSB0 1 4800 0   a USB receiver on COM1, 4800 baud\n"
           "  vandrel --com1=sim:// 1 9600 0         the simulated receiver on COM1\n"
           "The program's own arguments, as it writes them when given one alone:\n";
}
