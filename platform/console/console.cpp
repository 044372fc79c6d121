#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/console/cp437.h"
#include "platform/console/keyboard.h"
#include "platform/console/video.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kCells = std::size_t{kScreenColumns} * kScreenRows;

// Rows and columns 0-based, both in range.
constexpr std::size_t cell_index(int row, int column) {
    return static_cast<std::size_t>(row) * kScreenColumns + static_cast<std::size_t>(column);
}

struct Video {
    std::array<std::uint8_t, kCells> cells{};
    int column = 0;
    int row = 0;
    std::uint16_t shape = kCursorUnderline;
};

// The CPU thread holds the lock for one operation at a time; the presenter
// only for a copy.
std::mutex video_lock;
Video video = [] {
    Video v;
    v.cells.fill(' ');
    return v;
}();
std::atomic<std::uint32_t> generation{0};
std::atomic<std::uint32_t> change_waiters{0};
std::atomic<int> text_fd{-1};

long futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, timeout, nullptr,
                   0);
}

// Called with the lock held, after every change.
// Sequentially consistent with the waiter's side, so that a waiter that has
// just registered is never missed.
void changed() {
    generation.fetch_add(1);
    if (change_waiters.load() != 0) {
        futex(&generation, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
    }
}

void scroll_up() {
    std::memmove(video.cells.data(), video.cells.data() + kScreenColumns,
                 cell_index(kScreenRows - 1, 0));
    std::memset(video.cells.data() + cell_index(kScreenRows - 1, 0), ' ', kScreenColumns);
}

void next_line() {
    video.column = 0;
    if (++video.row >= kScreenRows) {
        scroll_up();
        video.row = kScreenRows - 1;
    }
}

// The teletype rule of the console: a newline goes to column 1 of the next
// row; every other byte is stored as its glyph and advances the cursor,
// wrapping past column 80; below row 25 the screen scrolls.
void put_byte(std::uint8_t byte) {
    if (byte == '\n') {
        next_line();
        return;
    }
    // A cursor put off screen with console_goto writes at the nearest cell.
    if (video.row < 0) {
        video.row = 0;
    }
    if (video.column < 0) {
        video.column = 0;
    }
    if (video.column >= kScreenColumns) {
        next_line();
    }
    if (video.row >= kScreenRows) {
        scroll_up();
        video.row = kScreenRows - 1;
    }
    video.cells[cell_index(video.row, video.column)] = byte;
    if (++video.column >= kScreenColumns) {
        next_line();
    }
}

void write_text(const char* bytes, std::size_t length) {
    const int fd = text_fd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        // Redirected standard output: the same bytes as UTF-8 text.
        std::string out;
        out.reserve(length * 2);
        for (std::size_t i = 0; i < length; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[i]);
            if (byte == '\n') {
                out.push_back('\n');
                continue;
            }
            char glyph[4];
            out.append(glyph, cp437_to_utf8(byte, glyph));
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break; // a closed pipe loses the text, as on the PC
            }
            done += static_cast<std::size_t>(n);
        }
        return;
    }
    std::lock_guard guard(video_lock);
    for (std::size_t i = 0; i < length; ++i) {
        put_byte(static_cast<std::uint8_t>(bytes[i]));
    }
    changed();
}

constexpr int kKeyRingSize = 16; // as the BIOS's: one slot stays free
std::atomic<int> key_ring[kKeyRingSize];
std::atomic<int> key_head{0}; // next to read, CPU thread
std::atomic<int> key_tail{0}; // next to write, the keyboard's thread

std::atomic<bool> polled{false};
std::atomic<void (*)()> first_poll_hook{nullptr};

// Cheap after the first time: one relaxed load on every poll.
void note_poll() {
    if (polled.load(std::memory_order_relaxed) || polled.exchange(true)) {
        return;
    }
    if (auto* hook = first_poll_hook.load()) {
        hook();
    }
}

bool ring_has_key() {
    return key_head.load(std::memory_order_acquire) != key_tail.load(std::memory_order_acquire);
}

} // namespace

// ---- video memory ----------------------------------------------------------

VideoSnapshot video_snapshot() {
    std::lock_guard guard(video_lock);
    return VideoSnapshot{video.cells, video.column, video.row, video.shape,
                         generation.load(std::memory_order_relaxed)};
}

std::string video_row(int row) {
    if (row < 1 || row > kScreenRows) {
        return std::string();
    }
    std::lock_guard guard(video_lock);
    const auto* start = video.cells.data() + cell_index(row - 1, 0);
    return std::string(reinterpret_cast<const char*>(start), kScreenColumns);
}

void video_reset() {
    std::lock_guard guard(video_lock);
    video.cells.fill(' ');
    video.column = 0;
    video.row = 0;
    video.shape = kCursorUnderline;
    text_fd.store(-1);
    changed();
}

void console_redirect_text(int fd) {
    text_fd.store(fd);
}

bool video_wait_change(std::uint32_t seen, std::chrono::milliseconds timeout) {
    if (generation.load(std::memory_order_acquire) != seen) {
        return true;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    change_waiters.fetch_add(1);
    futex(&generation, FUTEX_WAIT_PRIVATE, seen, &t);
    change_waiters.fetch_sub(1, std::memory_order_acq_rel);
    return generation.load(std::memory_order_acquire) != seen;
}

// ---- console operations ------------------------------------------------------

void console_clear() {
    machine_check_break();
    std::lock_guard guard(video_lock);
    video.cells.fill(' ');
    video.column = 0;
    video.row = 0;
    changed();
}

void console_goto(int column, int row) {
    machine_check_break();
    std::lock_guard guard(video_lock);
    video.column = column - 1;
    video.row = row - 1;
    changed();
}

void console_clear_eol() {
    machine_check_break();
    std::lock_guard guard(video_lock);
    if (video.row < 0 || video.row >= kScreenRows || video.column >= kScreenColumns) {
        return;
    }
    const int from = video.column < 0 ? 0 : video.column;
    std::memset(video.cells.data() + cell_index(video.row, from), ' ',
                static_cast<std::size_t>(kScreenColumns - from));
    changed();
}

void console_set_cursor(int shape) {
    machine_check_break();
    std::lock_guard guard(video_lock);
    video.shape = shape == 0 ? kCursorHidden : shape == 1 ? kCursorBlock : kCursorUnderline;
    changed();
}

void console_write(const char* format, ...) {
    machine_check_break();
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Every byte the format produced counts, the NUL of a %c included, so
    // the length comes from vsnprintf and never from strlen.
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        write_text(small, static_cast<std::size_t>(length));
    } else {
        std::string large(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(large.data(), large.size(), format, again);
        write_text(large.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

void console_write_char(std::uint8_t byte) {
    machine_check_break();
    const char c = static_cast<char>(byte);
    write_text(&c, 1);
}

void console_write_line(const char* text) {
    machine_check_break();
    std::string line(text);
    line.push_back('\n');
    write_text(line.data(), line.size());
}

// ---- keyboard ----------------------------------------------------------------

bool keyboard_push(int code) {
    const int tail = key_tail.load(std::memory_order_relaxed);
    const int next = (tail + 1) % kKeyRingSize;
    if (next == key_head.load(std::memory_order_acquire)) {
        return false;
    }
    key_ring[tail].store(code, std::memory_order_relaxed);
    key_tail.store(next, std::memory_order_release);
    machine_post_event();
    return true;
}

void keyboard_reset() {
    key_head.store(key_tail.load());
    polled.store(false);
}

void keyboard_on_first_poll(void (*hook)()) {
    first_poll_hook.store(hook);
}

bool keyboard_polled() {
    return polled.load();
}

int key_available() {
    machine_check_break();
    note_poll();
    if (ring_has_key()) {
        return 1;
    }
    // Nothing waiting: give the time slice back until something happens, as
    // a DPMI host does for a program that polls the keyboard.
    machine_idle(std::chrono::milliseconds(100));
    machine_check_break();
    return ring_has_key() ? 1 : 0;
}

int key_read() {
    note_poll();
    for (;;) {
        machine_check_break();
        if (ring_has_key()) {
            const int head = key_head.load(std::memory_order_relaxed);
            const int code = key_ring[head].load(std::memory_order_relaxed);
            key_head.store((head + 1) % kKeyRingSize, std::memory_order_release);
            return code;
        }
        machine_idle(std::chrono::milliseconds(100));
    }
}
