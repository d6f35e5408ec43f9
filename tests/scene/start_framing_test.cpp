// The editor's first view of each character: the whole figure, hats and ears included, is on
// screen and clear of the top bar, in landscape and in portrait.
#include <gtest/gtest.h>

#include "content/characters/characters.h"
#include "content/scenes/editor_scene.h"
#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/render/mesh_renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

// The screen box (pixels, origin bottom left) of every vertex drawn below `root`, as posed now;
// `behind` counts vertices at or behind the camera's near plane.
struct ScreenBox {
    vec2 min{1e9f}, max{-1e9f};
    int behind = 0;
};

ScreenBox screenBoxOf(Object& root, const Camera& cam) {
    ScreenBox box;
    auto add = [&](vec3 world) {
        vec3 s = cam.worldToScreenPoint(world);
        if (s.z <= cam.nearClip) ++box.behind;
        box.min = glm::min(box.min, vec2(s));
        box.max = glm::max(box.max, vec2(s));
    };
    for (MeshRenderer* r : root.getComponentsInChildren<MeshRenderer>()) {
        if (!r->isActiveAndEnabled() || !r->visible || !r->mesh) continue;
        for (vec3 p : r->mesh->positions) add(r->transform().transformPoint(p));
    }
    for (SkinnedMeshRenderer* r : root.getComponentsInChildren<SkinnedMeshRenderer>()) {
        if (!r->isActiveAndEnabled() || !r->visible || !r->mesh) continue;
        const Mesh& m = *r->mesh;
        std::vector<mat4> skin = r->skinMatrices();
        for (int v = 0; v < m.vertexCount(); ++v) {
            vec4 p(m.positions[v], 1), posed(0);
            for (int k = 0; k < 4; ++k) {
                size_t bone = m.boneIndices[v][k];
                posed += m.boneWeights[v][k] * (bone < skin.size() ? skin[bone] * p : p);
            }
            add(r->transform().transformPoint(vec3(posed)));
        }
    }
    return box;
}

}  // namespace

TEST(StartFraming, EveryCharacterIsWhollyInTheFirstViewInLandscapeAndPortrait) {
    for (vec2 size : {vec2(1280, 720), vec2(720, 1280)}) {
        for (std::string_view name : chars::kCharacterNames) {
            SCOPED_TRACE(::testing::Message() << name << " " << size.x << "x" << size.y);
            EngineOptions options;
            options.width = static_cast<int>(size.x);
            options.height = static_cast<int>(size.y);
            HeadlessRunner runner(options);
            runner.engine().prefs().setString("loadChar", std::string(name));
            runner.engine().prefs().setString("firstTime", "yes");
            runner.registerScene("All", [](Scene& s) { scenes::buildEditorScene(s); });
            runner.load("All");
            runner.step();
            Object* character = runner.scene()->find(name);
            ASSERT_NE(character, nullptr);
            ScreenBox box = screenBoxOf(*character, *Camera::main());
            EXPECT_EQ(box.behind, 0);
            EXPECT_GE(box.min.x, 0);
            EXPECT_LE(box.max.x, size.x);
            EXPECT_GE(box.min.y, 0) << "the feet are cut off";
            // The top bar (the Menu button's row) would hide a hat even inside the view.
            gui::system().layoutAll();
            auto* menu = runner.scene()->find("Menu")->getComponent<RectTransform>();
            EXPECT_LT(box.max.y, gui::screenPointOf(*menu, vec2(0.5f, 0)).y) << "the top is cut off";
            // Framed whole, not lost in the distance.
            EXPECT_GT(box.max.y - box.min.y, 0.5f * size.y);
        }
    }
}
