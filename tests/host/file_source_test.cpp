// The file source: the recording handed out as asked, then a quiet line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/host/source.h"
#include "source_test_util.h"

namespace {

class FileSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        path_ =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vandrel-file-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    void TearDown() override { ::unlink(path_.c_str()); }

    void append(const std::string& bytes) {
        std::ofstream(path_, std::ios::binary | std::ios::app) << bytes;
    }

    std::unique_ptr<Source> open_source() {
        std::string error;
        auto source = make_source(path_, &error);
        EXPECT_NE(source, nullptr) << error;
        if (source != nullptr) {
            EXPECT_EQ(source->open(), "");
        }
        return source;
    }

    std::string path_;
};

TEST_F(FileSourceTest, HandsOutTheFileNoMoreThanAskedAtATime) {
    std::string recording;
    for (int i = 0; i < 40; ++i) {
        recording += "$GPZDA,201530.00,04,07,2002,00,00*60\r\n";
    }
    recording += std::string("\0\x80\xff", 3);
    append(recording);
    auto source = open_source();
    std::string replayed;
    std::uint8_t buffer[64];
    for (int reads = 0; reads < 1000 && replayed.size() < recording.size(); ++reads) {
        const long got = source->read(std::span(buffer).first(10), -1, std::chrono::seconds(1));
        ASSERT_GE(got, 0);
        ASSERT_LE(got, 10);
        replayed.append(buffer, buffer + got);
    }
    EXPECT_EQ(replayed, recording);
}

TEST_F(FileSourceTest, EndOfFileIsAQuietLineNotABusyLoop) {
    append("$GP\r\n");
    auto source = open_source();
    std::uint8_t buffer[64];
    ASSERT_EQ(source->read(buffer, -1, std::chrono::seconds(1)), 5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(source->read(buffer, -1, std::chrono::milliseconds(300)), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(FileSourceTest, WakeEndsTheQuietWaitEarly) {
    auto source = open_source();
    WakeFd wake;
    wake.wake();
    std::uint8_t buffer[64];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(source->read(buffer, wake.fd(), std::chrono::seconds(30)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(FileSourceTest, FollowsAFileThatGrows) {
    append("one\n");
    auto source = open_source();
    EXPECT_EQ(read_bytes(*source, 4), "one\n");
    std::uint8_t buffer[64];
    EXPECT_EQ(source->read(buffer, -1, std::chrono::milliseconds(10)), 0);
    append("two\n");
    EXPECT_EQ(read_bytes(*source, 4), "two\n");
}

} // namespace
