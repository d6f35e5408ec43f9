#include "app/animation/animation_file.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/files.h"

namespace vantrel {

// ---- numbers ----

namespace {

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
double pow10(int n) {
    static const auto table = [] {
        std::array<double, 128> t{};
        for (int i = 0; i < 128; ++i) t[i] = std::strtod(("1e" + std::to_string(i - 64)).c_str(), nullptr);
        return t;
    }();
    return table[static_cast<size_t>(n + 64)];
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
    // Seven significant digits n * 10^(e-6), rounded half to even on the exact binary value.
    double x = std::fabs(static_cast<double>(value));
    int e = static_cast<int>(std::floor(std::log10(x)));
    double m = x * pow10(6 - e);
    if (m >= 9999999.5) {
        ++e;
        m = x * pow10(6 - e);
    } else if (m < 999999.5) {
        --e;
        m = x * pow10(6 - e);
    }
    double fl = std::floor(m);
    double frac = m - fl;
    if (std::fabs(frac - 0.5) < 1e-6 || m < 999999.0 || m >= 10000000.0) {
        out += formatExact(value);  // a near tie or an odd boundary: let the exact code decide
        return;
    }
    long long n = static_cast<long long>(fl) + (frac > 0.5 ? 1 : 0);
    if (n >= 10000000) {
        n /= 10;
        ++e;
    }
    char digits[8];
    for (int i = 6; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    int len = 7;
    while (len > 1 && digits[len - 1] == '0') --len;
    if (value < 0) out += '-';
    if (e < -4 || e >= 7) {
        out += digits[0];
        if (len > 1) {
            out += '.';
            out.append(digits + 1, static_cast<size_t>(len - 1));
        }
        out += 'E';
        out += e < 0 ? '-' : '+';
        int ae = e < 0 ? -e : e;
        if (ae < 10) out += '0';
        out += std::to_string(ae);
    } else if (e < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-e - 1), '0');
        out.append(digits, static_cast<size_t>(len));
    } else {
        // e in 0..6: e + 1 digits before the point.
        int before = e + 1;
        if (len <= before) {
            out.append(digits, static_cast<size_t>(len));
            out.append(static_cast<size_t>(before - len), '0');
        } else {
            out.append(digits, static_cast<size_t>(before));
            out += '.';
            out.append(digits + before, static_cast<size_t>(len - before));
        }
    }
}

}  // namespace

std::string formatFileNumber(float value) {
    std::string s;
    appendNumber(s, value);
    return s;
}

std::optional<float> parseFileNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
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

void appendKeys(std::string& out, const fw::AnimationCurve* curve, bool times) {
    out += '[';
    if (curve) {
        bool first = true;
        for (const fw::Keyframe& k : curve->keys()) {
            if (!first) out += ',';
            first = false;
            out += '"';
            appendNumber(out, times ? k.time : k.value);
            out += '"';
        }
    }
    out += ']';
}

}  // namespace

std::string writeAnimationText(std::string_view characterName, std::string_view saveTime,
                               const CurveTable& curves) {
    std::size_t keys = 0;
    for (const auto& arr : curves)
        for (const fw::AnimationCurve* c : arr)
            if (c) keys += static_cast<std::size_t>(c->length());
    std::string out;
    out.reserve(16384 + keys * 26);
    out += "{\"Name\":";
    appendJsonString(out, characterName);
    out += ",\"Time\":";
    appendJsonString(out, saveTime);
    out += ",\"Curves\":{";
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const ComponentArray& a = kComponentArrays[i];
        if (i) out += ',';
        out += '"';
        out += a.name;
        out += "\":{";
        for (int j = a.firstCurve; j < a.length; ++j) {
            const fw::AnimationCurve* c = j < static_cast<int>(curves[i].size()) ? curves[i][j] : nullptr;
            if (j > a.firstCurve) out += ',';
            out += '"';
            out += curveName(i, j);
            out += "\":{\"Time\":";
            appendKeys(out, c, true);
            out += ",\"Value\":";
            appendKeys(out, c, false);
            out += '}';
        }
        out += '}';
    }
    out += "}}";
    return out;
}

bool writeAnimationFile(const std::string& path, std::string_view text) {
    return fw::files::writeAtomic(path, text);
}

// ---- reading ----

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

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

bool readCurve(simdjson::dom::element e, std::vector<fw::Keyframe>& keys, std::string* error) {
    simdjson::dom::object obj;
    if (e.get_object().get(obj) || obj.size() != 2)
        return fail(error, "a curve is not an object of two members");
    std::vector<float> times, values;
    int k = 0;
    for (auto field : obj) {
        if (!readNumbers(field.value, k == 0 ? times : values, error, k == 0 ? "\"Time\"" : "\"Value\""))
            return false;
        ++k;
    }
    if (times.size() != values.size())
        return fail(error, "a curve has unequal \"Time\" and \"Value\" counts");
    keys.clear();
    keys.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i > 0 && !(times[i] > times[i - 1])) return fail(error, "key times are not strictly ascending");
        keys.emplace_back(times[i], values[i]);
    }
    return true;
}

}  // namespace

std::optional<AnimationFileData> parseAnimationText(std::string_view text, std::string* error) {
    if (text.size() > kMaxAnimationFileBytes) {
        fail(error, "the file is too large");
        return std::nullopt;
    }
    simdjson::dom::parser parser;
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
