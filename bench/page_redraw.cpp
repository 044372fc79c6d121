// What one redraw of each page costs in video memory: the sentences of every
// talker in the captures decoded with the setting gnss, each handed to the
// fix and line pages' counts as the main loop hands it, at the time it takes
// at 9600 baud on the BIOS clock, and after every eighth the redraw of the
// page named by the argument ("status", "sky", "signals", "fix", "line"), as
// the main loop does it. Prints the console operations (each goto, write and
// clear), the characters written and the cells changed, per redraw. Run
// under callgrind with --toggle-collect='page_redraw*' for the instructions
// of the redraws alone.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/capture_sentences.h"
#include "monitor/page_feed.h"
#include "monitor/pages.h"
#include "platform/console/video.h"
#include "platform/pc/bios_timer.h"
#include "platform/platform.h"
#include "serial/serial_driver.h"

namespace {

std::size_t cells_changed(const VideoMemory& before, const VideoMemory& after) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < before.cells.size(); ++i) {
        n += before.cells[i] != after.cells[i] ? 1 : 0;
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const std::string page = argc > 1 && argv[1][0] != '-' ? argv[1] : "status";
    const int key = page == "sky"       ? kKeyF2
                    : page == "signals" ? kKeyF3
                    : page == "fix"     ? kKeyF4
                    : page == "line"    ? kKeyF5
                                        : kKeyF1;
    if (page != "status" && page != "sky" && page != "signals" && page != "fix" && page != "line") {
        std::fprintf(stderr, "usage: %s status|sky|signals|fix|line [--captures=DIR]\n", argv[0]);
        return 2;
    }
    nmea_settings.gnss = true;
    console_clear();
    console_set_cursor(0);
    page_key(key);

    std::vector<SentenceBuffer> sentences = bench::sentences(bench::captures_dir(argc, argv), "$");
    std::size_t redraws = 0;
    std::size_t operations = 0;
    std::size_t changed = 0;
    int count = 0;
    // The BIOS clock moves on by each line's time at 9600 baud (its
    // characters and the CR LF), and the receive handler counts them.
    std::chrono::nanoseconds line_time{0};
    for (SentenceBuffer& sentence : sentences) {
        const std::size_t characters = std::strlen(reinterpret_cast<const char*>(sentence.rx)) + 2;
        line_time += std::chrono::nanoseconds(characters * 10 * 1000000000ULL / 9600);
        bios_timer_set_time(PcTime{} + line_time);
        serial_bytes_read.store(serial_bytes_read.load() + static_cast<std::uint32_t>(characters));
        page_feed_pass();
        // The main loop's hand-over and count; the sentence is the decoder's
        // own copy, as the assembler left it.
        sentence_buffer = sentence;
        page_feed_line(nmea_decode(sentence_buffer));
        if (++count % 8 != 0) {
            continue;
        }
        const VideoMemory before = video_memory;
        page_redraw();
        // Every console operation moves the generation on by one.
        operations += video_memory.generation - before.generation;
        changed += cells_changed(before, video_memory);
        ++redraws;
    }
    std::printf("%s: %zu redraws of %zu sentences, %.1f console operations and %.1f cells "
                "changed per redraw\n",
                page.c_str(), redraws, sentences.size(),
                static_cast<double>(operations) / static_cast<double>(redraws),
                static_cast<double>(changed) / static_cast<double>(redraws));
    return 0;
}
