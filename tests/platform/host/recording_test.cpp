// The recording against the targets a user may give it: a FIFO with and
// without a reader, /dev/full, a file system that fills up and gets room
// again, a path that cannot be written. Each case runs in a child process of
// its own, so that a mount, a file-size limit or a changed user stays there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/host/recording.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sentences numbered from `first`, so that no stretch of them repeats.
std::string sentences(int first, int count) {
    std::string text;
    char line[96];
    for (int n = first; n < first + count; ++n) {
        std::snprintf(line, sizeof line,
                      "$GPGGA,%06d,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", n);
        text += line;
    }
    return text;
}

// The bytes coming off the line, then the halt's write a second later.
void come_off(const std::string& bytes, LineClock::time_point* now) {
    for (const char c : bytes) {
        recording_append(static_cast<std::uint8_t>(c));
    }
    *now += 1s;
    recording_write_now_and_then(*now);
}

std::string state_name(RecordingState state) {
    switch (state) {
    case RecordingState::off:
        return "off";
    case RecordingState::recording:
        return "recording";
    case RecordingState::failing:
        return "failing";
    }
    return "?";
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `body` in a child process and gives what it returned, or why the
// child did not return.
std::string in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return "no fork";
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        const std::string result = body();
        (void)!::write(pipe_fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string result;
    char buffer[512];
    for (;;) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        if (::poll(&p, 1, 20'000) != 1) {
            ::kill(child, SIGKILL);
            result += "(the child hung)";
            break;
        }
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        result += "(the child died)";
    }
    return result;
}

// A mount namespace for this process: root has the right to one; any other
// user gets it with a user namespace in which it is root.
bool own_mount_namespace() {
    if (::geteuid() == 0) {
        return ::unshare(CLONE_NEWNS) == 0;
    }
    const std::string uid = std::to_string(::geteuid());
    const std::string gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return false;
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    return true;
}

// The state a second of sentences leaves, in one line.
std::string record_a_second(const std::string& path) {
    const std::string refused = recording_open(path);
    if (!refused.empty()) {
        return "refused: " + refused;
    }
    LineClock::time_point now{};
    come_off(sentences(0, 20), &now);
    const RecordingStatus& status = recording_status();
    std::string text = state_name(status.state);
    if (status.state == RecordingState::failing) {
        text += " (" + status.reason + ", " + std::to_string(status.bytes_lost) + " bytes lost)";
    }
    return text;
}

class RecordTargets : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/vandrel-record-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::chmod(dir_.c_str(), 0755);
    }
    void TearDown() override {
        ::chmod((dir_ + "/read-only").c_str(), 0755);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string dir_;
};

TEST_F(RecordTargets, EachIsOpenedWithoutWaitingAndSaysHowItWent) {
    const int whole = static_cast<int>(sentences(0, 20).size());
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string read_only = dir_ + "/read-only";
    ASSERT_EQ(::mkdir(read_only.c_str(), 0555), 0);

    const struct {
        const char* name;
        std::function<std::string()> run;
        std::string outcome;
    } rows[] = {
        {"fifo_without_reader", [&] { return record_a_second(fifo); },
         "refused: " + fifo + ": a FIFO that no program reads; start its reader first"},
        {"fifo_with_reader",
         [&] {
             const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
             std::string outcome = record_a_second(fifo);
             char buffer[4096];
             const ssize_t n = ::read(reader, buffer, sizeof buffer);
             if (std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0) != sentences(0, 20)) {
                 outcome += ", but the reader got other bytes";
             }
             return outcome;
         },
         "recording"},
        {"dev_full", [] { return record_a_second("/dev/full"); },
         "failing (No space left on device, " + std::to_string(whole) + " bytes lost)"},
        {"fifo_whose_reader_went_away",
         [&] {
             std::signal(SIGPIPE, SIG_IGN); // as the host has it
             const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
             std::string refused = recording_open(fifo);
             ::close(reader);
             LineClock::time_point now{};
             come_off(sentences(0, 20), &now);
             return refused + recording_status().reason;
         },
         "no program reads it any more"},
        {"directory_that_cannot_be_written",
         [&] {
             // Root writes anywhere; as any other user the mode holds.
             if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                 return std::string("cannot drop privileges");
             }
             return record_a_second(read_only + "/session.nmea");
         },
         "refused: " + read_only + "/session.nmea: Permission denied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(in_child(row.run), row.outcome);
    }
}

// A file system mounted read-only (a tmpfs in a mount namespace of the
// child's own) refuses the recording at its start.
TEST_F(RecordTargets, ReadOnlyFileSystemIsRefusedAtTheStart) {
    const std::string mount_point = dir_ + "/read-only-fs";
    ASSERT_EQ(::mkdir(mount_point.c_str(), 0755), 0);
    const std::string outcome = in_child([&]() -> std::string {
        if (!own_mount_namespace() ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0) {
            return "no mount namespace";
        }
        return record_a_second(mount_point + "/session.nmea");
    });
    if (outcome == "no mount namespace") {
        GTEST_SKIP() << "no mount namespace of the test's own here";
    }
    EXPECT_EQ(outcome, "refused: " + mount_point + "/session.nmea: Read-only file system");
}

// A file system that fills up, then has room again: the recording fails,
// drops what comes meanwhile, and goes on from a sentence start once writes
// succeed. The file holds a prefix of what came off the line, a line end
// where the gap cut a sentence, and then everything from a '$' on: nothing
// twice, nothing that did not come, and the count of what is missing exact.
TEST_F(RecordTargets, FullFileSystemLosesTheGapAndGoesOnAtASentenceStart) {
    const std::string mount_point = dir_ + "/small";
    ASSERT_EQ(::mkdir(mount_point.c_str(), 0755), 0);
    const std::string outcome = in_child([&]() -> std::string {
        // A tmpfs of 64 KiB in a mount namespace of this child's own where
        // the machine allows one; else a file-size limit stands in for it.
        const bool mounted = own_mount_namespace() &&
                             ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") == 0;
        const std::string filler = mount_point + "/filler";
        const std::string path = mount_point + "/session.nmea";
        if (mounted) {
            std::ofstream(filler, std::ios::binary) << std::string(std::size_t{40} * 1024, 'x');
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t{24} * 1024, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return std::string("cannot limit the file size");
            }
        }
        if (std::string refused = recording_open(path); !refused.empty()) {
            return refused;
        }
        // About 6 KiB a second, a second's end anywhere in a sentence: full
        // within a few seconds.
        std::string stream = sentences(0, 1000);
        constexpr std::size_t kSecond = 6001;
        LineClock::time_point now{};
        std::size_t sent = 0;
        for (int second = 0; second < 8; ++second, sent += kSecond) {
            come_off(stream.substr(sent, kSecond), &now);
        }
        RecordingStatus full = recording_status(); // a copy: the state goes on
        if (full.state != RecordingState::failing) {
            return "not failing once full: " + state_name(full.state);
        }
        // Room again: the filler deleted, or the limit lifted.
        if (mounted) {
            ::unlink(filler.c_str());
        } else {
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        for (int second = 0; second < 3; ++second, sent += kSecond) {
            come_off(stream.substr(sent, kSecond), &now);
        }
        stream.resize(sent);                        // what came off the line
        RecordingStatus after = recording_status(); // before the close turns it off
        recording_close();
        std::string text = (mounted ? std::string("tmpfs: ") : "file-size limit: ") + full.reason +
                           "; then " + state_name(after.state) + ", " + std::to_string(after.gaps) +
                           " gap";

        // The file: stream[0, a) + "\r\n" (if a cut a sentence) + stream[a + lost, end).
        const std::string file = file_text(path);
        const std::size_t lost = after.bytes_lost;
        std::size_t common = 0;
        while (common < file.size() && common < stream.size() && file[common] == stream[common]) {
            ++common;
        }
        bool found = false;
        for (std::size_t a = common >= 3 ? common - 3 : 0; a <= common && !found; ++a) {
            const bool cut = a > 0 && stream[a - 1] != '\n' && stream[a - 1] != '\r';
            const std::size_t resumed = a + lost;
            found = resumed < stream.size() && stream[resumed] == '$' &&
                    file == stream.substr(0, a) + (cut ? "\r\n" : "") + stream.substr(resumed);
        }
        if (!found) {
            text += "; the file is not the stream with one gap of " + std::to_string(lost) +
                    " bytes (" + std::to_string(file.size()) + " bytes in it, " +
                    std::to_string(stream.size()) + " came)";
        }
        return text;
    });
    // Which of the two stood for the full disk is in the result.
    std::printf("%s\n", outcome.c_str());
    const bool tmpfs = outcome.starts_with("tmpfs: No space left on device; then");
    const bool limited = outcome.starts_with("file-size limit: File too large; then");
    EXPECT_TRUE(tmpfs || limited) << outcome;
    EXPECT_TRUE(outcome.ends_with("; then recording, 1 gap")) << outcome;
}

// Where a gap begins decides what closes the file's last sentence before
// it: a line end written once there is room again where the gap cut a
// sentence, nothing where the last byte written ended a line. A file-size
// limit puts the gap's start at a byte of the test's choosing.
TEST_F(RecordTargets, GapClosesTheSentenceItCutAndNoOther) {
    const std::string first = sentences(0, 20);
    const std::string then = sentences(20, 3);
    const std::size_t sentence = first.size() / 20;
    const struct {
        const char* name;
        std::size_t limit;
        bool cut;
    } rows[] = {
        {"at_a_line_end", 10 * sentence, false},
        {"in_a_sentence", 10 * sentence + 9, true},
        {"after_its_cr", 10 * sentence - 1, false}, // a CR ends a line as the assembler has it
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir_ + "/" + row.name + ".nmea";
        const std::string outcome = in_child([&]() -> std::string {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{row.limit, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return "cannot limit the file size";
            }
            if (std::string refused = recording_open(path); !refused.empty()) {
                return refused;
            }
            LineClock::time_point now{};
            come_off(first, &now);
            const RecordingState full = recording_status().state;
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
            come_off(then, &now);
            const RecordingStatus& after = recording_status();
            std::string text = state_name(full) + ", then " + state_name(after.state) + ", " +
                               std::to_string(after.bytes_lost) + " bytes lost";
            recording_close(); // turns the state off
            return text;
        });
        EXPECT_EQ(outcome, "failing, then recording, " + std::to_string(first.size() - row.limit) +
                               " bytes lost");
        EXPECT_EQ(file_text(path), first.substr(0, row.limit) + (row.cut ? "\r\n" : "") + then);
    }
}

TEST(RecordingNote, SaysWhatIsMissingAndWhetherTheRecordingWentOn) {
    using S = RecordingState;
    const struct {
        const char* name = "";
        RecordingStatus status;
        const char* note = "";
    } rows[] = {
        {"whole", {S::recording, "s.nmea", "", 0, 0}, ""},
        {"stopped",
         {S::failing, "/dev/full", "No space left on device", 4096, 1},
         "recording to /dev/full stopped: No space left on device (4096 bytes not recorded)"},
        {"stopped_after_going_on_once",
         {S::failing, "s.nmea", "File too large", 70, 2},
         "recording to s.nmea stopped: File too large (70 bytes not recorded, in 2 gaps)"},
        {"went_on",
         {S::recording, "s.nmea", "No space left on device", 12000, 1},
         "recording to s.nmea has 1 gap: 12000 bytes not recorded while it could not be "
         "written (No space left on device)"},
        {"went_on_twice",
         {S::recording, "s.nmea", "its reader does not keep up", 9, 2},
         "recording to s.nmea has 2 gaps: 9 bytes not recorded while it could not be written "
         "(its reader does not keep up)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(recording_note(row.status), row.note);
    }
}

} // namespace
