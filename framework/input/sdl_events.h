#pragma once
// Feeds the window system's events into the engine: pointer, touches, keys and text into
// input; window size into the platform; close into quit. Installed by the windowed device.
namespace fw {

class Engine;

// Adds a BeginFrame hook that polls SDL events every frame.
void installSdlEventPump(Engine& engine);

}  // namespace fw
