#include <atomic>
#include <cstdint>

#include "monitor/hint_row.h"
#include "monitor/line_watch.h"
#include "monitor/main_loop.h"
#include "monitor/monitor_state.h"
#include "monitor/page_feed.h"
#include "monitor/pages.h"
#include "monitor/serial_config.h"
#include "nmea/nmea.h"
#include "platform/platform.h"
#include "serial/line_assembler.h"
#include "serial/serial_driver.h"

namespace {

constexpr std::int32_t kKeyEsc = 27;
constexpr std::int32_t kKeyToggleFormat = 'd';
constexpr std::int32_t kKeyOffsetUp = '+';
constexpr std::int32_t kKeyOffsetDown = '-';
// The keys step the offset one hour at a time within -23 to +23.
constexpr std::int8_t kOffsetStepUpLimit = 22;
constexpr std::int8_t kOffsetStepDownLimit = -22;
constexpr std::int32_t kLinesPerRedraw = 8;
// A tick at most this far behind `now` has come (the count wraps).
constexpr std::uint32_t kTicksAhead = 0x80000000U;
constexpr std::uint16_t kMsr = 6;
constexpr std::uint8_t kMsrDsr = 0x20;

// At most one command per pass. A '+' or '-' refused at its bound stays in
// last_key and is tried again on every pass until another key replaces it.
void do_command() {
    MonitorState& m = monitor_state;
    if (m.last_key == 0) {
        return;
    }
    if (m.last_key == kKeyToggleFormat) {
        m.last_key = 0;
        m.dms_mode = m.dms_mode == 0 ? 1 : 0;
    } else if (m.last_key == kKeyOffsetUp) {
        if (m.tz_offset <= kOffsetStepUpLimit) {
            ++m.tz_offset;
            m.last_key = 0;
        }
    } else if (m.last_key == kKeyOffsetDown) {
        if (m.tz_offset >= kOffsetStepDownLimit) {
            --m.tz_offset;
            m.last_key = 0;
        }
    }
}

void redraw() {
    page_redraw();
    line_watch_redrawn(line_watch);
}

// One line to the decoder, and what became of it to the line's watch and to
// the counts of the fix and line pages: a sentence of another talker turned
// away is counted by the decoder, and its talker is the line's second and
// third characters.
void take_line() {
    const std::uint32_t others = nmea_other_talker_sentences;
    const NmeaResult result = nmea_decode(sentence_buffer);
    const bool other_talker = nmea_other_talker_sentences != others;
    const auto* work = reinterpret_cast<const char*>(sentence_buffer.work);
    line_watch_line(line_watch, result, other_talker, work + 1);
    page_feed_line(result);
}

// What the program sees of its line in this pass: new bytes, or, when none
// came, the modem status (which the processor wakes for when it changes).
// True when bytes came.
bool look_at_the_line(std::uint32_t now) {
    LineWatch& w = line_watch;
    if (line_watch_bytes(w, serial_bytes_read.load(std::memory_order_relaxed), now)) {
        return true;
    }
    const auto msr_port = static_cast<std::uint16_t>(serial_config.io_base + kMsr);
    line_watch_dsr(w, (port_in(msr_port) & kMsrDsr) != 0);
    return false;
}

// After the pass's line: the idle redraw and the redraw of a page whose
// figures move on with the clock, then, when anything they hang on changed,
// the hint row and the tick to wait for (the nearer of the line's and the
// page's), asked of the timer when it changes. A busy line's pass, a byte
// within the same tick, costs the three tests.
void act_on_the_line(std::uint32_t now, bool bytes_came) {
    LineWatch& w = line_watch;
    // Bytes in this pass put the line's last byte at `now`: no idle redraw.
    if (!bytes_came && line_watch_idle_redraw_due(w, now)) {
        redraw();
    }
    std::uint32_t page_tick = 0;
    if (page_clock_tick(&page_tick) && now - page_tick < kTicksAhead) {
        redraw();
    }
    if (!line_watch_take_news(w, now)) {
        return;
    }
    hint_row_show(line_watch_hint(w, now, nmea_settings.gnss));
    WakeTick wake = line_watch_deadline(w, now);
    if (page_clock_tick(&page_tick) && (!wake.wanted || page_tick - now < wake.tick - now)) {
        wake = WakeTick{true, page_tick};
    }
    if (wake.wanted && (!w.wake_asked || wake.tick != w.wake_tick)) {
        w.wake_asked = true;
        w.wake_tick = wake.tick;
        timer_wake_at(wake.tick);
    }
}

} // namespace

bool monitor_loop_pass() {
    MonitorState& m = monitor_state;
    if (key_available() != 0) {
        // A page key is taken when it is read: it never becomes last_key, so
        // the commands below see the keys as they would without pages, and a
        // '+' or '-' refused at its bound stays pending across a page change.
        const int key = key_read();
        const std::uint32_t shown = page_state.shown_count;
        if (page_key(key)) {
            // Showing a page clears the whole screen, the hint row too,
            // which this pass writes again; the key of the page shown and a
            // page's own key clear nothing. Either may move the page's clock.
            if (page_state.shown_count != shown) {
                hint_row_cleared();
            }
            line_watch.news = true;
        } else {
            m.last_key = key;
        }
    }
    do_command();
    page_feed_pass();

    const std::uint32_t now = bios_ticks();
    const bool bytes_came = look_at_the_line(now);
    if (line_ready.load(std::memory_order_acquire) != 0) {
        // Rejected lines count too: the result does not change the loop.
        take_line();
        // Counted in unsigned arithmetic: after 2^31 lines the count wraps
        // instead of overflowing, and 2^32 being a multiple of 8 keeps the
        // redraw on every eighth line.
        m.sentence_count =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(m.sentence_count) + 1U);
        if (m.sentence_count % kLinesPerRedraw == 0) {
            redraw();
        }
    }
    act_on_the_line(now, bytes_came);
    return m.last_key == kKeyEsc;
}

int monitor_leave() {
    page_leave();
    hint_row_leave();
    console_goto(1, 23);
    console_set_cursor(2);
    return 0;
}
