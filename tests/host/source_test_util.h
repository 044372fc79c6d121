// Small helpers the source tests share.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/host/source.h"

// Reads from `source` until `count` bytes have come, the source is lost, or
// a generous deadline passes; returns what came. `chunk` bounds each read.
std::string read_bytes(Source& source, std::size_t count, std::size_t chunk = 256);

// Reads until the source reports a loss (true) or the deadline passes.
bool read_until_lost(Source& source);

// Calls open() until it succeeds (true) or the deadline passes, as the line
// thread does after a loss; *last_error holds the last reason.
bool reopen(Source& source, std::string* last_error = nullptr);

// An eventfd in the role of the line thread's wake-up.
class WakeFd {
  public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;
    int fd() const { return fd_; }
    void wake();

  private:
    int fd_;
};

constexpr std::chrono::seconds kPatience{10};
