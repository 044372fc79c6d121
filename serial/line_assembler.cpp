#include "serial/line_assembler.h"

SentenceBuffer sentence_buffer;
std::uint8_t rx_len;
std::atomic<std::uint8_t> line_ready;

// Runs in the receive interrupt once per byte: constant work, no calls.
//
// The usual byte, one in the middle of a line, takes one test of the length
// and one of the byte. The rest waits behind those two: a length of 0
// (waiting for '$', or a finished line waits) or of 255 (no room left), and
// the bytes up to CR, which might end the line. While a line is collected no
// finished line can wait (the flag is only set together with rx_len = 0), so
// the flag is looked at only when rx_len is 0.
void rx_accept_byte(std::uint8_t byte) {
    // Eight bits, as rx_len is: the compilers then form the next length and
    // index the buffer from the one register, ten instructions in all.
    const std::uint8_t len = rx_len;
    const auto next = static_cast<std::uint8_t>(len + 1);
    // Neither 0 nor 255, in one test: next is 1 for 0 and wraps to 0 for 255.
    if (next > 1 && byte > '\r') {
        sentence_buffer.rx[len] = byte;
        rx_len = next;
        return;
    }
    if (len == 0) {
        // Acquire pairs with the decoder's release of the flag: its copy of
        // rx is complete before this handler writes rx again.
        if (byte == '$' && line_ready.load(std::memory_order_acquire) == 0) {
            sentence_buffer.rx[0] = byte;
            rx_len = 1;
        }
        return; // a finished line waits, or noise, line ends, a cut sentence's tail
    }
    if (len < 255 && byte != '\r' && byte != '\n') {
        sentence_buffer.rx[len] = byte;
        rx_len = next;
        return;
    }
    // A line end, or no room for this byte and the zero behind it (the line
    // is closed as a CR would close it, and the byte is lost). The zero byte
    // first, the flag last, with release so that the main side sees the line
    // whole once it sees the flag.
    sentence_buffer.rx[len] = 0;
    rx_len = 0;
    line_ready.store(1, std::memory_order_release);
}
