#include "serial/line_assembler.h"

SentenceBuffer sentence_buffer;
std::uint8_t rx_len;
std::atomic<std::uint8_t> line_ready;

// Runs in the receive interrupt once per byte: constant work, no calls.
void rx_accept_byte(std::uint8_t byte) {
    // While a finished line waits, rx belongs to the main side. Acquire pairs
    // with the decoder's release of the flag: its copy of rx is complete
    // before this handler writes rx again.
    if (line_ready.load(std::memory_order_acquire) != 0) {
        return;
    }
    std::uint8_t len = rx_len;
    if (len == 0) {
        if (byte != '$') {
            return; // noise, line ends and the tail of a cut sentence
        }
    } else if (byte != '\r' && byte != '\n') {
        if (len == 255) {
            // No room for this byte and the zero behind it: close the line
            // as a CR would, and the byte is lost.
            sentence_buffer.rx[255] = 0;
            rx_len = 0;
            line_ready.store(1, std::memory_order_release);
            return;
        }
    } else {
        sentence_buffer.rx[len] = 0;
        rx_len = 0;
        line_ready.store(1, std::memory_order_release);
        return;
    }
    sentence_buffer.rx[len] = byte;
    rx_len = static_cast<std::uint8_t>(len + 1);
}
