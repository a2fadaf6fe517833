// The quiz quad: source clipping, the rotated and axis-aligned vertex builds, the hit test on the
// quad as drawn, colours, and drawing on the software device; the rectangle clip and the
// immediate six-vertex quad.
#include "tests/Game/morviutility/QuadWorld.h"

#include "Common/MainWindow/MainWindow.h"
#include "Game/morviutility/morviTLObject.h"
#include "Lib/app/InputPlus.h"

#include <cmath>

namespace {

using quadtest::QuadWorld;

std::uint32_t Red(int, int) { return 0xFFFF0000u; }

class Quad : public QuadWorld {};

TEST_F(Quad, ASourceWiderThanItsTextureIsCutAndStaysCut) {
    CMrvTLSquareRender q;
    q.SetTexture(MakeTexture(64, Red));
    EXPECT_EQ(q.GetSourceRect().right, 64.0f);
    q.SetSourceRectF(0, 0, 100, 80);
    q.SetPosition(0, 0);
    q.DrawWithStoredTransform();
    EXPECT_EQ(q.GetSourceRect().right, 64.0f);
    EXPECT_EQ(q.GetSourceRect().bottom, 64.0f);
    // The right texture coordinate is the texture's edge; the bottom is pulled in.
    EXPECT_FLOAT_EQ(q.GetVertices()[3].u, 1.0f);
    EXPECT_FLOAT_EQ(q.GetVertices()[0].v, 1.0f - 0.001f);
    q.DrawAt(0, 0);
    EXPECT_EQ(q.RectWidthF(), 64);
    EXPECT_FLOAT_EQ(q.GetVertices()[0].v, 1.0f);
}

TEST_F(Quad, NothingToDrawWithoutTextureOrWidth) {
    CMrvTLSquareRender q;
    const CTransformVertex before = q.GetVertices()[0];
    EXPECT_EQ(q.DrawAt(10, 10), S_OK);
    EXPECT_EQ(q.GetVertices()[0].x, before.x);  // no texture size: nothing built
    q.SetTexture(MakeTexture(32, Red));
    q.SetSourceRectF(5, 0, 5, 32);
    EXPECT_EQ(q.DrawWithStoredTransform(), S_OK);
    EXPECT_EQ(q.GetVertices()[0].x, before.x);
}

TEST_F(Quad, PivotPositioningAndAQuarterTurnAboutThePivot) {
    CMrvTLSquareRender q;
    q.SetTexture(MakeTexture(64, Red));
    q.SetSourceRectF(0, 0, 32, 16);
    q.SetVisible(0);  // the vertices are still built
    q.SetPosition(100, 200);
    q.SetPivot(8, 4);
    q.DrawWithStoredTransform();
    const CTransformVertex* v = q.GetVertices();
    EXPECT_FLOAT_EQ(v[1].x, 100 - 8 - 0.5f);  // top-left
    EXPECT_FLOAT_EQ(v[1].y, 200 - 4 - 0.5f);
    EXPECT_FLOAT_EQ(v[2].x, 100 - 8 - 0.5f + 32);  // bottom-right
    EXPECT_FLOAT_EQ(v[2].y, 200 - 4 - 0.5f + 16);
    q.SetPivotPositioning(0);  // (x, y) is the unscaled top-left
    q.DrawWithStoredTransform();
    EXPECT_FLOAT_EQ(v[1].x, 100 - 0.5f);
    q.SetPivotPositioning(1);
    q.SetRotationDegrees(90);
    q.DrawWithStoredTransform();
    // A corner (dx, dy) from the pivot goes to (-dy, dx): clockwise on screen.
    EXPECT_NEAR(v[1].x, 100 + 4.5f, 1e-4);  // top-left (-8.5, -4.5)
    EXPECT_NEAR(v[1].y, 200 - 8.5f, 1e-4);
    EXPECT_NEAR(v[3].x, 100 + 4.5f, 1e-4);  // top-right (23.5, -4.5)
    EXPECT_NEAR(v[3].y, 200 + 23.5f, 1e-4);
    EXPECT_NEAR(v[0].x, 100 - 11.5f, 1e-4);  // bottom-left (-8.5, 11.5)
    EXPECT_FLOAT_EQ(v[0].z, 0.0f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
}

TEST_F(Quad, TheHitTestAnswersForTheQuadAsDrawn) {
    CMrvTLSquareRender q;
    q.SetTexture(MakeTexture(128, Red));
    q.SetSourceRectF(0, 0, 100, 20);
    q.SetPosition(300, 300);
    q.SetPivot(50, 10);
    struct Case {
        float degrees;
        LONG x, y;
        int hit;
    } const cases[] = {
        {0, 300, 300, 1},  {0, 300, 320, 0},  // the box is 20 high
        {90, 300, 340, 1}, {90, 340, 300, 0},  // turned: 100 high, 20 wide
        {0, 349, 300, 1},  {0, 245, 300, 1},   // right edge 349.5 and the cursor box's right edge touching
        {0, 243, 300, 0},
    };
    for (const Case& c : cases) {
        q.SetRotationDegrees(c.degrees);
        MainInput().SetCursorPosition(MAKELPARAM(c.x, c.y));
        EXPECT_EQ(q.HitTest(), c.hit) << c.degrees << " " << c.x << "," << c.y;
    }
    MainInput().SetCursorPosition(MAKELPARAM(0, 0));
}

TEST_F(Quad, ColourBytesGoIntoEveryVertex) {
    CMrvTLSquareRender q;
    q.SetAlpha(0x80);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q.GetVertices()[i].diffuse, 0x80FFFFFFu);
    q.SetRed(0x12);
    q.SetBlue(0x34);
    EXPECT_EQ(q.param.color, 0x8012FF34u);
    EXPECT_EQ(q.GetVertices()[2].diffuse, 0x8012FF34u);
}

TEST_F(Quad, DrawsTheSourcePartOfItsTexture) {
    // Left half red, right half green.
    CVTexture* t = MakeTexture(64, [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF00FF00u; });
    CMrvTLSquareRender q;
    q.SetTexture(t);
    q.SetSourceRectF(32, 0, 64, 64);
    Scene([&] {
        q.DrawAt(100, 100);
        q.SetSourceRectF(0, 0, 32, 64);
        q.SetPosition(300, 100);
        q.SetPivot(0, 0);
        q.SetScaleX(2);
        q.DrawWithStoredTransform();
        q.SetVisible(0);
        q.SetPosition(500, 100);
        q.DrawWithStoredTransform();
    });
    auto s = Screen();
    EXPECT_EQ(At(s, 110, 110), 0x00FF00u);
    EXPECT_EQ(At(s, 131, 110), 0x00FF00u);
    EXPECT_EQ(At(s, 133, 110), 0u);
    EXPECT_EQ(At(s, 360, 150), 0xFF0000u);  // twice as wide
    EXPECT_EQ(At(s, 366, 150), 0u);
    EXPECT_EQ(At(s, 510, 110), 0u);  // hidden
    SavePng("quiz-quad.png");
}

TEST(MrvClip, MovesOverhangingEdgesOfDestinationAndSource) {
    struct Case {
        SMrvRectF source, destination;
        int visible;
        SMrvRectF source2, destination2;
    } const cases[] = {
        {{0, 0, 100, 50}, {-20, 10, 0, 0}, 1, {20, 0, 100, 50}, {0, 10, 80, 60}},
        {{0, 0, 100, 50}, {750, 580, 0, 0}, 1, {0, 0, 50, 20}, {750, 580, 800, 600}},
        {{0, 0, 100, 50}, {800, 0, 0, 0}, 0, {0, 0, 100, 50}, {800, 0, 900, 50}},
        {{0, 0, 100, 50}, {-100, 0, 0, 0}, 0, {0, 0, 100, 50}, {-100, 0, 0, 50}},
    };
    for (const Case& c : cases) {
        SMrvRectF s = c.source, d = c.destination;
        EXPECT_EQ(MrvClipRectF(&s, &d, nullptr), c.visible);
        EXPECT_EQ(s.left, c.source2.left);
        EXPECT_EQ(s.top, c.source2.top);
        EXPECT_EQ(s.right, c.source2.right);
        EXPECT_EQ(s.bottom, c.source2.bottom);
        EXPECT_EQ(d.left, c.destination2.left);
        EXPECT_EQ(d.right, c.destination2.right);
        EXPECT_EQ(d.bottom, c.destination2.bottom);
    }
    RECT s{0, 0, 10, 10}, d{-5, 0, 0, 0};
    const RECT clip{0, 0, 100, 100};
    EXPECT_EQ(MrvClipRect(&s, &d, &clip), 1);
    EXPECT_EQ(s.left, 5);
    EXPECT_EQ(d.right, 5);
}

TEST_F(Quad, TheImmediateQuadDrawsItsSizeTurnedAboutItsPivot) {
    CVTexture* t = MakeTexture(64, [](int, int y) { return y < 32 ? 0xFF0000FFu : 0xFFFFFF00u; });
    const SMrvRectF source{0, 0, 64, 64};
    const DWORD blend = 1;
    Scene([&] {
        EXPECT_EQ(MrvDrawQuadImmediateColor(device_, nullptr, 200, 200, 128, 64, t->GetD3DObject(), &source, nullptr,
                                            0, 0, 1, 1, 0, 0xFFFFFFFFu, MrvImmediateDefaultState,
                                            const_cast<DWORD*>(&blend)),
                  S_OK);
        // A quarter turn about the top-left: the quad hangs down to the left of x 600.
        EXPECT_EQ(MrvDrawQuadImmediateColor(device_, nullptr, 600, 200, 128, 64, t->GetD3DObject(), &source, nullptr,
                                            0, 0, 1, 1, 90, 0xFFFFFFFFu, MrvImmediateDefaultState, nullptr),
                  S_OK);
    });
    auto s = Screen();
    EXPECT_EQ(At(s, 300, 210), 0x0000FFu);  // 128 wide, the top half of the picture over 32 rows
    EXPECT_EQ(At(s, 300, 250), 0xFFFF00u);
    EXPECT_EQ(At(s, 330, 210), 0u);
    EXPECT_EQ(At(s, 590, 300), 0x0000FFu);  // turned: the picture's top now on the right
    EXPECT_EQ(At(s, 550, 300), 0xFFFF00u);
    EXPECT_EQ(At(s, 610, 300), 0u);
}

}  // namespace
