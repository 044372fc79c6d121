// The hand-written conversions against the C library on arbitrary text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/conversion_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A field's text runs at most to the end of a 255-byte line.
    const std::string text(reinterpret_cast<const char*>(data), size < 300 ? size : 300);
    const std::string why = oracle::disagreement(text.c_str());
    if (!why.empty()) {
        std::fprintf(stderr, "%s differs from the C library on \"%s\"\n", why.c_str(),
                     text.c_str());
        std::abort();
    }
    return 0;
}
