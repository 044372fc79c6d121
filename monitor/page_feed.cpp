#include "monitor/page_feed.h"

#include <atomic>

#include "monitor/fix_watch.h"
#include "monitor/line_statistics.h"
#include "platform/platform.h"
#include "serial/line_assembler.h"
#include "serial/serial_driver.h"

void page_feed_pass() {
    if (!fix_watch.first_fix.line_started &&
        serial_bytes_read.load(std::memory_order_relaxed) != 0) {
        fix_watch_line_started(bios_ticks());
    }
}

void page_feed_line(NmeaResult result) {
    const std::uint32_t tick = bios_ticks();
    line_stats_take(&line_statistics, result, sentence_buffer.work, tick);
    line_stats_characters(&line_statistics, serial_bytes_read.load(std::memory_order_relaxed),
                          tick);
    fix_watch_take(result, sentence_buffer.work, tick);
}
