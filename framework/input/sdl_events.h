#pragma once
// Feeds the window system's events into input (pointer, touches, keys, text) and the platform
// (window size, quit and low-memory events). The windowed device calls it once a frame.
#include "framework/core/platform.h"
#include "framework/input/input.h"

namespace fw {

// Once, before the first pump: touches and mouse kept apart, text input on.
void startSdlEvents();
// Polls every pending event; returns whether the window was asked to close.
bool pumpSdlEvents(Input& in, Platform& platform);

}  // namespace fw
