// The host's own notice on the screen: what the host has to say while the
// program runs (a recording that stopped), which is no concern of the
// program's. It stands on row 24 of what the terminal shows, never in
// video memory, and only while the program's row 24 is blank: the
// program's hint row goes first. At the way out the terminal gets video
// memory as the program left it, and the notice is gone with it.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/video.h"
#include "platform/host/recording.h"

inline constexpr int kHostNoticeRow = 24;

// The notice for the recording's state: "recording stopped: " and why,
// while its writes fail; empty otherwise.
std::string recording_notice(const RecordingStatus& status);

// `frame` with `notice` on row 24 when that row is blank (cut at the row's
// end); else as it is. Returns whether the notice went on it.
bool put_host_notice(VideoMemory& frame, std::string_view notice);
