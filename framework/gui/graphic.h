#pragma once
// Visible UI elements: Image, RawImage and Text. Each is a Graphic: a colour (with alpha), an
// extra alpha multiplier that fades drive, and whether it catches the pointer.
//
// Pictures are the renderer's textures, held by shared ownership (a texture lives while an image
// shows it). Headless runs keep the CPU side only; nothing here needs a graphics device.
#include <memory>
#include <string>

#include "framework/core/math.h"
#include "framework/gui/rect_transform.h"
#include "framework/scene/component.h"

namespace fw {

class Texture2D;
class RenderTarget;
class RectTransform;

class Graphic : public Component {
  public:
    vec4 color{1, 1, 1, 1};
    // Catches the pointer (and so hides what is under it). A graphic whose fade alpha is 0 does not.
    bool raycastTarget = true;

    vec4 getColor() const { return color; }
    void setColor(vec4 c) { color = c; }
    // The fade multiplier (Transition fades set it); 1 = as coloured.
    float alpha() const { return alpha_; }
    void setAlpha(float a) { alpha_ = a; }

    RectTransform& rectTransform() const;
    void awake() override;

  private:
    float alpha_ = 1.0f;
};

// A picture (or a plain colour when it has none), optionally with rounded corners.
class Image : public Graphic {
  public:
    std::shared_ptr<Texture2D> texture;
    float cornerRadius = 0.0f;  // in UI units
    // Keeps the texture's aspect ratio inside the rectangle (letterboxed).
    bool preserveAspect = false;

    void setTexture(std::shared_ptr<Texture2D> t) { texture = std::move(t); }
};

// Shows a texture or a render target's colour buffer as it is, with a UV rectangle.
class RawImage : public Graphic {
  public:
    std::shared_ptr<Texture2D> texture;
    RenderTarget* renderTarget = nullptr;  // non-owning; used when set
    Rect uvRect{0, 0, 1, 1};
};

// Clips the drawing and the pointer hits of its object's descendants to its rectangle (scroll
// area viewports).
class RectMask final : public Component {};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }
    std::string text;
    int fontSize = 14;  // UI units (pixels on an overlay canvas at scale 1)
    bool bold = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    // Wrap at the rectangle's width; otherwise lines only break at '\n'.
    bool wrap = true;
    float lineSpacing = 1.0f;

    const std::string& getText() const { return text; }
    void setText(std::string t) { text = std::move(t); }
    // Size of the laid-out text (width of the widest line, height of all lines) in UI units;
    // zero when no font could be loaded.
    vec2 preferredSize() const;
};

}  // namespace fw
