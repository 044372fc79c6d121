// The line assembler: byte streams in, finished lines and their hand-over out.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "nmea/nmea.h"
#include "serial/line_assembler.h"
#include "tests/support/program_globals.h"

namespace {

// Test names in ctest's output: the case's name, not its bytes.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class LineAssemblerTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_globals(); }

    static void feed(const std::string& bytes) {
        for (char c : bytes) {
            rx_accept_byte(static_cast<std::uint8_t>(c));
        }
    }

    // What the decoder does with the line: take it, then free the half.
    static std::string take_line() {
        EXPECT_EQ(line_ready.load(), 1);
        const auto* text = reinterpret_cast<const char*>(sentence_buffer.rx);
        std::string line(text, strnlen(text, sizeof sentence_buffer.rx));
        line_ready.store(0, std::memory_order_release);
        return line;
    }
};

struct StreamCase {
    const char* name;
    std::string stream;
    std::string line; // when ready
    bool ready;
    std::uint8_t rx_len; // afterwards
};

const StreamCase stream_cases[] = {
    {"CrLfEnded", "$GPGGA,1*5B\r\n", "$GPGGA,1*5B", true, 0},
    {"LfEnded", "$GPGLL\n", "$GPGLL", true, 0},
    {"CrEnded", "$GPGLL\r", "$GPGLL", true, 0},
    {"NoiseBeforeStart", "A,B*3C\r\n\r\n\x01\xff$GPVTG\r\n", "$GPVTG", true, 0},
    {"DollarAndCr", "$\r", "$", true, 0},
    {"SecondDollarStartsNothing", "$ab$def\r", "$ab$def", true, 0},
    {"ZeroByteStored", std::string("$a\0b\r", 5), "$a", true, 0},
    // A control byte that is no line end is stored like any other, in the
    // line's last place too.
    {"ControlByteStored", "$a\tb\x0B\r", "$a\tb\x0B", true, 0},
    {"ControlByteInTheLastPlace", "$" + std::string(253, 'x') + "\t\r",
     "$" + std::string(253, 'x') + "\t", true, 0},
    {"Collecting", "$GPG", "", false, 4},
    {"OnlyNoise", "GPGGA,1\r\n", "", false, 0},
    {"NextLineDroppedWhileWaiting", "$A\r$BCD\r\n", "$A", true, 0},
};

class StreamTest : public LineAssemblerTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamTest, LineHandedOver) {
    const StreamCase& c = GetParam();
    feed(c.stream);
    EXPECT_EQ(rx_len, c.rx_len);
    ASSERT_EQ(line_ready.load(), c.ready ? 1 : 0);
    if (c.ready) {
        EXPECT_EQ(take_line(), c.line);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamTest, ::testing::ValuesIn(stream_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineAssemblerTest, LineOf255BytesHandedOverWhole) {
    const std::string line = "$" + std::string(254, 'x');
    feed(line + "\r");
    EXPECT_EQ(take_line(), line);
    EXPECT_EQ(sentence_buffer.rx[255], 0);
}

TEST_F(LineAssemblerTest, OverlongLineCutAt255AndRestDiscarded) {
    std::string stream = "$";
    for (int i = 1; i < 300; ++i) {
        stream += static_cast<char>('a' + i % 26);
    }
    feed(stream);
    ASSERT_EQ(line_ready.load(), 1);
    EXPECT_EQ(rx_len, 0);
    EXPECT_EQ(take_line(), stream.substr(0, 255)) << "the 256th byte closes the line and is lost";
    // Everything up to the next '$' is discarded once the line is taken.
    feed("more,bytes\r\n");
    EXPECT_EQ(rx_len, 0);
    EXPECT_EQ(line_ready.load(), 0);
    feed("$B\r");
    EXPECT_EQ(take_line(), "$B");
}

TEST_F(LineAssemblerTest, SentenceStartedWhileLineWaitsIsLost) {
    feed("$A\r$GPGGA,");
    ASSERT_EQ(take_line(), "$A");
    feed("1,2*00\r\n");
    EXPECT_EQ(line_ready.load(), 0) << "the rest of the lost sentence is no line";
    feed("$C\r");
    EXPECT_EQ(take_line(), "$C");
}

TEST_F(LineAssemblerTest, ShortLineLeavesTailOfLongerOne) {
    feed("$GPGSV,3,1,10\r");
    take_line();
    feed("$GP\r");
    EXPECT_EQ(take_line(), "$GP");
    EXPECT_EQ(std::memcmp(sentence_buffer.rx, "$GP\0SV,3,1,10\0", 14), 0);
}

TEST_F(LineAssemblerTest, SameBytesAgainGiveSameLine) {
    const std::string stream = "junk$GPZDA,1,2,3*44\r\n";
    feed(stream);
    const std::string first = take_line();
    feed(stream);
    EXPECT_EQ(take_line(), first);
}

// A test sentence numbered `n`, with its checksum.
std::string numbered(int n) {
    std::string body = "GPTST," + std::to_string(n) + ",";
    body.append(static_cast<std::size_t>(n % 7), 'x'); // lengths that vary
    char text[300];
    std::snprintf(text, sizeof text, "$%s*%02X", body.c_str(),
                  static_cast<unsigned>(nmea_checksum(("$" + body).c_str(),
                                                      static_cast<std::int32_t>(body.size() + 1))));
    return text;
}

// The receiving side on its own thread, as the line thread runs the
// interrupt handler, sending without pause, and the decoder taking each
// line over: lines that arrive while one waits are lost, but every line
// the decoder takes is whole. The sender does not look at line_ready
// itself, so only the assembler's and the decoder's own ordering keeps its
// writes off the half being copied (ThreadSanitizer checks it).
TEST_F(LineAssemblerTest, HandOverToTheDecoderBetweenThreads) {
    constexpr int lines = 20000;
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 0; i < lines; ++i) {
            for (char c : numbered(i) + "\r\n") {
                rx_accept_byte(static_cast<std::uint8_t>(c));
            }
            // Some pause between sentences, as on a line, so that many are
            // taken; it is no synchronisation.
            std::this_thread::yield();
        }
        done = true;
    });
    int taken = 0;
    long last = -1;
    for (;;) {
        if (line_ready.load(std::memory_order_acquire) == 0) {
            if (done) {
                if (line_ready.load(std::memory_order_acquire) == 0) {
                    break;
                }
            } else {
                std::this_thread::yield();
            }
            continue;
        }
        const NmeaResult result = nmea_decode(sentence_buffer);
        const std::string line(reinterpret_cast<const char*>(sentence_buffer.work));
        ASSERT_EQ(line.rfind("$GPTST,", 0), 0U) << line;
        EXPECT_EQ(result, NMEA_UNKNOWN) << line << ": torn";
        const long number = std::stol(line.substr(7));
        EXPECT_GT(number, last) << "lines arrive in order, each at most once";
        EXPECT_EQ(line, numbered(static_cast<int>(number)));
        last = number;
        ++taken;
    }
    receiver.join();
    EXPECT_GT(taken, 0);
    std::printf("%d of %d lines taken\n", taken, lines);
}

} // namespace
