// The host's own command-line options, which say what the PC's serial lines
// are wired to. They are taken off the command line before the program's
// entry sees it, so the program's own rules apply to what is left.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/pc/com_ports.h"

// What COM port n is wired to unless --comN says: /dev/ttyS(n - 1), the
// port's serial device as Linux numbers them.
std::array<std::string, kComPortCount> host_default_sources();

struct HostOptions {
    // SOURCE of each COM port (see make_source), from COM1 on.
    std::array<std::string, kComPortCount> com_sources = host_default_sources();
    std::array<bool, kComPortCount> com_chosen{}; // given with --comN, not the default
    std::string record_path;                      // empty: no recording
    // --gnss: the decoder also takes the sentences of other talkers than GP
    // (nmea_settings.gnss).
    bool gnss = false;
    // --reference=LAT,LON[,ALT] as given, for the program to read: the fix
    // page's figures against that point.
    bool reference_given = false;
    std::string reference;
    bool help = false;
    bool version = false;
    // argv[0] and the program's own arguments in their order, then a null
    // pointer as argv ends: hand program_argc() and program_argv.data() on.
    std::vector<char*> program_argv;

    int program_argc() const { return static_cast<int>(program_argv.size()) - 1; }
};

// Takes the host options (--com1=SOURCE to --com4=SOURCE, --record=FILE,
// --gnss, --reference=LAT,LON[,ALT], --help, --version) out of argv; "--" ends them, and everything
// after it is the program's. Every SOURCE is checked with make_source. False with *error set (one
// line, naming the option) for an unknown or malformed option.
bool host_options_parse(int argc, char* argv[], HostOptions* options, std::string* error);

// For --help: the usage with the host options, the options, the sources
// (one example of each) and examples of whole command lines; the program's
// own syntax line follows it.
std::string host_options_help();
