#include "tests/support/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

} // namespace

TcpListener::TcpListener(bool ipv6, std::uint16_t port) : ipv6_(ipv6) {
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
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

TcpListener::~TcpListener() {
    drop();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string TcpListener::url(const char* scheme) const {
    return std::string(scheme) + (ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

bool TcpListener::accept() {
    pollfd ready{fd_, POLLIN, 0};
    const int ms = static_cast<int>(std::chrono::milliseconds(kPatience).count());
    if (::poll(&ready, 1, ms) != 1) {
        return false;
    }
    drop();
    peer_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
}

bool TcpListener::send(std::string_view bytes) {
    return ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::string TcpListener::receive(std::size_t count) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{peer_, POLLIN, 0};
        if (::poll(&ready, 1, 100) != 1) {
            continue;
        }
        char buffer[256];
        const std::size_t want = std::min(sizeof buffer, count - received.size());
        const ssize_t got = ::recv(peer_, buffer, want, 0);
        if (got <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

bool TcpListener::client_closed() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{peer_, POLLIN, 0};
        if (::poll(&ready, 1, 100) != 1) {
            continue;
        }
        char buffer[256];
        const ssize_t got = ::recv(peer_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return true;
        }
    }
    return false;
}

void TcpListener::drop() {
    if (peer_ >= 0) {
        ::close(peer_);
        peer_ = -1;
    }
}
