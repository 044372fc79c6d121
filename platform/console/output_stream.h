// The program's standard output stream when it is not the screen (a file, a
// pipe): the text forms of console_write append their bytes here instead of
// writing video memory, while clearing and cursor moves still act on the
// screen, as under DOS with the output redirected. The bytes are code page
// 437, as the program wrote them. No system call here: the host empties the
// stream when the CPU halts, and the console hands it over early only when
// it is full.
#pragma once

#include <cstdint>
#include <span>

void console_output_to_stream(bool on);
bool console_output_streamed();

// Where the stream's bytes go; null drops them (a closed standard output).
using StreamSink = void (*)(std::span<const std::uint8_t> bytes);
void console_stream_set_sink(StreamSink sink);

// Hands every pending byte to the sink.
void console_stream_flush();
