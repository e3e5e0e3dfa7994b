/*
 * Turns arbitrary bytes into quoted text fit for a one-line message, and tests text for control
 * bytes. quoteInput walks its input from the front and lets utf8SequenceLength decide how many
 * bytes form the next character. hasControlCharacter looks at raw bytes and needs no decoding.
 */
#include "base/quoted.hpp"

namespace tallymere {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8SequenceLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out as leads because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The size test must come first, since at(1) would otherwise read past the end of a cut
    // sequence.
    if (s.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(at(i))) return 0;
    return length;
}

std::string quoteInput(std::string_view text) {
    std::string out = "“";
    std::size_t chars = 0;
    while (!text.empty()) {
        // Tested before the next character is taken, so exactly 50 characters end without the mark
        // and a 51st brings it. An escape counts as one character, however long it prints.
        if (chars == kQuotedChars) {
            out += "…";
            break;
        }
        ++chars;
        const unsigned char byte = static_cast<unsigned char>(text.front());
        const std::size_t length = utf8SequenceLength(text);
        // Dropping just one byte lets decoding resume at the next: E4 followed by "A" gives \xe4A.
        if (length == 0) {
            appendHexByte(out, byte);
            text.remove_prefix(1);
            continue;
        }
        if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            appendHexByte(out, byte);
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F) {
            // A C1 control character, U+0080 to U+009F.
            const unsigned char code = static_cast<unsigned char>(text[1]);
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 15];
        } else if (text.substr(0, length) == "\xEF\xBB\xBF") {
            out += "\\ufeff";  // a byte-order mark, which shows as nothing
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += "”";
    return out;
}

bool hasControlCharacter(std::string_view text) {
    for (const char ch : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and pass as
        // below 0x20.
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte < 0x20 && ch != '\t' && ch != '\r' && ch != '\n') || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace tallymere
