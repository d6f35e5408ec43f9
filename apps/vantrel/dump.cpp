/*
 * Builds the UI dump as one string, appended to from left to right. dumpUI writes the scene's
 * name, then walks down from each root, where objects with a RectTransform add an entry, and
 * finally lists the shown dialogs. The helpers share the output string and judge by its last
 * character whether a comma is due.
 */
#include "apps/vantrel/dump.h"

#include <cmath>
#include <cstdio>

#include "app/animation/animation_file.h"
#include "framework/gui/gui.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel {
namespace {

// Keeps six significant digits, so 0.3333333 is written as 0.333333.
std::string number(float v) {
    if (!std::isfinite(v)) return "null";  // JSON has no infinities
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", double(v));
    return buf;
}

// N comes from the call, as in list<3>({x, y, z}), because the braces become a temporary array of
// that length.
template <int N>
std::string list(const float (&v)[N]) {
    std::string out = "[";
    for (int i = 0; i < N; ++i) out += (i ? "," : "") + number(v[i]);
    return out + "]";
}

// Climbs from the object to its root, putting each parent's name in front: "Label" under "Button"
// under "Canvas" gives "Canvas/Button/Label".
std::string pathOf(const fw::Object& o) {
    std::string path = o.name();
    for (const fw::Transform* t = o.transform().parent(); t; t = t->parent())
        path = t->object().name() + "/" + path;
    return path;
}

void addObject(std::string& out, const fw::Object& o) {
    auto* rt = o.getComponent<fw::RectTransform>();
    if (!rt) return;
    // Right after the opening bracket no comma is due; after an earlier entry the string ends in
    // '}'.
    if (out.back() != '[') out += ',';
    out += "{\"name\":";
    appendJsonString(out, o.name());
    out += ",\"path\":";
    appendJsonString(out, pathOf(o));
    out += std::string(",\"active\":") + (o.activeInHierarchy() ? "true" : "false");
    fw::vec3 s = o.transform().localScale();
    out += ",\"scale\":" + list<3>({s.x, s.y, s.z});
    out += ",\"size\":" + list<2>({rt->rect().width, rt->rect().height});
    if (auto* sel = o.getComponent<fw::Selectable>())
        out += std::string(",\"interactable\":") + (sel->interactable() ? "true" : "false");
    if (auto* t = o.getComponent<fw::Text>()) {
        out += ",\"text\":";
        appendJsonString(out, t->text);
        out += ",\"fontSize\":" + std::to_string(t->fontSize);
    }
    // The alpha written is the color's own times alpha(), so a color alpha of 0.5 with alpha() at
    // 0.5 gives 0.25.
    if (auto* g = o.getComponent<fw::Graphic>())
        out += ",\"color\":" + list<4>({g->color.x, g->color.y, g->color.z, g->color.w * g->alpha()});
    if (auto* sr = o.getComponent<fw::ScrollRect>()) {
        fw::vec2 p = sr->normalizedPosition();
        out += ",\"scroll\":" + list<2>({p.x, p.y});
    }
    out += '}';
}

// Parents come before their children. An object without a rectangle adds nothing, but its children
// are still visited.
void walk(std::string& out, const fw::Object& o) {
    addObject(out, o);
    for (const fw::Transform* c : o.transform().children()) walk(out, c->object());
}

}  // namespace

std::string dumpUI(fw::Engine& engine) {
    std::string out = "{\"scene\":";
    // With no current scene the name is empty and the objects array stays empty, so the JSON keeps
    // its shape.
    fw::Scene* scene = engine.scene();
    appendJsonString(out, scene ? scene->name() : "");
    out += ",\"objects\":[";
    if (scene)
        for (const fw::Object* root : scene->roots()) walk(out, *root);
    out += "],\"dialogs\":[";
    bool first = true;
    for (const auto& d : fw::dialogs().shown()) {
        if (!first) out += ',';
        first = false;
        out += "{\"title\":";
        appendJsonString(out, d->title());
        out += ",\"message\":";
        appendJsonString(out, d->message());
        out += ",\"buttons\":[";
        for (int i = 0; i < d->buttonCount(); ++i) {
            if (i) out += ',';
            appendJsonString(out, d->buttonLabel(i));
        }
        out += "]}";
    }
    out += "]}\n";
    return out;
}

}  // namespace vantrel
