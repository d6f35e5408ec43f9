// Render resources without a graphics device: mesh shapes, textures' CPU copy, PNG and the
// image scaler, headless render targets and texture copies, skinning matrices.
#include <gtest/gtest.h>

#include <fstream>

#include "framework/image/image.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;

TEST(RenderMesh, EveryShapeIsClosedOutwardAndConsistent) {
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
    };
    std::vector<Case> cases = {{"sphere", Mesh::sphere(1.0f)},     {"capsule", Mesh::capsule(0.5f, 2.0f)},
                               {"box", Mesh::box(vec3(1, 2, 3))},  {"cylinder", Mesh::cylinder(0.5f, 2.0f)},
                               {"torus", Mesh::torus(1.0f, 0.3f)}, {"ring", Mesh::ring(0.5f, 1.0f)},
                               {"plane", Mesh::plane(2, 2, 4)},    {"quad", Mesh::quad()}};
    for (auto& [name, m] : cases) {
        SCOPED_TRACE(name);
        ASSERT_GT(m->triangleCount(), 0);
        ASSERT_EQ(m->normals.size(), m->positions.size());
        ASSERT_EQ(m->uvs.size(), m->positions.size());
        int inward = 0;
        for (size_t i = 0; i < m->indices.size(); i += 3) {
            vec3 a = m->positions[m->indices[i]], b = m->positions[m->indices[i + 1]],
                 c = m->positions[m->indices[i + 2]];
            vec3 face = glm::cross(b - a, c - a);
            if (glm::length(face) < 1e-6f) continue;  // slivers at the poles
            // Front faces agree with the vertex normals (the renderer culls by winding).
            vec3 n =
                m->normals[m->indices[i]] + m->normals[m->indices[i + 1]] + m->normals[m->indices[i + 2]];
            if (glm::dot(face, n) <= 0) ++inward;
        }
        EXPECT_EQ(inward, 0);
    }
    // Outward: a sphere's normals point away from its centre and its radius is kept.
    auto s = Mesh::sphere(2.0f);
    for (size_t i = 0; i < s->positions.size(); ++i) {
        EXPECT_NEAR(glm::length(s->positions[i]), 2.0f, 1e-4);
        EXPECT_GT(glm::dot(s->normals[i], s->positions[i]), 0);
    }
    Bounds cap = Mesh::capsule(0.5f, 3.0f)->bounds();
    EXPECT_NEAR(cap.max.y - cap.min.y, 3.0f, 1e-4);
    EXPECT_NEAR(cap.max.x - cap.min.x, 1.0f, 1e-2);
}

TEST(RenderMesh, RecalculatedNormalsMatchBuiltOnesAndAppendKeepsIndicesValid) {
    auto box = Mesh::box();
    std::vector<vec3> built = box->normals;
    box->recalculateNormals();
    for (size_t i = 0; i < built.size(); ++i) EXPECT_NEAR(glm::dot(built[i], box->normals[i]), 1.0f, 1e-4);

    Mesh combined;
    combined.append(*Mesh::box(), glm::translate(mat4(1), vec3(2, 0, 0)), vec4(1, 0, 0, 1));
    combined.append(*Mesh::sphere(0.5f, 8, 6), mat4(1), vec4(0, 1, 0, 1));
    EXPECT_EQ(combined.vertexCount(), 24 + Mesh::sphere(0.5f, 8, 6)->vertexCount());
    for (auto idx : combined.indices) EXPECT_LT(idx, static_cast<std::uint32_t>(combined.vertexCount()));
    EXPECT_EQ(combined.colors.front(), vec4(1, 0, 0, 1));
    EXPECT_EQ(combined.colors.back(), vec4(0, 1, 0, 1));
    EXPECT_NEAR(combined.bounds().max.x, 2.5f, 1e-5);

    // Skinned parts keep one bone entry per vertex, whichever part came first.
    Mesh skinned;
    auto part = Mesh::box();
    skinned.append(*part);
    part->boneIndices.assign(part->positions.size(), glm::u16vec4(3, 0, 0, 0));
    part->boneWeights.assign(part->positions.size(), vec4(1, 0, 0, 0));
    skinned.append(*part);
    skinned.append(*part);
    EXPECT_TRUE(skinned.skinned());
    EXPECT_EQ(skinned.boneIndices.size(), skinned.positions.size());
    EXPECT_EQ(skinned.boneIndices.front().x, 0);
    EXPECT_EQ(skinned.boneIndices.back().x, 3);
}

TEST(RenderTexture, PixelsRoundTripAndBadInputIsRefused) {
    Texture2D t(4, 3, TextureFormat::RGBA8);
    EXPECT_EQ(t.getPixel32(0, 0), (Color32{0, 0, 0, 0}));
    t.setPixel32(3, 2, {10, 20, 30, 40});
    t.setPixel(5, 5, vec4(1));  // outside: ignored
    EXPECT_EQ(t.getPixel32(3, 2), (Color32{10, 20, 30, 40}));
    EXPECT_EQ(t.getPixel32(99, 99), (Color32{10, 20, 30, 40}));  // clamped read
    EXPECT_FALSE(t.setPixels32(std::vector<Color32>(5)));
    EXPECT_EQ(t.getPixel32(3, 2), (Color32{10, 20, 30, 40}));

    Texture2D rgb(2, 2, TextureFormat::RGB8);
    rgb.setPixel32(1, 1, {1, 2, 3, 4});
    EXPECT_EQ(rgb.getPixel32(1, 1), (Color32{1, 2, 3, 255}));  // no alpha channel
    EXPECT_EQ(rgb.data().size(), 12u);
}

TEST(RenderTexture, PngRoundTripIsExactAndBottomRowStaysAtTheBottom) {
    for (TextureFormat f : {TextureFormat::RGBA8, TextureFormat::RGB8}) {
        Texture2D t(37, 19, f);
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 37; ++x)
                t.setPixel32(
                    x, y,
                    {std::uint8_t(x * 7), std::uint8_t(y * 13), std::uint8_t(x ^ y), std::uint8_t(255 - x)});
        std::vector<std::uint8_t> png = t.encodeToPNG();
        ASSERT_FALSE(png.empty());
        Texture2D back(2, 2);
        std::string error;
        ASSERT_TRUE(back.loadImage(png, &error)) << error;
        EXPECT_EQ(back.width(), 37);
        EXPECT_EQ(back.height(), 19);
        EXPECT_EQ(back.format(), f);
        EXPECT_EQ(back.data(), t.data());
        // In the file the first row is the top one.
        Bitmap img;
        ASSERT_TRUE(image::decodePng(png, img));
        EXPECT_EQ(img.pixels[0], t.getPixel32(0, 18).r);
        EXPECT_EQ(img.pixels[1], t.getPixel32(0, 18).g);
    }
}

TEST(RenderTexture, CorruptPngFailsCleanlyAndChangesNothing) {
    Texture2D src(16, 16);
    src.fill(vec4(1, 0, 0, 1));
    std::vector<std::uint8_t> good = src.encodeToPNG();
    std::vector<std::vector<std::uint8_t>> bad;
    bad.push_back({});                                                          // empty
    bad.push_back({1, 2, 3});                                                   // not a PNG
    bad.push_back(std::vector<std::uint8_t>(good.begin(), good.begin() + 40));  // truncated
    auto flipped = good;
    for (size_t i = 33; i < flipped.size(); i += 7) flipped[i] ^= 0x5a;  // damaged data, bad CRCs
    bad.push_back(flipped);
    // A header claiming 100000 x 100000 pixels (with a correct CRC) must be refused, not allocated.
    auto huge = good;
    auto be32 = [&](size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) huge[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    };
    be32(16, 100000);
    be32(20, 100000);
    std::uint32_t crc = 0xffffffffu;
    for (size_t i = 12; i < 29; ++i) {
        crc ^= huge[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    be32(29, ~crc);
    bad.push_back(huge);

    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        Texture2D t(3, 5, TextureFormat::RGB8);
        t.setPixel32(1, 1, {9, 8, 7, 255});
        std::string error;
        EXPECT_FALSE(t.loadImage(bad[i], &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(t.width(), 3);
        EXPECT_EQ(t.height(), 5);
        EXPECT_EQ(t.getPixel32(1, 1), (Color32{9, 8, 7, 255}));
    }
}

TEST(RenderTexture, BilinearResizeKeepsFlatColourAndBlendsEdges) {
    Texture2D t(64, 32, TextureFormat::RGB8);
    t.fill(vec4(0.2f, 0.4f, 0.6f, 1));
    t.resizeBilinear(100, 100);
    EXPECT_EQ(t.width(), 100);
    EXPECT_EQ(t.height(), 100);
    EXPECT_EQ(t.format(), TextureFormat::RGB8);
    for (Color32 c : t.getPixels32()) {
        EXPECT_NEAR(c.r, 51, 1);
        EXPECT_NEAR(c.b, 153, 1);
    }
    // Two halves: the middle becomes a blend, the ends keep their colour.
    Texture2D h(2, 1, TextureFormat::RGBA8);
    h.setPixel32(0, 0, {0, 0, 0, 255});
    h.setPixel32(1, 0, {200, 200, 200, 255});
    h.resizeBilinear(8, 1);
    EXPECT_LT(h.getPixel32(0, 0).r, 10);
    EXPECT_GT(h.getPixel32(7, 0).r, 190);
    EXPECT_GT(h.getPixel32(4, 0).r, h.getPixel32(3, 0).r);
    EXPECT_GT(h.getPixel32(3, 0).r, 30);
    EXPECT_LT(h.getPixel32(4, 0).r, 170);
}

TEST(RenderTexture, HeadlessTargetsAreCpuImagesAndCopiesComposite) {
    HeadlessRunner runner;
    RenderTarget frame(270, 480, 24, 4);
    EXPECT_FALSE(frame.onDevice());
    std::vector<std::uint8_t> px = frame.readPixels();
    EXPECT_EQ(px.size(), 270u * 480 * 4);

    Texture2D red(4, 4);
    red.fill(vec4(1, 0, 0, 1));
    blit(red, frame);
    EXPECT_EQ(frame.cpuPixel(100, 100), (Color32{255, 0, 0, 255}));

    // A half-transparent green logo drawn through a material over the frame.
    RenderTarget logo(270, 480);
    Texture2D green(1, 1);
    green.fill(vec4(0, 1, 0, 1));
    blit(green, logo);
    Material through;
    through.color = vec4(1, 1, 1, 0.5f);
    blit(logo, frame, through);
    Color32 c = frame.cpuPixel(10, 10);
    EXPECT_NEAR(c.r, 128, 1);
    EXPECT_NEAR(c.g, 128, 1);
    EXPECT_EQ(c.a, 255);

    // Reading into a texture, then releasing storage.
    Texture2D thumb(270, 480, TextureFormat::RGB8);
    ASSERT_TRUE(thumb.readPixels(frame, {0, 0, 270, 480}, 0, 0));
    EXPECT_EQ(thumb.getPixel32(5, 5), (Color32{c.r, c.g, c.b, 255}));
    logo.release();
    EXPECT_FALSE(logo.created());
    EXPECT_EQ(logo.readPixels()[1], 0);  // made again, cleared
}

TEST(RenderSkinning, SkinMatricesAreIdentityAtBindAndFollowBones) {
    HeadlessRunner runner;
    runner.registerScene("T", [](Scene&) {});
    runner.load("T");
    Scene& s = *runner.scene();
    Object& body = s.createObject("Body");
    body.transform().setPosition({1, 0, 0});
    Object& root = s.createObject("Root");
    Object& arm = s.createObject("Arm", &root);
    arm.transform().setLocalPosition({0, 1, 0});
    auto& skin = body.addComponent<SkinnedMeshRenderer>();
    skin.mesh = Mesh::box();
    skin.bones = {&root.transform(), &arm.transform()};
    skin.captureBindPoses();
    for (const mat4& m : skin.skinMatrices())
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(m[i][j], i == j ? 1.0f : 0.0f, 1e-5);
    // Turn the arm 90 degrees about Z at its joint: a point at the joint + (1, 0, 0) in world
    // space goes to joint + (0, 1, 0).
    arm.transform().setLocalRotation(angleAxis(90, kForward));
    mat4 m = skin.skinMatrices()[1];
    vec3 joint(0, 1, 0);
    vec3 local = body.transform().inverseTransformPoint(joint + vec3(1, 0, 0));
    vec3 moved = body.transform().transformPoint(vec3(m * vec4(local, 1)));
    EXPECT_NEAR(moved.x, 0, 1e-4);
    EXPECT_NEAR(moved.y, 2, 1e-4);
}

// The posed box holds every skinned vertex (blended between bones too), and stays with the
// limbs rather than growing by the whole mesh per bone.
TEST(RenderSkinning, WorldBoundsHoldEveryPosedVertexAndStayTight) {
    HeadlessRunner runner;
    runner.registerScene("T", [](Scene&) {});
    runner.load("T");
    Scene& s = *runner.scene();
    Object& body = s.createObject("Body");
    Object& root = s.createObject("Root", &body);
    Object& arm = s.createObject("Arm", &root);
    arm.transform().setLocalPosition({0, 1, 0});
    // A bar from y = 0 to 2: the lower half on the root, the upper half on the arm, and a
    // vertex at the joint blended half and half.
    auto bar = Mesh::capsule(0.1f, 2.0f, 8, 4);
    for (vec3& p : bar->positions) p.y += 1.0f;
    bar->positions.push_back({0.1f, 1.0f, 0});
    for (const vec3& p : bar->positions) {
        bool blended = p.y == 1.0f;
        bar->boneIndices.push_back(glm::u16vec4(p.y > 1.0f ? 1 : 0, 1, 0, 0));
        bar->boneWeights.push_back(blended ? vec4(0.5f, 0.5f, 0, 0) : vec4(1, 0, 0, 0));
    }
    auto& skin = body.addComponent<SkinnedMeshRenderer>();
    skin.mesh = bar;
    skin.bones = {&root.transform(), &arm.transform()};
    skin.captureBindPoses();
    body.transform().setPosition({3, 0, 0});
    arm.transform().setLocalRotation(angleAxis(120, kForward));
    root.transform().setLocalRotation(angleAxis(20, kRight));
    auto holdsEveryVertex = [&] {
        Bounds b = skin.worldBounds();
        std::vector<mat4> m = skin.skinMatrices();
        mat4 toWorld = body.transform().localToWorldMatrix();
        for (size_t v = 0; v < bar->positions.size(); ++v) {
            mat4 k = m[bar->boneIndices[v][0]] * bar->boneWeights[v][0] +
                     m[bar->boneIndices[v][1]] * bar->boneWeights[v][1];
            vec3 p = vec3(toWorld * k * vec4(bar->positions[v], 1.0f));
            for (int a = 0; a < 3; ++a)
                if (p[a] < b.min[a] - 1e-4f || p[a] > b.max[a] + 1e-4f) return false;
        }
        return true;
    };
    EXPECT_TRUE(holdsEveryVertex());
    // Folded over, the bar reaches about 1 unit up; the whole bar moved by each bone would
    // reach 2 units up.
    EXPECT_LT(skin.worldBounds().max.y, 1.2f);
    // A changed mesh is seen after markModified().
    for (vec3& p : bar->positions) p *= 2.0f;
    bar->markModified();
    EXPECT_TRUE(holdsEveryVertex());
}
