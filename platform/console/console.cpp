// The console operations of platform.h on video memory, the program's
// standard output stream and the BIOS keyboard buffer. Everything here runs
// on the CPU thread and touches plain memory, but for the keyboard ring,
// which the host fills.
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console/keyboard.h"
#include "platform/console/output_stream.h"
#include "platform/console/video.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

VideoMemory video_memory = [] {
    VideoMemory v{};
    v.cells.fill(' ');
    v.cursor_shape = kCursorUnderline;
    return v;
}();

namespace {

// Rows and columns 0-based, both in range.
constexpr std::size_t cell_index(int row, int column) {
    return static_cast<std::size_t>(row) * kScreenColumns + static_cast<std::size_t>(column);
}

void changed() {
    ++video_memory.generation;
}

void scroll_up() {
    auto& cells = video_memory.cells;
    std::memmove(cells.data(), cells.data() + kScreenColumns, cell_index(kScreenRows - 1, 0));
    std::memset(cells.data() + cell_index(kScreenRows - 1, 0), ' ', kScreenColumns);
}

void next_line() {
    video_memory.cursor_column = 0;
    if (++video_memory.cursor_row >= kScreenRows) {
        scroll_up();
        video_memory.cursor_row = kScreenRows - 1;
    }
}

// The teletype rule of the console: a newline goes to column 1 of the next
// row; every other byte is stored as it is and advances the cursor, wrapping
// past column 80; below row 25 the screen scrolls.
void put_byte(std::uint8_t byte) {
    VideoMemory& v = video_memory;
    if (byte == '\n') {
        next_line();
        return;
    }
    // A cursor put off the screen with console_goto writes at the nearest cell.
    if (v.cursor_row < 0) {
        v.cursor_row = 0;
    }
    if (v.cursor_column < 0) {
        v.cursor_column = 0;
    }
    if (v.cursor_column >= kScreenColumns) {
        next_line();
    }
    if (v.cursor_row >= kScreenRows) {
        scroll_up();
        v.cursor_row = kScreenRows - 1;
    }
    v.cells[cell_index(v.cursor_row, v.cursor_column)] = byte;
    if (++v.cursor_column >= kScreenColumns) {
        next_line();
    }
}

// ---- the standard output stream ---------------------------------------------

// Large enough for several screens of text between two halts of the CPU.
constexpr std::size_t kStreamCapacity = 16384;
struct Stream {
    bool on = false;
    StreamSink sink = nullptr;
    std::array<std::uint8_t, kStreamCapacity> bytes{};
    std::size_t length = 0;
};
Stream stream;

void stream_append(const char* bytes, std::size_t length) {
    while (length > 0) {
        if (stream.length == stream.bytes.size()) {
            console_stream_flush();
        }
        const std::size_t room = stream.bytes.size() - stream.length;
        const std::size_t n = length < room ? length : room;
        std::memcpy(stream.bytes.data() + stream.length, bytes, n);
        stream.length += n;
        bytes += n;
        length -= n;
    }
}

void write_text(const char* bytes, std::size_t length) {
    if (stream.on) {
        stream_append(bytes, length);
        return;
    }
    for (std::size_t i = 0; i < length; ++i) {
        put_byte(static_cast<std::uint8_t>(bytes[i]));
    }
    changed();
}

// ---- the keyboard buffer -----------------------------------------------------

constexpr int kKeyRingSize = 16; // as the BIOS's: one slot stays free
std::atomic<int> key_ring[kKeyRingSize];
std::atomic<int> key_head{0}; // next to read, CPU thread
std::atomic<int> key_tail{0}; // next to write, the producer

} // namespace

// ---- video memory --------------------------------------------------------------

std::string video_row(int row) {
    if (row < 1 || row > kScreenRows) {
        return std::string();
    }
    const auto* start = video_memory.cells.data() + cell_index(row - 1, 0);
    return std::string(reinterpret_cast<const char*>(start), kScreenColumns);
}

void video_reset() {
    video_memory.cells.fill(' ');
    video_memory.cursor_column = 0;
    video_memory.cursor_row = 0;
    video_memory.cursor_shape = kCursorUnderline;
    stream.on = false;
    stream.length = 0;
    changed();
}

void console_output_to_stream(bool on) {
    stream.on = on;
}

bool console_output_streamed() {
    return stream.on;
}

void console_stream_set_sink(StreamSink sink) {
    stream.sink = sink;
}

void console_stream_flush() {
    if (stream.length > 0 && stream.sink != nullptr) {
        stream.sink(std::span<const std::uint8_t>(stream.bytes.data(), stream.length));
    }
    stream.length = 0;
}

// ---- console operations ------------------------------------------------------

void console_clear() {
    machine_check_break();
    video_memory.cells.fill(' ');
    video_memory.cursor_column = 0;
    video_memory.cursor_row = 0;
    changed();
}

void console_goto(int column, int row) {
    machine_check_break();
    video_memory.cursor_column = column - 1;
    video_memory.cursor_row = row - 1;
    changed();
}

void console_clear_eol() {
    machine_check_break();
    const VideoMemory& v = video_memory;
    if (v.cursor_row < 0 || v.cursor_row >= kScreenRows || v.cursor_column >= kScreenColumns) {
        return;
    }
    const int from = v.cursor_column < 0 ? 0 : v.cursor_column;
    std::memset(video_memory.cells.data() + cell_index(v.cursor_row, from), ' ',
                static_cast<std::size_t>(kScreenColumns - from));
    changed();
}

void console_set_cursor(int shape) {
    machine_check_break();
    video_memory.cursor_shape = shape == 0   ? kCursorHidden
                                : shape == 1 ? kCursorBlock
                                             : kCursorUnderline;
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
    write_text(text, std::strlen(text));
    write_text("\n", 1);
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
    machine_wake();
    return true;
}

bool keyboard_has_key() {
    return key_head.load(std::memory_order_acquire) != key_tail.load(std::memory_order_acquire);
}

void keyboard_reset() {
    key_head.store(key_tail.load());
}

int key_available() {
    machine_check_break();
    if (keyboard_has_key()) {
        return 1;
    }
    // Nothing waiting: the processor halts until the next interrupt or key,
    // as a DPMI host gives the time slice back for a program that polls the
    // keyboard.
    cpu_halt();
    machine_check_break();
    return keyboard_has_key() ? 1 : 0;
}

int key_read() {
    for (;;) {
        machine_check_break();
        if (keyboard_has_key()) {
            const int head = key_head.load(std::memory_order_relaxed);
            const int code = key_ring[head].load(std::memory_order_relaxed);
            key_head.store((head + 1) % kKeyRingSize, std::memory_order_release);
            return code;
        }
        cpu_halt();
    }
}
