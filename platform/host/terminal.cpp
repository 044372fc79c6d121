#include "platform/host/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/console/cp437.h"
#include "platform/console/keyboard.h"
#include "platform/console/video.h"
#include "platform/host/host.h"
#include "platform/host/keymap.h"
#include "platform/host/terminfo.h"

namespace {

// What the other threads ask of the terminal thread; set in `requests`, then
// the eventfd is written to wake it.
enum Request : unsigned {
    kChanged = 1,   // video memory changed
    kResize = 2,    // SIGWINCH
    kStop = 8,      // the way out
    kFirstPoll = 16 // the program looked at the keyboard: its start-up is over
};

// Set up by terminal_start before any of the terminal's threads exists.
int tty_fd = -1;
FILE* tty_file = nullptr;
termios saved_modes{};
bool have_saved_modes = false;
int wake_fd = -1;
int stdin_stop_fd = -1;

std::atomic<unsigned> requests{0};
std::atomic<bool> final_mirror_wanted{false};
// ncurses has changed the terminal's modes: they need putting back.
std::atomic<bool> screen_open{false};
std::atomic<bool> drawn{false};

// For terminal_emergency_restore, which cannot call into ncurses.
constexpr std::size_t kRestoreMax = 128;
char restore_bytes[kRestoreMax];
std::size_t restore_length = 0;
std::atomic<bool> restore_ready{false};

std::thread presenter_thread;
std::thread watcher_thread;
std::thread stdin_thread;
std::atomic<bool> watcher_stop{false};
std::atomic<bool> presenting{false}; // the terminal thread runs: it owns the terminal

// Async-signal-safe; an eventfd write never blocks short of 2^64 - 1
// pending wake-ups.
void request(unsigned what) {
    requests.fetch_or(what);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);
}

void first_poll() {
    request(kFirstPoll);
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// ---- the terminal thread's own state: ncurses is used from it alone ---------

SCREEN* screen = nullptr;
bool open_failed = false;
std::array<cchar_t, 256> glyph_cells{};
int shown_visibility = -1;

// Each byte's glyph as a cell. A glyph the terminal's encoding cannot show,
// or one that would not take exactly one column, becomes '?': the grid stays
// 80 columns wide and nothing but printable text is ever sent.
void make_glyph_cells() {
    for (std::size_t byte = 0; byte < glyph_cells.size(); ++byte) {
        auto glyph = static_cast<wchar_t>(cp437_unicode[byte]);
        char multibyte[MB_LEN_MAX];
        std::mbstate_t state{};
        if (std::wcrtomb(multibyte, glyph, &state) == static_cast<std::size_t>(-1) ||
            wcwidth(glyph) != 1) {
            glyph = L'?';
        }
        const wchar_t text[2] = {glyph, L'\0'};
        setcchar(&glyph_cells[byte], text, A_NORMAL, 0, nullptr);
    }
}

bool open_screen() {
    screen_open.store(true);
    screen = newterm(nullptr, tty_file, tty_file);
    if (screen == nullptr) {
        screen_open.store(false);
        open_failed = true;
        const char* type = std::getenv("TERM");
        host_note(std::string("the terminal type \"") + (type != nullptr ? type : "") +
                  "\" is unknown here: the screen was not shown");
        return false;
    }
    const std::string restore = terminfo_restore_sequence();
    restore_length = std::min(restore.size(), kRestoreMax);
    std::memcpy(restore_bytes, restore.data(), restore_length);
    restore_ready.store(true);

    cbreak(); // not raw: Ctrl-C stays the terminal's interrupt signal
    noecho();
    nonl(); // Enter as CR, 13, as the PC's keyboard gives it
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    typeahead(-1); // a held-down key must not hold back the screen
    set_escdelay(25);
    make_glyph_cells();
    shown_visibility = -1;
    return true;
}

int clamp(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

void draw() {
    const VideoSnapshot s = video_snapshot();
    const int rows = std::min(LINES, kScreenRows);
    const int columns = std::min(COLS, kScreenColumns);
    std::array<cchar_t, kScreenColumns> line{};
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            line[static_cast<std::size_t>(column)] =
                glyph_cells[s.cells[static_cast<std::size_t>(row) * kScreenColumns +
                                    static_cast<std::size_t>(column)]];
        }
        mvwadd_wchnstr(stdscr, row, 0, line.data(), columns);
    }
    const int visibility = s.cursor_shape == kCursorHidden  ? 0
                           : s.cursor_shape == kCursorBlock ? 2
                                                            : 1;
    if (visibility == 0 || rows == 0 || columns == 0) {
        // A hidden cursor need not follow the writes: fewer bytes.
        leaveok(stdscr, TRUE);
    } else {
        leaveok(stdscr, FALSE);
        wmove(stdscr, clamp(s.cursor_row, 0, rows - 1), clamp(s.cursor_column, 0, columns - 1));
    }
    if (visibility != shown_visibility) {
        if (curs_set(visibility) == ERR && visibility == 2) {
            curs_set(1);
        }
        shown_visibility = visibility;
    }
    wnoutrefresh(stdscr);
    doupdate();
    drawn.store(true);
}

// After an update that took the terminal (and so switched to the alternate
// screen): back to the normal screen, which the next update repaints whole.
void leave_alternate_screen() {
    doupdate();
    const std::string back = terminfo_exit_alternate_screen();
    if (!back.empty()) {
        write_all(tty_fd, back);
        clearok(curscr, TRUE);
    }
}

void resize() {
    winsize size{};
    if (ioctl(tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    // A terminal that grew shows whatever it had in the new part: repaint
    // all of it.
    clearok(curscr, TRUE);
}

void read_keys() {
    wint_t ch = 0;
    int kind = 0;
    while ((kind = wget_wch(stdscr, &ch)) != ERR) {
        const int code = bios_key_code(kind == KEY_CODE_YES, static_cast<std::uint32_t>(ch));
        if (code >= 0) {
            keyboard_push(code); // a full buffer drops it, as the BIOS does
        }
    }
}

void restore_modes() {
    if (have_saved_modes) {
        tcsetattr(tty_fd, TCSADRAIN, &saved_modes);
    }
}

// endwin leaves the cursor on the terminal's last row; the shell is to
// carry on where the program left its cursor.
void leave_screen() {
    const VideoSnapshot s = video_snapshot();
    const int rows = std::min(LINES, kScreenRows);
    const int columns = std::min(COLS, kScreenColumns);
    endwin();
    std::string tail;
    if (rows > 0 && columns > 0) {
        tail = terminfo_cursor_to(clamp(s.cursor_row, 0, rows - 1),
                                  clamp(s.cursor_column, 0, columns - 1));
    }
    tail += terminfo_restore_sequence();
    write_all(tty_fd, tail);
    delscreen(screen);
    screen = nullptr;
    restore_modes();
    screen_open.store(false);
}

void presenter_main() {
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {-1, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(wake_fd, &count, sizeof count);
        }
        const unsigned r = requests.exchange(0);
        if ((r & kStop) != 0) {
            break;
        }
        if (screen == nullptr) {
            if (open_failed || ((r & kFirstPoll) == 0 && !keyboard_polled())) {
                continue;
            }
            if (open_screen()) {
                fds[1].fd = tty_fd;
                leave_alternate_screen();
                draw();
            }
            continue;
        }
        if ((r & kResize) != 0) {
            resize();
        }
        if ((fds[1].revents & POLLIN) != 0) {
            read_keys();
        }
        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            fds[1].fd = -1; // the terminal went away: nothing more to read
        }
        if ((r & (kChanged | kResize)) != 0) {
            draw();
        }
    }
    if (final_mirror_wanted.load() && screen == nullptr && !open_failed && open_screen()) {
        leave_alternate_screen();
    }
    if (screen != nullptr) {
        if (final_mirror_wanted.load()) {
            draw();
        }
        leave_screen();
    }
}

// Wakes the terminal thread when video memory has changed, a few
// milliseconds late, so that one redraw of the program becomes one update of
// the terminal.
void watcher_main() {
    std::uint32_t seen = video_snapshot().generation;
    while (!watcher_stop.load()) {
        // Long: each timeout is a wake-up for nothing. The way out does not
        // wait for this thread (see terminal_stop).
        if (!video_wait_change(seen, std::chrono::seconds(10))) {
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seen = video_snapshot().generation;
        request(kChanged);
    }
}

// Headless: every byte on standard input is a key code (ESC is 27).
void stdin_main() {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stdin_stop_fd, POLLIN, 0}};
    std::uint8_t buffer[64];
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return; // the end of the keys
        }
        for (ssize_t i = 0; i < n; ++i) {
            // Unlike a typist, a pipe does not wait for the program: hold
            // its keys back rather than drop them.
            while (!keyboard_push(buffer[i])) {
                if (poll(&fds[1], 1, 10) != 0) {
                    return;
                }
            }
        }
    }
}

void choose_encoding() {
    // Only the character type: the program's numbers keep the C locale's
    // decimal point.
    std::setlocale(LC_CTYPE, "");
    // A locale that was never set says ASCII; the terminal almost surely
    // speaks UTF-8, and ASCII would lose every glyph above 0x7F.
    if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

} // namespace

void terminal_start() {
    choose_encoding();
    if (isatty(STDOUT_FILENO) == 0) {
        console_redirect_text(STDOUT_FILENO);
    }
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty_fd >= 0) {
        have_saved_modes = tcgetattr(tty_fd, &saved_modes) == 0;
        tty_file = fdopen(tty_fd, "r+");
    }
    if (tty_file != nullptr && wake_fd >= 0) {
        keyboard_on_first_poll(first_poll);
        presenting.store(true);
        presenter_thread = std::thread(presenter_main);
        watcher_thread = std::thread(watcher_main);
        return;
    }
    struct stat input {};
    if (fstat(STDIN_FILENO, &input) == 0 && S_ISFIFO(input.st_mode)) {
        stdin_stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stdin_stop_fd >= 0) {
            stdin_thread = std::thread(stdin_main);
        }
    }
}

void terminal_stop(bool final_mirror) {
    if (presenter_thread.joinable()) {
        final_mirror_wanted.store(final_mirror);
        request(kStop);
        presenter_thread.join();
        presenting.store(false);
        // The watcher sleeps until video memory changes, which it no longer
        // will, and there is no other way to wake it. It touches nothing but
        // video memory and the eventfd, both kept to the end of the process
        // (which ends with _exit, without static destruction): let it be.
        watcher_stop.store(true);
        watcher_thread.detach();
    }
    if (stdin_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(stdin_stop_fd, &one, sizeof one);
        stdin_thread.join();
    }
}

void terminal_resized() {
    if (presenting.load()) {
        request(kResize);
    }
}

void terminal_emergency_restore() {
    if (!screen_open.load()) {
        return;
    }
    if (restore_ready.load()) {
        // A new open of the terminal, not blocking: if output is held up
        // (XOFF), this must not hold up the end.
        const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = write(fd, restore_bytes, restore_length);
            close(fd);
        }
    }
    if (have_saved_modes) {
        tcsetattr(tty_fd, TCSANOW, &saved_modes);
    }
}

bool terminal_drawn() {
    return drawn.load();
}
