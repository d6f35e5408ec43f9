// Fuzzes the animation file reader: any input is either refused or accepted whole, and an
// accepted file written back reads again with the same key times.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/animation/animation_file.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto parsed = parseAnimationText(text, &error);
    if (!parsed) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    std::vector<fw::AnimationCurve> store;
    store.reserve(kCurveCount);
    CurveTable table;
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const ComponentArray& a = kComponentArrays[i];
        if (parsed->keys[i].size() != static_cast<size_t>(a.length - a.firstCurve)) std::abort();
        table[i].assign(static_cast<size_t>(a.length), nullptr);
        for (int j = a.firstCurve; j < a.length; ++j) {
            const auto& keys = parsed->keys[i][static_cast<size_t>(j - a.firstCurve)];
            store.emplace_back(keys);
            if (store.back().length() != static_cast<int>(keys.size())) std::abort();
            table[i][j] = &store.back();
        }
    }
    // Every number read is finite, so the writer takes the whole table.
    auto again = writeAnimationText(parsed->name, parsed->time, table);
    if (!again) std::abort();
    auto reparsed = parseAnimationText(*again, &error);
    // Times are whole milliseconds below 10000 s, which seven digits hold exactly.
    if (!reparsed || reparsed->name != parsed->name) std::abort();
    for (int i = 0; i < kComponentArrayCount; ++i)
        for (size_t j = 0; j < parsed->keys[i].size(); ++j) {
            const auto& a = parsed->keys[i][j];
            const auto& b = reparsed->keys[i][j];
            if (a.size() != b.size()) std::abort();
            for (size_t k = 0; k < a.size(); ++k)
                if (a[k].time != b[k].time) std::abort();
        }
    return 0;
}
