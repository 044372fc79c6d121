#include "nmea/nmea.h"

// Placeholder until the decoder lands: frees the receive half so that the
// next line can be collected.
NmeaResult nmea_decode(SentenceBuffer& buffer) {
    for (int i = 0; i < 256; ++i) {
        buffer.work[i] = buffer.rx[i];
    }
    line_ready.store(0, std::memory_order_release);
    return NMEA_UNKNOWN;
}
