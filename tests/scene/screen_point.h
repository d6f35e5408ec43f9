#pragma once
// Where a named object sits on screen, as a pointer would press it: a UI rectangle's centre after
// layout, or a 3D object's point through the main camera.
#include <gtest/gtest.h>

#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/scene/scene.h"

namespace vantrel::testing {

inline fw::vec2 screenPointOf(fw::Scene& scene, const char* name) {
    fw::Object* o = scene.find(name);
    EXPECT_NE(o, nullptr) << name;
    if (!o) return {};
    if (auto* rt = o->getComponent<fw::RectTransform>()) {
        fw::gui::system().layoutAll();
        return fw::gui::screenPointOf(*rt);
    }
    fw::vec3 p = fw::Camera::main()->worldToScreenPoint(o->transform().position());
    return {p.x, p.y};
}

}  // namespace vantrel::testing
