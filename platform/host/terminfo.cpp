#include "platform/host/terminfo.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace {

thread_local std::string* collected = nullptr;

int collect(int c) {
    collected->push_back(static_cast<char>(c));
    return c;
}

// Through tputs, so that padding such as vt100's "$<5>" is expanded rather
// than sent as text.
void append(std::string* out, const char* capability) {
    // tigetstr's "not a string capability" is (char*)-1; the names below
    // are string capabilities, so null is the only absent value.
    if (capability != nullptr) {
        collected = out;
        tputs(capability, 1, collect);
        collected = nullptr;
    }
}

} // namespace

std::string terminfo_exit_alternate_screen() {
    std::string out;
    append(&out, exit_ca_mode);
    return out;
}

std::string terminfo_cursor_to(int row, int column) {
    std::string out;
    if (cursor_address != nullptr) {
        append(&out, tiparm(cursor_address, row, column));
    }
    return out;
}

std::string terminfo_restore_sequence() {
    std::string out;
    append(&out, exit_attribute_mode);
    append(&out, cursor_normal);
    append(&out, keypad_local);
    return out;
}
