#pragma once
// What the renderer draws beyond transforms, flags and input, watched for a loop that draws
// only changes (Engine::setDrawOnlyChanges): cameras, lights, mesh renderers with their meshes
// and materials. Public fields change without notice, so each frame their values are summed up
// and compared with the last frame's.
#include <cstdint>
#include <cstring>
#include <string>

namespace fw {

class Engine;

// Adds the check to the engine (once per engine).
void watchDrawnState(Engine& engine);

// FNV-1a over the bytes of values, for the checks that sum up state.
class StateHash {
  public:
    template <class T>
    StateHash& add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        return addBytes(bytes, sizeof(T));
    }
    StateHash& add(const std::string& s) { return add(s.size()).addBytes(s.data(), s.size()); }
    StateHash& addBytes(const void* data, std::size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) value_ = (value_ ^ p[i]) * 1099511628211ull;
        return *this;
    }
    std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 14695981039346656037ull;
};

}  // namespace fw
