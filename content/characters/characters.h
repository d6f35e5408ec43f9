#pragma once
// The fifteen editor characters, built in code: skeleton, skinned cartoon body with a face that
// its face controllers deform, turning eyeballs, body colliders, the ten body and nineteen face
// controllers, the rig description and the IK solver.
//
// Each character is one root object named after the character, with its feet on y = 0. In the
// root's own axes it looks along +Z with its right side at +X; the root is turned half a turn so
// that, placed as built, the character faces -Z, toward a camera that looks along +Z. Layout:
//   <Name>                CharacterVariables, EnableCharacter (unwired), SwapVariables, CharacterIK
//     Skeleton / pelvis / spine / chest / neck / head ...   bones (see CharacterParts)
//     Body                the skinned mesh (bones: the skeleton and the face controllers)
//     Hips, Right Hand, ... Left Thigh                      body controllers (children of the root)
//   Face controllers hang under the head bone (lower lips under the jaw controller); the eye
//   controllers "LeftEye_Parent" / "RightEye_Parent" each hold an eyeball whose first child is
//   the eye mesh, with the pupil along the eyeball's forward at rest.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/characters/mesh_builder.h"
#include "framework/scene/scene.h"

namespace fw {
class CharacterIK;
}

namespace vantrel {
class CharacterVariables;
}

namespace vantrel::chars {

inline constexpr std::array<std::string_view, 15> kCharacterNames{
    "Tilbo",  "Kruvo",  "Pendra", "Fizzet", "Grom",  "Wopsa", "Zindle", "Blavo",
    "Trevik", "Sobbly", "Nurk",   "Yasko",  "Ombry", "Dweem", "Rimble"};

// Controller meshes are on their own layer, so a view can draw them over the body.
inline constexpr int kControllerLayer = 8;

inline bool isCharacterName(std::string_view name) {
    for (std::string_view n : kCharacterNames)
        if (n == name) return true;
    return false;
}

// What a built character consists of (non-owning pointers into the scene).
struct CharacterParts {
    fw::Object* root = nullptr;
    CharacterVariables* variables = nullptr;
    fw::CharacterIK* ik = nullptr;
    fw::Object* body = nullptr;  // carries the skinned mesh
    std::shared_ptr<CpuMesh> bodyMesh;
    std::vector<fw::Object*> skinBones;           // bone i of the body mesh
    std::vector<fw::mat4> bindPoses;              // body mesh space to bone i's space at rest
    std::shared_ptr<CpuMesh> eyeMesh;             // shared by both eyes
    std::array<fw::Object*, 2> eyeMeshObjects{};  // right, left
    std::array<fw::Object*, 2> eyeballs{};
    std::vector<fw::Object*> controllerMeshObjects;  // body controllers first, then the face's
    std::vector<fw::vec4> controllerColors;          // colour of each controller mesh
    float height = 1;                                // top of the head above the feet
    fw::vec3 headCenter{0};
};

struct BuildOptions {
    bool active = true;      // the editor builds them inactive; the choice activates one
    bool withMeshes = true;  // CPU meshes (off: skeleton and rig only)
};

// Builds one character by name; null root for an unknown name.
CharacterParts buildCharacter(fw::Scene& scene, std::string_view name, const BuildOptions& options = {});
// The body mesh's vertices as the current pose deforms them, in the body object's space.
std::vector<vec3> posedBodyPositions(const CharacterParts& parts);
// The fifteen, in kCharacterNames order.
std::vector<CharacterParts> buildAllCharacters(fw::Scene& scene, const BuildOptions& options = {});

}  // namespace vantrel::chars
