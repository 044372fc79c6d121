// One pass over the captures for callgrind: decode every GP sentence, do the
// least work on every one, or feed every byte to the line assembler; or
// decode the sentences of every talker, with the setting gnss ("gnss") or
// without it ("all"). Run with --toggle-collect on nmea_decode, least_work
// or rx_accept_byte so that only that function and what it calls is counted.
#include <cstdio>
#include <cstring>

#include "bench/capture_sentences.h"

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "decode";
    const std::filesystem::path dir = bench::captures_dir(argc, argv);
    if (std::strcmp(mode, "assembler") == 0) {
        const std::string bytes = bench::capture_bytes(dir);
        long lines = 0;
        for (char c : bytes) {
            rx_accept_byte(static_cast<std::uint8_t>(c));
            if (line_ready.load(std::memory_order_relaxed) != 0) {
                line_ready.store(0, std::memory_order_relaxed);
                ++lines;
            }
        }
        std::printf("bytes: %zu, lines: %ld\n", bytes.size(), lines);
        return 0;
    }
    const bool every_talker = std::strcmp(mode, "gnss") == 0 || std::strcmp(mode, "all") == 0;
    nmea_settings.gnss = std::strcmp(mode, "gnss") == 0;
    std::vector<SentenceBuffer> sentences =
        every_talker ? bench::sentences(dir, "$") : bench::gp_sentences(dir);
    int accepted = 0;
    for (SentenceBuffer& sentence : sentences) {
        accepted += std::strcmp(mode, "least") == 0 ? bench::least_work(sentence)
                                                    : nmea_decode(sentence) == NMEA_OK;
    }
    std::printf("sentences: %zu, accepted: %d\n", sentences.size(), accepted);
    return 0;
}
