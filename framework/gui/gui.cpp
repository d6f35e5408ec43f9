/*
 * Runs the UI in two steps of the engine's frame: dispatch turns mouse and touch input into
 * handler calls, and draw turns graphics into batched quads. Both fit the root canvases before
 * walking them. collect lists graphics back to front for painting and hitWalk searches front to
 * back, so what is painted on top also gets the press. Press state stays in pointers_ between
 * frames, by finger id with -1 for the mouse, and its object pointers are checked against the list
 * refreshAlive builds at the start of dispatch. Recorded quads stay in built_ by graphic and are
 * replayed while nothing they depend on has changed.
 */
#include "framework/gui/gui.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "framework/core/log.h"
#include "framework/gui/activity_indicator.h"
#include "framework/gui/canvas.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/textures.h"
#include "framework/render/batch2d.h"
#include "framework/render/font.h"
#include "framework/render/redraw_watch.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw {

namespace {

// The control of the nearest object above this one that has one (where a canvas's walk starts).
Selectable* controlAbove(const Object& o) {
    // The walk starts at the parent because collect looks at the object's own components itself;
    // the result seeds its control argument.
    for (const Transform* t = o.transform().parent(); t; t = t->parent())
        if (auto* sel = t->object().getComponent<Selectable>()) return sel;
    return nullptr;
}

// Overwrites its find on the way up, so the outermost canvas wins. That matches canvases(), which
// drops nested ones. The object's own canvas counts too, and null means there is none.
Canvas* rootCanvasOf(const Object& o) {
    Canvas* found = nullptr;
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (auto* c = t->object().getComponent<Canvas>()) found = c;
    return found;
}

// Climbs from the object itself to the nearest one with an active component of kind H. It returns
// the object, not the component, so that deliver can reach several handlers on it and
// handlePointer can compare press and release targets.
template <class H>
Object* findHandler(Object* o) {
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent()) {
        for (const auto& c : t->object().components())
            if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) return &t->object();
    }
    return nullptr;
}

// Calls f on the handlers of kind H on this one object, without climbing; a null object is
// ignored. Whether a component is enabled is tested just before its turn, so a handler that
// disables a later one on the same object silences it.
template <class H, class F>
void deliver(Object* o, F&& f) {
    if (!o) return;
    // Copy: a handler may add components.
    std::vector<Component*> list;
    for (const auto& c : o->components()) list.push_back(c.get());
    for (Component* c : list)
        if (auto* h = dynamic_cast<H*>(c); h && c->isActiveAndEnabled()) f(*h);
}

using DrawItem = GuiSystem::DrawItem;

// An untextured, square-cornered, unclipped, opaque image whose rectangle covers the whole surface
// (the black over the editor while a video renders): nothing drawn before it shows.
bool hidesSurface(const DrawItem& it, const mat4& toClip) {
    auto* img = dynamic_cast<Image*>(it.graphic);
    if (!img || img->texture || img->cornerRadius > 0 || it.clip || it.dim) return false;
    // The colour's alpha and the fade multiply: an alpha of 1 at a fade of 0.5 gives 0.5, and what
    // lies beneath shows through.
    if (img->color.w * img->alpha() < 1.0f) return false;
    if (it.control && it.control->targetGraphic == img) return false;  // its pressed tint may show through
    auto* rt = img->object().getComponent<RectTransform>();
    if (!rt) return false;
    vec3 corners[4];
    rt->worldCorners(corners);
    vec2 c[4];
    for (int i = 0; i < 4; ++i) {
        vec4 p = toClip * vec4(corners[i], 1);
        // A corner at or behind the eye has no usable position after the divide, so the image is
        // not taken for a cover.
        if (p.w <= 0) return false;
        c[i] = vec2(p) / p.w;
    }
    // Axis-aligned (corners go bottom-left, top-left, top-right, bottom-right) and reaching
    // past every edge.
    const float e = 1e-4f;
    if (std::abs(c[0].x - c[1].x) > e || std::abs(c[2].x - c[3].x) > e || std::abs(c[0].y - c[3].y) > e ||
        std::abs(c[1].y - c[2].y) > e)
        return false;
    vec2 mn = glm::min(c[0], c[2]), mx = glm::max(c[0], c[2]);
    // The surface spans -1 to 1 in clip space on both axes. The small tolerance lets a rectangle
    // that ends exactly on the edge count despite rounding.
    return mn.x <= -1 + e && mn.y <= -1 + e && mx.x >= 1 - e && mx.y >= 1 - e;
}

// Rectangles here are x, y, width, height. (0, 0, 100, 50) with (80, 20, 100, 100) gives (80, 20,
// 20, 30). Disjoint ones give a zero size rather than a negative one, so the result is still a
// clip, one that lets nothing through.
vec4 intersect(vec4 a, vec4 b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.z, b.x + b.z), y1 = std::min(a.y + a.w, b.y + b.w);
    return vec4(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

// Appends graphics in painting order: an object's own before its children's, earlier children
// before later ones. clip, dim and control are passed by value, so what an object adds to them
// reaches its descendants but not its siblings.
void collect(Object& o, const CanvasView* cam, std::optional<vec4> clip, bool dim, Selectable* control,
             std::vector<DrawItem>& out) {
    if (!o.activeSelf()) return;
    // One pass over the components; the exact types of most of them answer without a cast.
    const std::size_t first = out.size();
    bool hasControl = false, hasMask = false;
    for (const auto& c : o.components()) {
        const std::type_info& t = typeid(*c);
        if (t == typeid(RectTransform)) continue;
        if (t == typeid(RectMask)) {
            hasMask = true;
            continue;
        }
        // A class derived from Image, Text or RawImage fails the exact comparison and is still
        // found by the cast at the end of the chain.
        Graphic* g = nullptr;
        if (t == typeid(Image) || t == typeid(Text) || t == typeid(RawImage)) {
            g = static_cast<Graphic*>(c.get());
        } else if (auto* sel = dynamic_cast<Selectable*>(c.get())) {
            if (!sel->interactable()) dim = true;
            hasControl = true;
            continue;
        } else {
            g = dynamic_cast<Graphic*>(c.get());
        }
        // The item takes the inherited clip: a mask on this object cuts its descendants, not its
        // own graphics. dim and control are placeholders here, because a control may come later in
        // the component list; the loop below fills them in.
        if (g && g->isActiveAndEnabled()) out.push_back({g, clip, false, nullptr});
    }
    // The nearest control replaces the inherited one, whereas dim stays set once a control higher
    // up is not interactable.
    if (hasControl)
        if (Selectable* own = o.getComponent<Selectable>()) control = own;
    for (std::size_t i = first; i < out.size(); ++i) {
        out[i].dim = dim;
        out[i].control = control;
    }
    // The clip is the upright box around the mask's four corners on screen, so a rotated mask
    // clips to its bounds and not to its slanted edges. Nested masks narrow each other through
    // intersect.
    if (hasMask && o.getComponent<RectMask>()) {
        if (auto* rt = o.getComponent<RectTransform>()) {
            vec3 corners[4];
            rt->worldCorners(corners);
            vec2 mn(1e30f), mx(-1e30f);
            for (vec3 w : corners) {
                vec2 s = gui::worldToScreenPoint(cam, w);
                mn = glm::min(mn, s);
                mx = glm::max(mx, s);
            }
            vec4 r(mn, mx - mn);
            clip = clip ? intersect(*clip, r) : r;
        }
    }
    for (Transform* t : o.transform().children()) collect(t->object(), cam, clip, dim, control, out);
}

// The screen point's ray in world space: for overlays straight along +Z through the pixel.
struct ScreenRay {
    // The defaults suit an overlay canvas. valid starts false, so the early returns of screenRay
    // hand back a ray that localOnPlane refuses.
    vec3 origin{0}, dir{0, 0, 1};
    bool valid = false;
};

ScreenRay screenRay(vec2 sp, const CanvasView* cam) {
    ScreenRay r;
    if (!cam) {
        // Without a camera, world x and y are screen pixels. The start lies far back on Z because
        // localOnPlane rejects planes behind the origin, and elements may have a negative z.
        r.origin = vec3(sp, -1e6f);
        r.valid = true;
        return r;
    }
    vec4 vp = cam->viewport;
    if (vp.z <= 0 || vp.w <= 0) return r;
    // Maps the viewport to -1 to 1: with a viewport of (0, 0, 800, 600), the point (400, 300)
    // becomes (0, 0) and (800, 600) becomes (1, 1).
    vec2 ndc = (sp - vec2(vp.x, vp.y)) / vec2(vp.z, vp.w) * 2.0f - 1.0f;
    mat4 inv = glm::inverse(cam->worldToClip);
    // Takes the pixel back to world space at the near plane (z -1) and the far plane (z 1). The
    // ray runs from the first towards the second, which works for perspective and orthographic
    // cameras alike.
    vec4 n = inv * vec4(ndc, -1, 1), f = inv * vec4(ndc, 1, 1);
    if (n.w == 0 || f.w == 0) return r;
    r.origin = vec3(n) / n.w;
    r.dir = glm::normalize(vec3(f) / f.w - r.origin);
    r.valid = std::isfinite(r.dir.x) && std::isfinite(r.origin.x);
    return r;
}

// Where the ray meets the plane of a rectangle with world matrix `m`, in its local space.
bool localOnPlane(const mat4& m, const ScreenRay& ray, vec2& out) {
    if (!ray.valid) return false;
    // The matrix columns are the rectangle's x axis, y axis and origin in world space. The axes
    // carry the scale and need not have unit length.
    vec3 ax = vec3(m[0]), ay = vec3(m[1]), p0 = vec3(m[3]);
    vec3 normal = glm::cross(ax, ay);
    float nl = glm::length(normal);
    if (!(nl > 1e-12f)) return false;  // collapsed (scale 0) or not finite
    normal /= nl;
    float denom = glm::dot(ray.dir, normal);
    if (std::abs(denom) < 1e-5f) return false;  // edge-on
    float t = glm::dot(p0 - ray.origin, normal) / denom;
    // The plane lies behind the ray's start, so the point cannot be on it.
    if (t < 0) return false;
    vec3 hit = ray.origin + ray.dir * t - p0;
    // Solve hit = a * ax + b * ay in the plane (no full inverse needed).
    float aa = glm::dot(ax, ax), ab = glm::dot(ax, ay), bb = glm::dot(ay, ay);
    // Solves two equations for the two local coordinates. With axes (2, 0, 0) and (0, 2, 0) and a
    // hit at (6, 4, 0) from the origin, aa and bb are 4, ab is 0, det is 16, ha is 12 and hb is 8,
    // which gives (3, 2).
    float det = aa * bb - ab * ab;
    if (!(std::abs(det) > 1e-20f)) return false;
    float ha = glm::dot(hit, ax), hb = glm::dot(hit, ay);
    out = vec2((ha * bb - hb * ab) / det, (hb * aa - ha * ab) / det);
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// Topmost first: later children over earlier ones, children over their parent. Collapsed
// (scale 0) elements and what a mask cuts off are skipped with their subtrees.
Graphic* hitWalk(const Object& o, const mat4& parentWorld, const ScreenRay& ray, bool disabled,
                 bool& hitDisabled) {
    if (!o.activeSelf()) return nullptr;
    vec3 sc = o.transform().localScale();
    if (sc.x == 0 || sc.y == 0) return nullptr;
    // One pass over the components; exact type checks first, they are much cheaper than casts.
    const RectTransform* rt = nullptr;
    // disabled is passed down by value and not reset, so one control that is not interactable
    // marks its whole subtree. Such graphics are still hit and block what is beneath them; the
    // caller learns of it through hitDisabled.
    bool mask = false;
    for (const auto& c : o.components()) {
        const std::type_info& t = typeid(*c);
        if (t == typeid(RectTransform))
            rt = static_cast<const RectTransform*>(c.get());
        else if (t == typeid(RectMask))
            mask = true;
        else if (!disabled)
            if (auto* sel = dynamic_cast<const Selectable*>(c.get()); sel && !sel->interactable())
                disabled = true;
    }
    // The world matrix is built up on the way down, one product per level, instead of climbing to
    // the root again for each object.
    mat4 world = parentWorld * o.transform().localMatrix();
    vec2 local;
    bool inside = rt && localOnPlane(world, ray, local) && rt->rect().contains(local);
    // Outside the rectangle the walk ends here only for a mask. Otherwise the children are still
    // tried, as they may reach beyond their parent.
    if (!inside && mask) return nullptr;
    const auto& children = o.transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Graphic* g = hitWalk((*it)->object(), world, ray, disabled, hitDisabled)) return g;
    if (!inside) return nullptr;
    const auto& comps = o.components();
    // Components go in reverse as well, since collect paints later ones over earlier ones.
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) {
        auto* g = dynamic_cast<Graphic*>(it->get());
        // alpha() is the fade alone. An image whose colour has alpha 0 still catches the pointer,
        // which allows invisible touch areas.
        if (g && g->isActiveAndEnabled() && g->raycastTarget && g->alpha() > 0.0f) {
            hitDisabled = disabled;
            return g;
        }
    }
    return nullptr;
}

}  // namespace

// --- free functions ---

namespace gui {

// The first call creates the system, and its constructor registers the hooks, so UI input and
// drawing start from then on. The engine owns it.
GuiSystem& system() {
    Engine& e = engine();
    if (auto* g = e.service<GuiSystem>()) return *g;
    return e.provide(std::make_unique<GuiSystem>(e));
}

// In touch mode only the first touch is asked about, and with no touch the answer is false;
// otherwise the mouse, whose id is -1, is used.
bool pointerOverUI() {
    Input& in = engine().input();
    if (in.touchMode()) return in.touchCount() > 0 && system().pointerOverUI(in.touch(0).fingerId);
    return system().pointerOverUI(-1);
}
bool pointerOverUI(int fingerId) {
    return system().pointerOverUI(fingerId);
}
// Tells where the press started, not where the pointer is now, so the answer holds while a press
// that began on the UI is dragged off it.
bool pressBeganOnUI() {
    Input& in = engine().input();
    if (in.touchMode()) return in.touchCount() > 0 && system().pressBeganOnUI(in.touch(0).fingerId);
    return system().pressBeganOnUI(-1);
}
bool pressBeganOnUI(int fingerId) {
    return system().pressBeganOnUI(fingerId);
}

// Finds the point on the rectangle's plane, which may lie outside its edges: true means the plane
// was met, not that the rectangle was hit. A null camera means an overlay canvas.
bool screenPointToLocalPointInRectangle(const RectTransform& rect, vec2 sp, const CanvasView* cam,
                                        vec2& out) {
    return localOnPlane(rect.transform().localToWorldMatrix(), screenRay(sp, cam), out);
}

// The way back from screenRay: with a viewport of (0, 0, 800, 600), a projected position of (0.5,
// 0) lands at (600, 300). A point with w of 0 has no projection and gives (0, 0).
vec2 worldToScreenPoint(const CanvasView* cam, vec3 world) {
    if (!cam) return vec2(world);
    vec4 c = cam->worldToClip * vec4(world, 1);
    if (c.w == 0) return vec2(0);
    vec2 ndc = vec2(c) / c.w;
    return vec2(cam->viewport.x, cam->viewport.y) +
           (ndc * 0.5f + 0.5f) * vec2(cam->viewport.z, cam->viewport.w);
}

// Empty both when there is no canvas above and when the canvas has no view; screenPointOf then
// takes world x and y as pixels.
std::optional<CanvasView> cameraOf(const RectTransform& rect) {
    Canvas* c = rootCanvasOf(rect.object());
    return c ? c->view() : std::nullopt;
}

// The fraction runs from (0, 0) at the rectangle's minimum corner to (1, 1) at its maximum. With a
// minimum of (-50, -20) and a size of (100, 40), the fraction (0.5, 1) is the local point (0, 20).
vec2 screenPointOf(const RectTransform& rect, vec2 fraction) {
    const Rect& r = rect.rect();
    vec2 local = r.min() + fraction * r.size();
    vec3 world = vec3(rect.transform().localToWorldMatrix() * vec4(local, 0, 1));
    auto cam = cameraOf(rect);
    return worldToScreenPoint(cam ? &*cam : nullptr, world);
}

}  // namespace gui

// --- GuiSystem ---

namespace {

// What the screen UI shows, summed up for a loop that draws only changes: the fields of
// graphics, rectangles, canvases and controls change without notice. A focused text field
// (its caret blinks), a dialog or the activity indicator on screen count as a change each frame.
bool uiChanged(Engine& engine, std::uint64_t& last) {
    bool busy = false;
    if (auto* d = engine.service<Dialogs>(); d && d->anyShown()) busy = true;
    if (auto* a = engine.service<ActivityIndicator>(); a && a->isAnimating()) busy = true;
    StateHash h;
    // By type, from the scene's lists of each: casting every component of the scene to each
    // kind cost more than hashing what they hold.
    if (Scene* s = engine.scene()) {
        for (const Graphic* g : s->findComponents<Graphic>()) {
            // The address goes in with the values, so adding or removing a graphic alters the sum
            // even where it looks the same as another.
            h.add(g).add(g->color).add(g->alpha());
            if (auto* i = dynamic_cast<const Image*>(g))
                h.add(i->texture.get()).add(i->cornerRadius).add(i->preserveAspect);
            else if (auto* r = dynamic_cast<const RawImage*>(g))
                h.add(r->texture.get()).add(r->renderTarget).add(r->uvRect);
            else if (auto* t = dynamic_cast<const Text*>(g))
                h.add(t->text)
                    .add(t->fontSize)
                    .add(t->bold)
                    .add(t->alignment)
                    .add(t->wrap)
                    .add(t->lineSpacing);
        }
        for (const RectTransform* r : s->findComponents<RectTransform>()) {
            h.add(r).add(r->rect()).add(r->anchorMin()).add(r->anchorMax()).add(r->pivot());
            h.add(r->anchoredPosition3D()).add(r->sizeDelta());
        }
        for (const Canvas* cv : s->findComponents<Canvas>()) {
            h.add(cv->renderMode).add(cv->worldCamera).add(cv->planeDistance).add(cv->scaleFactor);
            h.add(cv->sortingOrder);
        }
        for (const Selectable* sel : s->findComponents<Selectable>()) {
            h.add(sel)
                .add(sel->interactable())
                .add(sel->isPressed())
                .add(sel->normalColor)
                .add(sel->pressedColor);
            if (auto* f = dynamic_cast<const InputField*>(sel); f && f->isFocused()) busy = true;
        }
    }
    // The sum is stored even when busy forced the answer, so the first quiet frame is compared
    // with the latest state and not with one from before the dialog or the editing.
    bool changed = busy || h.value() != last;
    last = h.value();
    return changed;
}

}  // namespace

// What a graphic's quads are made from, compared bit for bit: when none of it changed since the
// graphic was last built, its recorded quads are pushed again as they were. Text adds its string.
struct GuiSystem::BuiltKey {
    // Keys are cleared with memset and compared with memcmp, so members must be plain values.
    // Something that owns memory, such as a string, belongs in Built. Fields a kind does not use
    // stay zero.
    const void* font;
    int kind;  // 1 image, 2 raw image, 3 text
    vec4 color;
    mat4 world;
    vec4 rect;
    unsigned texture;
    vec2 textureSize;
    float cornerRadius;
    int preserveAspect;
    vec4 uv;
    int fontGeneration, fontSize, bold, alignment, wrap, raster;
    float lineSpacing;
};

// The cached result for one graphic. usedInDraw holds the number of the last draw that showed it,
// and pruneBuilt drops entries whose number is not the current one.
struct GuiSystem::Built {
    BuiltKey key;
    std::string text;
    Batch2D::Recording quads;
    std::uint64_t usedInDraw = 0;
};

GuiSystem::GuiSystem(Engine& engine) : engine_(engine) {
    pointerHook_ = engine.addHook(
        Phase::PointerEvents, [this] { dispatch(); }, -100);
    renderHook_ = engine.addHook(
        Phase::Render, [this] { draw(); }, 100);
    // The last sum lives inside the mutable lambda and so carries over from one check to the next.
    redrawCheck_ =
        engine.addRedrawCheck([this, last = std::uint64_t(0)]() mutable { return uiChanged(engine_, last); });
    sizeListener_ = engine.platform().onScreenSizeChanged([this] { layoutAll(); });
    // 3D picking (physics) asks input, not the UI, whether a press belongs to the UI.
    engine.input().setPointerClaim([this](int id) { return pointerOverUI(id); });
}

// The callbacks registered by the constructor hold this object's address, so they are withdrawn
// here, before the members go. An empty function replaces the pointer claim.
GuiSystem::~GuiSystem() {
    engine_.removeRedrawCheck(redrawCheck_);
    engine_.removeHook(pointerHook_);
    engine_.removeHook(renderHook_);
    engine_.platform().removeListener(sizeListener_);
    engine_.input().setPointerClaim({});
}

vec2 GuiSystem::screenSize() const {
    return vec2(engine_.platform().screenWidth(), engine_.platform().screenHeight());
}

// Each weight is loaded at most once: the tried flag is set before loading, so a failure is not
// repeated every frame. A missing bold font falls back to the regular one, and a missing regular
// font gives null, which callers must check.
Font* GuiSystem::font(bool bold) {
    int i = bold ? 1 : 0;
    if (!fontTried_[i]) {
        fontTried_[i] = true;
        fonts_[i] = Font::loadDefault(bold);
    }
    return fonts_[i] ? fonts_[i].get() : (i == 1 ? font(false) : nullptr);
}

// Returns the root canvases in painting order; nested ones are reached by walking their root.
// Overlays come after the others whatever their numbers: an overlay of order 0 is painted over a
// camera canvas of order 10. The stable sort leaves ties in the scene's order.
std::vector<Canvas*> GuiSystem::canvases() const {
    std::vector<Canvas*> out;
    Scene* s = engine_.scene();
    if (!s) return out;
    for (Canvas* c : s->findComponents<Canvas>()) {
        const Transform* p = c->transform().parent();
        bool nested = false;
        for (; p; p = p->parent())
            if (p->object().getComponent<Canvas>()) nested = true;
        if (!nested) out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
        if (a->isOverlay() != b->isOverlay()) return !a->isOverlay();
        return a->sortingOrder < b->sortingOrder;
    });
    return out;
}

void GuiSystem::layoutAll() {
    vec2 screen = screenSize();
    for (Canvas* c : canvases()) c->fit(screen);
}

// Asks the canvases from the topmost down and stops at the first hit, so a graphic on an upper
// canvas shields those below. The result is empty when nothing catches the point.
GuiSystem::Hit GuiSystem::raycast(vec2 sp) const {
    auto list = canvases();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Canvas* canvas = *it;
        if (canvas->target() || !canvas->cameraDraws()) continue;  // not on the screen
        auto view = canvas->view();
        ScreenRay ray = screenRay(sp, view ? &*view : nullptr);
        // A root canvas may itself hang under other objects, so the walk starts from its parent's
        // world matrix.
        const Transform* parent = canvas->transform().parent();
        bool disabled = false;
        if (Graphic* g = hitWalk(canvas->object(), parent ? parent->localToWorldMatrix() : mat4(1.0f), ray,
                                 false, disabled))
            return Hit{g, canvas, disabled};
    }
    return {};
}

bool GuiSystem::modalShown() const {
    if (auto* d = engine_.service<Dialogs>(); d && d->anyShown()) return true;
    for (const auto& [id, shown] : modalSources_)
        if (shown()) return true;
    return false;
}

// Keep the returned id, as removeModalSource finds the source by it. The function may be called
// several times a frame, and what it captures must outlive the registration.
int GuiSystem::addModalSource(std::function<bool()> shown) {
    modalSources_.emplace_back(++nextModalId_, std::move(shown));
    return nextModalId_;
}

void GuiSystem::removeModalSource(int id) {
    std::erase_if(modalSources_, [id](const auto& m) { return m.first == id; });
}

// Tests where the pointer is at the time of the call. A shown modal counts as UI before the id is
// looked at; a finger that is not down gives false, and so does a graphic under a control that is
// not interactable.
bool GuiSystem::pointerOverUI(int id) const {
    if (modalShown()) return true;
    Input& in = engine_.input();
    vec2 pos;
    if (id == -1) {
        if (in.touchMode()) return false;
        pos = in.mousePosition();
    } else {
        bool found = false;
        for (const Touch& t : in.touches())
            if (t.fingerId == id) {
                pos = t.position;
                found = true;
            }
        if (!found) return false;
    }
    Hit h = raycast(pos);
    return h && !h.underDisabledControl;
}

// Stays true through the frame of the release, so code that acts on release can still ask. find is
// used because the [] operator would add an entry for an unknown id.
bool GuiSystem::pressBeganOnUI(int id) const {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return false;
    const PointerState& s = it->second;
    return (s.held || s.releasedThisFrame) && s.beganOnUI;
}

// focused_ moves on before the old field's onEndEdit runs, so a listener that looks finds the new
// focus. Setting the same field again sends nothing.
void GuiSystem::setFocus(InputField* field) {
    if (focused_ == field) return;
    InputField* old = focused_;
    focused_ = field;
    if (old) {
        old->focused_ = false;
        old->onEndEdit.invoke(old->text());
    }
    if (field) field->focused_ = true;
}

// Sorted by address for the binary search in alive(). The list dates from the start of dispatch,
// so objects created later in that frame are not in it.
void GuiSystem::refreshAlive() {
    aliveObjects_.clear();
    if (Scene* s = engine_.scene()) aliveObjects_ = s->allObjects();
    std::sort(aliveObjects_.begin(), aliveObjects_.end());
}

// The order matters: the address is looked up first, and only an object found in the list is asked
// whether it is destroyed, since a stored pointer may refer to one that is gone.
bool GuiSystem::alive(Object* o) const {
    return o && std::binary_search(aliveObjects_.begin(), aliveObjects_.end(), o) && !o->destroyed();
}

PointerEvent GuiSystem::makeEvent(int id, const PointerState& s, vec2 pos, Object* hit) const {
    PointerEvent e;
    e.pointerId = id;
    e.position = pos;
    // Movement since the last handled position: from (10, 10) to (14, 9) it is (4, -1).
    // handlePointer therefore updates lastPosition after its events have gone out.
    e.delta = pos - s.lastPosition;
    e.pressPosition = s.pressPosition;
    e.dragging = s.dragging;
    e.hitObject = hit;
    e.pressObject = s.pressObject;
    e.pressCamera = s.pressCamera;
    return e;
}

void GuiSystem::cancelPointer(PointerState& s) {
    // Ends a press that something (a dialog) took away: the handlers hear up and end-drag.
    if (!s.held) return;
    // The event has no hit object and zero movement. No click is sent, so a button whose press was
    // taken away does not fire.
    PointerEvent e = makeEvent(0, s, s.lastPosition, nullptr);
    if (alive(s.downHandler)) deliver<PointerUpHandler>(s.downHandler, [&](auto& h) { h.onPointerUp(e); });
    if (s.dragging && alive(s.dragHandler))
        deliver<EndDragHandler>(s.dragHandler, [&](auto& h) { h.onEndDrag(e); });
    s.held = false;
    s.dragging = false;
}

// Takes one pointer through press, movement and release, in that order within one call, so a press
// and release in the same frame still give down, up and click.
void GuiSystem::handlePointer(int id, bool down, bool held, bool up, vec2 pos) {
    PointerState& s = pointers_[id];
    s.releasedThisFrame = false;
    if (!alive(s.downHandler)) s.downHandler = nullptr;
    if (!alive(s.dragHandler)) s.dragHandler = nullptr;
    if (!alive(s.pressObject)) s.pressObject = nullptr;
    // Without a press there is nothing to follow, which also saves the raycast. A pointer whose
    // press was cancelled stays silent until it goes down afresh.
    if (!down && !s.held) return;

    Hit hit = raycast(pos);
    Object* hitObj = hit ? &hit.graphic->object() : nullptr;

    if (down) {
        if (s.held) cancelPointer(s);
        s = PointerState{};
        s.held = true;
        s.pressPosition = s.lastPosition = pos;
        s.pressObject = hitObj;
        // A press on a control that is not interactable does not count as on the UI, so
        // pressBeganOnUI reports false for it.
        s.beganOnUI = hit && !hit.underDisabledControl;
        if (hit) s.pressCamera = hit.canvas->view();
        s.eligibleForClick = true;
        s.downHandler = findHandler<PointerDownHandler>(hitObj);
        // The fallback remembers an object that handles only clicks, because the release compares
        // its click target with downHandler. Such an object simply receives no down event.
        if (!s.downHandler) s.downHandler = findHandler<PointerClickHandler>(hitObj);
        // Looked up apart from downHandler, so the two may differ: in a scroll area, a button can
        // take the press while the area around it takes the drag.
        s.dragHandler = findHandler<DragHandler>(hitObj);
        // A press anywhere but on the focused field takes the keyboard focus away.
        if (focused_ && (!hitObj || !hitObj->transform().isChildOf(&focused_->transform())))
            setFocus(nullptr);
        PointerEvent e = makeEvent(id, s, pos, hitObj);
        deliver<PointerDownHandler>(s.downHandler, [&](auto& h) { h.onPointerDown(e); });
    } else if (pos != s.lastPosition) {
        // Measured from where the press began, so small steps add up: were the threshold 10, three
        // moves of 4 in a line would start the drag on the third. Starting a drag gives up the
        // click, so scrolling over a button does not trigger it.
        if (!s.dragging && s.dragHandler && glm::distance(pos, s.pressPosition) >= dragThreshold) {
            s.dragging = true;
            s.eligibleForClick = false;
            PointerEvent e = makeEvent(id, s, pos, hitObj);
            deliver<BeginDragHandler>(s.dragHandler, [&](auto& h) { h.onBeginDrag(e); });
        }
        if (s.dragging && s.dragHandler) {
            PointerEvent e = makeEvent(id, s, pos, hitObj);
            deliver<DragHandler>(s.dragHandler, [&](auto& h) { h.onDrag(e); });
        }
    }

    // A button that is no longer held ends the press even if its release was not reported.
    if (up || !held) {
        PointerEvent e = makeEvent(id, s, pos, hitObj);
        deliver<PointerUpHandler>(s.downHandler, [&](auto& h) { h.onPointerUp(e); });
        // The target is looked up afresh under the release point. A click needs press and release
        // to resolve to the same object, so sliding off a button before letting go cancels it.
        Object* clickTarget = findHandler<PointerClickHandler>(hitObj);
        if (s.eligibleForClick && clickTarget && clickTarget == s.downHandler)
            deliver<PointerClickHandler>(clickTarget, [&](auto& h) { h.onPointerClick(e); });
        if (s.dragging && s.dragHandler)
            deliver<EndDragHandler>(s.dragHandler, [&](auto& h) { h.onEndDrag(e); });
        s.held = false;
        s.dragging = false;
        s.releasedThisFrame = true;
    }
    s.lastPosition = pos;
}

void GuiSystem::dispatch() {
    Scene* scene = engine_.scene();
    // The stored pointers belong to the previous scene, so they are dropped without end events or
    // onEndEdit.
    if (scene != lastScene_) {
        pointers_.clear();
        focused_ = nullptr;
        lastScene_ = scene;
    }
    refreshAlive();
    // Layout comes before the raycasts below, so that they test rectangles fitted to the current
    // screen size.
    if (scene) layoutAll();
    Input& in = engine_.input();
    trackHover(!scene || modalShown());

    if (modalShown()) {
        // The modal takes every press: controls under it hear their presses end, and a press
        // made on it counts as a press on UI for whoever asks (3D picking, camera turning).
        for (auto& [id, s] : pointers_) {
            // A press that began on a control is ended once, while one made on the modal is marked
            // and left alone. releasedThisFrame is cleared here because handlePointer does not run
            // while a modal is up.
            if (!s.modal) cancelPointer(s);
            s.releasedThisFrame = false;
        }
        auto track = [&](int id, bool down, bool up) {
            PointerState& s = pointers_[id];
            if (down) {
                // The fresh state has no handlers, so if the modal closes in the middle of a
                // press, the rest of that press reaches no control beneath it.
                s = PointerState{};
                s.held = true;
                s.beganOnUI = true;
                s.modal = true;
            }
            if (up && s.held) {
                s.held = false;
                s.releasedThisFrame = true;
            }
        };
        if (in.touchMode()) {
            for (const Touch& t : in.touches())
                track(t.fingerId, t.phase == TouchPhase::Began,
                      t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled);
        } else {
            track(-1, in.mouseButtonDown(kLeftButton), in.mouseButtonUp(kLeftButton));
        }
        // Dialogs answer presses themselves; other modal sources (the movie player) read the
        // input on their own.
        if (auto* d = engine_.service<Dialogs>(); d && d->anyShown()) d->handleInput();
        // Leaving here also keeps the keyboard from the focused field while a modal is up.
        return;
    }
    if (!scene) return;

    // Keys are handled before the pointers, so what was typed in the same frame as a press
    // elsewhere reaches the field before it loses the focus.
    if (focused_) {
        if (!alive(&focused_->object()) || !focused_->isActiveAndEnabled()) {
            focused_ = nullptr;
        } else if (in.keyDown(Key::Escape)) {
            setFocus(nullptr);
        } else {
            focused_->processKeyboard();
        }
    }

    if (in.touchMode()) {
        std::vector<int> seen;
        for (const Touch& t : in.touches()) {
            seen.push_back(t.fingerId);
            bool began = t.phase == TouchPhase::Began;
            bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            handlePointer(t.fingerId, began, !ended, ended, t.position);
        }
        // Forgets fingers that have left the screen. One that has just ended is still in the list
        // this frame, so its release can be asked about until the next dispatch.
        std::erase_if(pointers_, [&](const auto& kv) {
            return std::find(seen.begin(), seen.end(), kv.first) == seen.end() && !kv.second.held;
        });
    } else {
        handlePointer(-1, in.mouseButtonDown(kLeftButton), in.mouseButton(kLeftButton),
                      in.mouseButtonUp(kLeftButton), in.mousePosition());
        vec2 wheel = in.mouseScrollDelta();
        if (wheel != vec2(0)) {
            if (Hit h = raycast(in.mousePosition())) {
                // The wheel goes to the nearest enabled scroll area above the hit graphic and
                // stops there, so an inner area takes it from an outer one.
                for (Transform* t = &h.graphic->transform(); t; t = t->parent())
                    if (auto* sr = t->object().getComponent<ScrollRect>(); sr && sr->isActiveAndEnabled()) {
                        sr->onScroll(wheel);
                        break;
                    }
            }
        }
    }
}

void GuiSystem::trackHover(bool blocked) {
    Input& in = engine_.input();
    const vec2 pos = in.mousePosition();
    const bool moved = pos != hoverPosition_;
    // Stored even while blocked, so the return from a modal is not mistaken for a movement that
    // happened under it.
    hoverPosition_ = pos;
    if (blocked || in.touchMode()) {
        hover_ = Hover{};
        return;
    }
    const bool pressing = in.mouseButton(kLeftButton) || in.mouseButtonDown(kLeftButton) ||
                          in.mouseButtonUp(kLeftButton) || in.mouseButton(kRightButton) ||
                          in.mouseButton(kMiddleButton) || in.mouseScrollDelta() != vec2(0);
    // A press ends the rest; it begins again only once the mouse has moved on.
    if (pressing)
        pressedSinceMove_ = true;
    else if (moved)
        pressedSinceMove_ = false;
    Graphic* under = pressedSinceMove_ ? nullptr : raycast(pos).graphic;
    if (!under) {
        hover_ = Hover{};
        return;
    }
    // A move restarts the count even over the same graphic, so only still frames add up: 30 of
    // them at 0.016 s make 0.48 s. The unscaled clock keeps this going when game time is slowed or
    // paused.
    if (under != hover_.graphic || moved)
        hover_ = Hover{under, 0};
    else
        hover_.restSeconds += engine_.clock().unscaledDeltaTime;
}

// --- drawing ---

Batch2D* GuiSystem::batch() {
    // Created on first use, once a graphics device is there. A failed creation is remembered and
    // not retried, whereas a missing device is not recorded as a failure.
    if (!batch_ && !batchFailed_ && graphicsAvailable()) {
        batch_ = Batch2D::create();
        batchFailed_ = !batch_;
    }
    return batch_.get();
}

void GuiSystem::draw() {
    if (!engine_.scene() || !batch()) return;
    // The number must advance before drawing, because drawItems stamps its cache entries with it
    // and pruneBuilt drops those with another number.
    ++drawNumber_;
    builtLastDraw_ = 0;
    // Worked out once per draw, so that drawItems can skip searching for an input field above each
    // text when none has the focus.
    anyFieldFocused_ = false;
    for (InputField* f : engine_.scene()->findComponents<InputField>(true))
        if (f->isFocused()) anyFieldFocused_ = true;
    drawAll();
    pruneBuilt();
}

void GuiSystem::drawAll() {
    layoutAll();
    vec2 screen = screenSize();
    std::vector<Canvas*> onScreen;
    bool rebind = false;
    for (Canvas* c : canvases()) {
        if (!c->cameraDraws()) continue;
        RenderTarget* target = c->target();
        if (!target) {
            onScreen.push_back(c);
            continue;
        }
        // Drawn into its camera's target, over what the camera drew there.
        unsigned fb = target->glFramebuffer();
        if (!fb) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glViewport(0, 0, target->width(), target->height());
        vec2 size(target->width(), target->height());
        batch_->begin(size);
        drawCanvas(*c, size);
        batch_->end();
        // A pixel around what the quads reach, for their edges' smoothing.
        const vec4 b = batch_->drawnBounds();
        // The bounds are minimum and maximum corners, with the maximum below the minimum when
        // nothing was drawn. (10.4, 5, 20.2, 8) becomes x 9 to 22 and y 4 to 9, a rectangle of 13
        // by 5 pixels.
        if (b.z >= b.x) {
            const int x0 = static_cast<int>(std::floor(b.x)) - 1, y0 = static_cast<int>(std::floor(b.y)) - 1;
            const int x1 = static_cast<int>(std::ceil(b.z)) + 1, y1 = static_cast<int>(std::ceil(b.w)) + 1;
            target->markDrawn(PixelRect{x0, y0, x1 - x0, y1 - y0});
        }
        rebind = true;
    }
    if (rebind)
        if (Renderer* r = renderer(engine_)) r->bindScreen();
    // Canvases with a render target have been drawn by now, so switching the screen off does not
    // affect them.
    if (!drawScreen) return;
    // What an opaque cover hides is not drawn: at video sizes on a software rasterizer the
    // editor's UI under the black costs a good part of each frame and holds its textures' state
    // per draw until the frame is done.
    std::vector<std::vector<DrawItem>> items(onScreen.size());
    // Later finds overwrite earlier ones and items are searched from the back, so the topmost
    // cover wins. With covers at item 5 of canvas 0 and item 2 of canvas 1, drawing starts at item
    // 2 of canvas 1, and later canvases are drawn in full.
    std::size_t firstCanvas = 0, firstItem = 0;
    for (std::size_t i = 0; i < onScreen.size(); ++i) {
        Canvas& c = *onScreen[i];
        auto view = c.view();
        collect(c.object(), view ? &*view : nullptr, std::nullopt, false, controlAbove(c.object()), items[i]);
        const mat4 toClip = c.worldToClip(screen);
        for (std::size_t k = items[i].size(); k-- > 0;)
            if (hidesSurface(items[i][k], toClip)) {
                firstCanvas = i;
                firstItem = k;
                break;
            }
    }
    batch_->begin(screen);
    for (std::size_t i = firstCanvas; i < onScreen.size(); ++i)
        drawItems(*onScreen[i], screen, items[i], i == firstCanvas ? firstItem : 0);
    batch_->end();
}

void GuiSystem::drawCanvas(Canvas& c, vec2 screen) {
    auto view = c.view();
    std::vector<DrawItem> items;
    collect(c.object(), view ? &*view : nullptr, std::nullopt, false, controlAbove(c.object()), items);
    drawItems(c, screen, items, 0);
}

// Also clears out entries of destroyed graphics, which matters because built_ is keyed by address.
void GuiSystem::pruneBuilt() {
    // A graphic not drawn in the last draw is built afresh when it shows again.
    std::erase_if(built_, [this](const auto& kv) { return kv.second->usedInDraw != drawNumber_; });
}

// Pushes one canvas's items from the given index on. The caller must have begun the batch and must
// end it.
void GuiSystem::drawItems(Canvas& c, vec2 screen, const std::vector<DrawItem>& items, std::size_t from) {
    Batch2D& b = *batch_;
    double now = engine_.clock().unscaledTime;
    Canvas* canvas = &c;
    auto view = canvas->view();
    const CanvasView* cam = view ? &*view : nullptr;
    b.setTransform(canvas->worldToClip(screen));
    std::optional<vec4> clip;
    for (std::size_t i = from; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        // The scissor is changed only where the clip differs from the previous item's; the last
        // line of the method lifts it again for the next canvas.
        if (it.clip != clip) {
            b.setScissor(it.clip);
            clip = it.clip;
        }
        Graphic& g = *it.graphic;
        auto* rt = g.object().getComponent<RectTransform>();
        if (!rt) continue;
        vec4 color = g.color;
        // The factors multiply: a colour alpha of 0.8 at a fade of 0.5 under a disabled control
        // comes out at 0.2.
        color.w *= g.alpha();
        if (it.dim) color.w *= 0.5f;
        if (Selectable* sel = it.control; sel && sel->targetGraphic == &g && sel->isPressed())
            color *= sel->pressedColor;
        // Left before the cache entry is stamped, so a fully faded graphic loses its recording and
        // is built again when it reappears.
        if (color.w <= 0) continue;
        const mat4 m = rt->transform().localToWorldMatrix();
        const Rect& r = rt->rect();
        BuiltKey key;
        std::memset(&key, 0, sizeof key);  // compared as bytes: no stray padding
        key.color = color;
        key.world = m;
        key.rect = vec4(r.x, r.y, r.width, r.height);
        vec3 corners[4] = {vec3(m * vec4(r.x, r.y, 0, 1)), vec3(m * vec4(r.x, r.y + r.height, 0, 1)),
                           vec3(m * vec4(r.x + r.width, r.y + r.height, 0, 1)),
                           vec3(m * vec4(r.x + r.width, r.y, 0, 1))};
        auto* img = dynamic_cast<Image*>(&g);
        auto* raw = img ? nullptr : dynamic_cast<RawImage*>(&g);
        auto* text = img || raw ? nullptr : dynamic_cast<Text*>(&g);
        Font* font = nullptr;
        InputField* field = nullptr;
        float px = 0;
        if (img) {
            key.kind = 1;
            key.texture = img->texture ? gui::glTextureOf(*img->texture, key.textureSize) : 0;
            key.cornerRadius = img->cornerRadius;
            key.preserveAspect = img->preserveAspect;
        } else if (raw) {
            key.kind = 2;
            // A render target takes precedence over a texture when both are set.
            key.texture = raw->renderTarget ? gui::glTextureOf(*raw->renderTarget, key.textureSize)
                          : raw->texture    ? gui::glTextureOf(*raw->texture, key.textureSize)
                                            : 0;
            const Rect& uv = raw->uvRect;
            // Stored as two corners instead of corner and size: (0.25, 0, 0.5, 1) becomes (0.25,
            // 0, 0.75, 1).
            key.uv = vec4(uv.x, uv.y, uv.x + uv.width, uv.y + uv.height);
        } else if (text) {
            font = this->font(text->bold);
            if (!font) continue;
            // The nearest input field above decides, and the search stops there even when this
            // text is not the one it edits, such as a hint shown beside it.
            if (anyFieldFocused_)
                for (Transform* t = text->transform().parent(); t && !field; t = t->parent()) {
                    auto* f = t->object().getComponent<InputField>();
                    if (f && f->textComponent == text) field = f;
                    if (f) break;
                }
            px = static_cast<float>(text->fontSize);
            // Raster at the size the text has on screen, so it stays sharp when scaled.
            vec2 s0 = gui::worldToScreenPoint(cam, corners[0]), s3 = gui::worldToScreenPoint(cam, corners[3]);
            // Screen length of the bottom edge over its width in units: 200 units across 300
            // pixels give 1.5, so a font size of 14 is rasterized at 21. A rectangle without width
            // falls back to 1.
            float pixelsPerUnit = r.width > 0 ? glm::distance(s0, s3) / r.width : 1.0f;
            key.kind = 3;
            key.font = font;
            key.fontGeneration = font->generation();
            key.fontSize = text->fontSize;
            key.bold = text->bold;
            key.alignment = static_cast<int>(text->alignment);
            key.wrap = text->wrap;
            key.lineSpacing = text->lineSpacing;
            key.raster = std::clamp(static_cast<int>(std::lround(px * pixelsPerUnit)), 1, 256);
        } else {
            continue;
        }
        // A focused field's caret blinks on the clock: its text is laid out every frame.
        const bool caret = field && field->isFocused();
        auto& slot = built_[&g];
        if (!slot) slot = std::make_unique<Built>();
        Built& built = *slot;
        // Stamped before the replay below, or reused entries would be pruned after this draw.
        built.usedInDraw = drawNumber_;
        // Comparing bytes treats 0.0 and -0.0 as different, which costs no more than a rebuild.
        if (!caret && built.quads.usable() && std::memcmp(&built.key, &key, sizeof key) == 0 &&
            (!text || built.text == text->text)) {
            b.replay(built.quads);
            continue;
        }
        ++builtLastDraw_;
        b.beginRecording(built.quads);
        if (img) {
            const vec2 tsize = key.textureSize;
            if (img->preserveAspect && key.texture && tsize.x > 0 && tsize.y > 0 && r.width > 0 &&
                r.height > 0) {
                // The smaller ratio makes the whole picture fit: a 100 by 100 texture in a 200 by
                // 100 rectangle gets min(2, 1) = 1 and is centred with 50 units free on either
                // side.
                float k = std::min(r.width / tsize.x, r.height / tsize.y);
                vec2 sz = tsize * k, mn = r.center() - sz * 0.5f;
                corners[0] = vec3(m * vec4(mn, 0, 1));
                corners[1] = vec3(m * vec4(mn.x, mn.y + sz.y, 0, 1));
                corners[2] = vec3(m * vec4(mn + sz, 0, 1));
                corners[3] = vec3(m * vec4(mn.x + sz.x, mn.y, 0, 1));
            }
            b.quad(corners, color, key.texture, vec4(0, 0, 1, 1), r.size(), img->cornerRadius);
        } else if (raw) {
            b.quad(corners, color, key.texture, key.uv);
        } else {
            auto lines = font->wrap(text->text, px, text->wrap ? r.width : 0.0f);
            float lh = font->lineHeight(px) * text->lineSpacing;
            float total = lh * static_cast<float>(lines.size());
            // Relies on TextAnchor listing three columns for each of three rows: MiddleRight is 5,
            // so column 2 and row 1. Reordering the enum would break this.
            int col = key.alignment % 3, row = key.alignment / 3;
            // y points up, and top is the upper edge of the block of lines. For a rectangle from 0
            // to 100 and two lines of 20, it is 100 for upper, 70 for middle and 40 for lower.
            float top = row == 0   ? r.y + r.height
                        : row == 1 ? r.y + r.height * 0.5f + total * 0.5f
                                   : r.y + total;
            float y = top - font->ascent(px);
            float lastX = r.x, lastY = y;
            for (const auto& line : lines) {
                float w = font->measure(line, px);
                float x = col == 0 ? r.x : col == 1 ? r.x + (r.width - w) * 0.5f : r.x + r.width - w;
                b.textLocal(*font, line, vec2(x, y), px, key.raster, m, color);
                lastX = x + w;
                lastY = y;
                y -= lh;
            }
            // Without lines there is no end of text to follow, so the caret takes its place from
            // the alignment column.
            if (lines.empty()) {
                lastX = col == 0 ? r.x : col == 1 ? r.center().x : r.x + r.width;
            }
            // Shown for the first half of each second: at 12.3 it is visible, at 12.7 it is not.
            if (caret && std::fmod(now, 1.0) < 0.5) {
                // Sits one unit after the last line and spans the font's descent to ascent. Its
                // width is 8 percent of the font size but at least 1: 1.12 at size 14, 1 at size
                // 10.
                vec2 c0(lastX + 1, lastY + font->descent(px)),
                    c1(lastX + 1 + std::max(1.0f, px * 0.08f), lastY + font->ascent(px));
                vec3 cc[4] = {vec3(m * vec4(c0, 0, 1)), vec3(m * vec4(c0.x, c1.y, 0, 1)),
                              vec3(m * vec4(c1, 0, 1)), vec3(m * vec4(c1.x, c0.y, 0, 1))};
                b.quad(cc, vec4(vec3(color), 1));
            }
            built.text = text->text;
        }
        b.endRecording();
        built.key = key;
        // Built again each frame while the caret blinks, and after a font atlas clear.
        if (caret) built.key.kind = 0;
    }
    if (clip) b.setScissor(std::nullopt);
}

}  // namespace fw
