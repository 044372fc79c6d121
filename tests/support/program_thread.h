// The program on a CPU thread of its own, as the host runs it: the host's
// halt registered (the CPU thread serves the serial lines from it), the
// devices held by the CPU thread while it runs. The test's thread looks at
// video memory and the program's globals with the devices held, which it
// gets only while the CPU thread halts, so that nothing it reads is being
// written.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/devices_lock.h"

class ProgramThread {
  public:
    // Starts monitor_main with `args` (the program's name first).
    explicit ProgramThread(std::vector<std::string> args);
    // Waits for the end, as finish() does, if nobody did.
    ~ProgramThread();
    ProgramThread(const ProgramThread&) = delete;
    ProgramThread& operator=(const ProgramThread&) = delete;

    // Runs `look` while the CPU thread halts.
    template <typename Look>
    static auto observe(Look look) {
        const DevicesHeld held;
        return look();
    }

    // True once `condition`, looked at while the CPU thread halts, holds;
    // false after `limit`.
    static bool wait_for(const std::function<bool()>& condition,
                         std::chrono::seconds limit = std::chrono::seconds(20));

    // The program's status. A program that does not end within a generous
    // time fails the test and ends the process: its thread cannot be joined.
    int finish();

  private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    std::future<int> status_;
    std::thread thread_;
    bool finished_ = false;
};
