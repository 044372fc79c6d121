// TEMPORARY until the presenter lands: headless only, keys from a pipe.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console/keyboard.h"
#include "platform/host/terminal.h"

namespace {
int key_fd = -1;
}

TerminalStart terminal_start() {
    struct stat input {};
    if (fstat(STDIN_FILENO, &input) == 0 && S_ISFIFO(input.st_mode)) {
        key_fd = STDIN_FILENO;
    }
    return {TerminalStart::headless, {}};
}
void terminal_show(const VideoMemory&) {}
int terminal_key_fd() {
    return key_fd;
}
bool terminal_read_keys(std::chrono::steady_clock::time_point) {
    if (key_fd < 0) {
        return true;
    }
    unsigned char buffer[16];
    const ssize_t n = read(key_fd, buffer, sizeof buffer);
    if (n <= 0) {
        key_fd = -1;
        return true;
    }
    for (ssize_t i = 0; i < n; ++i) {
        keyboard_push(buffer[i]);
    }
    return true;
}
std::chrono::steady_clock::time_point terminal_key_deadline() {
    return std::chrono::steady_clock::time_point::max();
}
void terminal_stop(const VideoMemory*) {}
void terminal_resized() {}
void terminal_emergency_restore() {}
bool terminal_drawn() {
    return false;
}
