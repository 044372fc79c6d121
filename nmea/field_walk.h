// The field walk shared by the seven sentence handlers.
//
// A handler lists its actions in field order, one per field from field 0 on;
// the walk hands each field that is not empty to its action and ignores the
// fields after the last action. The text runs on to the end of the line; the
// last field ends at the '*', so an empty last field is handed over as the
// text at the '*'.
//
// An action returns where its conversion stopped. Conversions never take a
// ',' or the line's zero byte, so the next comma after the field's start is
// the next comma from there: the walk goes on from where the action stopped
// and does not read the field's text a second time.
#pragma once

// Moves text from where the last field's action stopped to the start of the
// next field; false when the line has no further comma.
inline bool next_field(const char*& text) {
    while (*text != ',') {
        if (*text == '\0') {
            return false;
        }
        ++text;
    }
    ++text;
    return true;
}

// One field: false when the line ended before it. Always inline, so that
// the walk of a sentence is one function with its text pointer in a
// register, whichever actions it calls.
template <typename Action>
[[gnu::always_inline]] inline bool walk_field(const char*& text, Action&& action) {
    if (!next_field(text)) {
        return false;
    }
    if (*text != ',') {
        text = action(text);
    }
    return true;
}

// Fields 0, 1, 2, ... of line, one action each; false when the line ended
// before the last of them. The six characters of the identifier that
// selected the handler hold no comma.
template <typename... Actions>
inline bool walk_fields(const char*& text, Actions&&... actions) {
    return (walk_field(text, actions) && ...);
}

// The action of a field that the handler does not keep.
inline const char* ignored(const char* text) {
    return text;
}
