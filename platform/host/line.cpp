#include "platform/host/line.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/host/notes.h"
#include "platform/host/recording.h"
#include "platform/host/reopener.h"
#include "platform/pc/devices_lock.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"

namespace {

using Clock = LineClock;

// A busy line needs the processor at most once a stretch; each character
// still comes off the line at its time or at most a stretch later. A
// processor wake costs far more than the few characters of a stretch, and a
// stretch is far below what a user can see.
constexpr auto kStretch = std::chrono::milliseconds(20);
// What a line holds of what its source delivered: a few seconds of a busy
// line at 9600 baud, a third of a second at 115200.
constexpr std::size_t kQueueSize = 4096;
static_assert((kQueueSize & (kQueueSize - 1)) == 0, "the ring wraps by a mask");
// A stream's rate is taken over windows this long.
constexpr auto kRateWindow = std::chrono::seconds(2);
// A source's modem inputs (a serial device's are an ioctl) are read when the
// processor wakes anyway, at most this often.
constexpr auto kModemReadSpacing = std::chrono::seconds(1);

// The program programmed a UART since the last halt: settings to give, and
// perhaps a source to open.
bool settle_wanted = false;
// Some line's modem inputs changed and its UART has not been told yet.
bool modem_news = false;

// A source's modem inputs at their MSR bits.
std::uint8_t msr_bits(const ModemInputs& in) {
    return static_cast<std::uint8_t>((in.cts ? kMsrCts : 0) | (in.dsr ? kMsrDsr : 0) |
                                     (in.ri ? kMsrRi : 0) | (in.dcd ? kMsrDcd : 0));
}

enum class State {
    unwired,      // nothing attached
    unprogrammed, // attached; the program has not programmed the UART yet
    to_open,      // programmed: the source is opened at the next halt
    open,
    lost, // the reopening thread has the source
};

class Line final : public UartLine {
  public:
    int com = 0;
    State state = State::unwired;
    std::unique_ptr<Source> source;
    std::string given;  // the source's name, for messages, also while it is away
    bool chosen = true; // by the user, not the port's default
    LineTiming timing = LineTiming::serial;

    // The program's settings, noted in its port access and handed to the
    // source when the processor halts.
    std::uint16_t divisor = 0;
    std::uint8_t lcr = 0x03;
    std::uint8_t mcr = 0;
    bool format_pending = false;
    bool modem_pending = false;

    LineSchedule schedule{uart_character_time(0, 0x03), kStretch};
    std::array<std::uint8_t, kQueueSize> queue{};
    std::size_t head = 0;
    std::size_t waiting = 0;

    Clock::time_point read_after{}; // a serial or stream source is not read again before
    Clock::time_point drained{};    // when a read last found the source empty
    bool quiet = false;             // the last read found nothing: wait for the source's descriptor
    int wait_index = -1;
    Backoff backoff{};
    bool data_flowed = false; // since the source was last opened
    // A lost source is a pulled cable: the line held at space, a break,
    // which comes off the line after what the source delivered before.
    // The queue's place for it holds a zero byte; the break is delivered
    // when that place is at the head.
    bool break_queued = false;
    std::size_t break_at = 0;

    // The modem inputs the line drives (MSR bits), and what its UART has of
    // them. A source that is open drives its own; one that is lost drives
    // none, from the break on, as a pulled cable does.
    std::uint8_t modem_inputs = 0;
    std::uint8_t modem_told = 0;
    Clock::time_point modem_read_after{};

    // A stream's rate, against what the programmed line carries.
    Clock::time_point window_start{};
    std::size_t window_bytes = 0;
    double peak_rate = 0; // bytes a second

    void line_settings(std::uint16_t new_divisor, std::uint8_t new_lcr) override {
        divisor = new_divisor;
        lcr = new_lcr;
        format_pending = true;
        schedule.character = uart_character_time(new_divisor, new_lcr);
        if (state == State::unprogrammed) {
            state = State::to_open;
        }
        settle_wanted = true;
    }

    void modem_lines(std::uint8_t new_mcr) override {
        mcr = new_mcr;
        modem_pending = true;
        settle_wanted = true;
    }

    void apply_settings(bool all) {
        if (format_pending || all) {
            source->set_format(line_format_from_lcr(divisor, lcr));
        }
        if (modem_pending || all) {
            source->set_modem_lines((mcr & kMcrDtr) != 0, (mcr & kMcrRts) != 0);
        }
        format_pending = false;
        modem_pending = false;
    }

    void drive_modem_inputs(std::uint8_t inputs) {
        modem_inputs = inputs;
        if (inputs != modem_told) {
            modem_news = true;
        }
    }

    void read_modem_inputs(Clock::time_point now) {
        drive_modem_inputs(msr_bits(source->modem_inputs()));
        modem_read_after = now + kModemReadSpacing;
    }

    void opened(Clock::time_point now) {
        state = State::open;
        apply_settings(true);
        quiet = false;
        read_after = now;
        drained = now;
        data_flowed = false;
        read_modem_inputs(now);
    }

    void lose(Clock::time_point now) {
        source->close();
        backoff = backoff_after_loss(backoff, data_flowed);
        reopener_take(com, std::move(source), backoff);
        state = State::lost;
        if (!break_queued && waiting < kQueueSize) {
            break_at = (head + waiting) % kQueueSize;
            break_queued = true;
            queue[break_at] = 0x00;
            arrive(now, 1);
        } else {
            drive_modem_inputs(0);
        }
    }

    // The source is back, a cable put back. The receiver never stopped
    // talking, and on a real line it comes back in the middle of what it
    // sends: the rest of that sentence ends with its CR LF, which closes
    // the line the loss cut, and the first whole sentence after it starts
    // clean. A source that comes back starts a sentence of its own (a new
    // connection, a receiver that started again), so the line brings the
    // line end of the one it would have been in the middle of.
    void returned(Clock::time_point now) {
        opened(now);
        for (const std::uint8_t byte : {std::uint8_t{'\r'}, std::uint8_t{'\n'}}) {
            if (waiting < kQueueSize) {
                queue[(head + waiting) % kQueueSize] = byte;
                arrive(now, 1);
            }
        }
    }

    // `count` bytes joined the queue at its tail.
    void arrive(Clock::time_point now, std::size_t count) {
        schedule_arrival(schedule, now, waiting, count, timing, drained);
        waiting += count;
    }

    bool read_due(const WaitSet& waited, Clock::time_point now) const {
        if (waiting == kQueueSize) {
            return false;
        }
        if (timing == LineTiming::ahead) {
            return schedule_wanted(schedule, waiting) > 0 && (!quiet || waited.ready(wait_index));
        }
        return quiet ? waited.ready(wait_index) : now >= read_after;
    }

    void read_source(Clock::time_point now) {
        std::size_t room = kQueueSize - waiting;
        if (timing == LineTiming::ahead) {
            room = std::min(room, schedule_wanted(schedule, waiting));
        }
        // Into the free part of the ring that follows its tail; an empty
        // ring starts again at its beginning, so that a read is never cut
        // short at the ring's end while the rest of it is free (the bytes
        // beyond would wait a stretch for the next read).
        if (waiting == 0) {
            head = 0;
        }
        const std::size_t tail = (head + waiting) % kQueueSize;
        room = std::min(room, kQueueSize - tail);
        const long n = source->read(std::span<std::uint8_t>(queue.data() + tail, room));
        if (n == kSourceLost) {
            lose(now);
            return;
        }
        if (n == 0) {
            quiet = true;
            drained = now;
            return;
        }
        const auto count = static_cast<std::size_t>(n);
        schedule_arrival(schedule, now, waiting, count, timing, drained);
        if (count < room) {
            drained = now; // all there was
        }
        waiting += count;
        quiet = false;
        data_flowed = true;
        read_after = now + kStretch;
        if (timing == LineTiming::stream) {
            measure_rate(now, count);
        }
    }

    // A window holds the reads from its first on; the read that ends it
    // begins the next, as its bytes came after the window's time. (Counted
    // in, they would make a stream that comes in bursts once a second one
    // burst faster than it is.)
    void measure_rate(Clock::time_point now, std::size_t count) {
        const auto elapsed = now - window_start;
        if (window_bytes > 0 && elapsed >= kRateWindow) {
            const double seconds = std::chrono::duration<double>(elapsed).count();
            peak_rate = std::max(peak_rate, static_cast<double>(window_bytes) / seconds);
            window_bytes = 0;
        }
        if (window_bytes == 0) {
            window_start = now;
        }
        window_bytes += count;
    }
};

std::array<Line, kComPortCount> lines;
// The lines attached, in COM order; the hand-over looks at these only.
std::array<Line*, kComPortCount> attached{};
std::size_t attached_count = 0;
std::size_t next_line = 0; // the attached line served first at the next hand-over

// Of the rates that a PC's UART can be set to exactly, the one that carries
// `rate` bytes a second.
std::string rate_that_carries(double rate, const LineFormat& format) {
    static constexpr unsigned kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    const int bits = line_bits_per_character(format);
    for (const unsigned baud : kRates) {
        if (static_cast<double>(baud) / bits >= rate) {
            return std::to_string(baud) + " baud or more would carry it";
        }
    }
    return "no baud rate up to 115200 carries it";
}

} // namespace

void line_attach(int com, std::unique_ptr<Source> source, bool chosen) {
    Line& line = lines[static_cast<std::size_t>(com - 1)];
    const DevicesHeld held;
    uart_connect(com, nullptr);
    line = Line{};
    line.com = com;
    line.given = source->name();
    line.chosen = chosen;
    line.timing = source->timing();
    line.source = std::move(source);
    line.state = State::unprogrammed;
    uart_connect(com, &line);
    attached_count = 0;
    for (Line& l : lines) {
        if (l.state != State::unwired) {
            attached[attached_count++] = &l;
        }
    }
    next_line = 0;
}

bool lines_unsettled() {
    return settle_wanted;
}

std::string lines_settle(LineClock::time_point now) {
    if (!settle_wanted) {
        return {};
    }
    settle_wanted = false;
    for (Line& line : lines) {
        if (line.state == State::to_open) {
            std::string reason = line.source->open();
            if (!reason.empty()) {
                for (std::size_t at = reason.find("--comN="); at != std::string::npos;
                     at = reason.find("--comN=", at)) {
                    reason.replace(at + 5, 1, std::to_string(line.com));
                }
                std::string message = "COM" + std::to_string(line.com);
                if (line.chosen) {
                    message += " (" + line.given + "): ";
                    message += reason;
                    return message;
                }
                message += " is wired to its default, " + line.given + ": ";
                message += reason;
                message += "; give its receiver with --com" + std::to_string(line.com);
                message += "=SOURCE (see --help)";
                return message;
            }
            line.opened(now);
        } else if (line.state == State::open && (line.format_pending || line.modem_pending)) {
            line.apply_settings(false);
            line.quiet = false; // a tty that cannot take the settings reports a loss
            line.read_after = now;
        }
    }
    return {};
}

void lines_read(LineClock::time_point now, const WaitSet& waited) {
    for (Line& line : lines) {
        if (line.state == State::lost) {
            if (auto source = reopener_give_back(line.com, &line.backoff)) {
                line.source = std::move(source);
                line.returned(now);
            }
        }
        if (line.state == State::open && line.read_due(waited, now)) {
            line.read_source(now);
        }
        if (line.state == State::open && now >= line.modem_read_after) {
            line.read_modem_inputs(now);
        }
        line.wait_index = -1;
    }
}

namespace {

// The break a lost source left, into the UART in its place among the
// characters. Out of the way of the characters' own path.
[[gnu::noinline]] void hand_over_break(Line& line, LineClock::time_point now) {
    line.break_queued = false;
    pc_receive_break(line.com, now);
    // The cable's modem lines go with it, once the UART has taken what came
    // before; unless the source is back already.
    if (line.state == State::lost) {
        line.drive_modem_inputs(0);
    }
}

// One character off `line` (the attached line at `index`) to its UART.
bool hand_over_from(Line& line, std::size_t index, LineClock::time_point now) {
    const std::uint8_t byte = line.queue[line.head];
    const bool a_break = line.break_queued && line.head == line.break_at;
    line.head = (line.head + 1) & (kQueueSize - 1);
    --line.waiting;
    recording_append(byte);
    next_line = index + 1;
    if (a_break) [[unlikely]] {
        hand_over_break(line, now);
    } else {
        pc_receive_character(line.com, byte, now);
    }
    return true;
}

// The UARTs' own time, once no character is due: the FIFO's time-out, the
// transmitter.
[[gnu::noinline]] bool bring_uarts_up(LineClock::time_point now) {
    for (std::size_t i = 0; i < attached_count; ++i) {
        const int com = attached[i]->com;
        if (uart_deadline(com) <= now) {
            pc_advance_uart(com, now);
            return true;
        }
    }
    return false;
}

// The modem inputs that changed, to their UARTs: a wake of the processor of
// its own, since the program has nothing else to learn of them by.
[[gnu::noinline]] bool tell_modem_news() {
    modem_news = false;
    for (std::size_t i = 0; i < attached_count; ++i) {
        Line& line = *attached[i];
        if (line.modem_inputs != line.modem_told) {
            line.modem_told = line.modem_inputs;
            pc_set_modem_inputs(line.com, line.modem_inputs);
        }
    }
    return true;
}

} // namespace

bool lines_hand_over(LineClock::time_point now) {
    if (modem_news) [[unlikely]] {
        return tell_modem_news();
    }
    std::size_t index = next_line;
    for (std::size_t i = 0; i < attached_count; ++i, ++index) {
        if (index == attached_count) {
            index = 0;
        }
        Line& line = *attached[index];
        if (line.waiting > 0 &&
            schedule_step(line.schedule, now, line.waiting, line.timing).hand_over) {
            return hand_over_from(line, index, now);
        }
    }
    return bring_uarts_up(now);
}

LineClock::time_point lines_prepare_wait(LineClock::time_point now, WaitSet& set) {
    auto wake = Clock::time_point::max();
    for (Line& line : lines) {
        if (line.waiting > 0) {
            wake =
                std::min(wake, schedule_step(line.schedule, now, line.waiting, line.timing).wake);
        }
        if (line.state != State::unwired) {
            wake = std::min(wake, uart_deadline(line.com));
        }
        if (line.state != State::open || line.waiting == kQueueSize) {
            continue;
        }
        if (line.quiet) {
            if (line.timing != LineTiming::ahead ||
                schedule_wanted(line.schedule, line.waiting) > 0) {
                line.wait_index = set.add(line.source->wait_fd());
            }
        } else if (line.timing != LineTiming::ahead) {
            wake = std::min(wake, line.read_after);
        }
    }
    return wake;
}

void lines_stop() {
    for (Line& line : lines) {
        if (line.source) {
            line.source->close();
        }
    }
    reopener_stop();
    for (Line& line : lines) {
        if (line.timing == LineTiming::stream && line.state != State::unwired) {
            const LineFormat format = line_format_from_lcr(line.divisor, line.lcr);
            const double carried = 1e9 / static_cast<double>(line.schedule.character.count());
            if (line.peak_rate > carried) {
                char text[256];
                std::snprintf(text, sizeof text,
                              "COM%d (%s): the stream brought up to %.0f bytes a second, more "
                              "than %u baud carries (%.0f): %s",
                              line.com, line.given.c_str(), line.peak_rate,
                              115200U / (line.divisor == 0 ? 1U : line.divisor), carried,
                              rate_that_carries(line.peak_rate, format).c_str());
                notes_add(text);
            }
        }
        if (line.state != State::unwired) {
            const DevicesHeld held;
            uart_connect(line.com, nullptr);
        }
        line.source.reset();
        line.state = State::unwired;
    }
    attached_count = 0;
    next_line = 0;
    settle_wanted = false;
    modem_news = false;
}
