#include "app/animation/animation_file.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "framework/core/files.h"

namespace vantrel {

// ---- numbers ----

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// The exact "%.7G" text through the standard library (as printf in the C locale, then upper
// case for the exponent and the non-finite names).
std::string formatExact(float value) {
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
    for (char* p = buf; p < r.ptr; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return std::string(buf, r.ptr);
}

// Powers of ten as doubles for the fast path; beyond 1e22 they are rounded, which the tie
// check below allows for.
const std::array<double, 128> kPow10Table = [] {
    std::array<double, 128> t{};
    for (int i = 0; i < 128; ++i)
        t[static_cast<size_t>(i)] = std::strtod(("1e" + std::to_string(i - 64)).c_str(), nullptr);
    return t;
}();
inline double pow10(int n) {
    return kPow10Table[static_cast<size_t>(n + 64)];
}

// Writes "%.7G" of a finite, non-zero value into `buf` (at least 16 bytes); returns the length,
// or 0 when the value lies too near a rounding tie for the double arithmetic to decide.
int formatFast(float value, char* buf) {
    double x = std::fabs(static_cast<double>(value));
    // Decimal exponent from the binary one, corrected by one comparison.
    int e2 = std::ilogb(x);
    int e = (e2 * 78913) >> 18;  // floor(e2 * log10(2))
    if (x >= pow10(e + 1)) ++e;
    if (x < pow10(e)) --e;
    double m = x * pow10(6 - e);  // in [1e6, 1e7) up to rounding of the power
    double fl = std::floor(m);
    double frac = m - fl;
    // Outside [1e6, 1e7) the power of ten was off by one: leave it to the exact conversion.
    if (std::fabs(frac - 0.5) < 1e-6 || fl < 1000000.0 || fl >= 10000000.0) return 0;
    long n = static_cast<long>(fl) + (frac > 0.5 ? 1 : 0);
    if (n >= 10000000) {
        n /= 10;
        ++e;
    }
    char digits[7];
    for (int i = 6; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    int len = 7;
    while (len > 1 && digits[len - 1] == '0') --len;
    char* p = buf;
    if (value < 0) *p++ = '-';
    if (e < -4 || e >= 7) {
        *p++ = digits[0];
        if (len > 1) {
            *p++ = '.';
            for (int i = 1; i < len; ++i) *p++ = digits[i];
        }
        *p++ = 'E';
        *p++ = e < 0 ? '-' : '+';
        int ae = e < 0 ? -e : e;
        *p++ = static_cast<char>('0' + ae / 10);
        *p++ = static_cast<char>('0' + ae % 10);
    } else if (e < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -e - 1; ++i) *p++ = '0';
        for (int i = 0; i < len; ++i) *p++ = digits[i];
    } else {
        int before = e + 1;  // e in 0..6
        for (int i = 0; i < before; ++i) *p++ = i < len ? digits[i] : '0';
        if (len > before) {
            *p++ = '.';
            for (int i = before; i < len; ++i) *p++ = digits[i];
        }
    }
    return static_cast<int>(p - buf);
}

void appendNumber(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += formatExact(value);
        return;
    }
    if (value == 0.0f) {
        out += std::signbit(value) ? "-0" : "0";
        return;
    }
    char buf[32];
    int len = formatFast(value, buf);
    if (len == 0) {
        out += formatExact(value);  // a near tie: the exact conversion decides
        return;
    }
    out.append(buf, static_cast<size_t>(len));
}

}  // namespace

std::string formatFileNumber(float value) {
    std::string s;
    appendNumber(s, value);
    return s;
}

namespace {

// Plain decimals with at most seven significant digits ("0.017", "-1.234568E+07"), which is
// every number the app writes: the digits as an integer and a power of ten both fit a float
// exactly, so one float division or multiplication rounds correctly. Anything else: nullopt.
std::optional<float> parseSimple(std::string_view t) {
    static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    size_t i = 0, n = t.size();
    bool neg = false;
    if (i < n && t[i] == '-') neg = true, ++i;
    uint32_t mant = 0;
    int digits = 0, fracDigits = 0;
    bool any = false, point = false;
    for (; i < n; ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (mant == 0 && c == '0') {
                if (point) ++fracDigits;
                continue;  // leading zeros carry no digits
            }
            if (++digits > 7) return std::nullopt;
            mant = mant * 10 + static_cast<uint32_t>(c - '0');
            if (point) ++fracDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) return std::nullopt;
    int exp10 = 0;
    if (i < n) {
        if (t[i] != 'E' && t[i] != 'e') return std::nullopt;
        ++i;
        bool eneg = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) eneg = t[i] == '-', ++i;
        if (i == n || n - i > 3) return std::nullopt;
        for (; i < n; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            exp10 = exp10 * 10 + (t[i] - '0');
        }
        if (eneg) exp10 = -exp10;
    }
    int scale = exp10 - fracDigits;
    float v = static_cast<float>(mant);
    if (mant != 0) {
        if (scale < -10 || scale > 10) return std::nullopt;
        v = scale < 0 ? v / kPow10[-scale] : v * kPow10[scale];
        if (!std::isfinite(v)) return std::nullopt;
    }
    return neg ? -v : v;
}

}  // namespace

std::optional<float> parseFileNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (auto v = parseSimple(text)) return v;
    const char* b = text.data();
    const char* e = b + text.size();
    float v = 0;
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ---- date ----

std::string formatSaveTime(const std::tm& t) {
    static constexpr const char* days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    static constexpr const char* months[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
    int wd = t.tm_wday >= 0 && t.tm_wday < 7 ? t.tm_wday : 0;
    int mo = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d", days[wd], t.tm_mday, months[mo],
                  t.tm_year + 1900, t.tm_hour, t.tm_min);
    return buf;
}

std::string formatSaveTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return formatSaveTime(local);
}

// ---- writing ----

namespace {}  // namespace

// Strings go in as they are; a quote, backslash or control character (never in the names the
// app writes) is escaped so the file stays valid JSON.
void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

namespace {

// False when a number is not finite: its text ("NAN", "INF") would make the file unreadable.
bool appendKeys(std::string& out, const fw::AnimationCurve* curve, bool times) {
    out += '[';
    if (curve) {
        bool first = true;
        for (const fw::Keyframe& k : curve->keys()) {
            float v = times ? k.time : k.value;
            if (!std::isfinite(v)) return false;
            if (!first) out += ',';
            first = false;
            out += '"';
            appendNumber(out, v);
            out += '"';
        }
    }
    out += ']';
    return true;
}

}  // namespace

namespace {

// Member i of "Curves": "name":{...} without the separating comma. False at a non-finite number.
bool appendArray(std::string& out, int i, const CurveTable& curves) {
    const ComponentArray& a = kComponentArrays[i];
    out += '"';
    out += a.name;
    out += "\":{";
    for (int j = a.firstCurve; j < a.length; ++j) {
        const fw::AnimationCurve* c = j < static_cast<int>(curves[i].size()) ? curves[i][j] : nullptr;
        if (j > a.firstCurve) out += ',';
        out += '"';
        out += curveName(i, j);
        out += "\":{\"Time\":";
        if (!appendKeys(out, c, true)) return false;
        out += ",\"Value\":";
        if (!appendKeys(out, c, false)) return false;
        out += '}';
    }
    out += '}';
    return true;
}

}  // namespace

std::optional<std::string> writeAnimationText(std::string_view characterName, std::string_view saveTime,
                                              const CurveTable& curves, std::string* error) {
    std::size_t keys = 0;
    for (const auto& arr : curves)
        for (const fw::AnimationCurve* c : arr)
            if (c) keys += static_cast<std::size_t>(c->length());
    // A full animation has some 330 000 numbers: large ones are formatted on a few threads, one
    // component array at a time, while the caller waits (the curves are only read).
    std::array<std::string, kComponentArrayCount> parts;
    std::array<bool, kComponentArrayCount> finite{};
    unsigned workers = keys > 20000 ? std::min(4u, std::max(1u, std::thread::hardware_concurrency())) : 1u;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < kComponentArrayCount;)
            finite[static_cast<size_t>(i)] = appendArray(parts[static_cast<size_t>(i)], i, curves);
    };
    std::vector<std::thread> pool;
    for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (int i = 0; i < kComponentArrayCount; ++i)
        if (!finite[static_cast<size_t>(i)]) {
            fail(error, "a curve of " + std::string(kComponentArrays[i].name) + " holds a non-finite number");
            return std::nullopt;
        }

    std::string out;
    std::size_t total = 64 + characterName.size() + saveTime.size();
    for (const std::string& p : parts) total += p.size() + 1;
    out.reserve(total);
    out += "{\"Name\":";
    appendJsonString(out, characterName);
    out += ",\"Time\":";
    appendJsonString(out, saveTime);
    out += ",\"Curves\":{";
    for (int i = 0; i < kComponentArrayCount; ++i) {
        if (i) out += ',';
        out += parts[static_cast<size_t>(i)];
    }
    out += "}}";
    return out;
}

bool writeAnimationFile(const std::string& path, std::string_view text) {
    return fw::files::writeAtomic(path, text);
}

// ---- reading ----

namespace {

bool readNumbers(simdjson::dom::element e, std::vector<float>& out, std::string* error, const char* what) {
    simdjson::dom::array arr;
    if (e.get_array().get(arr)) return fail(error, std::string(what) + " is not an array");
    if (arr.size() > kMaxKeysPerCurve) return fail(error, std::string("too many keys in ") + what);
    out.clear();
    out.reserve(arr.size());
    for (simdjson::dom::element v : arr) {
        std::string_view s;
        if (v.get_string().get(s)) return fail(error, std::string(what) + " holds a non-string");
        auto n = parseFileNumber(s);
        if (!n)
            return fail(error,
                        std::string(what) + " holds \"" + std::string(s.substr(0, 32)) + "\", not a number");
        out.push_back(*n);
    }
    return true;
}

// Below this, seven significant digits hold every whole millisecond, so a time read here is
// written back to the same text; above it two keys could print alike and the saved file be refused.
constexpr float kMaxKeyTime = 10000.0f;

bool readCurve(simdjson::dom::element e, std::vector<fw::Keyframe>& keys, std::string* error) {
    // By name, whatever the order; a doubled or missing member is not a curve.
    simdjson::dom::object obj;
    simdjson::dom::element timeArray, valueArray;
    if (e.get_object().get(obj) || obj.size() != 2 || obj["Time"].get(timeArray) ||
        obj["Value"].get(valueArray))
        return fail(error, "a curve is not an object of exactly \"Time\" and \"Value\"");
    std::vector<float> times, values;
    if (!readNumbers(timeArray, times, error, "\"Time\"") ||
        !readNumbers(valueArray, values, error, "\"Value\""))
        return false;
    if (times.size() != values.size())
        return fail(error, "a curve has unequal \"Time\" and \"Value\" counts");
    keys.clear();
    keys.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Whole milliseconds, as the editor writes keys, so what loads also saves and loads again.
        float t = roundToMilliseconds(times[i]);
        if (!(std::fabs(t) < kMaxKeyTime))
            return fail(error,
                        "a key time lies beyond " + std::to_string(static_cast<int>(kMaxKeyTime)) + " s");
        if (i > 0 && !(t > keys.back().time))
            return fail(error, "key times are not strictly ascending to the millisecond");
        keys.emplace_back(t, values[i]);
    }
    return true;
}

// All component curves of one channel carry keys at the same times (removal and clearing take
// the same index from each).
bool channelsAligned(const AnimationFileData& data, std::string* error) {
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const ComponentArray& a = kComponentArrays[i];
        // Compared with the channel's first component.
        for (int j = a.firstCurve; j < a.length; ++j) {
            int first = channelArrays(a.group, j).first;
            if (first == i) continue;
            const auto& mine = data.keys[i][static_cast<size_t>(j - a.firstCurve)];
            const auto& ref = data.keys[first][static_cast<size_t>(j - kComponentArrays[first].firstCurve)];
            bool same = mine.size() == ref.size();
            for (std::size_t k = 0; same && k < mine.size(); ++k) same = mine[k].time == ref[k].time;
            if (!same)
                return fail(error, curveName(i, j) + " has other key times than " + curveName(first, j));
        }
    }
    return true;
}

}  // namespace

std::optional<AnimationFileData> parseAnimationText(std::string_view text, std::string* error) {
    if (text.size() > kMaxAnimationFileBytes) {
        fail(error, "the file is too large");
        return std::nullopt;
    }
    // One parser per thread keeps its buffers between loads.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (auto err = parser.parse(text.data(), text.size()).get(doc)) {
        fail(error, std::string("not valid JSON: ") + simdjson::error_message(err));
        return std::nullopt;
    }
    AnimationFileData data;
    std::string_view name, time;
    simdjson::dom::object curves;
    if (doc["Name"].get_string().get(name)) {
        fail(error, "no \"Name\" string");
        return std::nullopt;
    }
    if (doc["Time"].get_string().get(time)) time = {};
    if (doc["Curves"].get_object().get(curves)) {
        fail(error, "no \"Curves\" object");
        return std::nullopt;
    }
    if (curves.size() != kComponentArrayCount) {
        fail(error, "\"Curves\" holds " + std::to_string(curves.size()) + " members instead of 25");
        return std::nullopt;
    }
    data.name = name;
    data.time = time;
    int i = 0;
    for (auto arrayField : curves) {
        const ComponentArray& a = kComponentArrays[i];
        simdjson::dom::object arr;
        std::size_t expected = static_cast<std::size_t>(a.length - a.firstCurve);
        if (arrayField.value.get_object().get(arr) || arr.size() != expected) {
            fail(error, "member " + std::to_string(i) + " of \"Curves\" does not hold " +
                            std::to_string(expected) + " curves");
            return std::nullopt;
        }
        auto& out = data.keys[i];
        out.resize(expected);
        int j = 0;
        for (auto curveField : arr) {
            if (!readCurve(curveField.value, out[j], error)) return std::nullopt;
            ++j;
        }
        ++i;
    }
    if (!channelsAligned(data, error)) return std::nullopt;
    return data;
}

std::optional<AnimationFileData> readAnimationFile(const std::string& path, std::string* error) {
    auto text = fw::files::readAll(path, kMaxAnimationFileBytes);
    if (!text) {
        fail(error,
             fw::files::exists(path) ? "the file cannot be read or is too large" : "the file does not exist");
        return std::nullopt;
    }
    return parseAnimationText(*text, error);
}

// ---- summary ----

namespace {

std::optional<AnimationSummary> summaryOf(std::string_view json) {
    simdjson::padded_string padded(json);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (parser.iterate(padded).get(doc)) return std::nullopt;
    simdjson::ondemand::object obj;
    if (doc.get_object().get(obj)) return std::nullopt;
    AnimationSummary s;
    bool haveName = false, haveTime = false;
    for (auto field : obj) {
        std::string_view key, value;
        if (field.unescaped_key().get(key)) return std::nullopt;
        if (key == "Name" || key == "Time") {
            if (field.value().get_string().get(value)) return std::nullopt;
            (key == "Name" ? s.name : s.time) = std::string(value);
            (key == "Name" ? haveName : haveTime) = true;
            if (haveName && haveTime) return s;
        }
    }
    return std::nullopt;
}

// The text up to the top-level member that opens the first nested object or array, closed
// again: for a file in the usual order that is {"Name":..,"Time":..}. Empty when not found.
std::string headOf(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    std::size_t lastComma = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == ',' && depth == 1)
            lastComma = i;
        else if (c == '{' || c == '[') {
            if (++depth == 2) {
                if (lastComma == std::string_view::npos) return {};
                return std::string(text.substr(0, lastComma)) + "}";
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return {};
}

}  // namespace

std::optional<AnimationSummary> readAnimationSummary(const std::string& path) {
    constexpr std::size_t kHead = 4096;
    auto head = fw::files::readPrefix(path, kHead);
    if (!head) return std::nullopt;
    if (head->size() == kHead) {
        std::string cut = headOf(*head);
        if (!cut.empty())
            if (auto s = summaryOf(cut)) return s;
    }
    auto whole = fw::files::readAll(path, kMaxAnimationFileBytes);
    if (!whole) return std::nullopt;
    return summaryOf(*whole);
}

}  // namespace vantrel
