// The start of a saved animation as the library lists it: {"Name":"…","Time":"…", … read by
// hand from a bounded prefix, so a file cut anywhere, or one holding anything after those two
// members, still gives its row.
#include "app/ui/library_head.h"

#include <cctype>

namespace vantrel {
namespace {

// Writes one code point as one to four UTF-8 bytes. The lead byte carries the top bits and each
// later byte six more: 0x20AC becomes E2 82 AC. It checks nothing; string() has replaced
// surrogates before calling it.
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads the members of a JSON object from the start of a text until it has seen "Name" and
// "Time"; the rest of the file (the curves) is not looked at. Members before them of any kind
// are skipped, as long as they end within the text.
class HeadReader {
  public:
    // Keeps a view, not a copy, so the text must outlive the reader.
    explicit HeadReader(std::string_view s) : s_(s) {}

    // Takes key, colon and value in turn, moving i_ forward through the helpers below. An object
    // that closes before both members were seen gives false, since a '}' is neither a comma nor
    // the start of a key.
    bool read(std::string& name, std::string& time) {
        bool haveName = false, haveTime = false;
        space();
        if (!eat('{')) return false;
        for (bool first = true;; first = false) {
            space();
            if (!first && !eat(',')) return false;
            space();
            std::string key;
            if (!string(key)) return false;
            space();
            if (!eat(':')) return false;
            space();
            if (key == "Name" || key == "Time") {
                std::string& target = key == "Name" ? name : time;
                bool& have = key == "Name" ? haveName : haveTime;
                // A repeated member: the first one counts, as it is the one shown.
                std::string value;
                // A "Name" or "Time" that is not a string ends the read; only members with other
                // keys go to skipValue().
                if (!string(value)) return false;
                if (!have) target = std::move(value);
                have = true;
                // Returning at the closing quote of the second value lets a text cut right after
                // it still succeed.
                if (haveName && haveTime) return true;
            } else if (!skipValue()) {
                return false;
            }
        }
    }

  private:
    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Moves on only when the character matches, so a failed eat() leaves the position as it was.
    bool eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Four hex digits, highest first. With fewer than four characters left, neither v nor the
    // position changes. A bad digit leaves i_ just past it, so a caller that wants to go on must
    // put i_ back itself.
    bool hex4(unsigned& v) {
        if (i_ + 4 > s_.size()) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    // A JSON string, unescaped (escaped surrogates are joined; a lone one becomes U+FFFD).
    bool string(std::string& out) {
        // Appends to `out` as it goes, so after a false result `out` may hold the start of the
        // string.
        if (!eat('"')) return false;
        while (i_ < s_.size()) {
            // Unsigned, because a signed char would make bytes from 0x80 up negative and the
            // control character test would refuse them.
            unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                // Bytes from 0x80 up are copied without checking that they form valid UTF-8;
                // shownInRow() does that.
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00 && i_ + 6 <= s_.size() && s_[i_] == '\\' &&
                        s_[i_ + 1] == 'u') {
                        std::size_t back = i_;
                        i_ += 2;
                        unsigned low;
                        if (hex4(low) && low >= 0xDC00 && low < 0xE000)
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else
                            i_ = back;
                    }
                    if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    // Any value, without looking inside: nested objects and arrays by their brackets.
    bool skipValue() {
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        if (c == '"') {
            std::string ignored;
            return string(ignored);
        }
        if (c == '{' || c == '[') {
            // The opening bracket is still unread, so the loop's first pass raises the depth to 1
            // and it cannot drop below 0. Both kinds of bracket share the one count, and without
            // recursion deep nesting uses no stack.
            std::size_t depth = 0;
            while (i_ < s_.size()) {
                char d = s_[i_];
                // Strings are read whole, so a bracket inside one, as in {"a":"}"}, does not
                // count. i_ stays on the quote because string() expects it.
                if (d == '"') {
                    std::string ignored;
                    if (!string(ignored)) return false;
                    continue;
                }
                ++i_;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        // Numbers, true, false and null pass as a run of letters, digits, signs and dots; their
        // spelling is not checked.
        std::size_t start = i_;
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' ||
                                  s_[i_] == '+' || s_[i_] == '.'))
            ++i_;
        // A run that touches the end of the text may be cut, as 12 from 123, so it counts as
        // unfinished.
        return i_ > start && i_ < s_.size();
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

bool readListingHead(std::string_view head, std::string& name, std::string& time) {
    return HeadReader(head).read(name, time);
}

// Decodes one character at a time and counts characters, not bytes, so a cut never splits a
// multi-byte one.
std::string shownInRow(std::string_view s) {
    std::string out;
    std::size_t chars = 0, i = 0;
    while (i < s.size()) {
        // Tested only while input is left: exactly 80 characters stay whole, while 81 become 80
        // plus the dots.
        if (chars == kMaxShownChars) {
            out += "...";
            break;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
        // gives 0 and is refused below.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        unsigned cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
        static constexpr unsigned kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so it is refused.
        if (ok && (cp < kMin[len] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            out += '?';
            ++i;
        } else {
            if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
                out += ' ';
            else
                out.append(s.substr(i, len));
            i += len;
        }
        ++chars;
    }
    return out;
}

}  // namespace vantrel
