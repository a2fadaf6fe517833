// The rotating solid: every cube face shows its picture upright and not mirrored when seen from
// outside; the solids' triangle counts; on the sample's six face pictures the object grows in
// over 600 ms and shrinks away over 400 ms, the fast-forward key finishing either at once while
// the rotation keeps its speed, and ends its task.
#include "tests/Game/QuizCore/QuizScreenWorld.h"

#include "Game/QuizCore/QuizQuestion.h"
#include "Game/QuizCubeObject/QuizCubeObject.h"

#include <cmath>
#include <cstdio>

namespace {

struct V3 {
    float x, y, z;
};
V3 Sub(const SQuizSolidVertex& a, const SQuizSolidVertex& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST(QuizSolid, EveryCubeFaceIsUprightAndNotMirroredFromOutside) {
    LONG triangles = 0;
    const std::vector<SQuizSolidVertex> v = BuildQuizSolid(0, 50, 50, 50, 0xFFFFFFFFu, &triangles);
    ASSERT_EQ(triangles, 12);
    ASSERT_EQ(v.size(), 36u);
    // Face k: its outward normal and the direction its picture's top points to.
    const V3 normals[6] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
    const V3 tops[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int t = 0; t < 12; ++t) {
        const SQuizSolidVertex* p = &v[static_cast<std::size_t>(3 * t)];
        const int face = t / 2;
        EXPECT_EQ(QuizSolidTexture(0, t, 6), static_cast<DWORD>(face));
        // Every corner lies on the face's plane.
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(Dot({p[k].x, p[k].y, p[k].z}, normals[face]), 25.0f) << t;
        // The gradients of the picture's u and v over the triangle.
        const V3 e1 = Sub(p[1], p[0]), e2 = Sub(p[2], p[0]);
        const float du1 = p[1].u - p[0].u, dv1 = p[1].v - p[0].v, du2 = p[2].u - p[0].u, dv2 = p[2].v - p[0].v;
        const float det = du1 * dv2 - du2 * dv1;
        ASSERT_NE(det, 0.0f) << t;
        const V3 alongU{(e1.x * dv2 - e2.x * dv1) / det, (e1.y * dv2 - e2.y * dv1) / det, (e1.z * dv2 - e2.z * dv1) / det};
        const V3 alongV{(e2.x * du1 - e1.x * du2) / det, (e2.y * du1 - e1.y * du2) / det, (e2.z * du1 - e1.z * du2) / det};
        const V3 up{-alongV.x, -alongV.y, -alongV.z};  // v grows downwards in the picture
        EXPECT_GT(Dot(up, tops[face]), 0.0f) << "face " << face << " is not upright";
        EXPECT_NEAR(Dot(alongU, tops[face]), 0.0f, 1e-3f) << t;
        // Seen from outside (looking along -normal) right x up points at the viewer: not mirrored.
        EXPECT_LT(Dot(Cross(alongU, up), normals[face]), 0.0f) << "face " << face << " is mirrored";
    }
}

TEST(QuizSolid, TheSolidsHaveTheirTrianglesAndTheApexesTheMiddleOfTheTopEdge) {
    const LONG expected[4] = {12, 6, 8, 12};
    for (LONG solid = 0; solid < 4; ++solid) {
        LONG triangles = 0;
        const std::vector<SQuizSolidVertex> v = BuildQuizSolid(solid, 60, 60, 60, 0, &triangles);
        EXPECT_EQ(triangles, expected[solid]) << solid;
        if (solid == 0) continue;
        for (int t = 0; t < (solid == 1 ? 4 : triangles); ++t) {
            EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(3 * t + 1)].u, 0.5f) << solid << " " << t;
            EXPECT_LT(v[static_cast<std::size_t>(3 * t + 1)].v, 0.01f);
        }
    }
    LONG none = -1;
    EXPECT_TRUE(BuildQuizSolid(4, 60, 60, 60, 0, &none).empty());
    EXPECT_EQ(none, 0);
    EXPECT_EQ(QuizSolidTexture(1, 5, 5), 4u);  // both halves of the pyramid's base show the fifth
}

class QuizCubeObject : public quiztest::ScreenWorld {
protected:
    void TearDown() override {
        KillTask(task_);
        Frame(16);
        ScreenWorld::TearDown();
    }
    void Create() {
        SQuiz3DObjectCreate c;
        c.drawPriority = 0x80000FA;
        c.movePriority = 110;
        ASSERT_EQ(CreateQuiz3DObjectTask(&task_, nullptr, &c), S_OK);
        ASSERT_NE(c.param, nullptr);
        c.param->width = c.param->height = c.param->depth = 50;
        for (int i = 1; i <= 6; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "qCube-%02d.png", i);
            ASSERT_EQ(c.loader->AddRequest("qData.qarc", name, true), S_OK);
        }
        Quiz3DObject_SetPosition(task_, 100, 80, 0);
        Quiz3DObject_SetScale(task_, 0, 0, 0);
        Quiz3DObject_SetColor(task_, 0xFFFFFFFFu);
        Quiz3DObject_Request(task_, 1, &kAppear);
        ASSERT_TRUE(Until([&] { return Work()->scaleTween.IsRunning(); }, 16));
    }
    CQuiz3DObjectWork* Work() const { return QuizWork<CQuiz3DObjectWork>(task_); }
    static constexpr LONG kAppear = 600, kDismiss = 400;
    CTaskInfo* task_ = nullptr;
};

TEST_F(QuizCubeObject, GrowsInOverSixHundredMsAndShrinksAwayOverFourHundred) {
    Create();
    ASSERT_TRUE(Frames(30, 10));  // 300 ms
    EXPECT_NEAR(Work()->scale[0], 0.5f, 0.05f);
    ASSERT_TRUE(Frames(31, 10));
    EXPECT_FLOAT_EQ(Work()->scale[0], 1.0f);
    EXPECT_FLOAT_EQ(Work()->scale[2], 1.0f);
    // The quiz's own position: the solid turned on the screen's right, upper part.
    Quiz3DObject_SetPosition(task_, 0, 0, 0);
    ASSERT_TRUE(Frames(20));
    SavePng("quiz-cube.png");
    Quiz3DObject_SetPosition(task_, 100, 80, 0);
    Quiz3DObject_Request(task_, 2, &kDismiss);
    ASSERT_TRUE(Frames(22, 10));  // start, then 200 ms
    EXPECT_NEAR(Work()->scale[0], 0.5f, 0.06f);
    ASSERT_TRUE(Until([&] { return !IsTaskAlive(task_); }, 10, 40));
}

TEST_F(QuizCubeObject, FastForwardFinishesTheTransitionsButNotTheRotation) {
    Create();
    const LONG before = Work()->yTurn.GetValue();
    ASSERT_TRUE(Step(16, {VK_CONTROL}));
    EXPECT_FLOAT_EQ(Work()->scale[0], 1.0f);
    ASSERT_TRUE(Frames(10, 20));  // 200 ms of turning: 36 degrees about y
    const LONG turned = Work()->yTurn.GetValue() - before;
    EXPECT_GE(turned, 36);
    EXPECT_LE(turned, 40);
    Quiz3DObject_Request(task_, 2, &kDismiss);
    ASSERT_TRUE(Until([&] { return Work()->scaleTween.IsRunning(); }, 16));
    ASSERT_TRUE(Step(16, {VK_CONTROL}));
    EXPECT_FLOAT_EQ(Work()->scale[0], 0.0f);
    ASSERT_TRUE(Frames(2));
    EXPECT_FALSE(IsTaskAlive(task_));
}

}  // namespace
