/*
 * Checks the text format of saved animations, from single numbers up to files on disk. Number
 * formatting is compared with the C library, and parsing is held to whole, finite numbers. The
 * Table fixture then supplies a complete set of curves that the writer turns into text; later
 * tests read that text back, or damage it and expect a refusal with a matching reason. The last
 * test takes the same text through real files, read both whole and as a summary of name and time.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "app/animation/animation_file.h"
#include "framework/core/files.h"

namespace {

using namespace vantrel;

// The reference the formatter is held to. Widening float to double is exact, so the seven digits
// are rounded from the float's own value.
std::string printfG(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v));
    return buf;
}

TEST(AnimFileNumbers, MatchPrintfSevenSignificantDigits) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {{0.017f, "0.017"},
                 {2.083f, "2.083"},
                 {10.0f, "10"},
                 {1e-05f, "1E-05"},
                 {0.0001f, "0.0001"},
                 {-0.5f, "-0.5"},
                 {1234567.0f, "1234567"},
                 {12345678.0f, "1.234568E+07"},
                 {0.0f, "0"},
                 {-0.0f, "-0"},
                 {1234567.5f, "1234568"},
                 {3e38f, "3E+38"},
                 {60.0f, "60"},
                 {0.70710677f, "0.7071068"}};
    for (const auto& c : cases) {
        EXPECT_EQ(formatFileNumber(c.v), c.text) << c.text;
        EXPECT_EQ(printfG(c.v), c.text);
    }
    // Every kind of float, against the C library.
    std::mt19937 rng(7);
    // The fixed seed gives the same bit patterns on each run, subnormals included; patterns for
    // NaN and infinity are skipped, and a failure prints the bits so the float can be rebuilt.
    for (int i = 0; i < 300000; ++i) {
        uint32_t bits = rng();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(formatFileNumber(v), printfG(v)) << bits;
    }
    // Around every power of ten, where the exponent changes.
    for (int k = -45; k <= 38; ++k) {
        float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
        float v = p;
        // Backs up 40 floats so the 80 compared next run from below the power to above it. For the
        // smallest powers the walk down reaches 0 and stays there.
        for (int i = 0; i < 40; ++i) v = std::nextafter(v, 0.0f);
        for (int i = 0; i < 80 && std::isfinite(v); ++i, v = std::nextafter(v, INFINITY))
            ASSERT_EQ(formatFileNumber(v), printfG(v)) << v;
        ASSERT_EQ(formatFileNumber(-p), printfG(-p));
    }
    for (int ms = 0; ms <= 10000; ++ms) {
        float t = static_cast<float>(ms) / 1000.0f;
        ASSERT_EQ(formatFileNumber(t), printfG(t));
    }
}

TEST(AnimFileNumbers, ReadBackExactly) {
    // Every float written reads back as the float nearest to its text (as strtof gives it).
    std::mt19937 rng(11);
    for (int i = 0; i < 200000; ++i) {
        uint32_t bits = rng();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        std::string text = formatFileNumber(v);
        auto back = parseFileNumber(text);
        ASSERT_TRUE(back) << text;
        ASSERT_EQ(*back, std::strtof(text.c_str(), nullptr)) << text;
    }
    // Includes spellings the formatter does not produce, such as a bare point or spare zeros. An
    // empty optional never equals a float, so a refusal fails here too.
    for (const char* t :
         {"0.017", ".5", "5.", "007", "0.000000000", "1.000000000", "9999999", "1E-045", "-0"})
        EXPECT_EQ(parseFileNumber(t), std::strtof(t, nullptr)) << t;
}

TEST(AnimFileNumbers, ParseOnlyWholeFiniteNumbers) {
    EXPECT_EQ(parseFileNumber("0.017"), 0.017f);
    EXPECT_EQ(parseFileNumber("1E-05"), 1e-05f);
    EXPECT_EQ(parseFileNumber("-1.234568E+07"), -12345680.0f);
    // strtof would take several of these, such as " 1", "NAN", "0x10" and "+1", and would stop
    // early at the x in "1.5x". The parser has to be stricter than the function it is compared
    // with above.
    for (const char* bad : {"", "abc", "1.5x", " 1", "NAN", "INF", "1e99", "--1", "0x10", "1,5", "-", "1E",
                            "1E+", ".", "+1", "1e5.5"})
        EXPECT_FALSE(parseFileNumber(bad).has_value()) << bad;
}

TEST(AnimFileDate, InvariantPatterns) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 11 is December; weekday 0 is Sunday.
    // The second date has a one-digit day, hour and minute to show the padding: 3 becomes 03.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 20;
    t.tm_wday = 0;
    t.tm_hour = 14;
    t.tm_min = 5;
    EXPECT_EQ(formatSaveTime(t), "Sunday, 20 December 2026 14:05");
    t.tm_mday = 3;
    t.tm_wday = 4;
    t.tm_mon = 8;
    t.tm_hour = 7;
    t.tm_min = 0;
    EXPECT_EQ(formatSaveTime(t), "Thursday, 03 September 2026 07:00");
}

// A small table: one key in every curve, location x of channel 0 with two, one emptied curve.
struct Table {
    std::vector<fw::AnimationCurve> store;
    CurveTable table;
    Table() {
        // Growing the vector would move the curves and leave the pointers already in table
        // dangling, so room for all of them is taken first.
        store.reserve(kCurveCount);
        for (int i = 0; i < kComponentArrayCount; ++i) {
            const auto& a = kComponentArrays[i];
            // Entries below firstCurve stay null, for arrays whose leading curves do not exist.
            table[i].assign(static_cast<size_t>(a.length), nullptr);
            for (int j = a.firstCurve; j < a.length; ++j) {
                // The value tells where a curve sits: array 18, curve 6 holds 0.1 * 24 = 2.4,
                // which the tests look for in the text.
                store.emplace_back(std::vector<fw::Keyframe>{{0.017f, 0.1f * static_cast<float>(i + j)}});
                table[i][j] = &store.back();
            }
        }
    }
    // Casting const away is allowed because the curves in store are not const themselves. j must
    // not be below the array's firstCurve, where the pointer is null.
    fw::AnimationCurve& at(int i, int j) { return *const_cast<fw::AnimationCurve*>(table[i][j]); }
};

TEST(AnimFile, WritesTheExactShapeAndReadsItBack) {
    Table t;
    // A channel changes on all its components together.
    t.at(0, 0).addKey(2.083f, -1e-05f);
    t.at(1, 0).addKey(2.083f, 1.0f);
    t.at(2, 0).addKey(2.083f, 2.0f);
    // Cleared in all three component arrays, since the parser refuses a channel whose components
    // differ in their keys.
    for (int i : {22, 23, 24}) t.at(i, 8).clear();
    std::string text = writeAnimationText("Tilbo", "Sunday, 20 December 2026 14:05", t.table).value();
    EXPECT_EQ(
        text.rfind(
            "{\"Name\":\"Tilbo\",\"Time\":\"Sunday, 20 December 2026 14:05\",\"Curves\":{"
            "\"animationCurves_loc_x\":{\"curve_1_loc_x\":{\"Time\":[\"0.017\",\"2.083\"],"
            "\"Value\":[\"0\",\"-1E-05\"]},\"curve_2_loc_x\":{\"Time\":[\"0.017\"],\"Value\":[\"0.1\"]}",
            0),
        0u);
    EXPECT_NE(text.find("\"faceCurves_1_w\":{\"curve_Jaw_w\":{\"Time\":[\"0.017\"],\"Value\":[\"2.4\"]},"
                        "\"curve_LeftEye_w\""),
              std::string::npos);
    EXPECT_NE(text.find("\"curve_UpperLidL_x\":{\"Time\":[],\"Value\":[]},"), std::string::npos);
    // Closes the last Value list, its curve, the component array, Curves and the whole document.
    EXPECT_EQ(text.substr(text.size() - 5), "]}}}}");
    EXPECT_EQ(text.find_first_of(" \n\r\t", text.find("\"Curves\"")), std::string::npos);

    std::string error;
    auto data = parseAnimationText(text, &error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->name, "Tilbo");
    // Keys are stored without the null entries: array 18 starts at curve 6, so its jaw is
    // keys[18][0] and its size is 3.
    EXPECT_EQ(data->keys[18].size(), 3u);
    EXPECT_EQ(data->keys[0][0], (std::vector<fw::Keyframe>{{0.017f, 0.0f}, {2.083f, -1e-05f}}));
    EXPECT_TRUE(data->keys[22][8].empty());
    EXPECT_EQ(data->keys[24][9][0].value, 3.3f);  // 0.1 * 33 in single precision, seven digits
}

TEST(AnimFile, WriterRefusesNonFiniteNumbers) {
    // (Curves refuse non-finite times themselves, so only values can carry one.)
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        // The first and the last component array; the error has to name the one that holds the bad
        // value.
        for (int array : {0, 24}) {
            Table t;
            t.at(array, 9).addKey(1.0f, bad);
            std::string error;
            EXPECT_FALSE(writeAnimationText("Tilbo", "D", t.table, &error).has_value()) << bad;
            EXPECT_NE(error.find(kComponentArrays[array].name), std::string::npos) << error;
        }
    }
}

// The text of the small table with `times` keys (values 1, 2, ...) on the given curves.
std::string withKeys(std::vector<std::pair<int, int>> curves, std::vector<float> times) {
    Table t;
    // Only the listed curves change and the rest keep their one key at 0.017, so listing part of a
    // channel gives a text whose components disagree.
    for (auto [i, j] : curves) {
        t.at(i, j).clear();
        for (size_t k = 0; k < times.size(); ++k) t.at(i, j).addKey(times[k], static_cast<float>(k + 1));
    }
    return writeAnimationText("Tilbo", "D", t.table).value();
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // Resumes after the inserted text, so a replacement that contains the searched text is not
    // replaced again. from must not be empty, as an empty text is found everywhere and the loop
    // would not end.
    for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

TEST(AnimFile, RefusesHostileTextWhole) {
    Table t;
    const std::string good = writeAnimationText("Tilbo", "D", t.table).value();
    // Starts from a fresh copy of good each time, so each case carries its own fault only. If from
    // is not found, replace at npos throws, and an unchanged text cannot pass for a damaged one.
    auto replaceFirst = [&](std::string from, std::string to) {
        std::string s = good;
        auto p = s.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        return s.replace(p, from.size(), to);
    };
    // Channel 1 in x, y and z. The cases built on this change all three together, so that the
    // refusal comes from the times and not from components that disagree.
    const std::vector<std::pair<int, int>> loc1 = {{0, 1}, {1, 1}, {2, 1}};
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // a part of the error that names this fault
    } cases[] = {
        {"empty", "", "JSON"},
        {"not JSON", "hello", "JSON"},
        {"truncated", good.substr(0, good.size() / 2), "JSON"},
        {"top level array", "[1,2]", "\"Name\""},
        {"no curves", "{\"Name\":\"Tilbo\",\"Time\":\"D\"}", "\"Curves\""},
        {"name not a string", replaceFirst("\"Tilbo\"", "7"), "\"Name\""},
        {"24 arrays", good.substr(0, good.find(",\"faceCurves_2_z\"")) + "}}", "instead of 25"},
        {"26 arrays", good.substr(0, good.size() - 2) + ",\"more\":{}}}", "instead of 25"},
        {"missing curve", replaceFirst("\"curve_1_loc_x\":{\"Time\":[\"0.017\"],\"Value\":[\"0\"]},", ""),
         "does not hold"},
        {"extra curve",
         replaceFirst("\"curve_1_loc_x\":", "\"extra\":{\"Time\":[],\"Value\":[]},\"curve_1_loc_x\":"),
         "does not hold"},
        {"bad number", replaceFirst("\"Value\":[\"0.1\"]", "\"Value\":[\"0.1abc\"]"), "not a number"},
        {"infinite", replaceFirst("\"Value\":[\"0.1\"]", "\"Value\":[\"1E+99\"]"), "not a number"},
        {"number not string", replaceFirst("\"Value\":[\"0.1\"]", "\"Value\":[0.1]"), "non-string"},
        {"unequal counts", replaceFirst("\"Value\":[\"0.1\"]", "\"Value\":[\"0.1\",\"0.2\"]"), "unequal"},
        {"descending", replaceAll(withKeys(loc1, {0.2f, 0.5f}), "[\"0.2\",\"0.5\"]", "[\"0.5\",\"0.2\"]"),
         "ascending"},
        {"equal times",
         replaceFirst("\"Time\":[\"0.017\"],\"Value\":[\"0.1\"]",
                      "\"Time\":[\"0.5\",\"0.5\"],\"Value\":[\"0.1\",\"0.2\"]"),
         "ascending"},
        // Times apart only below the millisecond would save as one time and be refused then.
        {"equal to the millisecond", withKeys(loc1, {0.5f, 0.5004f}), "millisecond"},
        {"beyond 10000 s", withKeys(loc1, {0.017f, 10000.0f}), "beyond"},
        {"curve with 3 members", replaceFirst("\"Value\":[\"0.1\"]", "\"Value\":[\"0.1\"],\"Tangent\":[]"),
         "exactly"},
        {"Time twice", replaceFirst("\"Value\":[\"0.1\"]", "\"Time\":[\"0.017\"]"), "exactly"},
        {"Value twice", replaceFirst("\"Time\":[\"0.017\"],\"Value\"", "\"Value\":[\"0.1\"],\"Value\""),
         "exactly"},
        {"Time and another", replaceFirst("\"Value\":[\"0.1\"]", "\"Values\":[\"0.1\"]"), "exactly"},
        {"curve not object", replaceFirst("{\"Time\":[\"0.017\"],\"Value\":[\"0.1\"]}", "[]"), "exactly"},
        // Removal and clearing take one index from every component curve of a channel.
        {"y apart from x", withKeys({{1, 1}}, {0.017f, 0.5f}), "curve_2_loc_y"},
        {"jaw w apart", withKeys({{18, 6}}, {0.017f, 0.5f}), "curve_Jaw_w"},
        {"camera z apart", withKeys({{11, 0}, {12, 0}}, {0.017f, 0.5f}), "curve_cam_loc_z"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseAnimationText(c.text, &error).has_value()) << c.what;
        // Matching the reason keeps a case from passing because some other check refused the text
        // first.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    std::string many = "\"Time\":[";
    for (size_t i = 0; i <= kMaxKeysPerCurve; ++i) many += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    EXPECT_FALSE(parseAnimationText(replaceFirst("\"Time\":[\"0.017\"]", many + "]")).has_value());
}

TEST(AnimFile, CurvesReadByNameWithTimesToTheMillisecond) {
    // The jaw in w, x, y and z. Array 18 begins at curve 6, so its jaw is read back at index 0
    // below, while the other three keep index 6.
    const std::vector<std::pair<int, int>> jaw = {{18, 6}, {19, 6}, {20, 6}, {21, 6}};
    std::string text = withKeys(jaw, {0.0166f, 2.0834f, 9999.999f});
    // Members in the other order are still read by name, not swapped.
    const std::string from =
        "\"curve_Jaw_y\":{\"Time\":[\"0.0166\",\"2.0834\",\"9999.999\"],"
        "\"Value\":[\"1\",\"2\",\"3\"]}";
    auto p = text.find(from);
    ASSERT_NE(p, std::string::npos);
    text.replace(
        p, from.size(),
        "\"curve_Jaw_y\":{\"Value\":[\"1\",\"2\",\"3\"],\"Time\":[\"0.0166\",\"2.0834\",\"9999.999\"]}");
    std::string error;
    auto data = parseAnimationText(text, &error);
    ASSERT_TRUE(data) << error;
    // Times are rounded to the millisecond on reading: 0.0166 becomes 0.017 and 2.0834 becomes
    // 2.083. 9999.999 stays, just under the refused 10000.
    const std::vector<fw::Keyframe> expected{{0.017f, 1.0f}, {2.083f, 2.0f}, {9999.999f, 3.0f}};
    for (int i : {19, 20, 21}) EXPECT_EQ(data->keys[i][6], expected) << i;
    EXPECT_EQ(data->keys[18][0], expected);
    // Written back, it reads again the same.
    std::vector<fw::AnimationCurve> store;
    store.reserve(kCurveCount);
    CurveTable table;
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const ComponentArray& a = kComponentArrays[i];
        table[i].assign(static_cast<size_t>(a.length), nullptr);
        for (int j = a.firstCurve; j < a.length; ++j) {
            store.emplace_back(data->keys[i][static_cast<size_t>(j - a.firstCurve)]);
            table[i][j] = &store.back();
        }
    }
    auto again = parseAnimationText(writeAnimationText("Tilbo", "D", table).value(), &error);
    ASSERT_TRUE(again) << error;
    // Rounded times are not moved by a second pass, so loading and saving again loses nothing
    // more.
    EXPECT_EQ(again->keys, data->keys);
}

TEST(AnimFile, FilesAndSummary) {
    std::string dir = ::testing::TempDir() + std::to_string(::getpid()) + "_anim_file_test";
    fw::files::makeDirectories(dir);
    Table t;
    std::string path = fw::files::join(dir, "walk.vtm");
    ASSERT_TRUE(writeAnimationFile(
        path, writeAnimationText("Kruvo", "Monday, 21 December 2026 09:30", t.table).value()));
    auto s = readAnimationSummary(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "Kruvo");
    EXPECT_EQ(s->time, "Monday, 21 December 2026 09:30");
    EXPECT_TRUE(readAnimationFile(path).has_value());

    // Members in another order and whitespace: the summary still finds both.
    std::string odd = fw::files::join(dir, "odd.vtm");
    // Curves is empty, yet the summary succeeds: it does not check the curves, unlike the full
    // read.
    ASSERT_TRUE(fw::files::writeAtomic(odd, "{ \"Curves\": {}, \"Time\": \"T\", \"Name\": \"N\" }"));
    s = readAnimationSummary(odd);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "N");
    EXPECT_FALSE(readAnimationSummary(fw::files::join(dir, "missing.vtm")));
    std::string error;
    EXPECT_FALSE(readAnimationFile(fw::files::join(dir, "missing.vtm"), &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
