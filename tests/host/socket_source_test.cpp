// The TCP and gpsd sources against listening sockets of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host/source.h"
#include "source_test_util.h"

namespace {

// A listening socket on the loopback, at a port of the kernel's choosing
// or at one given (to come back at the same address after a stop).
class Listener {
  public:
    explicit Listener(bool ipv6 = false, std::uint16_t port = 0) : ipv6_(ipv6) {
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (ipv6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            in6->sin6_port = htons(port);
            length = sizeof *in6;
        } else {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
            in4->sin_family = AF_INET;
            in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            in4->sin_port = htons(port);
            length = sizeof *in4;
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    ~Listener() {
        drop();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::uint16_t port() const { return port_; }
    std::string url(const char* scheme) const {
        return std::string(scheme) + (ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
    }

    // Takes the next connection; false if none comes in time.
    bool accept() {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(kPatience.count() * 1000)) != 1) {
            return false;
        }
        drop();
        peer_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0;
    }

    bool send(std::string_view bytes) {
        return ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // What the connected client sent, until `count` bytes or the deadline.
    std::string receive(std::size_t count) {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{peer_, POLLIN, 0};
            if (::poll(&ready, 1, 100) != 1) {
                continue;
            }
            char buffer[256];
            const ssize_t got = ::recv(peer_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(got));
        }
        return received;
    }

    // Ends the current connection, as a server that goes away does.
    void drop() {
        if (peer_ >= 0) {
            ::close(peer_);
            peer_ = -1;
        }
    }

  private:
    bool ipv6_;
    int fd_ = -1;
    int peer_ = -1;
    std::uint16_t port_ = 0;
};

std::unique_ptr<Source> make(const std::string& given) {
    std::string error;
    auto source = make_source(given, &error);
    EXPECT_NE(source, nullptr) << given << ": " << error;
    return source;
}

constexpr std::string_view kGga =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
constexpr std::string_view kRmc =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";

TEST(TcpSource, BytesFlowAndARestartedServerIsReconnected) {
    auto listener = std::make_unique<Listener>();
    ASSERT_TRUE(listener->ok());
    const std::uint16_t port = listener->port();
    auto source = make(listener->url("tcp://"));
    ASSERT_EQ(source->open(), "");
    ASSERT_TRUE(listener->accept());
    ASSERT_TRUE(listener->send(kGga));
    EXPECT_EQ(read_bytes(*source, kGga.size(), 7), kGga);

    listener.reset(); // the server stops
    EXPECT_TRUE(read_until_lost(*source));
    source->close();
    EXPECT_EQ(source->open(), "Connection refused");

    listener = std::make_unique<Listener>(false, port);
    ASSERT_TRUE(listener->ok()) << "port " << port << " was taken meanwhile";
    ASSERT_TRUE(reopen(*source));
    ASSERT_TRUE(listener->accept());
    ASSERT_TRUE(listener->send(kRmc));
    EXPECT_EQ(read_bytes(*source, kRmc.size()), kRmc);
}

TEST(TcpSource, ReachesAnIpv6AddressInBrackets) {
    Listener listener(true);
    if (!listener.ok()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    auto source = make(listener.url("tcp://"));
    ASSERT_EQ(source->open(), "");
    ASSERT_TRUE(listener.accept());
    ASSERT_TRUE(listener.send(kGga));
    EXPECT_EQ(read_bytes(*source, kGga.size()), kGga);
}

TEST(TcpSource, QuietConnectionReadsNothingAndWakesEarly) {
    Listener listener;
    ASSERT_TRUE(listener.ok());
    auto source = make(listener.url("tcp://"));
    ASSERT_EQ(source->open(), "");
    ASSERT_TRUE(listener.accept());
    std::uint8_t buffer[16];
    EXPECT_EQ(source->read(buffer, -1, std::chrono::milliseconds(50)), 0);
    WakeFd wake;
    wake.wake();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(source->read(buffer, wake.fd(), std::chrono::seconds(30)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

constexpr std::string_view kWatch = R"(?WATCH={"enable":true,"nmea":true};)";

TEST(GpsdSource, AsksForNmeaAndRelaysOnlyTheNmeaLines) {
    Listener gpsd;
    ASSERT_TRUE(gpsd.ok());
    auto source = make(gpsd.url("gpsd://"));
    ASSERT_EQ(source->open(), "");
    ASSERT_TRUE(gpsd.accept());
    EXPECT_EQ(gpsd.receive(kWatch.size()), kWatch);

    const std::string long_json =
        R"({"class":"SKY","satellites":[)" + std::string(9000, ' ') + "]}\r\n";
    // Lines as gpsd sends them, cut at awkward places.
    const std::string version =
        R"({"class":"VERSION","release":"3.22","proto_major":3,"proto_minor":14})";
    const std::string devices = R"({"class":"DEVICES","devices":[]})";
    const std::string watch = R"({"class":"WATCH","enable":true,"nmea":true})";
    const std::string pieces[] = {
        version + "\r\n",
        devices + "\r\n" + watch + "\r\n",
        std::string(kGga.substr(0, 20)),
        std::string(kGga.substr(20)) + long_json.substr(0, 4000),
        long_json.substr(4000),
        "!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26\r\n{\"cla",
        "ss\":\"TPV\",\"mode\":3}\r\n",
        std::string(kRmc),
    };
    for (const std::string& piece : pieces) {
        ASSERT_TRUE(gpsd.send(piece));
    }
    const std::string expected = std::string(kGga) +
                                 "!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26\r\n" +
                                 std::string(kRmc);
    EXPECT_EQ(read_bytes(*source, expected.size(), 32), expected);
}

TEST(GpsdSource, AsksAgainOnEveryReconnection) {
    Listener gpsd;
    ASSERT_TRUE(gpsd.ok());
    auto source = make(gpsd.url("gpsd://"));
    ASSERT_EQ(source->open(), "");
    ASSERT_TRUE(gpsd.accept());
    EXPECT_EQ(gpsd.receive(kWatch.size()), kWatch);
    // Cut in the middle of a JSON line: after reconnecting, the first line is
    // judged afresh.
    ASSERT_TRUE(gpsd.send(R"({"class":"TPV")"));
    gpsd.drop();
    EXPECT_TRUE(read_until_lost(*source));

    ASSERT_TRUE(reopen(*source));
    ASSERT_TRUE(gpsd.accept());
    EXPECT_EQ(gpsd.receive(kWatch.size()), kWatch);
    ASSERT_TRUE(gpsd.send(kGga));
    EXPECT_EQ(read_bytes(*source, kGga.size()), kGga);
}

TEST(GpsdSource, UsesPort2947UnlessTold) {
    Listener gpsd(false, 2947);
    if (!gpsd.ok()) {
        GTEST_SKIP() << "port 2947 is in use here (a gpsd running?)";
    }
    auto source = make("gpsd://127.0.0.1");
    EXPECT_EQ(source->name(), "gpsd://127.0.0.1");
    ASSERT_EQ(source->open(), "");
    ASSERT_TRUE(gpsd.accept());
    EXPECT_EQ(gpsd.receive(kWatch.size()), kWatch);
}

} // namespace
