// The host's own services that its parts share.
#pragma once

#include <string>

// A fault the program cannot run past at start (a source that cannot be
// opened): runs the exit handlers, stops the threads, restores the terminal,
// writes `message` as one line on standard error and ends with status 255.
[[noreturn]] void host_fail(const std::string& message);

// A note for the user that must not disturb the screen (a recording that
// stopped): kept and written on standard error after the terminal has been
// restored.
void host_note(const std::string& message);
