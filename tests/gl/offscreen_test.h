#pragma once
// The offscreen rendering tests' common start: an engine with an EGL device of the given size and
// the renderer installed. A missing device is a failure, never a skip.
#include <gtest/gtest.h>

#include <memory>

#include "framework/render/renderer.h"
#include "framework/scene/headless.h"

namespace vantrel::testing {

class OffscreenTest : public ::testing::Test {
  protected:
    // Call through ASSERT_NO_FATAL_FAILURE, so a test without a device stops there.
    void startOffscreen(int width, int height) {
        fw::EngineOptions o;
        o.mode = fw::RunMode::Offscreen;
        o.width = width;
        o.height = height;
        runner = std::make_unique<fw::HeadlessRunner>(o);
        renderer = &fw::installRenderer(runner->engine());
        ASSERT_TRUE(renderer->hasDevice()) << "no offscreen GL device";
    }

    std::unique_ptr<fw::HeadlessRunner> runner;
    fw::Renderer* renderer = nullptr;
};

}  // namespace vantrel::testing
