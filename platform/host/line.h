// The serial lines of the four COM ports and the line thread that drives
// them: it takes bytes from each port's source and hands its UART one
// character per character time, then delivers the interrupt.
#pragma once

#include <memory>
#include <string>

#include "platform/host/source.h"

// Wires COM port `com` (1 to 4) to `source`. The source is opened when the
// program first programs that port's UART; a failure then is fatal
// (host_fail). Call before lines_start.
void line_attach(int com, std::unique_ptr<Source> source);

// Appends every byte that comes off any line to `path`.
void line_record_to(const std::string& path);

void lines_start();
// Stops the line thread and closes the sources, restoring a tty's settings.
void lines_stop();
