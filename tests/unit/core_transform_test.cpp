// Transform conventions: left-handed, +Z forward, Euler Z then X then Y, world/local round trips.
#include <gtest/gtest.h>

#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;

namespace {

// Fixes the conventions of the math helpers and of Transform with small poses worked out by hand.
// Results are compared within a tolerance, since rotations leave rounding errors. The math cases
// call the helpers directly; the others build objects in the empty scene that SceneFixture loads,
// and check world against local values, parenting, lookups and traversal order.
void expectVec(vec3 a, vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

struct SceneFixture : ::testing::Test {
    HeadlessRunner runner;
    Scene* scene = nullptr;
    void SetUp() override {
        runner.registerScene("T", [](Scene&) {});
        runner.load("T");
        // Valid only after the load. The runner is a member and outlives the test body, so the
        // pointer and the object references stay usable there.
        scene = runner.scene();
    }
};

}  // namespace

TEST(MathConventions, EulerAppliesZThenXThenY) {
    // A +90 turn about Y takes forward to right, as in a left-handed, Y-up space.
    expectVec(eulerToQuat({0, 90, 0}) * kForward, kRight);
    // Z first, then X: (90, 0, 90) maps right -> up (by Z) -> forward (by X).
    expectVec(eulerToQuat({90, 0, 90}) * kRight, kForward);
    for (vec3 e : {vec3(10, 20, 30), vec3(80, 200, 350), vec3(0, 0, 0), vec3(300, 45, 120)}) {
        vec3 back = quatToEuler(eulerToQuat(e));
        // Several angle triples describe the same rotation, so the angles may come back different.
        // Comparing the two rotations avoids false failures.
        EXPECT_LT(angleBetween(eulerToQuat(back), eulerToQuat(e)), 1e-2f) << e.x << " " << e.y << " " << e.z;
    }
}

TEST(MathConventions, LookRotationPointsForwardAndKeepsUp) {
    // The direction has length 1.41, so this also shows that callers need not normalize it.
    quat q = lookRotation({1, 0, 1}, kUp);
    expectVec(q * kForward, glm::normalize(vec3(1, 0, 1)));
    expectVec(q * kUp, kUp);
    // Looking straight up still gives a valid rotation.
    quat u = lookRotation(kUp, kUp);
    expectVec(u * kForward, kUp);
    EXPECT_NEAR(glm::length(u), 1.0f, 1e-5f);
}

TEST_F(SceneFixture, WorldAndLocalRoundTrip) {
    Object& parent = scene->createObject("Parent");
    Object& child = scene->createObject("Child", &parent);
    parent.transform().setLocalPosition({1, 2, 3});
    parent.transform().setLocalEulerAngles({0, 90, 0});
    parent.transform().setLocalScale({2, 2, 2});
    // Scale first, then rotate, then move: (0, 0, 1) becomes (0, 0, 2), then (2, 0, 0), and adding
    // (1, 2, 3) gives (3, 2, 3).
    child.transform().setLocalPosition({0, 0, 1});

    // Child one unit along the parent's forward (world +X), scaled by 2.
    expectVec(child.transform().position(), {3, 2, 3});
    expectVec(child.transform().forward(), kRight);

    // Sets the world position, so the local one is worked back through the parent: (4, 3, 2) from
    // its origin, turned back and halved, gives (-1, 1.5, 2).
    child.transform().setPosition({5, 5, 5});
    expectVec(child.transform().position(), {5, 5, 5});
    expectVec(parent.transform().inverseTransformPoint({5, 5, 5}), child.transform().localPosition());

    quat world = eulerToQuat({30, 40, 50});
    child.transform().setRotation(world);
    EXPECT_LT(angleBetween(child.transform().rotation(), world), 1e-3f);
}

TEST_F(SceneFixture, ReparentingKeepsWorldPoseOrLocalValues) {
    Object& a = scene->createObject("A");
    Object& b = scene->createObject("B");
    Object& c = scene->createObject("C", &a);
    a.transform().setLocalPosition({10, 0, 0});
    b.transform().setLocalPosition({0, 5, 0});
    b.transform().setLocalEulerAngles({0, 0, 90});
    c.transform().setLocalPosition({1, 0, 0});

    // World position (11, 0, 0): A's 10 plus the local 1.
    vec3 before = c.transform().position();
    c.transform().setParent(&b.transform(), true);
    expectVec(c.transform().position(), before);
    EXPECT_EQ(c.transform().parent(), &b.transform());
    EXPECT_EQ(a.transform().childCount(), 0);

    // Keeping the world position changed the local one. Relative to B it is (11, -5, 0), and
    // undoing B's quarter turn about Z gives (-5, -11, 0).
    vec3 local = c.transform().localPosition();
    c.transform().setParent(&a.transform(), false);
    expectVec(c.transform().localPosition(), local);
    // The plain sum works because A has neither rotation nor scale: (10, 0, 0) + (-5, -11, 0) =
    // (5, -11, 0).
    expectVec(c.transform().position(), vec3(10, 0, 0) + local);

    // A transform cannot become its own descendant's child.
    a.transform().setParent(&c.transform());
    // C is under A at this point, so the call would close a loop. It is refused, and A stays a
    // root.
    EXPECT_EQ(a.transform().parent(), nullptr);
}

TEST_F(SceneFixture, SiblingOrderAndFinds) {
    Object& root = scene->createObject("Root");
    Object& x = scene->createObject("X", &root);
    Object& y = scene->createObject("Y", &root);
    Object& z = scene->createObject("Z", &y);
    EXPECT_EQ(x.transform().siblingIndex(), 0);
    y.transform().setAsFirstSibling();
    EXPECT_EQ(root.transform().child(0), &y.transform());
    // A slash steps down one level, so the path starts at Root's children.
    EXPECT_EQ(root.transform().find("Y/Z"), &z.transform());

    EXPECT_EQ(scene->find("Z"), &z);
    y.setActive(false);
    EXPECT_EQ(scene->find("Z"), nullptr) << "finds see active objects only";
    EXPECT_EQ(root.transform().find("Y/Z"), &z.transform()) << "child lookups see inactive children";
    EXPECT_FALSE(z.activeInHierarchy());
    // Z's own flag is untouched; it is inactive only because its parent Y is.
    EXPECT_TRUE(z.activeSelf());
}

TEST_F(SceneFixture, ComponentsInChildrenArePreOrder) {
    struct Tag : Component {
        int n;
        explicit Tag(int v) : n(v) {}
    };
    Object& r = scene->createObject("R");
    Object& a = scene->createObject("A", &r);
    Object& a1 = scene->createObject("A1", &a);
    Object& b = scene->createObject("B", &r);
    // Added in reverse, so the expected 1, 2, 3, 4 can only come from walking the tree: R, A, A1,
    // then B.
    b.addComponent<Tag>(4);
    a1.addComponent<Tag>(3);
    a.addComponent<Tag>(2);
    r.addComponent<Tag>(1);
    std::vector<int> order;
    for (Tag* t : r.getComponentsInChildren<Tag>()) order.push_back(t->n);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    a.setActive(false);
    order.clear();
    for (Tag* t : r.getComponentsInChildren<Tag>()) order.push_back(t->n);
    // Switching off A also hides A1 below it, so both 2 and 3 disappear.
    EXPECT_EQ(order, (std::vector<int>{1, 4}));
    // Passing true takes in inactive objects, which brings all four back.
    EXPECT_EQ(r.getComponentsInChildren<Tag>(true).size(), 4u);
}
