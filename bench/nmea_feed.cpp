// Plays a receiver capture into a file or pseudo-terminal the way a 1 Hz
// receiver sends it: one epoch (from one GGA to the next) per second, its
// bytes spaced at the line's rate. The capture is repeated until stopped.
//
//   nmea_feed CAPTURE OUTPUT [BAUD]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: nmea_feed CAPTURE OUTPUT [BAUD]\n");
        return 2;
    }
    const long baud = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 9600;
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::string> epochs(1);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] != '$') {
            continue; // the capture's header, binary packets
        }
        if (line.compare(3, 3, "GGA") == 0 && !epochs.back().empty()) {
            epochs.emplace_back();
        }
        epochs.back() += line + "\r\n";
    }
    const int fd = ::open(argv[2], O_WRONLY | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    const auto byte_time = std::chrono::microseconds(10'000'000 / baud);
    auto second = std::chrono::steady_clock::now();
    for (;;) {
        for (const std::string& epoch : epochs) {
            auto due = second;
            for (char c : epoch) {
                std::this_thread::sleep_until(due);
                if (::write(fd, &c, 1) != 1) {
                    return 0; // the reader went away
                }
                due += byte_time;
            }
            second += std::chrono::seconds(1);
            std::this_thread::sleep_until(second);
        }
    }
}
