// The driver may reprogram the line from the CPU thread while the line
// thread is reading it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/host/source.h"
#include "pty_pair.h"
#include "source_test_util.h"

namespace {

TEST(TtySourceThreads, FormatAndModemLinesChangeWhileTheLineIsRead) {
    if (!PtyPair::socat_available()) {
        GTEST_SKIP() << "socat is not installed; the pty tests need it";
    }
    PtyPair pair;
    ASSERT_TRUE(pair.start());
    std::string error;
    auto source = make_source(pair.line_path(), &error);
    ASSERT_NE(source, nullptr) << error;
    ASSERT_EQ(source->open(), "");

    std::string message;
    for (int i = 0; i < 200; ++i) {
        message += "$GPVTG,084.0,T,,M,003.2,N,005.9,K,A*21\r\n";
    }
    std::string received;
    std::thread line([&] { received = read_bytes(*source, message.size(), 64); });

    constexpr std::uint8_t kLcrs[] = {0x03, 0x1A, 0x0B, 0x07};
    constexpr std::uint16_t kDivisors[] = {12, 1, 460, 96};
    std::size_t sent = 0;
    for (int round = 0; round < 400; ++round) {
        source->set_format(line_format_from_lcr(kDivisors[round % 4], kLcrs[round % 4]));
        source->set_modem_lines(round % 2 == 0, round % 3 == 0);
        if (round % 2 == 0 && sent < message.size()) {
            const std::size_t piece = std::min<std::size_t>(41, message.size() - sent);
            ASSERT_TRUE(pair.send(message.substr(sent, piece)));
            sent += piece;
        }
    }
    if (sent < message.size()) {
        ASSERT_TRUE(pair.send(message.substr(sent)));
    }
    line.join();
    EXPECT_EQ(received, message);
    source->close();
}

} // namespace
