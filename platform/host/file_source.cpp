// A recording replayed as the line: the line thread takes the bytes at the
// line's rate, so the file is read only as fast as the UART takes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/source_kinds.h"

namespace {

class FileSource final : public Source {
  public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}
    ~FileSource() override { close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    const std::string& name() const override { return path_; }

    std::string open() override {
        close();
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return errno_text(errno);
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return "not a regular file";
        }
        fd_ = fd;
        return {};
    }

    void close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    long read(std::span<std::uint8_t> buffer, int wake_fd,
              std::chrono::milliseconds timeout) override {
        if (fd_ < 0) {
            return -1;
        }
        if (buffer.empty()) {
            return 0;
        }
        const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
        if (count > 0) {
            return count;
        }
        if (count < 0) {
            return errno == EINTR ? 0 : -1;
        }
        // The end of the recording: the line stays quiet, as after the last
        // sentence of a receiver that was switched off. A file that grows
        // meanwhile is followed on the next read.
        (void)wait_for_source(-1, wake_fd, timeout);
        return 0;
    }

  private:
    const std::string path_;
    int fd_ = -1;
};

} // namespace

std::unique_ptr<Source> make_file_source(const std::string& path) {
    return std::make_unique<FileSource>(path);
}
