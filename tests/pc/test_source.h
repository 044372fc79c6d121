// A source in memory for the line tests: bytes pushed by the test, a way to
// lose it and bring it back, and a record of what the line told it.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/source.h"

class MemorySource : public Source {
  public:
    MemorySource();
    ~MemorySource() override;

    const std::string& name() const override { return name_; }
    std::string open() override;
    void close() override;
    long read(std::span<std::uint8_t> buffer, int wake_fd,
              std::chrono::milliseconds timeout) override;
    void set_format(const LineFormat& format) override;
    void set_modem_lines(bool dtr, bool rts) override;

    void push(std::string_view bytes);
    // The next read reports the source lost; opens fail while `absent`.
    void lose();
    void set_absent(bool absent);
    void set_open_failure(std::string reason);

    std::size_t taken() const { return taken_.load(); } // bytes handed to the line
    int reads() const { return reads_.load(); }
    int opens() const { return opens_.load(); }
    std::vector<LineFormat> formats() const;
    std::vector<std::pair<bool, bool>> modem_lines() const;

  private:
    std::string name_ = "mem://test";
    mutable std::mutex mutex_;
    std::deque<std::uint8_t> bytes_;
    bool lost_ = false;
    bool absent_ = false;
    std::string open_failure_;
    std::vector<LineFormat> formats_;
    std::vector<std::pair<bool, bool>> modem_;
    int data_fd_ = -1;
    std::atomic<std::size_t> taken_{0};
    std::atomic<int> reads_{0};
    std::atomic<int> opens_{0};
};
