// What the fix and line pages count, fed from the main loop whatever page
// is shown: the first character off the line, and every line the decoder
// took, with its result, at the BIOS tick. A few loads a pass, constant
// work a line; the pages draw the figures only while shown.
#pragma once

#include "nmea/nmea.h"

// Every pass of the main loop: notes the first character the receive
// handler read.
void page_feed_pass();
// After nmea_decode, with its result: the line in the decoder's copy.
void page_feed_line(NmeaResult result);
