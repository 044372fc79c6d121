// The GP sentences of the receiver captures in tests/data/captures, each as the line
// assembler would hand it over, for the decoder's benchmarks.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nmea/nmea.h"

#ifndef VANDREL_BENCH_CAPTURES_DIR
#define VANDREL_BENCH_CAPTURES_DIR "captures"
#endif

namespace bench {

inline std::filesystem::path captures_dir(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--captures=", 11) == 0) {
            return argv[i] + 11;
        }
    }
    return VANDREL_BENCH_CAPTURES_DIR;
}

// Every capture's bytes, one after the other, in name order.
inline std::string capture_bytes(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".log") {
            logs.push_back(entry.path());
        }
    }
    std::sort(logs.begin(), logs.end());
    std::string bytes;
    for (const auto& log : logs) {
        std::ifstream in(log, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes += s.str();
    }
    return bytes;
}

// The checksum-valid lines that begin with `start` ("$GP", or "$" for every
// talker), each in the receive half of a buffer of its own, as the line
// assembler leaves it.
inline std::vector<SentenceBuffer> sentences(const std::filesystem::path& dir,
                                             const std::string& start) {
    std::vector<SentenceBuffer> buffers;
    std::istringstream lines(capture_bytes(dir));
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        if (line.rfind(start, 0) != 0 || line.size() < 6 || line.size() > 255 ||
            line[line.size() - 3] != '*') {
            continue;
        }
        const unsigned sum = nmea_checksum(line.c_str(), static_cast<int>(line.size()) - 3);
        if (std::stoul(line.substr(line.size() - 2), nullptr, 16) != sum) {
            continue;
        }
        SentenceBuffer buffer{};
        std::memcpy(buffer.rx, line.c_str(), line.size() + 1);
        buffers.push_back(buffer);
    }
    return buffers;
}

inline std::vector<SentenceBuffer> gp_sentences(const std::filesystem::path& dir) {
    return sentences(dir, "$GP");
}

// The least work the hand-over and the checksum allow: copy the half, free
// it, XOR the characters between '$' and '*', compare with the hex digits.
[[gnu::noinline]] inline bool least_work(SentenceBuffer& buffer) {
    std::memcpy(buffer.work, buffer.rx, sizeof buffer.work);
    line_ready.store(0, std::memory_order_release);
    const std::uint8_t* p = buffer.work + 1;
    std::uint8_t sum = 0;
    while (*p != 0 && *p != '*') {
        sum ^= *p++;
    }
    if (*p != '*') {
        return false;
    }
    auto hex = [](std::uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    return hex(p[1]) * 16 + hex(p[2]) == sum;
}

} // namespace bench
