// The line assembler on any byte stream, held against a plain model of its
// three states. The first byte of the input decides, byte by byte, when the
// main side takes a waiting line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "serial/line_assembler.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// Waiting, collecting and ready, as a string that grows.
struct Model {
    bool ready = false;
    bool collecting = false;
    std::string line;

    void accept(std::uint8_t byte) {
        if (ready) {
            return;
        }
        if (!collecting) {
            if (byte == '$') {
                collecting = true;
                line.assign(1, '$');
            }
            return;
        }
        if (byte == '\r' || byte == '\n' || line.size() == 255) {
            collecting = false;
            ready = true;
            return;
        }
        line.push_back(static_cast<char>(byte));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::memset(&sentence_buffer, 0, sizeof sentence_buffer);
    rx_len = 0;
    line_ready.store(0);
    if (size == 0) {
        return 0;
    }
    const std::uint8_t pattern = data[0];
    Model model;
    for (std::size_t i = 1; i < size; ++i) {
        rx_accept_byte(data[i]);
        model.accept(data[i]);
        require((line_ready.load() != 0) == model.ready, "line_ready differs from the model");
        require(rx_len == (model.collecting ? model.line.size() : 0), "rx_len differs");
        if (model.ready && ((pattern >> (i % 8)) & 1) != 0) {
            const auto* rx = reinterpret_cast<const char*>(sentence_buffer.rx);
            const std::size_t length = strnlen(rx, 256);
            require(length >= 1 && length <= 255, "zero byte outside 1..255");
            require(rx[0] == '$', "line without '$'");
            // A zero byte received inside the line hides the rest of it.
            require(std::memcmp(rx, model.line.data(), length) == 0, "line differs");
            require(length == model.line.size() || model.line[length] == 0, "line cut early");
            require(std::memchr(rx, '\r', length) == nullptr &&
                        std::memchr(rx, '\n', length) == nullptr,
                    "line end inside the line");
            line_ready.store(0, std::memory_order_release);
            model.ready = false;
        }
    }
    return 0;
}
