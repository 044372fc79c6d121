// The terminal presenter, end to end: a stand-in for the monitor
// (terminal_harness) in a tmux pane, its screen read with capture-pane, keys
// sent with send-keys, and the terminal's modes, cursor and screen checked
// after it ends. Without tmux these tests are skipped; the headless ones run
// everywhere.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/console/keyboard.h"
#include "platform/platform.h"

namespace {

// ---- the first look at the keyboard -------------------------------------------

int hook_calls = 0;
void count_hook() {
    ++hook_calls;
}

TEST(FirstPoll, HookRunsOnceAtTheProgramsFirstLookAtTheKeyboard) {
    keyboard_reset();
    hook_calls = 0;
    keyboard_on_first_poll(count_hook);
    EXPECT_FALSE(keyboard_polled());
    console_clear(); // start-up output is not a look at the keyboard
    EXPECT_EQ(hook_calls, 0);
    keyboard_push('d');
    EXPECT_EQ(key_available(), 1);
    EXPECT_EQ(key_read(), 'd');
    keyboard_push('e');
    EXPECT_EQ(key_read(), 'e');
    EXPECT_EQ(hook_calls, 1);
    EXPECT_TRUE(keyboard_polled());
    keyboard_on_first_poll(nullptr);
    keyboard_reset();
}

// ---- helpers ---------------------------------------------------------------------

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Runs a shell command; its standard output, and its status in *status.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    const int rc = pclose(pipe);
    if (status != nullptr) {
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) {
        s.pop_back();
    }
    return s;
}

// Polls `ready` every 50 ms for up to `seconds`.
bool eventually(const std::function<bool()>& ready, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

bool have_tmux() {
    int status = 0;
    run("command -v tmux >/dev/null 2>&1", &status);
    return status == 0;
}

// One tmux server per test, with a pane running the harness between a shell
// that records the terminal's modes before and after, the exit status, and
// then waits so that the screen stays readable.
class Pane : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_tmux()) {
            GTEST_SKIP() << "tmux is not installed";
        }
        char pattern[] = "/tmp/vandrel-terminal.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        socket_ = "vandrel-terminal-" + std::to_string(getpid());
    }

    void TearDown() override {
        if (!dir_.empty()) {
            tmux("kill-server 2>/dev/null");
            run("rm -rf " + shell_quote(dir_));
        }
    }

    std::string tmux(const std::string& args) {
        return run("LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " -f /dev/null " + args);
    }

    // `before` runs in the pane's shell first; `redirect` follows the
    // harness's arguments.
    void start(const std::string& args, int columns = 80, int rows = 25,
               const std::string& before = "", const std::string& redirect = "") {
        const std::string script = dir_ + "/run.sh";
        std::ofstream out(script);
        out << "stty -g >" << dir_ << "/modes.before\n"
            << before << "\n"
            << "exec 3>&2 2>" << dir_ << "/stderr\n"
            << "echo $$ >" << dir_ << "/shell.pid\n"
            << shell_quote(TERMINAL_HARNESS) << " " << args << " " << redirect << "\n"
            << "status=$?\n"
            << "exec 2>&3\n"
            << "stty -g >" << dir_ << "/modes.after\n"
            << "echo $status >" << dir_ << "/status\n"
            << "exec sleep 600\n";
        out.close();
        tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " -s t " + shell_quote("LC_ALL=C.UTF-8 bash --norc --noprofile " + script));
        tmux("set-option -t t status off >/dev/null");
    }

    std::string screen() { return tmux("capture-pane -p -t t"); }

    // Row (1-based) of the pane, trailing blanks removed.
    std::string row(int n) {
        std::istringstream lines(screen());
        std::string line;
        for (int i = 1; std::getline(lines, line); ++i) {
            if (i == n) {
                return trim_right(line);
            }
        }
        return "";
    }

    bool wait_row(int n, const std::string& text, int seconds = 20) {
        return eventually([&] { return row(n).find(text) != std::string::npos; }, seconds);
    }

    std::string state(const std::string& format) {
        return trim_right(tmux("display-message -p -t t " + shell_quote(format)));
    }

    std::string pid() {
        return trim_right(run("pgrep -P \"$(cat " + dir_ + "/shell.pid)\" | head -n 1"));
    }

    void keys(const std::string& names) { tmux("send-keys -t t " + names); }

    // Waits for the end; then the exit status, the modes as before, the
    // cursor visible and the normal screen.
    void expect_end(int status) {
        ASSERT_TRUE(eventually([&] { return !read_file(dir_ + "/status").empty(); }))
            << "the harness did not end; screen:\n"
            << screen();
        EXPECT_EQ(trim_right(read_file(dir_ + "/status")), std::to_string(status));
        EXPECT_EQ(read_file(dir_ + "/modes.before"), read_file(dir_ + "/modes.after"));
        EXPECT_EQ(state("#{cursor_flag} #{alternate_on} #{keypad_cursor_flag}"), "1 0 0");
        // The harness ends with _exit: a sanitizer's report is in its
        // standard error, not in its status.
        EXPECT_EQ(read_file(dir_ + "/stderr").find("Sanitizer"), std::string::npos)
            << read_file(dir_ + "/stderr");
    }

    std::string cursor() { return state("#{cursor_x},#{cursor_y}"); }

    std::string dir_;
    std::string socket_;
};

const char* const kGlyphRow = "deg:\u00B0 block:\u2588 smile:\u263A esc:\u2190 bel:\u2022 "
                              "bs:\u25D8 cr:\u266A csi:\u00A2 nul: |";

TEST_F(Pane, GlyphsShownAndControlBytesLeaveTheTerminalAlone) {
    start("screen");
    ASSERT_TRUE(wait_row(2, "deg:")) << screen();
    EXPECT_EQ(row(1), "Vandrel 1.1");
    EXPECT_EQ(row(2), kGlyphRow);
    EXPECT_EQ(row(20), "row twenty");
    EXPECT_EQ(row(24), std::string(70, ' ') + "right-edge");
    EXPECT_EQ(row(25), "bottom");
    // BEL rang nothing and ESC started no sequence: the pane is as drawn.
    EXPECT_EQ(state("#{window_bell_flag} #{alternate_on}"), "0 0");
    keys("Escape");
    expect_end(0);
}

TEST_F(Pane, KeysReachTheProgramAsBiosCodes) {
    start("screen");
    ASSERT_TRUE(wait_row(2, "deg:")) << screen();
    const struct {
        const char* key; // as send-keys names it
        int code;
    } cases[] = {
        {"d", 100},     {"+", 43},      {"-", 45},     {"D", 68},     {"F1", 315},
        {"F10", 324},   {"F11", 389},   {"F12", 390},  {"Up", 328},   {"Down", 336},
        {"Left", 331},  {"Right", 333}, {"Home", 327}, {"End", 335},  {"PPage", 329},
        {"NPage", 337}, {"IC", 338},    {"DC", 339},   {"BSpace", 8}, {"Enter", 13},
    };
    for (const auto& c : cases) {
        keys(shell_quote(c.key));
        EXPECT_TRUE(wait_row(10, "key " + std::to_string(c.code), 10))
            << c.key << ": row 10 reads '" << row(10) << "'";
    }
    keys("Escape");
    expect_end(0);
    EXPECT_EQ(row(10), "key 27");
}

// ESC as the monitor ends: the screen stays, the cursor at column 1, row 23,
// the modes as they were.
TEST_F(Pane, EscapeLeavesTheScreenAndTheCursorAtRow23) {
    start("screen");
    ASSERT_TRUE(wait_row(2, "deg:")) << screen();
    keys("h"); // the monitor hides the cursor in its main loop
    ASSERT_TRUE(wait_row(10, "key 104"));
    EXPECT_EQ(state("#{cursor_flag}"), "0");
    keys("Escape");
    expect_end(0);
    EXPECT_EQ(cursor(), "0,22");
    EXPECT_EQ(row(1), "Vandrel 1.1");
    EXPECT_EQ(row(2), kGlyphRow);
    EXPECT_EQ(row(10), "key 27");
}

// Ctrl-C, SIGTERM, SIGHUP: status 255, the terminal restored, the cursor left
// where video memory has it (column 1, row 12), not moved to row 23.
TEST_F(Pane, SignalsEndWith255AndRestoreTheTerminal) {
    const char* const ways[] = {"C-c", "TERM", "HUP", "QUIT"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        start("screen");
        ASSERT_TRUE(wait_row(2, "deg:")) << screen();
        keys("h");
        ASSERT_TRUE(wait_row(10, "key 104"));
        if (std::string(way) == "C-c") {
            keys("C-c");
        } else {
            run(std::string("kill -") + way + " " + pid());
        }
        expect_end(255);
        EXPECT_EQ(cursor(), "0,11");
        EXPECT_EQ(row(1), "Vandrel 1.1");
        tmux("kill-server 2>/dev/null");
        run("rm -f " + dir_ + "/status");
    }
}

// The program cannot be suspended: Ctrl-Z changes nothing, keys still come.
TEST_F(Pane, CtrlZIsIgnored) {
    start("screen");
    ASSERT_TRUE(wait_row(2, "deg:")) << screen();
    keys("C-z");
    keys("d");
    ASSERT_TRUE(wait_row(10, "key 100")) << screen();
    EXPECT_EQ(state("#{alternate_on}"), "0");
    keys("Escape");
    expect_end(0);
}

// A CPU thread that never comes back to the console: the watchdog puts the
// terminal back and ends the process.
TEST_F(Pane, WatchdogEndsAProgramThatNeverTakesTheBreak) {
    start("screen");
    ASSERT_TRUE(wait_row(2, "deg:")) << screen();
    keys("h");
    ASSERT_TRUE(wait_row(10, "key 104"));
    keys("s");
    ASSERT_TRUE(wait_row(10, "key 115"));
    run("kill -TERM " + pid());
    expect_end(255);
}

// A source that cannot be opened at start: the terminal is left exactly as
// it was, and the reason is one line on standard error.
TEST_F(Pane, FailureBeforeTheMainLoopDrawsNothing) {
    start("fail-early", 80, 25, "echo shell-was-here");
    ASSERT_TRUE(eventually([&] { return !read_file(dir_ + "/status").empty(); }));
    expect_end(255);
    EXPECT_EQ(row(1), "shell-was-here");
    EXPECT_EQ(screen().find("Vandrel"), std::string::npos);
    EXPECT_EQ(read_file(dir_ + "/stderr"), "harness: the source cannot be opened\n");
}

// A failure while running: the last screen stays, the message comes after
// the notes, both on standard error once the terminal is back.
TEST_F(Pane, FailureWhileRunningKeepsTheScreenAndWritesTheNotes) {
    start("screen");
    ASSERT_TRUE(wait_row(2, "deg:")) << screen();
    keys("n");
    ASSERT_TRUE(wait_row(10, "key 110"));
    keys("f");
    expect_end(255);
    EXPECT_EQ(row(1), "Vandrel 1.1");
    EXPECT_EQ(read_file(dir_ + "/stderr"),
              "harness: a note for later\nharness: the source went away\n");
}

// An exit handler that fails in its turn: the other handlers still run, and
// the first failure is the one reported.
TEST_F(Pane, FailureInAnExitHandlerCarriesOnWithTheWayOut) {
    start("screen");
    ASSERT_TRUE(wait_row(2, "deg:")) << screen();
    keys("r");
    expect_end(255);
    EXPECT_EQ(row(10), "key 114");
    EXPECT_EQ(read_file(dir_ + "/stderr"),
              "harness: exit handler ran\nharness: the source went away\n");
}

// The program ends before its main loop with its own message (the monitor's
// installation error): that screen is shown, and the shell carries on after
// the message.
TEST_F(Pane, InstallationErrorIsShownAndStays) {
    start("error");
    expect_end(255);
    EXPECT_EQ(row(1), "Vandrel 1.1");
    EXPECT_EQ(row(4), "ERROR: cannot install UART receiver ISR...");
    EXPECT_EQ(cursor(),
              std::to_string(std::strlen("ERROR: cannot install UART receiver ISR...")) + ",3");
}

TEST_F(Pane, RedirectedOutputGoesToTheFileAsUtf8) {
    start("screen", 80, 25, "", ">" + std::string("$(dirname $0)/out.txt"));
    ASSERT_TRUE(eventually([&] { return !read_file(dir_ + "/out.txt").empty(); }));
    // Clearing and cursor moves act on the screen; the text went to the file.
    keys("d");
    ASSERT_TRUE(eventually(
        [&] { return read_file(dir_ + "/out.txt").find("key 100") != std::string::npos; }));
    keys("Escape");
    expect_end(0);
    EXPECT_EQ(read_file(dir_ + "/out.txt"), std::string("Vandrel 1.1\n") + kGlyphRow +
                                                "\nrow twentyright-edgebottomkey 100key 27");
    EXPECT_EQ(row(1), "");
}

TEST_F(Pane, SmallerTerminalShowsWhatFitsAndIsRedrawnWhenItGrows) {
    start("screen", 40, 20);
    ASSERT_TRUE(wait_row(2, "deg:")) << screen();
    EXPECT_EQ(row(2), "deg:\u00B0 block:\u2588 smile:\u263A esc:\u2190 bel:\u2022 bs:\u25D8 c");
    EXPECT_EQ(row(20), "row twenty");
    tmux("resize-window -t t -x 80 -y 25");
    ASSERT_TRUE(wait_row(25, "bottom")) << screen();
    EXPECT_EQ(row(2), kGlyphRow);
    EXPECT_EQ(row(24), std::string(70, ' ') + "right-edge");
    // The program saw nothing of it: it still reads keys.
    keys("d");
    EXPECT_TRUE(wait_row(10, "key 100"));
    keys("Escape");
    expect_end(0);
}

// Only what changed goes to the terminal: after the first picture, a change
// of one short row costs a few dozen bytes, not a repaint.
TEST_F(Pane, OnlyChangedCellsAreSent) {
    start("screen");
    ASSERT_TRUE(wait_row(2, "deg:")) << screen();
    keys("d");
    ASSERT_TRUE(wait_row(10, "key 100"));
    const std::string log = dir_ + "/bytes";
    tmux("pipe-pane -t t -o " + shell_quote("cat >" + log));
    keys("e");
    ASSERT_TRUE(wait_row(10, "key 101"));
    ASSERT_TRUE(eventually([&] { return !read_file(log).empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string sent = read_file(log);
    EXPECT_LT(sent.size(), 64u) << sent.size() << " bytes for one changed cell";
    tmux("pipe-pane -t t");
    keys("Escape");
    expect_end(0);
}

// ---- without a terminal ------------------------------------------------------------

// No controlling terminal (setsid): keys come from the pipe on standard
// input, and the text goes to the redirected standard output.
TEST(Headless, KeysFromAPipeAndTextToStandardOutput) {
    int status = -1;
    const std::string out = run(
        "printf 'd+\\033' | setsid -w " + shell_quote(TERMINAL_HARNESS) + " echo 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, std::string("Vandrel 1.1\n") + kGlyphRow +
                       "\nrow twentyright-edgebottomkey 100\nkey 43\nkey 27\n");
}

TEST(Headless, SignalEndsWith255) {
    int status = -1;
    run("(sleep 1; printf 'x') | setsid -w " + shell_quote(TERMINAL_HARNESS) +
            " echo >/dev/null 2>&1",
        &status);
    EXPECT_EQ(status, 3);
    // Not a process group leader in the background, setsid execs the harness
    // itself: $! is its pid.
    const std::string killed = run("sh -c 'sleep 2 | setsid " + std::string(TERMINAL_HARNESS) +
                                   " echo >/dev/null 2>&1 & harness=$!; sleep 1; "
                                   "kill -TERM $harness; wait $harness; echo $?'");
    EXPECT_EQ(trim_right(killed), "255");
}

} // namespace
