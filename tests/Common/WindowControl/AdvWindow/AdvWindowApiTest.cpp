// The message window through its API on the sample skin, run by the task controller on a fixed
// frame clock: placement before and after the skin, the open and close fades step by step, the
// texts of a record, the wait-icon parts and the wait icon's task; and the window drawn as PNG.
#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/FontTable.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/WindowControl/AdvWindow/WaitIcon.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/win32/PathMap.h"
#include "tests/Common/DirectGraphics/GraphicsFixture.h"
#include "tests/Common/TextControl/FixedRasterizer.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace {

const std::filesystem::path kHd = TQ_DATA_DIR;

class AdvWindowApiTest : public gfxtest::ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        if (!std::filesystem::exists(kHd / "wnd" / "SkinNormal.4ag")) GTEST_SKIP() << "sample pictures not built";
        char saved[sizeof g_DataFolder];
        std::strcpy(saved, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(kHd.string()).c_str());
        AdvWindow_ReleaseSkins();
        CThreadJob_WindowSkinInit job;
        ASSERT_EQ(job.Execute(nullptr), kJobSucceeded);
        std::strcpy(g_DataFolder, saved);
        skin_ = AdvWindow_FindSkin("Normal");
        ASSERT_NE(skin_, nullptr);
        harness_ = std::make_unique<CScenarioHarness>();
        parent_ = CreateTask(TQ_HERE, nullptr, "parent");
        parent_->SetReleaseCallback(&NoReleaseCallback);
        SetTaskProc(parent_, EmptyTaskStep, nullptr);
        RegisterTask(g_TaskController->GetRoot(), parent_);
        animation_ = g_GameSystemInf.IsUiAnimationOn();
        speed_ = g_GameSystemInf.GetTextSpeed();
    }
    void TearDown() override {
        if (harness_) {
            KillTask(parent_);
            harness_->Step();
            harness_.reset();
            g_GameSystemInf.SetUiAnimation(animation_);
            g_GameSystemInf.SetTextSpeed(speed_);
        }
        g_UIControl.Clear();
        g_FontTable.Faces().clear();
        if (previous_) SetGlyphRasterizer(previous_);
        AdvWindow_ReleaseSkins();
        ResourceTest::TearDown();
    }
    // The window as the adventure makes it: one skin texture of 1024, 40 lines.
    HRESULT Create(GsUIF::CControl* control = nullptr) {
        AdvWindowCreateParams p;
        p.movePriority = 10;
        p.drawPriority = 0x6000000 + 10040;
        p.textureCount = 1;
        p.textureSizes = sizes_;
        p.control = control;
        p.itemId = 200;
        p.lineCapacity = 40;
        p.infoPack = &pack_;
        const HRESULT hr = AdvWindow_Create(&window_, parent_, &p);
        harness_->Step(0);  // a task is moved from the frame after its creation on
        return hr;
    }
    HRESULT Skin() {
        AdvWindowSkinParams p;
        if (HRESULT hr = AdvWindow_GetSkinParams(skin_, &p); FAILED(hr)) return hr;
        return AdvWindow_SetSkin(window_, 0, &p);
    }
    CTWork_AdvWindow* Work() const { return dynamic_cast<CTWork_AdvWindow*>(window_->GetWork()); }
    UINT Opacity() const { return Work()->MessageRender().GetOpacity(); }
    void UseFixedGlyphs() {
        previous_ = SetGlyphRasterizer(&fixed_);
        SFontFace face;
        std::strcpy(face.faceName, "ＭＳ ゴシック");
        face.charSet = SHIFTJIS_CHARSET;
        g_FontTable.Faces()[0] = face;
        g_FontTable.Faces()[2] = face;
    }

    const DWORD sizes_[1] = {1024};
    const AdvWindow::CSkinInfo* skin_ = nullptr;
    std::unique_ptr<CScenarioHarness> harness_;
    CTaskInfo* parent_ = nullptr;
    CTaskInfo* window_ = nullptr;
    CAdvTextInfoPack pack_;
    bool animation_ = true;
    DWORD speed_ = 50;
    texttest::CFixedRasterizer fixed_;
    IGlyphRasterizer* previous_ = nullptr;
};

TEST_F(AdvWindowApiTest, CreationRefusalsAndTheClosedStart) {
    AdvWindowCreateParams bad;
    EXPECT_EQ(AdvWindow_Create(&window_, parent_, nullptr), E_INVALIDARG);
    EXPECT_EQ(AdvWindow_Create(&window_, parent_, &bad), E_INVALIDARG);  // no textures
    EXPECT_EQ(window_, nullptr);
    ASSERT_TRUE(g_UIControl.BuildRootItem());
    ASSERT_EQ(Create(&g_UIControl), S_OK);
    ASSERT_NE(Work(), nullptr);
    EXPECT_EQ(GetTaskMovePriority(window_), 10u);
    EXPECT_EQ(GetTaskDrawPriority(window_), 0x6000000u + 10040);
    EXPECT_TRUE(AdvWindow_IsShown(window_));
    EXPECT_FALSE(AdvWindow_IsOpen(window_));
    EXPECT_EQ(Work()->State(), kAdvWindowInitial);
    EXPECT_EQ(Opacity(), 0u);
    EXPECT_EQ(Work()->Flags(), DWORD{kAdvWindowMessageShown | kAdvWindowNameShown});
    EXPECT_EQ(AdvWindow_GetTextRecord(window_), &pack_);
    // The full-screen item lies in the control and goes with the task.
    ASSERT_NE(Work()->Item(), nullptr);
    EXPECT_EQ(Work()->Item()->GetId(), 200);
    EXPECT_EQ(g_UIControl.GetRootItem()->GetChildCount(), 1u);
    // Another task's work is not a window.
    EXPECT_EQ(AdvWindow_RequestNewPage(parent_), kHrNoWorkOrBusy);
    EXPECT_FALSE(AdvWindow_IsOpen(nullptr));
    KillTask(window_);
    harness_->Step();
    EXPECT_EQ(window_, nullptr);
    EXPECT_EQ(g_UIControl.GetRootItem()->GetChildCount(), 0u);
    EXPECT_EQ(AdvWindow_PushCurrentText(window_), S_OK);  // a window gone does nothing
}

TEST_F(AdvWindowApiTest, PlacementNeedsTheSkinAndTakesItsDefaults) {
    ASSERT_EQ(Create(), S_OK);
    const POINT at{40, 400};
    const SIZE fallback{-1, -1};
    SkinWaitIcon icon;
    const AdvWindow::CSkinVTextureList* textures = nullptr;
    int face = -1;
    // Before a skin: the window has no margins or anchors to place by.
    EXPECT_EQ(AdvWindow_SetPlacement(window_, &at, nullptr), E_FAIL);
    EXPECT_EQ(AdvWindow_SetPlacement(window_, nullptr, &fallback), E_FAIL);
    EXPECT_EQ(AdvWindow_GetWaitIconParts(window_, &icon, &textures, true, 0), kHrNoWorkOrBusy);
    EXPECT_EQ(AdvWindow_GetMessageFontFace(window_, &face), E_FAIL);
    EXPECT_EQ(AdvWindow_Open(window_, false), E_FAIL);
    EXPECT_FALSE(AdvWindow_IsOpen(window_));

    ASSERT_EQ(Skin(), S_OK);
    EXPECT_EQ(AdvWindow_SetPlacement(window_, nullptr, nullptr), S_OK);
    EXPECT_EQ(AdvWindow_SetPlacementStrict(window_, nullptr, nullptr), E_INVALIDARG);
    ASSERT_EQ(AdvWindow_SetPlacement(window_, &at, &fallback), S_OK);
    POINT p{};
    SIZE s{};
    ASSERT_EQ(AdvWindow_GetPlacement(window_, &p, &s), S_OK);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 400);
    EXPECT_EQ(s.cx, 666);  // the sample skin's DefaultSize
    EXPECT_EQ(s.cy, 230);
    // The name window at Begin 53, Begin -18 of the message window; its text inside its margins.
    EXPECT_EQ(Work()->NameRender().GetPosition().x, 93);
    EXPECT_EQ(Work()->NameRender().GetPosition().y, 382);
    const SIZE zero{0, 0};
    ASSERT_EQ(AdvWindow_SetPlacementStrict(window_, nullptr, &zero), S_OK);
    ASSERT_EQ(AdvWindow_GetPlacement(window_, &p, &s), S_OK);
    EXPECT_EQ(s.cx, 0);
    EXPECT_EQ(s.cy, 0);
    EXPECT_EQ(AdvWindow_GetPlacement(window_, &p, nullptr), E_INVALIDARG);

    ASSERT_EQ(AdvWindow_GetMessageFontFace(window_, &face), S_OK);
    EXPECT_EQ(face, 2);  // Mincho
    ASSERT_EQ(AdvWindow_GetTextHandleA(window_, &face), S_OK);
    EXPECT_EQ(face, 0);  // the name's Gothic
    EXPECT_EQ(AdvWindow_GetWaitIconParts(window_, &icon, &textures, true, 7), E_INVALIDARG);
    ASSERT_EQ(AdvWindow_GetWaitIconParts(window_, &icon, &textures, true, 2), S_OK);
    EXPECT_EQ(icon.frameCount, 8);
    EXPECT_EQ(icon.sourceY, 16);
    EXPECT_EQ(textures, &Work()->SkinTextures());
    ASSERT_EQ(AdvWindow_GetWaitIconParts(window_, &icon, &textures, false, 2), S_OK);
    EXPECT_EQ(icon.frameCount, 0);  // the sample has no icons for the closed window
    EXPECT_EQ(AdvWindow_SetTextModeByScript(window_, 1), E_NOTIMPL);
    EXPECT_EQ(AdvWindow_BeginImageRelease(window_), S_OK);
    EXPECT_EQ(AdvWindow_EndImageRelease(window_), S_OK);
}

TEST_F(AdvWindowApiTest, WithoutUiAnimationOpenAndCloseAreInstantAndIdempotent) {
    g_GameSystemInf.SetUiAnimation(false);
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(Skin(), S_OK);
    const POINT at{40, 400};
    ASSERT_EQ(AdvWindow_SetPlacement(window_, &at, nullptr), S_OK);
    ASSERT_EQ(AdvWindow_Open(window_, true), S_OK);
    EXPECT_TRUE(AdvWindow_IsOpen(window_));
    EXPECT_FALSE(AdvWindow_IsMoving(window_));
    EXPECT_EQ(Opacity(), 255u);  // an instant open; a fade ends at 256
    EXPECT_EQ(Work()->NameRender().GetOpacity(), 255u);
    EXPECT_EQ(AdvWindow_Open(window_, true), S_OK);
    EXPECT_EQ(Opacity(), 255u);
    ASSERT_EQ(AdvWindow_Close(window_, true), S_OK);
    EXPECT_FALSE(AdvWindow_IsOpen(window_));
    EXPECT_EQ(Opacity(), 0u);
    EXPECT_EQ(AdvWindow_Close(window_, false), S_OK);
    EXPECT_EQ(Work()->State(), kAdvWindowInitial);  // no motion ever ran
}

TEST_F(AdvWindowApiTest, FadesRunOnTheFrameClock) {
    g_GameSystemInf.SetUiAnimation(true);
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(Skin(), S_OK);
    const POINT at{40, 400};
    ASSERT_EQ(AdvWindow_SetPlacement(window_, &at, nullptr), S_OK);
    ASSERT_EQ(AdvWindow_Open(window_, true), S_OK);
    EXPECT_TRUE(AdvWindow_IsOpen(window_));
    EXPECT_TRUE(AdvWindow_IsMoving(window_));
    EXPECT_EQ(Work()->State(), kAdvWindowMotionRequested);
    // The first step only enters the running state; the rise starts with the second.
    harness_->Step(16);
    EXPECT_EQ(Work()->State(), kAdvWindowMotionRunning);
    EXPECT_EQ(Opacity(), 0u);
    harness_->Step(16);
    EXPECT_EQ(Opacity(), 10u);
    harness_->Step(0);  // a zero frame time leaves it where it is
    EXPECT_EQ(Opacity(), 10u);
    // Open again while it runs: nothing, the fade goes on.
    const IAdvWindowMotionBase* fade = Work()->Motion();
    ASSERT_EQ(AdvWindow_Open(window_, true), S_OK);
    EXPECT_EQ(Work()->Motion(), fade);
    for (int i = 0; i < 23; ++i) harness_->Step(16);
    EXPECT_EQ(Opacity(), 245u);
    EXPECT_TRUE(AdvWindow_IsMoving(window_));
    harness_->Step(16);  // 400 ms of updates
    EXPECT_EQ(Opacity(), 256u);
    EXPECT_FALSE(AdvWindow_IsMoving(window_));
    EXPECT_EQ(Work()->Motion(), nullptr);
    EXPECT_EQ(Work()->State(), kAdvWindowIdle);

    // Close during a new open fade: the open jumps to its end and the close falls from 256.
    ASSERT_EQ(AdvWindow_Close(window_, false), S_OK);
    ASSERT_EQ(AdvWindow_Open(window_, true), S_OK);
    harness_->Step(16);
    harness_->Step(16);
    EXPECT_EQ(Opacity(), 10u);
    ASSERT_EQ(AdvWindow_Close(window_, true), S_OK);
    EXPECT_FALSE(AdvWindow_IsOpen(window_));
    EXPECT_EQ(Opacity(), 256u);
    harness_->Step(100);  // enters the running state
    harness_->Step(100);
    EXPECT_EQ(Opacity(), 128u);
    harness_->Step(100);
    EXPECT_EQ(Opacity(), 0u);
    EXPECT_FALSE(AdvWindow_IsMoving(window_));
    // A motion cut short by the caller.
    ASSERT_EQ(AdvWindow_Open(window_, true), S_OK);
    AdvWindow_FinishMotion(window_);
    EXPECT_EQ(Opacity(), 256u);
    EXPECT_FALSE(AdvWindow_IsMoving(window_));
    EXPECT_EQ(Work()->FinishMotionNow(), S_FALSE);
    EXPECT_EQ(Work()->RequestMotion(4, nullptr), E_INVALIDARG);
    EXPECT_EQ(Work()->RequestMotion(0, nullptr), E_INVALIDARG);
}

TEST_F(AdvWindowApiTest, ATextRecordFillsTheNameAndTheMessage) {
    UseFixedGlyphs();
    g_GameSystemInf.SetTextSpeed(0);
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(Skin(), S_OK);
    CVbtsStream& stream = pack_.Stream();
    ASSERT_EQ(stream.AddText("美咲\nこんにちは\nまた明日"), S_OK);
    pack_.SetNameLine(true);
    ASSERT_EQ(AdvWindow_PushCurrentText(window_), S_OK);
    EXPECT_TRUE(Work()->Flags() & kAdvWindowNameShown);
    EXPECT_EQ(Work()->NameText().Field().Cells().size(), 2u);
    // The skin's CharAline Start (0x38) puts the lines at their start, not justified.
    EXPECT_EQ(Work()->MessageText().Field().Cells()[0]->m_alignFlags & 0x13u, 0x10u);
    DWORD count = 0;
    ASSERT_EQ(AdvWindow_GetCharCount(window_, &count), S_OK);
    EXPECT_EQ(count, 10u);  // the two message lines and the break between them
    EXPECT_EQ(AdvWindow_GetCharCount(window_, nullptr), E_INVALIDARG);
    RECT r{};
    EXPECT_EQ(AdvWindow_GetTextEnd(window_, &r), S_OK);
    EXPECT_EQ(AdvWindow_RelayoutText(window_), S_OK);
    EXPECT_EQ(AdvWindow_SetTextMode(window_, true, 1), S_OK);
    EXPECT_TRUE(Work()->MessageText().ArePlainGlyphsApplied());

    // A record with a name and one line only: the name changes, the message stays.
    stream.Reset();
    ASSERT_EQ(stream.AddText("健太"), S_OK);
    ASSERT_EQ(AdvWindow_PushCurrentText(window_), S_OK);
    EXPECT_EQ(Work()->MessageText().Field().Cells().size(), 10u);
    // A new page clears both texts first; without a name the name window is not drawn.
    ASSERT_EQ(AdvWindow_RequestNewPage(window_), S_OK);
    stream.Reset();
    ASSERT_EQ(stream.AddText("ひとりごと"), S_OK);
    pack_.SetNameLine(false);
    ASSERT_EQ(AdvWindow_PushCurrentText(window_), S_OK);
    EXPECT_FALSE(Work()->Flags() & kAdvWindowNameShown);
    EXPECT_FALSE(Work()->Flags() & kAdvWindowNewPage);
    EXPECT_EQ(Work()->MessageText().Field().Cells().size(), 5u);
    EXPECT_EQ(Work()->NameText().Field().Cells().size(), 0u);
    ASSERT_EQ(AdvWindow_ClearText(window_), S_OK);
    EXPECT_EQ(Work()->MessageText().Field().Cells().size(), 0u);
}

TEST_F(AdvWindowApiTest, WaitIconTaskAnimatesTheSkinsIconWhileShown) {
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(Skin(), S_OK);
    CTaskInfo* icon = nullptr;
    EXPECT_EQ(WaitIcon_Create(&icon, parent_, nullptr), E_INVALIDARG);
    const WaitIconPriorities priorities{20, 0x60027D8};
    ASSERT_EQ(WaitIcon_Create(&icon, parent_, &priorities), S_OK);
    ShowTask(icon);
    harness_->Step(0);
    auto* work = dynamic_cast<CTWork_WaitIcon*>(icon->GetWork());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->alpha, 256);
    EXPECT_EQ(work->task, icon);
    SkinWaitIcon push;
    const AdvWindow::CSkinVTextureList* textures = nullptr;
    ASSERT_EQ(AdvWindow_GetWaitIconParts(window_, &push, &textures, true, 0), S_OK);
    EXPECT_EQ(WaitIcon_Attach(icon, nullptr, textures, 0, 0), E_INVALIDARG);
    ASSERT_EQ(WaitIcon_Attach(icon, &push, textures, 300, 500), S_OK);
    EXPECT_EQ(work->x, 300);
    EXPECT_EQ(work->y, 500);
    // Interval 80 at frames of 100 ms: a cell a frame, the surplus carried.
    harness_->Step(100);
    EXPECT_EQ(work->frame, 1u);
    EXPECT_EQ(work->elapsed, 20u);
    harness_->Step(100);
    EXPECT_EQ(work->frame, 2u);
    EXPECT_EQ(work->elapsed, 40u);
    // The owner attaches the same icon every frame: the animation goes on.
    ASSERT_EQ(WaitIcon_Attach(icon, &push, textures, 310, 500), S_OK);
    EXPECT_EQ(work->frame, 2u);
    ASSERT_EQ(WaitIcon_SetPosition(icon, 1, 2), S_OK);
    EXPECT_EQ(work->x, 1);
    // Hidden, it is frozen.
    HideTask(icon);
    harness_->Step(100);
    EXPECT_EQ(work->frame, 2u);
    ShowTask(icon);
    // Another kind restarts it; a kind the skin leaves empty does not animate.
    SkinWaitIcon page;
    ASSERT_EQ(AdvWindow_GetWaitIconParts(window_, &page, &textures, true, 2), S_OK);
    ASSERT_EQ(WaitIcon_Attach(icon, &page, textures, 0, 0), S_OK);
    EXPECT_EQ(work->frame, 0u);
    SkinWaitIcon none;
    ASSERT_EQ(AdvWindow_GetWaitIconParts(window_, &none, &textures, true, 1), S_OK);
    ASSERT_EQ(WaitIcon_Attach(icon, &none, textures, 0, 0), S_OK);
    harness_->Step(100);
    EXPECT_EQ(work->frame, 0u);
    EXPECT_EQ(work->elapsed, 0u);
    // Not an icon's task.
    EXPECT_EQ(WaitIcon_SetPosition(window_, 0, 0), kHrBadCast);
}

TEST_F(AdvWindowApiTest, NameAndThreeLinesDrawnThroughTheApi) {
    g_GameSystemInf.SetUiAnimation(false);
    g_GameSystemInf.SetTextSpeed(0);
    g_GameSystemInf.SetWindowOpacity(200);
    SFontFace mincho;
    mincho.faceId = 2;
    std::strcpy(mincho.faceName, "ＭＳ 明朝");
    mincho.charSet = SHIFTJIS_CHARSET;
    SFontFace gothic = mincho;
    gothic.faceId = 0;
    std::strcpy(gothic.faceName, "ＭＳ ゴシック");
    g_FontTable.Faces()[2] = mincho;
    g_FontTable.Faces()[0] = gothic;
    ASSERT_TRUE(g_UIControl.BuildRootItem());
    ASSERT_EQ(Create(&g_UIControl), S_OK);
    ASSERT_EQ(Skin(), S_OK);
    const POINT at{67, 50};  // where the adventure places it: the text pack's default position
    const POINT fallback{-1, -1};
    ASSERT_EQ(AdvWindow_SetPositions(window_, &at, &fallback), S_OK);
    ASSERT_EQ(AdvWindow_Open(window_, true), S_OK);
    // Lines of at most 22 full-width characters (24 pixels each) fit the window.
    ASSERT_EQ(pack_.Stream().AddText("美咲\n"
                                     "春の夜の夢、窓の外では桜が静かに散っていた。\n"
                                     "「また明日、ここで会おう」と彼女は言った。\n"
                                     "その約束を、僕はまだ覚えている。"),
              S_OK);
    pack_.SetNameLine(true);
    ASSERT_EQ(AdvWindow_RequestNewPage(window_), S_OK);
    ASSERT_EQ(AdvWindow_PushCurrentText(window_), S_OK);
    harness_->SetFrameHook([this] { device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF6080A0u, 1.0f, 0); });
    harness_->Step(16);
    harness_->Step(16);
    IDirect3DSurface9* back = BackBuffer();
    ASSERT_NE(back, nullptr);
    const std::string png = tqwin::ToWindowsPath(std::filesystem::absolute("MessageWindowThroughApi.png").string());
    EXPECT_EQ(SaveRenderTargetAsPng(png.c_str(), back), S_OK);
    EXPECT_EQ(SurfacePixel(back, 20, 20) & 0xFFFFFF, 0x6080A0u);
    EXPECT_NE(SurfacePixel(back, at.x + 4, at.y + 88) & 0xFFFFFF, 0x6080A0u);  // the frame
    EXPECT_NE(SurfacePixel(back, at.x + 53 + 4, at.y - 18 + 10) & 0xFFFFFF, 0x6080A0u);  // the name window
    back->Release();
    EXPECT_GE(Work()->MessageText().Field().GetVisualLineCount(), 3u);
    EXPECT_EQ(Work()->NameText().Field().Cells().size(), 2u);
}

}  // namespace
