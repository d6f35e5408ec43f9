// Rectangles, canvases and screen-to-local conversion.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "framework/render/font.h"
#include "unit/gui_fixture.h"

namespace fw::test {
namespace {

class GuiLayout : public GuiTest {};

struct SizeProbe : Component, RectSizeListener {
    int calls = 0;
    void onRectTransformDimensionsChange() override { ++calls; }
};

TEST_F(GuiLayout, AnchorsPivotAndOffsetsPlaceTheRectangle) {
    RectTransform* child = nullptr;
    RectTransform* stretched = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        // Top-right corner, 100 x 50, pivot at its own top-right, 10 px in from the edges.
        child = &gui::makeRect(c.object(), "Corner", vec2(-10, -10), vec2(100, 50), vec2(1, 1));
        stretched = &gui::makeRect(c.object(), "Fill", vec2(0), vec2(0));
        stretched->setAnchors(vec2(0), vec2(1));
        stretched->setOffsetMin(vec2(20, 30));
        stretched->setOffsetMax(vec2(-20, -30));
    });
    EXPECT_EQ(child->rect(), (Rect{-100, -50, 100, 50}));
    vec2 topRight = gui::screenPointOf(*child, vec2(1, 1));
    EXPECT_FLOAT_EQ(topRight.x, 790);
    EXPECT_FLOAT_EQ(topRight.y, 590);
    EXPECT_EQ(stretched->size(), vec2(760, 540));
    EXPECT_EQ(stretched->offsetMin(), vec2(20, 30));
    EXPECT_EQ(stretched->offsetMax(), vec2(-20, -30));
    EXPECT_EQ(gui::screenPointOf(*stretched, vec2(0)), vec2(20, 30));
}

TEST_F(GuiLayout, ScreenResizeRelayoutsAndTellsSizeListeners) {
    RectTransform* fill = nullptr;
    SizeProbe* probe = nullptr;
    int signalled = 0;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        fill = &gui::makeRect(c.object(), "Fill", vec2(0), vec2(0));
        fill->stretchToParent();
        probe = &fill->object().addComponent<SizeProbe>();
        fill->onSizeChanged.addListener([&] { ++signalled; });
    });
    EXPECT_EQ(fill->size(), vec2(800, 600));
    engine.platform().setScreenSize(1000, 500);
    EXPECT_EQ(fill->size(), vec2(1000, 500));
    EXPECT_EQ(probe->calls, 1);
    EXPECT_EQ(signalled, 1);
    step(3);  // per-frame layout with no change tells nobody
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(GuiLayout, ScreenPointToLocalPointOverlayAndFailures) {
    RectTransform* row = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        row = &gui::makeRect(c.object(), "Row", vec2(100, 0), vec2(600, 20));
    });
    vec2 local;
    ASSERT_TRUE(gui::screenPointToLocalPointInRectangle(*row, vec2(500, 310), nullptr, local));
    EXPECT_NEAR(local.x, 0, 1e-3);
    EXPECT_NEAR(local.y, 10, 1e-3);
    // A scaled parent changes local units.
    row->transform().setLocalScale(vec3(2, 2, 1));
    ASSERT_TRUE(gui::screenPointToLocalPointInRectangle(*row, vec2(700, 300), nullptr, local));
    EXPECT_NEAR(local.x, 100, 1e-3);
    // A collapsed rectangle (a closed panel) cannot be hit.
    row->transform().setLocalScale(vec3(0));
    EXPECT_FALSE(gui::screenPointToLocalPointInRectangle(*row, vec2(500, 300), nullptr, local));
    // Edge-on to the screen: the ray runs in its plane.
    row->transform().setLocalScale(vec3(1));
    row->transform().setLocalEulerAngles(vec3(0, 90, 0));
    EXPECT_FALSE(gui::screenPointToLocalPointInRectangle(*row, vec2(500, 300), nullptr, local));
}

TEST_F(GuiLayout, CameraCanvasMapsPixelsThroughTheCamera) {
    // A perspective camera at the origin looking down +Z; the canvas lies on its plane, so its
    // pixels land on the same screen pixels, and a point behind the camera fails.
    mat4 proj = glm::perspectiveLH_NO(glm::radians(60.0f), 800.0f / 600.0f, 0.1f, 1000.0f);
    mat4 view = glm::lookAtLH(vec3(0), vec3(0, 0, 1), vec3(0, 1, 0));
    CanvasView cam{proj * view, vec4(0, 0, 800, 600)};
    RectTransform* box = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas", CanvasRenderMode::Camera);
        c.camera = [cam] { return cam; };
        c.planeDistance = 10;
        box = &gui::makeRect(c.object(), "Box", vec2(0, 0), vec2(200, 100), vec2(0, 0));
    });
    vec2 ll = gui::screenPointOf(*box, vec2(0)), ur = gui::screenPointOf(*box, vec2(1));
    EXPECT_NEAR(ll.x, 0, 0.05);
    EXPECT_NEAR(ll.y, 0, 0.05);
    EXPECT_NEAR(ur.x, 200, 0.05);
    EXPECT_NEAR(ur.y, 100, 0.05);
    vec2 local;
    ASSERT_TRUE(gui::screenPointToLocalPointInRectangle(*box, vec2(100, 50), &cam, local));
    EXPECT_NEAR(local.x, 100, 0.05);
    EXPECT_NEAR(local.y, 50, 0.05);
    // Depth toward the camera makes the element larger on screen.
    // Depth is in canvas units: halfway to the camera doubles the size.
    float planeUnits = 10 / box->transform().parent()->localScale().y;
    box->setAnchoredPosition3D(vec3(0, 0, -planeUnits / 2));
    EXPECT_NEAR(gui::screenPointOf(*box, vec2(1)).x - gui::screenPointOf(*box, vec2(0)).x, 400, 0.5);
    // Pressing it goes through the camera too.
    box->setAnchoredPosition3D(vec3(0));
    int clicks = 0;
    Image& img = box->object().addComponent<Image>();
    (void)img;
    Button& b = box->object().addComponent<Button>();
    b.onClick.addListener([&] { ++clicks; });
    click(gui::screenPointOf(*box));
    EXPECT_EQ(clicks, 1);
}

TEST(GuiFont, DefaultFontMeasuresAndWraps) {
    auto font = Font::loadDefault();
    ASSERT_TRUE(font) << "fonts-dejavu-core is a build dependency";
    float one = font->measure("Save", 20), two = font->measure("Save Save", 20);
    EXPECT_GT(one, 20);
    EXPECT_GT(two, 2 * one);
    auto lines = font->wrap("The old animation will be lost", 20, one * 3.2f);
    ASSERT_GT(lines.size(), 1u);
    for (const auto& l : lines) EXPECT_LE(font->measure(l, 20), one * 3.2f);
    EXPECT_EQ(font->wrap("a\n\nb", 20, 0), (std::vector<std::string>{"a", "", "b"}));
    // A word wider than the line breaks between characters instead of overflowing.
    for (const auto& l : font->wrap("Supercalifragilistic", 20, 40)) EXPECT_LE(font->measure(l, 20), 40);
    // Broken UTF-8 is replaced, never read past the end.
    size_t i = 0;
    std::string bad = "\xE2\x82";
    EXPECT_EQ(nextCodepoint(bad, i), 0xFFFDu);
    EXPECT_LE(i, bad.size());
    EXPECT_EQ(Font::load("/nonexistent/font.ttf"), nullptr);
}

}  // namespace
}  // namespace fw::test
