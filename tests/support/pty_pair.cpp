#include "pty_pair.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

template <typename Condition>
bool wait_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

PtyPair::PtyPair() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vandrel-pty-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
        directory_ = pattern;
    }
    line_path_ = directory_ + "/line";
    far_path_ = directory_ + "/far";
}

PtyPair::~PtyPair() {
    stop();
    std::error_code ignored;
    if (!directory_.empty()) {
        std::filesystem::remove_all(directory_, ignored);
    }
}

bool PtyPair::socat_available() {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (::access((directory + "/socat").c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

bool PtyPair::start() {
    if (directory_.empty()) {
        return false;
    }
    const std::string line = "pty,raw,echo=0,link=" + line_path_;
    const std::string far = "pty,raw,echo=0,link=" + far_path_;
    char* const argv[] = {const_cast<char*>("socat"), const_cast<char*>(line.c_str()),
                          const_cast<char*>(far.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&socat_, "socat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        socat_ = -1;
        return false;
    }
    if (!wait_until([this] { return exists(line_path_) && exists(far_path_); })) {
        return false;
    }
    // The far end stays open while the pair lives: socat ends the pair when
    // the last holder of either end lets go of it.
    far_fd_ = ::open(far_path_.c_str(), O_RDWR | O_NOCTTY);
    return far_fd_ >= 0;
}

void PtyPair::stop() {
    if (far_fd_ >= 0) {
        ::close(far_fd_);
        far_fd_ = -1;
    }
    if (socat_ < 0) {
        return;
    }
    ::kill(socat_, SIGTERM);
    int status = 0;
    ::waitpid(socat_, &status, 0);
    socat_ = -1;
    // socat removes its links on the way out; make sure, so that a restart
    // is seen as the new pair it is.
    ::unlink(line_path_.c_str());
    ::unlink(far_path_.c_str());
}

bool PtyPair::send(const std::string& bytes) {
    return far_fd_ >= 0 &&
           ::write(far_fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}
