#include "platform/host/keys.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/console/cp437.h"
#include "platform/console/keyboard.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;

constexpr int extended(int scan) {
    return kKeyExtended + scan;
}

// The forms VT100s, xterm, the Linux console, screen and tmux send, whatever
// their descriptions say: cursor keys in normal and application mode, the
// editing keys as VT220 numbers, F1 to F4 as SS3 and as the Linux console's.
struct Alternative {
    const char* bytes;
    int code;
};
constexpr Alternative kAlternatives[] = {
    {"\033[A", extended(kScanUp)},
    {"\033OA", extended(kScanUp)},
    {"\033[B", extended(kScanDown)},
    {"\033OB", extended(kScanDown)},
    {"\033[D", extended(kScanLeft)},
    {"\033OD", extended(kScanLeft)},
    {"\033[C", extended(kScanRight)},
    {"\033OC", extended(kScanRight)},
    {"\033[H", extended(kScanHome)},
    {"\033OH", extended(kScanHome)},
    {"\033[1~", extended(kScanHome)},
    {"\033[7~", extended(kScanHome)},
    {"\033[F", extended(kScanEnd)},
    {"\033OF", extended(kScanEnd)},
    {"\033[4~", extended(kScanEnd)},
    {"\033[8~", extended(kScanEnd)},
    {"\033[2~", extended(kScanInsert)},
    {"\033[3~", extended(kScanDelete)},
    {"\033[5~", extended(kScanPageUp)},
    {"\033[6~", extended(kScanPageDown)},
    {"\033OP", extended(kScanF1)},
    {"\033OQ", extended(kScanF1 + 1)},
    {"\033OR", extended(kScanF1 + 2)},
    {"\033OS", extended(kScanF1 + 3)},
    {"\033[11~", extended(kScanF1)},
    {"\033[12~", extended(kScanF1 + 1)},
    {"\033[13~", extended(kScanF1 + 2)},
    {"\033[14~", extended(kScanF1 + 3)},
    {"\033[[A", extended(kScanF1)},
    {"\033[[B", extended(kScanF1 + 1)},
    {"\033[[C", extended(kScanF1 + 2)},
    {"\033[[D", extended(kScanF1 + 3)},
    {"\033[[E", extended(kScanF1 + 4)},
    {"\033[15~", extended(kScanF1 + 4)},
    {"\033[17~", extended(kScanF1 + 5)},
    {"\033[18~", extended(kScanF1 + 6)},
    {"\033[19~", extended(kScanF1 + 7)},
    {"\033[20~", extended(kScanF1 + 8)},
    {"\033[21~", extended(kScanF1 + 9)},
    {"\033[23~", extended(kScanF11)},
    {"\033[24~", extended(kScanF12)},
    {"\033[Z", extended(kScanBackTab)},
    {"\033OM", kKeyEnter},
};

std::size_t utf8_length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

} // namespace

std::vector<KeySequence> key_sequences(const std::vector<KeySequence>& described) {
    std::vector<KeySequence> all;
    for (const KeySequence& k : described) {
        if (!k.bytes.empty()) {
            all.push_back(k);
        }
    }
    for (const Alternative& a : kAlternatives) {
        all.push_back({a.bytes, a.code});
    }
    return all;
}

int cp437_byte_of(char32_t c) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (cp437_unicode[static_cast<std::size_t>(byte)] == c) {
            return byte;
        }
    }
    return -1;
}

KeyCharset key_charset_of_locale() {
    KeyCharset charset;
    wchar_t wide = 0;
    std::mbstate_t state{};
    // U+00E9 in UTF-8: a locale that reads it as one character reads UTF-8.
    charset.utf8 = std::mbrtowc(&wide, "\xC3\xA9", 2, &state) == 2 && wide == L'\u00E9';
    for (std::size_t i = 0; i < charset.high_bytes.size(); ++i) {
        const char byte = static_cast<char>(0x80 + i);
        state = {};
        const std::size_t n = std::mbrtowc(&wide, &byte, 1, &state);
        charset.high_bytes[i] =
            static_cast<std::int16_t>(n == 1 ? cp437_byte_of(static_cast<char32_t>(wide)) : -1);
    }
    return charset;
}

KeyDecoder::KeyDecoder(std::vector<KeySequence> sequences, KeyCharset charset)
    : sequences_(std::move(sequences)), charset_(charset) {}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, KeyClock::time_point now,
                      std::vector<int>* keys) {
    while (!bytes.empty()) {
        const std::size_t old_length = pending_length_;
        const std::size_t n = std::min(bytes.size(), pending_.size() - pending_length_);
        std::memcpy(pending_.data() + pending_length_, bytes.data(), n);
        pending_length_ += n;
        bytes = bytes.subspan(n);
        decode(false, keys);
        // The time of what still waits: that of its first byte, which either
        // waited before or came now.
        if (consumed_ >= old_length) {
            pending_since_ = now;
        }
        std::memmove(pending_.data(), pending_.data() + consumed_, pending_length_ - consumed_);
        pending_length_ -= consumed_;
        consumed_ = 0;
        if (pending_length_ == pending_.size()) {
            // No key is this long: what waits is no sequence of ours.
            expire(KeyClock::time_point::max(), keys);
        }
    }
}

KeyClock::time_point KeyDecoder::deadline() const {
    return pending_length_ == 0 ? KeyClock::time_point::max() : pending_since_ + kEscapeWait;
}

void KeyDecoder::expire(KeyClock::time_point now, std::vector<int>* keys) {
    if (pending_length_ == 0 || now < deadline()) {
        return;
    }
    decode(true, keys);
    pending_length_ = 0;
    consumed_ = 0;
}

void KeyDecoder::decode(bool final, std::vector<int>* keys) {
    while (consumed_ < pending_length_) {
        if (decode_one(final, keys) == Step::wait) {
            return;
        }
    }
}

// One key from pending_[consumed_]: taken, or the bytes so far may be the
// start of a longer sequence and wait for more (never when `final`).
KeyDecoder::Step KeyDecoder::decode_one(bool final, std::vector<int>* keys) {
    const std::uint8_t* at = pending_.data() + consumed_;
    const std::size_t left = pending_length_ - consumed_;
    const KeySequence* match = nullptr;
    bool longer_possible = false;
    for (const KeySequence& k : sequences_) {
        if (k.bytes.size() <= left) {
            if (std::memcmp(at, k.bytes.data(), k.bytes.size()) == 0 &&
                (match == nullptr || k.bytes.size() > match->bytes.size())) {
                match = &k;
            }
        } else if (std::memcmp(at, k.bytes.data(), left) == 0) {
            longer_possible = true;
        }
    }
    if (longer_possible && !final) {
        return Step::wait;
    }
    if (match != nullptr) {
        keys->push_back(match->code);
        consumed_ += match->bytes.size();
        return Step::taken;
    }
    const std::uint8_t byte = at[0];
    if (byte == kEsc) {
        return decode_escape(final, keys);
    }
    if (byte >= 0x80) {
        return decode_high(final, keys);
    }
    // Terminals send DEL for the backspace key, which the PC's keyboard
    // gives as BS.
    keys->push_back(byte == kDel ? kKeyBackspace : byte);
    ++consumed_;
    return Step::taken;
}

// An ESC that starts no sequence of the table. A complete control sequence
// of some other key (Ctrl-Up, a mouse report) has no code on the PC and is
// dropped whole: read as bytes it would begin with the Escape key, which
// ends the program. ESC before anything else is the Escape key, followed by
// what came after it (Alt and a key).
KeyDecoder::Step KeyDecoder::decode_escape(bool final, std::vector<int>* keys) {
    const std::uint8_t* at = pending_.data() + consumed_;
    const std::size_t left = pending_length_ - consumed_;
    std::size_t end = 0; // length of a complete sequence to drop
    bool incomplete = false;
    if (left == 1) {
        incomplete = true;
    } else if (at[1] == '[') {
        std::size_t i = 2;
        while (i < left && at[i] >= 0x20 && at[i] <= 0x3F) {
            ++i;
        }
        if (i == left) {
            incomplete = true;
        } else if (at[i] >= 0x40 && at[i] <= 0x7E) {
            end = i + 1;
        }
    } else if (at[1] == 'O') {
        if (left == 2) {
            incomplete = true;
        } else if (at[2] >= 0x40 && at[2] <= 0x7E) {
            end = 3;
        }
    }
    if (incomplete && !final) {
        return Step::wait;
    }
    if (end != 0) {
        consumed_ += end;
        return Step::taken;
    }
    keys->push_back(kKeyEscape);
    ++consumed_;
    return Step::taken;
}

// A letter typed in the terminal's encoding: its byte in code page 437, as
// a PC with that code page gives it; dropped when code page 437 has none.
KeyDecoder::Step KeyDecoder::decode_high(bool final, std::vector<int>* keys) {
    const std::uint8_t* at = pending_.data() + consumed_;
    const std::size_t left = pending_length_ - consumed_;
    if (!charset_.utf8) {
        const int code = charset_.high_bytes[at[0] - 0x80];
        if (code >= 0) {
            keys->push_back(code);
        }
        ++consumed_;
        return Step::taken;
    }
    const std::size_t length = utf8_length(at[0]);
    std::size_t valid = 1;
    while (valid < length && valid < left && (at[valid] & 0xC0) == 0x80) {
        ++valid;
    }
    if (length == 0 || (valid < length && valid < left)) {
        ++consumed_; // not UTF-8: the lead byte is dropped, the rest read anew
        return Step::taken;
    }
    if (valid < length) {
        if (!final) {
            return Step::wait;
        }
        consumed_ += valid;
        return Step::taken;
    }
    char32_t c = at[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (at[i] & 0x3F);
    }
    const int code = cp437_byte_of(c);
    if (code >= 0) {
        keys->push_back(code);
    }
    consumed_ += length;
    return Step::taken;
}
