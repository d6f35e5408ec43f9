// The body's shapes: torso, limbs, hands and feet, the head with its face features, and the
// skin weights that let the face controllers deform them. All proportions and colours come from
// the character's Style.
#include "content/characters/character_builder.h"

namespace vantrel::chars::detail {

namespace {
constexpr float kFaceShadow = 0.3f;  // how much of a cast shadow the head shows
}  // namespace

void Builder::meshes() {
    const Style& s = st_;
    MeshBuilder mb;
    const int bPelvis = bone(pelvis_), bSpine = bone(spine_), bChest = bone(chest_), bNeck = bone(neck_),
              bHead = bone(head_);
    auto at = [](fw::Object* o) { return o->transform().position(); };

    // Torso: one lathed shape from the crotch to the neck, sliding from pelvis to chest.
    const float crotch = hipY_ - 0.06f;
    const float torsoTop = neckY_ + 0.02f;
    const float span = torsoTop - crotch;
    const float hipR = std::max(s.hipWidth * 0.5f + s.limb * 1.2f, s.belly * 0.9f);
    const float neckR = headR_.x * 0.3f;
    Profile torso = [=](float t) {
        float rx;
        if (t < 0.18f)
            rx = hipR * std::sqrt(smooth(0.0f, 0.18f, t) * 0.85f + 0.15f * (t > 0));
        else if (t < 0.45f)
            rx = hipR + (s.belly - hipR) * smooth(0.18f, 0.45f, t);
        else if (t < 0.78f)
            rx = s.belly + (s.chest - s.belly) * smooth(0.45f, 0.78f, t);
        else
            rx = s.chest + (neckR - s.chest) * smooth(0.78f, 1.0f, t);
        if (t <= 0.0f) rx = 0;
        float close = t > 0.97f ? std::sqrt(std::max(0.0f, (1 - t) / 0.03f)) : 1.0f;
        return vec2(rx * close, rx * 0.82f * close);
    };
    auto torsoSkin = [=, this](vec3 p) {
        float t = (p.y - pelvisY_) / s.torsoLength;
        InfluenceSet w;
        float pel = 1 - smooth(0.05f, 0.45f, t), top = smooth(0.45f, 0.85f, t), nk = smooth(0.95f, 1.1f, t);
        w.add(bPelvis, pel);
        w.add(bChest, top * (1 - nk));
        w.add(bNeck, nk);
        w.add(bSpine, std::max(0.0f, 1 - pel - top));
        return w.finish();
    };
    // Shirt over the upper torso, trousers over the lower part: the trousers are a slightly wider
    // copy of the lower half so the colours meet at a waistline.
    mb.lathe({0, crotch, 0}, {0, torsoTop, 0}, torso, s.top, torsoSkin, 28, 22);
    const float waist = 0.42f;
    // Toward the waist they close in onto the shirt, so a big belly shows no step at the belt.
    Profile pants = [=](float t) {
        vec2 r = torso(t * waist);
        return r * (1.004f + 0.031f * (1 - smooth(0.55f, 1.0f, t)));
    };
    mb.lathe({0, crotch - 0.003f, 0}, {0, crotch + span * waist, 0}, pants, s.bottom, torsoSkin, 28, 10);
    // The belt: a flat band hugging the waist rather than a tube standing out from it.
    {
        const float beltY = crotch + span * waist;
        mb.lathe(
            {0, beltY - 0.014f, 0}, {0, beltY + 0.01f, 0},
            [=](float t) {
                float r = torso(waist + (t - 0.6f) * 0.024f / span).x * 1.006f;
                float bulge = std::sin(kPi * t) * 0.006f;
                return vec2(r + bulge, (r + bulge) * 0.82f);
            },
            shade(s.accent, 0.85f), torsoSkin, 28, 4);
    }

    // Neck and head.
    mb.limb(at(neck_), at(head_) + vec3(0, headR_.y * 0.3f, 0), neckR, neckR * 0.95f, s.skin,
            segmentBlend(at(neck_), at(head_), bNeck, bHead, 0.5f), 14, 6);
    // The controllers stay put while the head is built: their places are read once, not for
    // every vertex (each read multiplies the matrices up the hierarchy).
    FacePlaces places;
    for (int i = 0; i < 7; ++i) places.face1[i] = at(face1_[i]);
    for (int i = 0; i < 6; ++i) places.face2[i] = at(face2_[i]);
    headSkin_ = [this, bHead, places](vec3 p) { return faceWeights(p, bHead, places); };
    mb.lathe(
        {headC_.x, headBottom_, headC_.z}, {headC_.x, headTop_, headC_.z},
        [this](float t) { return headProfile(st_.headShape, t) * vec2(headR_.x, headR_.z); }, s.skin,
        headSkin_, 36, 28);

    // Arms.
    for (int i = 0; i < 2; ++i) {
        const int bClav = bone(clav_[i]), bUp = bone(upper_[i]), bFo = bone(fore_[i]), bHa = bone(hand_[i]);
        vec3 sh = at(upper_[i]), el = at(fore_[i]), wr = at(hand_[i]);
        (void)bClav;
        mb.ellipsoid(
            sh + vec3(0, -s.limb * 0.3f, 0), vec3(s.limb * 1.3f), fw::identityQuat(), s.top,
            [=](vec3 p) {
                InfluenceSet w;
                float t = glm::dot(p - sh, glm::normalize(el - sh)) / (s.limb * 1.5f);
                float a = smooth(-0.6f, 0.8f, t);
                w.add(bUp, a);
                w.add(bChest, 1 - a);
                return w.finish();
            },
            16, 10);
        mb.limb(sh, el, s.limb * 1.2f, s.limb * 1.05f, s.top,
                segmentBlend(sh, el, bUp, bFo, 0.7f, bChest, 0.12f));
        mb.limb(el, wr, s.limb * 1.0f, s.limb * 0.85f, s.skin,
                segmentBlend(el, wr, bFo, bHa, 0.9f, bUp, 0.18f));
        vec3 dir = glm::normalize(wr - el);
        float x = i == 0 ? 1.0f : -1.0f;
        // Palms face the body, thumbs forward; chunky arms end in mittens.
        mb.hand(wr, dir, {0, 0, 1}, {-x, 0, 0}, s.limb * 1.75f + 0.01f, s.limb >= 0.05f ? 0 : 3, s.skin,
                rigid(bHa));
        // Cuff where the sleeve ends.
        mb.torus(el + (wr - el) * 0.02f, el - sh, s.limb * 1.12f, s.limb * 0.25f, shade(s.top, 0.8f),
                 rigid(bFo), 16, 6);
    }

    // Legs and shoes.
    for (int i = 0; i < 2; ++i) {
        const int bTh = bone(thigh_[i]), bSh = bone(shin_[i]), bFt = bone(foot_[i]);
        vec3 hp = at(thigh_[i]), kn = at(shin_[i]), an = at(foot_[i]);
        mb.limb(hp, kn, s.limb * 1.45f, s.limb * 1.2f, s.bottom,
                segmentBlend(hp, kn, bTh, bSh, 0.72f, bPelvis, 0.12f));
        mb.limb(kn, an, s.limb * 1.15f, s.limb * 0.95f, s.bottom,
                segmentBlend(kn, an, bSh, bFt, 0.9f, bTh, 0.2f));
        float len = 0.07f + s.limb * 1.6f;
        mb.ellipsoid(an + vec3(0, -0.025f, len * 0.45f), vec3(s.limb * 1.55f + 0.015f, 0.05f, len),
                     fw::identityQuat(), s.shoes, rigid(bFt), 18, 10);
        mb.ellipsoid(an + vec3(0, -0.055f, len * 0.45f), vec3(s.limb * 1.6f + 0.018f, 0.018f, len * 1.02f),
                     fw::identityQuat(), shade(s.shoes, 0.55f), rigid(bFt), 18, 6);
    }

    // Tail.
    const vec3 back{0, pelvisY_ + 0.02f, -hipR * 0.8f};
    switch (s.tail) {
        case Tail::None:
            break;
        case Tail::Thin: {
            vec3 a = back, b = back + vec3(0.06f, 0.04f, -0.1f), c = b + vec3(0.12f, 0.1f, -0.02f);
            mb.limb(a, b, 0.018f, 0.014f, s.skin, rigid(bPelvis), 10, 4);
            mb.limb(b, c, 0.014f, 0.01f, s.skin, rigid(bPelvis), 10, 4);
            mb.ellipsoid(c, vec3(0.025f), fw::identityQuat(), s.skin, rigid(bPelvis), 10, 6);
            break;
        }
        case Tail::Fluffy:
            mb.ellipsoid(back + vec3(0, 0.04f, -0.06f), vec3(0.085f, 0.085f, 0.075f), fw::identityQuat(),
                         mixc(s.skin, vec4(1), 0.35f), rigid(bPelvis), 14, 10);
            break;
        case Tail::Lizard:
            // Sweeps out to the side so it shows from the front.
            mb.cone(back + vec3(0, 0.0f, 0.02f), back + vec3(-0.3f, -0.16f, -0.22f), s.belly * 0.55f, s.skin,
                    rigid(bPelvis), 18, 0.4f);
            break;
    }

    wings(mb);

    // Face: brows, cheeks, mouth, lids, then the head's own features.
    const vec4 browColor = s.hair == Hair::None ? shade(s.skin, 0.45f) : shade(s.hairColor, 0.85f);
    for (int k = 0; k < 2; ++k) {
        const int bIn = bone(face1_[k]), bOut = bone(face1_[2 + k]);
        // The brow follows the forehead's curve from its inner to its outer controller, half sunk
        // into the skin and arched a little, rather than a straight bar that floats off the
        // forehead's sides or cuts into its middle.
        const vec3 in = at(face1_[k]), outp = at(face1_[2 + k]);
        const float rIn = headR_.x * 0.055f, rOut = headR_.x * 0.04f;
        auto browAt = [&](float t) {
            vec3 q = in + (outp - in) * t;
            float r = rIn + (rOut - rIn) * t;
            vec3 surf = headSurface(q.x, q.y + r * 0.5f * std::sin(kPi * t));
            return surf + vec3(0, 0, r * 0.35f);
        };
        auto browSkin = [=](vec3 p) {
            float t = std::clamp(glm::dot(p - in, outp - in) / glm::dot(outp - in, outp - in), 0.0f, 1.0f);
            InfluenceSet w;
            w.add(bIn, 1 - t);
            w.add(bOut, t);
            return w.finish();
        };
        const int pieces = 3;
        for (int j = 0; j < pieces; ++j) {
            float t0 = float(j) / pieces, t1 = float(j + 1) / pieces;
            mb.limb(browAt(t0), browAt(t1), rIn + (rOut - rIn) * t0, rIn + (rOut - rIn) * t1, browColor,
                    browSkin, 10, 4);
        }
        const int bCh = bone(face1_[4 + k]);
        vec3 ch = at(face1_[4 + k]) + vec3(0, 0, -0.014f);
        mb.ellipsoid(ch, vec3(headR_.x * 0.16f, headR_.x * 0.1f, headR_.x * 0.05f), fw::identityQuat(),
                     mixc(s.skin, vec4(1.0f, 0.45f, 0.5f, 1), 0.45f), rigid(bCh), 12, 8);
    }
    const vec4 lipColor = mixc(shade(s.skin, 0.8f), vec4(0.85f, 0.3f, 0.35f, 1), 0.45f);
    // A smile: the mouth's ends curve up and back around the face.
    size_t mouthStart = mb.mesh.positions.size();
    mb.ellipsoid(mouth_, vec3(mouthW_ * 1.1f, headR_.y * 0.07f, headR_.z * 0.05f), fw::identityQuat(),
                 lipColor, lipSkin(), 22, 12);
    mb.ellipsoid(mouth_ + vec3(0, -headR_.y * 0.01f, headR_.z * 0.014f),
                 vec3(mouthW_ * 0.96f, headR_.y * 0.045f, headR_.z * 0.05f), fw::identityQuat(),
                 vec4(0.32f, 0.07f, 0.1f, 1), lipSkin(), 22, 10);
    const SkinRule lips = lipSkin();
    for (size_t v = mouthStart; v < mb.mesh.positions.size(); ++v) {
        vec3& p = mb.mesh.positions[v];
        float u = (p.x - mouth_.x) / mouthW_;
        p.y += headR_.y * 0.09f * u * u;
        p.z = headSurface(p.x, p.y).z + (p.z - mouth_.z) - 0.006f;
        // Weighed where they now lie, by the same split as the skin around them, so the lips and
        // the skin part together when the jaw opens.
        Influence w = lips(p);
        mb.mesh.boneIndices[v] = w.bone;
        mb.mesh.boneWeights[v] = w.weight;
    }
    for (int k = 0; k < 2; ++k) {
        vec3 e = eyeC_[k == 0 ? 1 : 0];
        const int bLow = bone(face2_[6 + k]), bUpL = bone(face2_[8 + k]);
        float R = eyeR_ * 1.1f;
        vec4 lidColor = shade(s.skin, 0.93f);
        mb.lathe(
            e + vec3(0, eyeR_ * 0.72f, 0), e + vec3(0, R, 0),
            [R, this](float t) {
                float y = eyeR_ * 0.72f + (R - eyeR_ * 0.72f) * t;
                float r = std::sqrt(std::max(0.0f, R * R - y * y));
                return vec2(r, r);
            },
            lidColor, rigid(bUpL), 20, 6);
        mb.lathe(
            e + vec3(0, -R, 0), e + vec3(0, -eyeR_ * 0.86f, 0),
            [R, this](float t) {
                float y = -R + (R - eyeR_ * 0.86f) * t;
                float r = std::sqrt(std::max(0.0f, R * R - y * y));
                return vec2(r, r);
            },
            lidColor, rigid(bLow), 20, 4);
    }
    headFeatures(mb);
    // The head takes little of the shadows cast on it (vertex alpha, on this opaque mesh): its
    // nose, brows, lids and brim would otherwise throw dark blotches across the face.
    for (size_t v = 0; v < mb.mesh.positions.size(); ++v)
        if (mb.mesh.positions[v].y > headBottom_ + headR_.y * 0.1f) mb.mesh.colors[v].w = kFaceShadow;

    parts_.bodyMesh = std::make_shared<CpuMesh>(std::move(mb.mesh));

    // Eyes: a white ball with the iris and pupil along -Y of the mesh.
    MeshBuilder eye;
    eye.ellipsoid({0, 0, 0}, vec3(1), fw::identityQuat(), {0.98f, 0.98f, 0.96f, 1}, rigid(0), 20, 14);
    eye.ellipsoid({0, -0.8f, 0}, {0.6f, 0.28f, 0.6f}, fw::identityQuat(), s.iris, rigid(0), 18, 8);
    eye.ellipsoid({0, -0.93f, 0}, {0.32f, 0.12f, 0.32f}, fw::identityQuat(), {0.05f, 0.05f, 0.07f, 1},
                  rigid(0), 14, 6);
    eye.ellipsoid({-0.3f, -0.97f, 0.22f}, vec3(0.12f), fw::identityQuat(), vec4(1), rigid(0), 8, 6);
    for (vec4& c : eye.mesh.colors) c.w = kFaceShadow;
    parts_.eyeMesh = std::make_shared<CpuMesh>(std::move(eye.mesh));
}

// Wings on the upper back, turning with the chest; they stand out past the shoulders, so they
// change the figure's outline from the front as well.
void Builder::wings(MeshBuilder& mb) {
    const Style& s = st_;
    if (s.wings == Wings::None) return;
    const SkinRule chest = rigid(bone(chest_));
    const float backZ = -s.chest * 0.82f * 0.85f;
    const float rootY = neckY_ - 0.06f - s.limb;
    for (float x : {-1.0f, 1.0f}) {
        vec3 root{x * 0.03f, rootY, backZ};
        if (s.wings == Wings::Insect) {
            // Two pairs of thin, pale blades.
            vec4 c = mixc(s.accent, vec4(1), 0.55f);
            mb.ellipsoid(root + vec3(x * 0.17f, 0.11f, -0.04f), {0.17f, 0.065f, 0.007f},
                         fw::angleAxis(x * 32, {0, 0, 1}), c, chest, 18, 8);
            mb.ellipsoid(root + vec3(x * 0.13f, -0.04f, -0.045f), {0.12f, 0.045f, 0.007f},
                         fw::angleAxis(x * -22, {0, 0, 1}), shade(c, 0.92f), chest, 16, 8);
            mb.limb(root, root + vec3(x * 0.04f, 0.02f, -0.04f), 0.014f, 0.012f, shade(s.skin, 0.8f), chest,
                    8, 4);
        } else {
            // A membrane held by a bony arm along its top edge, with two ribs fanning down.
            vec4 c = shade(s.hairColor, 1.4f), bone = shade(s.hairColor, 0.7f);
            vec3 elbow = root + vec3(x * 0.14f, 0.14f, -0.05f), tip = root + vec3(x * 0.32f, 0.08f, -0.07f);
            mb.ellipsoid(root + vec3(x * 0.17f, 0.04f, -0.06f), {0.17f, 0.1f, 0.008f},
                         fw::angleAxis(x * 12, {0, 0, 1}), c, chest, 18, 8);
            mb.limb(root, elbow, 0.016f, 0.012f, bone, chest, 8, 4);
            mb.limb(elbow, tip, 0.012f, 0.006f, bone, chest, 8, 4);
            for (vec3 end : {root + vec3(x * 0.2f, -0.05f, -0.065f), root + vec3(x * 0.3f, -0.01f, -0.07f)})
                mb.limb(elbow, end, 0.007f, 0.004f, bone, chest, 6, 3);
        }
    }
}

Influence Builder::faceWeights(vec3 p, int bHead, const FacePlaces& places) {
    InfluenceSet w;
    float total = 0;
    auto add = [&](fw::Object* o, float x) {
        if (x <= 1e-4f) return;
        w.add(bone(o), x);
        total += x;
    };
    auto at = [&](fw::Object* o) {
        for (int i = 0; i < 7; ++i)
            if (o == face1_[i]) return places.face1[i];
        for (int i = 0; i < 6; ++i)
            if (o == face2_[i]) return places.face2[i];
        return o->transform().position();
    };
    const float rx = headR_.x;
    // The chin and lower face ride on the jaw.
    float jaw = jawShare(p) * smooth(headC_.z - 0.35f * headR_.z, headC_.z + 0.3f * headR_.z, p.z);
    add(face1_[6], jaw);
    for (int k = 0; k < 2; ++k) {
        add(face2_[k], 0.35f * falloff(glm::length(p - at(face2_[k])) / (0.12f * rx)));
        add(face1_[4 + k], 0.6f * falloff(glm::length(p - at(face1_[4 + k])) / (0.32f * rx)));
        add(face1_[k], 0.35f * falloff(glm::length(p - at(face1_[k])) / (0.18f * rx)));
        add(face1_[2 + k], 0.35f * falloff(glm::length(p - at(face1_[2 + k])) / (0.18f * rx)));
        add(face2_[2 + k], 0.5f * falloff(glm::length(p - at(face2_[2 + k])) / (0.15f * rx)));
        add(face2_[4 + k], 0.35f * falloff(glm::length(p - at(face2_[4 + k])) / (0.12f * rx)));
    }
    w.add(bHead, std::max(0.0f, 1 - total));
    return w.finish();
}

// How much of a point rides on the jaw: all of it below the mouth's line, none above. Across the
// mouth the change is quick, so the lips part there and the skin next to them goes with them;
// toward the cheeks it spreads out, so they stretch gently.
float Builder::jawShare(vec3 p) const {
    float u = std::clamp((p.x - mouth_.x) / mouthW_, -1.2f, 1.2f);
    float line = mouth_.y + headR_.y * 0.09f * u * u;  // the smile's curve
    float k = smooth(mouthW_ * 0.9f, mouthW_ * 1.8f, std::abs(p.x - mouth_.x));
    float above = headR_.y * (0.012f - 0.022f * k), below = headR_.y * (0.07f + 0.13f * k);
    return smooth(line + above, line - below, p.y);
}

SkinRule Builder::lipSkin() {
    // Upper half follows the upper lips, lower half the lower lips, the ends the corners.
    const int upL = bone(face2_[4]), upR = bone(face2_[5]), loL = bone(face2_[0]), loR = bone(face2_[1]),
              coL = bone(face2_[2]), coR = bone(face2_[3]);
    const vec3 m = mouth_;
    const float mw = mouthW_;
    return [=, this](vec3 p) {
        float sx = std::clamp((p.x - m.x) / (mw * 1.1f), -1.0f, 1.0f);
        float corner = smooth(0.55f, 1.0f, std::abs(sx));
        float right = smooth(-0.3f, 0.3f, sx);  // +X is the character's right
        float up = 1 - jawShare(p);
        InfluenceSet w;
        float mid = 1 - corner;
        w.add(upR, mid * right * up);
        w.add(upL, mid * (1 - right) * up);
        w.add(loR, mid * right * (1 - up));
        w.add(loL, mid * (1 - right) * (1 - up));
        w.add(sx > 0 ? coR : coL, corner);
        return w.finish();
    };
}

void Builder::headFeatures(MeshBuilder& mb) {
    const Style& s = st_;
    const SkinRule head = rigid(bone(head_));
    const vec3 C = headC_, R = headR_;
    auto side = [&](float y) {  // the head's half-width at height y
        float t = std::clamp((y - headBottom_) / (headTop_ - headBottom_), 0.0f, 1.0f);
        return headProfile(s.headShape, t).x * R.x;
    };
    const float crownY = headTop_;
    const quat none = fw::identityQuat();
    // The top of the brows: hair and hats stay above it.
    float browTop = -1e9f;
    for (int k = 0; k < 4; ++k)
        browTop = std::max(browTop, face1_[k]->transform().position().y + R.x * 0.06f);

    // Nose, between the eyes and the mouth.
    float noseY = nostrils_->transform().position().y;
    vec3 nose = headSurface(0, noseY);
    const vec4 noseColor = mixc(s.skin, vec4(0.95f, 0.45f, 0.4f, 1), 0.18f);
    switch (s.nose) {
        case Nose::Button:
            mb.ellipsoid(nose, vec3(R.x * 0.16f, R.x * 0.14f, R.x * 0.15f), none, noseColor, head, 14, 10);
            break;
        case Nose::Bulb:
            mb.ellipsoid(nose + vec3(0, -0.01f, 0.01f), vec3(R.x * 0.22f, R.x * 0.19f, R.x * 0.2f), none,
                         noseColor, head, 16, 12);
            break;
        case Nose::Long:
            mb.limb(nose - vec3(0, 0, 0.02f), nose + vec3(0, -0.03f, R.z * 0.55f), R.x * 0.09f, R.x * 0.07f,
                    noseColor, head, 12, 6);
            break;
        case Nose::Pointy:
            mb.cone(nose - vec3(0, 0, 0.03f), nose + vec3(0, 0.01f, R.z * 0.4f), R.x * 0.12f, noseColor, head,
                    14);
            break;
        case Nose::Snout:
            mb.ellipsoid(nose + vec3(0, -0.01f, 0.0f), vec3(R.x * 0.24f, R.x * 0.16f, R.x * 0.16f), none,
                         noseColor, head, 16, 10);
            for (float x : {-1.0f, 1.0f})
                mb.ellipsoid(nose + vec3(x * R.x * 0.08f, -0.01f, R.x * 0.15f),
                             vec3(R.x * 0.04f, R.x * 0.05f, R.x * 0.02f), none, shade(noseColor, 0.4f), head,
                             8, 6);
            break;
    }

    // Ears.
    for (float x : {-1.0f, 1.0f}) {
        float y = C.y + R.y * 0.05f;
        vec3 base{x * side(y) * 0.96f, y, C.z - R.z * 0.05f};
        vec4 inner = mixc(s.skin, vec4(1.0f, 0.6f, 0.65f, 1), 0.35f);
        switch (s.ears) {
            case Ears::None:
                break;
            case Ears::Round:
                mb.ellipsoid(base + vec3(x * R.x * 0.08f, R.y * 0.12f, 0),
                             vec3(R.x * 0.1f, R.y * 0.26f, R.z * 0.22f), none, s.skin, head, 14, 10);
                mb.ellipsoid(base + vec3(x * R.x * 0.15f, R.y * 0.12f, R.z * 0.03f),
                             vec3(R.x * 0.04f, R.y * 0.17f, R.z * 0.13f), none, inner, head, 10, 6);
                break;
            case Ears::Pointy:
                mb.cone(base, base + vec3(x * R.x * 0.55f, R.y * 0.45f, -R.z * 0.1f), R.y * 0.2f, s.skin,
                        head, 14);
                break;
            case Ears::Long: {
                vec3 top =
                    base + vec3(x * R.x * 0.05f, 0, 0) + vec3(x * R.x * 0.25f, R.y * 1.9f, -R.z * 0.1f);
                vec3 root{x * R.x * 0.45f, crownY - R.y * 0.25f, C.z - R.z * 0.1f};
                mb.limb(root, top, R.x * 0.16f, R.x * 0.2f, s.skin, head, 14, 8);
                mb.limb(root + vec3(0, R.y * 0.3f, R.x * 0.1f), top + vec3(0, -R.y * 0.1f, R.x * 0.12f),
                        R.x * 0.07f, R.x * 0.1f, inner, head, 10, 6);
                break;
            }
            case Ears::Droopy: {
                vec3 root = base + vec3(0, R.y * 0.35f, 0);
                mb.ellipsoid(root + vec3(x * R.x * 0.2f, -R.y * 0.45f, 0),
                             vec3(R.x * 0.14f, R.y * 0.6f, R.z * 0.3f), fw::angleAxis(x * 18, {0, 0, 1}),
                             shade(s.hairColor, 1.0f), head, 14, 10);
                break;
            }
        }
    }

    // Horns and antennae.
    for (float x : {-1.0f, 1.0f}) {
        vec3 top{x * R.x * 0.45f, crownY - R.y * 0.18f, C.z};
        switch (s.horns) {
            case Horns::None:
                break;
            case Horns::Nubs:
                mb.cone(top - vec3(0, 0.02f, 0), top + vec3(x * 0.03f, R.y * 0.35f, 0.01f), R.x * 0.13f,
                        s.accent, head, 14);
                break;
            case Horns::Curled:
                mb.cone(top - vec3(0, 0.02f, 0), top + vec3(x * R.x * 0.45f, R.y * 0.55f, 0), R.x * 0.14f,
                        s.accent, head, 14, -0.8f);
                break;
            case Horns::Antennae: {
                vec3 tip = top + vec3(x * R.x * 0.35f, R.y * 0.8f, 0.02f);
                mb.limb(top - vec3(0, 0.02f, 0), tip, 0.008f, 0.006f, shade(s.skin, 0.7f), head, 8, 4);
                mb.ellipsoid(tip, vec3(R.x * 0.12f), none, s.accent, head, 12, 8);
                break;
            }
        }
    }

    // Hair.
    const vec4 hc = s.hairColor;
    switch (s.hair) {
        case Hair::None:
            break;
        case Hair::Tuft:
            for (int i = -1; i <= 1; ++i)
                mb.cone({i * R.x * 0.12f, crownY - R.y * 0.15f, C.z + R.z * 0.1f},
                        {i * R.x * 0.3f, crownY + R.y * 0.3f, C.z + R.z * (0.15f + 0.05f * std::abs(i))},
                        R.x * 0.16f, hc, head, 12, 0.4f);
            break;
        case Hair::Spiky:
            for (int i = 0; i < 7; ++i) {
                float a = (i - 3) * 0.42f;
                vec3 b{std::sin(a) * R.x * 0.5f, crownY - R.y * 0.2f, C.z - std::cos(a) * R.z * 0.2f};
                mb.cone(b, b + vec3(std::sin(a) * R.x * 0.35f, R.y * 0.5f, -R.z * 0.15f), R.x * 0.17f, hc,
                        head, 10);
            }
            break;
        case Hair::Bob: {
            // Set back far enough that its sides frame the face behind the eyes' outer corners
            // instead of crossing in front of them.
            mb.lathe(
                {C.x, C.y - R.y * 0.35f, C.z - R.z * 0.16f}, {C.x, crownY + R.y * 0.08f, C.z - R.z * 0.1f},
                [&](float t) {
                    float y = C.y - R.y * 0.35f + t * (R.y * 1.43f);
                    float w = side(std::min(y, crownY - 0.01f)) * 1.1f + 0.012f;
                    float close = t > 0.85f ? std::sqrt(std::max(0.0f, (1 - t) / 0.15f)) : 1.0f;
                    return vec2(std::max(w, R.x * 0.5f) * close, R.z * 0.98f * close);
                },
                hc, head, 28, 14);
            // The fringe ends above the brows, so the brows and eyes stay clear.
            const float fy = R.y * 0.2f;
            const float bottom = std::max(browTop + R.y * 0.03f, C.y + R.y * 0.4f);
            mb.ellipsoid({0, bottom + fy, C.z + R.z * 0.45f}, vec3(R.x * 0.75f, fy, R.z * 0.45f), none, hc,
                         head, 20, 10);
            break;
        }
        case Hair::Mohawk:
            for (int i = 0; i < 5; ++i) {
                float z = C.z + R.z * (0.5f - i * 0.3f);
                float y = headC_.y + R.y * (0.85f - std::abs(i - 1.5f) * 0.1f);
                mb.cone({0, y - 0.02f, z}, {0, y + R.y * 0.45f, z - R.z * 0.2f}, R.x * 0.16f, hc, head, 10);
            }
            break;
        case Hair::Bun:
            mb.ellipsoid({0, crownY - R.y * 0.18f, C.z - R.z * 0.1f},
                         vec3(R.x * 0.98f, R.y * 0.45f, R.z * 0.95f), none, hc, head, 24, 12);
            mb.ellipsoid({0, crownY + R.y * 0.15f, C.z - R.z * 0.35f}, vec3(R.x * 0.38f), none, hc, head, 16,
                         10);
            break;
        case Hair::Curls:
            if (s.hat != Hat::None) {
                // Under a hat: a ring of curls below its brim, round the sides and the back, so
                // none pokes through the brim or falls over the face.
                const float y = crownY - R.y * 0.45f;
                for (int i = 0; i < 9; ++i) {
                    float a = kPi * (0.42f + 1.16f * float(i) / 8.0f);  // from +Z, round the back
                    vec3 p{std::sin(a) * side(y) * 0.92f, y - R.y * 0.04f * float(i % 2),
                           C.z + std::cos(a) * R.z * 0.9f};
                    mb.ellipsoid(p, vec3(R.x * 0.2f), none, shade(hc, 0.9f + 0.05f * (i % 3)), head, 12, 8);
                }
                break;
            }
            for (int i = 0; i < 9; ++i) {
                float a = i * 2.4f;
                float r = 0.25f + 0.5f * (i % 3) / 2.0f;
                vec3 p{std::cos(a) * R.x * r * 0.9f, crownY - R.y * (0.1f + 0.08f * (i % 3)),
                       C.z + std::sin(a) * R.z * r * 0.7f - R.z * 0.1f};
                mb.ellipsoid(p, vec3(R.x * 0.26f), none, shade(hc, 0.9f + 0.05f * (i % 3)), head, 12, 8);
            }
            break;
    }

    // Hats.
    const vec4 ac = s.accent;
    const vec4 hatColor = s.hatColor.w > 0 ? s.hatColor : s.hairColor;
    const float brimY = crownY - R.y * 0.28f;
    const float brimR = side(brimY) * 1.08f + 0.01f;
    switch (s.hat) {
        case Hat::None:
            break;
        case Hat::Top:
            mb.lathe(
                {0, brimY - 0.01f, C.z}, {0, brimY + 0.012f, C.z},
                [&](float t) { return vec2(brimR * 1.45f * (t < 1 && t > 0 ? 1.0f : 0.98f)); }, hatColor,
                head, 28, 2);
            mb.lathe(
                {0, brimY, C.z}, {0, brimY + R.y * 1.15f, C.z},
                [&](float t) {
                    float c = t > 0.96f ? 0 : 1;
                    return vec2(brimR * 0.8f * c * (1 + 0.05f * t));
                },
                hatColor, head, 28, 8);
            mb.torus({0, brimY + R.y * 0.18f, C.z}, {0, 1, 0}, brimR * 0.81f, R.y * 0.07f, ac, head, 28, 6);
            break;
        case Hat::Beanie:
            mb.lathe(
                {0, brimY - R.y * 0.02f, C.z}, {0, crownY + R.y * 0.22f, C.z},
                [&](float t) {
                    float c = std::sqrt(std::max(0.0f, 1 - t * t));
                    return vec2(brimR * c, brimR * 1.02f * c);
                },
                hatColor, head, 28, 10);
            mb.torus({0, brimY, C.z}, {0, 1, 0}, brimR, R.y * 0.08f, ac, head, 28, 8);
            mb.ellipsoid({0, crownY + R.y * 0.3f, C.z}, vec3(R.x * 0.2f), none, ac, head, 12, 8);
            break;
        case Hat::Wizard:
            // The brim droops from the crown to its edge, so from the front it reads as a hat's
            // brim above the brows, not as a band across the forehead.
            mb.lathe(
                {0, brimY - R.y * 0.1f, C.z}, {0, brimY + 0.006f, C.z},
                [&](float t) {
                    float r = brimR * (1.35f - 0.4f * t);
                    return vec2(t >= 1 ? 0.0f : r);
                },
                shade(hatColor, 0.85f), head, 28, 3);
            mb.cone({0, brimY, C.z}, {0, brimY + R.y * 2.2f, C.z - R.z * 0.35f}, brimR * 0.95f, hatColor,
                    head, 28, -0.25f);
            mb.torus({0, brimY + 0.015f, C.z}, {0, 1, 0}, brimR * 0.93f, R.y * 0.06f, ac, head, 28, 6);
            mb.ellipsoid({brimR * 0.45f, brimY + R.y * 0.7f, C.z + brimR * 0.7f}, vec3(R.x * 0.08f), none,
                         {1.0f, 0.9f, 0.3f, 1}, head, 8, 6);
            break;
        case Hat::Cap:
            mb.lathe(
                {0, brimY, C.z}, {0, crownY + R.y * 0.1f, C.z},
                [&](float t) {
                    float c = std::sqrt(std::max(0.0f, 1 - t * t));
                    return vec2(brimR * c);
                },
                hatColor, head, 28, 10);
            // The visor in the cap's own colour, a shade darker: a light one would read as a band
            // across the forehead.
            mb.ellipsoid({0, brimY + 0.005f, C.z + brimR * 0.95f}, vec3(brimR * 0.8f, 0.012f, brimR * 0.6f),
                         none, shade(hatColor, 0.8f), head, 18, 6);
            mb.ellipsoid({0, crownY + R.y * 0.1f, C.z}, vec3(R.x * 0.07f), none, ac, head, 8, 6);
            break;
        case Hat::Crown:
            mb.torus({0, brimY + R.y * 0.08f, C.z}, {0, 1, 0}, brimR * 0.78f, R.y * 0.07f, ac, head, 28, 8);
            for (int i = 0; i < 7; ++i) {
                float a = 2 * kPi * i / 7;
                vec3 b{std::sin(a) * brimR * 0.78f, brimY + R.y * 0.08f, C.z + std::cos(a) * brimR * 0.78f};
                mb.cone(b, b + vec3(0, R.y * 0.42f, 0), R.y * 0.1f, ac, head, 8);
                mb.ellipsoid(b + vec3(0, R.y * 0.46f, 0), vec3(R.y * 0.05f), none, {0.85f, 0.15f, 0.3f, 1},
                             head, 6, 4);
            }
            break;
    }
}

}  // namespace vantrel::chars::detail
