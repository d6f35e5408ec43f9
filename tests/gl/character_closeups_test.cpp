// Close-ups of the fifteen, face, face with the mouth open and right hand, written beside the
// build as one sheet for people to look at; each eye's iris must be in sight (no hair, hat or
// lid over it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/rig/character_variables.h"
#include "content/characters/character_stage.h"
#include "content/characters/styles.h"
#include "framework/core/files.h"
#include "framework/render/camera.h"
#include "framework/render/renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "gl/offscreen_test.h"

namespace {

using namespace vantrel::chars;

constexpr int kW = 200, kH = 200;

enum class Shot { Face, OpenMouth, Hand };

class CloseUps : public vantrel::testing::OffscreenTest {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOffscreen(kW, kH)); }

    // Renders the shot; `pupils` gets the screen points of both pupils (face shots).
    std::vector<std::uint8_t> shoot(std::string_view name, Shot shot,
                                    std::array<fw::vec3, 2>* pupils = nullptr) {
        std::string keep(name);
        runner->registerScene("CloseUp", [keep, shot](fw::Scene& s) {
            CharacterStage st = stageCharacter(s, keep);
            st.overlay->cullingMask = 0;
            fw::Transform& cam = st.camera->object().transform();
            fw::vec3 fwd = st.parts.root->transform().forward();
            fw::vec3 look, eye;
            if (shot != Shot::Hand) {
                look = st.parts.headCenter;
                // The jaw turned open as far as a user would turn it.
                if (shot == Shot::OpenMouth)
                    st.parts.variables->IKControllersFace1[6]->transform().setLocalRotation(
                        fw::angleAxis(22, {1, 0, 0}));
                eye = look + fwd * 1.3f + fw::vec3(0, 0.05f, 0);
            } else {
                look = s.find("hand.R")->transform().position() + fw::vec3(0, -0.04f, 0);
                // From the front and the character's right, where the thumb and fingers show.
                eye = look + glm::normalize(fwd + st.parts.root->transform().right() * -0.9f) * 0.8f;
            }
            cam.setPosition(eye);
            cam.setRotation(fw::lookRotation(look - eye));
        });
        EXPECT_TRUE(runner->load("CloseUp"));
        runner->step();
        runner->step();
        if (pupils) {
            auto* cam = runner->scene()->find("Camera")->getComponent<fw::Camera>();
            for (int i = 0; i < 2; ++i) {
                fw::Object* eye = runner->scene()->find(i == 0 ? "RightEye_Mesh" : "LeftEye_Mesh");
                // At rest the eyes look ahead, so the pupil is in line with the eye's centre.
                (*pupils)[size_t(i)] = cam->worldToScreenPoint(eye->transform().position());
            }
        }
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->readScreenPixels(rgba, w, h));
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        return rgba;
    }
};

TEST_F(CloseUps, FacesShowBothEyesAndASheetIsWritten) {
    const int cols = 5, rows = 9;  // three rows each of faces, open mouths and hands
    fw::Bitmap sheet;
    sheet.width = kW * cols;
    sheet.height = kH * rows;
    sheet.channels = 4;
    sheet.pixels.assign(size_t(sheet.width) * sheet.height * 4, 255);
    auto paste = [&](const std::vector<std::uint8_t>& rgba, int cell) {
        int cx = cell % cols, cy = cell / cols;
        for (int y = 0; y < kH; ++y)  // screen rows bottom to top
            std::memcpy(&sheet.pixels[(size_t(cy * kH + y) * sheet.width + size_t(cx) * kW) * 4],
                        &rgba[size_t(kH - 1 - y) * kW * 4], size_t(kW) * 4);
    };
    for (size_t i = 0; i < kCharacterNames.size(); ++i) {
        std::string_view name = kCharacterNames[i];
        SCOPED_TRACE(std::string(name));
        std::array<fw::vec3, 2> pupils{};
        auto face = shoot(name, Shot::Face, &pupils);
        paste(face, int(i));
        for (fw::vec3 p : pupils) {
            ASSERT_TRUE(p.z > 0 && p.x >= 1 && p.x < kW - 1 && p.y >= 1 && p.y < kH - 1);
            const std::uint8_t* px = &face[(size_t(p.y) * kW + size_t(p.x)) * 4];
            // The iris or the pupil shows there (the iris's hue, however lit or glowing), nothing
            // in front.
            fw::vec3 c = fw::vec3(findStyle(name)->iris) * 255.0f, got(px[0], px[1], px[2]);
            bool iris = glm::dot(glm::normalize(got + 1.0f), glm::normalize(c + 1.0f)) > 0.97f &&
                        glm::length(got) > 0.4f * glm::length(c);
            bool pupil = got.x + got.y + got.z < 3 * 70;
            EXPECT_TRUE(iris || pupil)
                << "eye hidden at " << p.x << "," << p.y << ": " << got.x << " " << got.y << " " << got.z;
        }
        paste(shoot(name, Shot::OpenMouth), int(i) + 15);
        paste(shoot(name, Shot::Hand), int(i) + 30);
    }
    std::vector<std::uint8_t> png;
    std::string error;
    ASSERT_TRUE(fw::image::encodePng(sheet, png, &error)) << error;
    std::string path =
        (std::filesystem::path(VANTREL_BINARY).parent_path() / "characters_closeups.png").string();
    ASSERT_TRUE(fw::files::writeAtomic(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
}

}  // namespace
