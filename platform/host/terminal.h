// The terminal: video memory shown on the controlling terminal by a
// presenter thread, and keystrokes read by the CPU thread when it halts.
#pragma once

#include <chrono>
#include <string>

#include "platform/console/video.h"

struct TerminalStart {
    enum Kind { screen, headless, unusable } kind;
    std::string message; // for unusable: what is wrong and what to do
};

TerminalStart terminal_start();
void terminal_show(const VideoMemory& video);
int terminal_key_fd();
// False when the terminal hung up.
bool terminal_read_keys(std::chrono::steady_clock::time_point now);
std::chrono::steady_clock::time_point terminal_key_deadline();
void terminal_stop(const VideoMemory* last);
void terminal_resized();
void terminal_emergency_restore();
bool terminal_drawn();
