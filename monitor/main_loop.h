// The program's entry in its stages, so that each can be driven on its own:
// start-up up to the installation of the receiver, one pass of the main
// loop, and the way out after ESC.
#pragma once

// monitor_start's result when the program goes on to install the receiver.
inline constexpr int kStartContinue = -1;

// Start-up up to and including the zeroing of the shared records: the
// start-up lines, the command line, serial_config and tz_offset. Returns
// kStartContinue, or the exit status when the program ends here (0 after the
// syntax line, 255 for a baud rate the UART cannot be set to).
int monitor_start(int argc, char* argv[]);

// One pass of the main loop: at most one key, its command, at most one line
// decoded and the redraw on every eighth. True when the pass has seen ESC.
bool monitor_loop_pass();

// After ESC: the cursor below the display, back in its normal shape.
// Returns the exit status.
int monitor_leave();
