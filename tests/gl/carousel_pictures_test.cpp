// The carousel's pictures come from the build's offscreen rendering: every character has its
// slides and its picture, 1000 and 600 pixels wide, the picture clear around the silhouette.
#include <gtest/gtest.h>

#include "content/characters/characters.h"
#include "content/scenes/character_pictures.h"
#include "framework/render/texture.h"

using namespace vantrel;

TEST(CarouselPictures, RenderedForEveryCharacterWithAlphaAroundTheSilhouette) {
    for (std::string_view name : chars::kCharacterNames) {
        SCOPED_TRACE(std::string(name));
        scenes::CharacterPictures pics = scenes::characterPictures(name);
        EXPECT_TRUE(pics.rendered) << "the build renders them into " << scenes::picturesDir();
        for (const auto& slide : pics.slides) {
            ASSERT_NE(slide, nullptr);
            EXPECT_EQ(slide->width(), scenes::kSlideWidth);
        }
        fw::Texture2D& p = *pics.portrait;
        ASSERT_EQ(p.width(), scenes::kPortraitWidth);
        ASSERT_EQ(p.format(), fw::TextureFormat::RGBA8);
        // Clear in the corners, solid in the middle, and soft (partly covered) pixels at the edge.
        for (auto [x, y] :
             {std::pair{0, 0}, {p.width() - 1, 0}, {0, p.height() - 1}, {p.width() - 1, p.height() - 1}})
            EXPECT_EQ(p.getPixel32(x, y).a, 0);
        EXPECT_EQ(p.getPixel32(p.width() / 2, p.height() / 2).a, 255);
        int soft = 0, clear = 0;
        for (int y = 0; y < p.height(); y += 3)
            for (int x = 0; x < p.width(); x += 3) {
                int a = p.getPixel32(x, y).a;
                soft += a > 0 && a < 255;
                clear += a == 0;
            }
        EXPECT_GT(soft, 20) << "anti-aliased edges";
        EXPECT_GT(clear, p.width() * p.height() / 9 / 3) << "a third of the picture is background";
    }
}
