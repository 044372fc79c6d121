// A listening socket on the loopback, as the server a TCP or gpsd source
// connects to: at a port of the kernel's choosing, or at one given (to come
// back at the same address after a stop). One connection at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TcpListener {
  public:
    explicit TcpListener(bool ipv6 = false, std::uint16_t port = 0);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::uint16_t port() const { return port_; }
    // "tcp://127.0.0.1:PORT" and the like, for `scheme`.
    std::string url(const char* scheme) const;

    // Takes the next connection; false if none comes in time.
    bool accept();
    bool connected() const { return peer_ >= 0; }
    bool send(std::string_view bytes);
    // What the connected client sent, until `count` bytes, its end, or a
    // generous deadline.
    std::string receive(std::size_t count);
    // True once the client has closed its end (within a generous deadline).
    bool client_closed();

    // Ends the current connection, as a server that goes away does.
    void drop();

  private:
    bool ipv6_;
    int fd_ = -1;
    int peer_ = -1;
    std::uint16_t port_ = 0;
};
