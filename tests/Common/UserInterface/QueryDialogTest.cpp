// The yes/no dialog as a child task and as an interrupt over a captured screen, driven by
// synthetic input and a fake frame clock; and one drawn with Japanese text on the sample pictures.
#include "Common/UserInterface/QueryDialog.h"

#include <cmath>

#include "Lib/dx/SurfacePng.h"
#include "Platform/d3d9/D3D9Debug.h"
#include "tests/Common/UserInterface/DialogWorld.h"

namespace {

using dialogtest::DialogWorld;

class QueryDialogTest : public DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        LoadDialogs();
    }
    HRESULT Ask(DWORD style, DWORD type, const char* message = "セーブしますか？", const char* yes = nullptr,
                const char* no = nullptr) {
        return QueryDialogEs_Create(&carrier, parent, 0, 100, &answer, &mouse, message, yes, no, style, type);
    }
    CTWork_QueryDialogEs* Carrier() { return WorkOf<CTWork_QueryDialogEs>(carrier); }
    CTWork_QueryDialog* Dialog() { return Carrier() ? WorkOf<CTWork_QueryDialog>(Carrier()->dialog) : nullptr; }
    // Frames until the carrier has made its dialog.
    void WaitDialog() {
        for (int i = 0; i < 5 && !Dialog(); ++i) Frame();
        ASSERT_NE(Dialog(), nullptr);
    }
    // Frames until the dialog waits for its answer; the number of frames it took.
    int OpenFully() {
        int frames = 0;
        while ((!Dialog() || Dialog()->GetStep() != 4) && frames < 100) {
            Frame();
            ++frames;
        }
        return frames;
    }
    int CloseFully() {
        int frames = 0;
        while (carrier && IsTaskAlive(carrier) && frames < 100) {
            Frame();
            ++frames;
        }
        return frames;
    }
    POINT Centre(int button) {
        const GsUIF::CItem* item = Dialog()->GetButton(button).item;
        return {item->GetAbsX() + item->GetWidth() / 2, item->GetAbsY() + item->GetHeight() / 2};
    }
    // Width and height of a text as the dialog measures it (its image bounds).
    SIZE Measure(const char* text, std::uint32_t align) {
        CTextFieldCharTextureBuffer cache;
        const std::int32_t sizes[] = {512};
        EXPECT_EQ(cache.Create(&g_Graphics, 1, sizes), S_OK);
        CTextField field;
        EXPECT_EQ(field.Create(&g_Graphics, nullptr, nullptr, 0, 0), S_OK);
        EXPECT_EQ(cache.AttachField(&field), S_OK);
        field.SetLineSpacing(4);
        const STextParam p = Dialog_TextParam(GetQueryDialogLook().header, text, 0xFFFFFF, align);
        field.SetText(&p);
        field.SetSize(800, 600);
        RECT r{};
        EXPECT_EQ(field.GetImageBounds(&r, false), S_OK);
        return {r.right - r.left, r.bottom - r.top};
    }

    CTaskInfo* carrier = nullptr;
    int answer = 99;
    BYTE mouse = 0;
};

TEST_F(QueryDialogTest, ChildTaskFadesInAnswersYesByPointerAndFadesOut) {
    ASSERT_EQ(Ask(0, 17, "セーブしますか？", "上書きする", "いいえ"), S_OK);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(GetTaskParent(carrier), parent);
    WaitDialog();
    EXPECT_TRUE(Dialog()->HasCheckBox()) << "type 17 asks whether to ask again";
    // The fade-in follows the curve over the layout's 160 ms.
    while (Dialog()->GetStep() != 2) Frame();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Dialog()->GetAlpha(), 80 * 255 / 160);
    EXPECT_NEAR(Dialog()->GetScale(), 0.9f + 0.1f * std::sqrt(0.5f), 1e-4f);
    EXPECT_TRUE(Dialog()->GetParentItem()->IsDisabled()) << "no input while it fades in";
    OpenFully();
    EXPECT_EQ(Dialog()->GetAlpha(), 255);
    EXPECT_FALSE(Dialog()->GetParentItem()->IsDisabled());

    // Geometry from the texts' image bounds and the layout.
    const SIZE yes = Measure("上書きする", 0x38), no = Measure("いいえ", 0x38), message = Measure("セーブしますか？", 0x39);
    const LONG buttonWidth = std::max(yes.cx, no.cx) + 100;
    EXPECT_EQ(Dialog()->GetButton(0).width, buttonWidth);
    EXPECT_EQ(Dialog()->GetButton(1).width, buttonWidth);
    EXPECT_EQ(Dialog()->GetWidth(), std::max(message.cx, 2 * buttonWidth + 20) + 2 * dialogtest::kMargin);
    EXPECT_EQ(Dialog()->GetHeight(), dialogtest::kMargin + message.cy + dialogtest::kGap + dialogtest::kBottom + 38 + 15 + 4);
    EXPECT_EQ(Dialog()->GetLeft(), 400 - Dialog()->GetWidth() / 2);
    EXPECT_EQ(Dialog()->GetTop(), 300 - Dialog()->GetHeight() / 2);
    const GsUIF::CItem* yesItem = Dialog()->GetButton(0).item;
    EXPECT_EQ(yesItem->GetAbsY(), Dialog()->GetTop() + Dialog()->GetHeight() - 38 - dialogtest::kBottom);
    EXPECT_EQ(Dialog()->GetButton(2).item->GetAbsY(), yesItem->GetAbsY() - 4 - 15);

    const POINT at = Centre(0);
    Frame({}, at.x, at.y);
    EXPECT_EQ(Dialog()->GetButton(0).display, 1) << "the pointer over yes";
    Frame({VK_LBUTTON}, at.x, at.y);
    EXPECT_EQ(Dialog()->GetButton(0).display, 2);
    EXPECT_EQ(answer, 99) << "the answer comes with the release";
    Frame({}, at.x, at.y);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(mouse, 1);
    EXPECT_GE(Dialog()->GetStep(), 5);
    // 80 ms of fade-out, the end step, then the carrier sees the dialog gone.
    const int frames = CloseFully();
    EXPECT_GE(frames, 6);
    EXPECT_LE(frames, 8);
    EXPECT_EQ(answer, 1) << "written once";
    EXPECT_TRUE(g_GameSystemInf.IsConfirmOn(17)) << "the check box was not ticked";
    EXPECT_EQ(g_UIControl.GetLayer(), 0) << "the dialog's item layer is gone";
}

TEST_F(QueryDialogTest, TickedCheckBoxAndNoClearTheConfirmation) {
    ASSERT_EQ(Ask(0, 1), S_OK);
    OpenFully();
    const POINT box = Centre(2);
    Click(box.x, box.y);
    EXPECT_EQ(Carrier()->checkState, 1);
    EXPECT_EQ(Dialog()->GetStep(), 4) << "the check box does not answer";
    const POINT no = Centre(1);
    Click(no.x, no.y);
    EXPECT_EQ(answer, 0);
    CloseFully();
    EXPECT_FALSE(g_GameSystemInf.IsConfirmOn(1));
    // Switched off, the question is not asked: 1 at once and no task.
    carrier = nullptr;
    EXPECT_EQ(Ask(0, 1), 1);
    EXPECT_EQ(carrier, nullptr);
}

TEST_F(QueryDialogTest, TypesAndRefusedArguments) {
    EXPECT_EQ(QueryDialogEs_Create(&carrier, parent, 0, 0, nullptr, nullptr, "x", nullptr, nullptr, 0, 20), E_INVALIDARG);
    EXPECT_EQ(Ask(0, 19), 1) << "19 is never asked";
    EXPECT_EQ(carrier, nullptr);
    ASSERT_EQ(Ask(0, 20), S_OK);
    OpenFully();
    EXPECT_FALSE(Dialog()->HasCheckBox()) << "20 is always asked and has no check box";
    EXPECT_TRUE(Dialog()->GetButton(2).item->IsDisabled());
    EXPECT_EQ(Dialog()->GetHeight(),
              dialogtest::kMargin + Measure("セーブしますか？", 0x39).cy + dialogtest::kGap + dialogtest::kBottom + 38);
    KillTask(carrier);
    Frame();
    // A message wider than the buttons sets the width.
    const char* wide = "ここまでの内容をセーブして、タイトル画面へ戻ってもよろしいですか？";
    CTaskInfo* second = nullptr;
    int answer2 = 0;
    ASSERT_EQ(QueryDialogEs_Create(&second, parent, 0, 0, &answer2, nullptr, wide, nullptr, nullptr, 0, 20), S_OK);
    Frames(15);
    auto* dialog = WorkOf<CTWork_QueryDialog>(WorkOf<CTWork_QueryDialogEs>(second)->dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetWidth(), Measure(wide, 0x39).cx + 2 * dialogtest::kMargin);
    // The interrupt form is refused while another interrupt waits to take over.
    RequestTaskInterrupt(parent);
    EXPECT_EQ(QueryDialogInter_Create(nullptr, &answer, nullptr, "x", nullptr, nullptr, 0, 20), kHrShuttingDown);
    RequestTaskInterrupt(nullptr);
}

TEST_F(QueryDialogTest, CancelAnswersOnlyWithStyleBitOne) {
    struct Case {
        DWORD style;
        UINT input;
        int answer;
        BYTE mouse;
        int noDisplay;
    };
    const Case cases[] = {
        {0x0000, VK_ESCAPE, 99, 0, 0},    // no effect
        {0x0101, VK_ESCAPE, 0, 0, 2},     // the adventure's and the settings' questions
        {0x0111, VK_RBUTTON, 0, 1, 2},    // the right button is a cancel by mouse
        {0x1101, VK_ESCAPE, -1, 0, 0},    // cancel as its own answer
    };
    for (const Case& c : cases) {
        answer = 99;
        mouse = 0;
        ASSERT_EQ(Ask(c.style, 20), S_OK);
        OpenFully();
        Frame({c.input});
        EXPECT_EQ(answer, c.answer) << std::hex << c.style;
        EXPECT_EQ(mouse, c.mouse) << std::hex << c.style;
        if (c.answer != 99) {
            EXPECT_EQ(Dialog()->GetButton(1).display, c.noDisplay) << std::hex << c.style;
            EXPECT_EQ(Dialog()->GetStep(), 5);
        } else {
            EXPECT_EQ(Dialog()->GetStep(), 4);
            Dialog()->SetResult(0);
        }
        CloseFully();
        EXPECT_EQ(carrier, nullptr) << "the carrier ended itself";
    }
}

TEST_F(QueryDialogTest, FadesEndAtOnceWithoutAnimationsOrDuration) {
    // Frames from the first step of a fade to the step after it.
    auto fadeFrames = [&](int fadeStep) {
        int frames = 0;
        while (Dialog()->GetStep() < fadeStep) Frame();
        while (Dialog()->GetStep() == fadeStep && frames < 100) {
            Frame();
            ++frames;
        }
        return frames;
    };
    struct Case {
        bool animations;
        dialogtest::SLayoutValues layout;
        int inFrames, outFrames;
    };
    const Case cases[] = {
        {true, {160, 80}, 10, 5},
        {false, {160, 80}, 1, 1},  // UI animations off: within one frame each
        {true, {0, 0}, 1, 1},      // no duration: ended at once
    };
    for (const Case& c : cases) {
        LoadDialogs(c.layout);
        g_GameSystemInf.SetUiAnimation(c.animations);
        ASSERT_EQ(Ask(0x101, 20), S_OK);
        WaitDialog();
        EXPECT_EQ(fadeFrames(2), c.inFrames) << c.animations << " " << c.layout.fadeIn;
        EXPECT_EQ(Dialog()->GetAlpha(), 255);
        while (Dialog()->GetStep() != 4) Frame();
        Frame({VK_ESCAPE});
        EXPECT_EQ(fadeFrames(6), c.outFrames) << c.animations << " " << c.layout.fadeOut;
        EXPECT_EQ(Dialog()->GetAlpha(), 0);
        CloseFully();
    }
    // The fast-forward key held ends a fade too.
    g_GameSystemInf.SetUiAnimation(true);
    LoadDialogs({1000, 1000});
    ASSERT_EQ(Ask(0, 20), S_OK);
    WaitDialog();
    while (Dialog()->GetStep() < 2) Frame();
    Frame({VK_CONTROL});
    EXPECT_GE(Dialog()->GetStep(), 3);
}

TEST_F(QueryDialogTest, DefaultFocusUnlessOpenedByMouse) {
    g_GameSystemInf.SetDefaultFocusOn(true);
    struct Case {
        DWORD style;
        BYTE mouseAtOpen;
        int focused;  // -1 none
    };
    for (const Case& c : {Case{0x10, 0, 0}, Case{0x20, 0, 1}, Case{0x30, 0, 0}, Case{0x10, 1, -1}, Case{0, 0, -1}}) {
        mouse = c.mouseAtOpen;
        answer = 99;
        ASSERT_EQ(Ask(c.style, 20), S_OK);
        OpenFully();
        const GsUIF::CItem* focus = g_UIControl.GetFocusItem();
        if (c.focused < 0)
            EXPECT_EQ(focus, nullptr) << std::hex << c.style << " " << int{c.mouseAtOpen};
        else
            EXPECT_EQ(focus, Dialog()->GetButton(c.focused).item) << std::hex << c.style;
        if (c.focused >= 0) {
            // The decide key answers for the focused button, not by mouse.
            Key(VK_RETURN);
            EXPECT_EQ(answer, c.focused == 0 ? 1 : 0);
            EXPECT_EQ(mouse, 0);
        }
        KillTask(carrier);
        Frame();
        carrier = nullptr;
    }
}

TEST_F(QueryDialogTest, InterruptOverTheCapturedScreen) {
    dialogtest::g_screen.color = 0xFF3060A0;
    Frame();
    g_GameSystemInf.SetDefaultFocusOn(true);
    ASSERT_EQ(QueryDialogInter_Create(nullptr, &answer, &mouse, "タイトルへ戻ります。よろしいですか？", "はい",
                                      "キャンセル", 0x121, 7),
              S_OK);
    Frame();  // captured in this frame's draw; the interrupt starts at its end
    EXPECT_EQ(GetInterruptDepth(), 1u);
    const int movesBefore = dialogtest::g_screen.moves;
    CTaskInfo* root = controller_.GetRoot();
    auto* inter = WorkOf<CTaskWork_QueryDialogInter>(root);
    ASSERT_NE(inter, nullptr);
    int frames = 0;
    while ((!inter->dialog || WorkOf<CTWork_QueryDialog>(inter->dialog)->GetStep() != 4) && frames++ < 60) Frame();
    EXPECT_EQ(dialogtest::g_screen.moves, movesBefore) << "the screen underneath is paused";
    ASSERT_NE(inter->background, nullptr);
    // The capture stands behind the dialog, though the screen itself no longer draws.
    const auto pixels = Screen();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    EXPECT_EQ(pixels[5 * 800 + 5] & 0xFFFFFF, 0x3060A0u);
    auto* dialog = WorkOf<CTWork_QueryDialog>(inter->dialog);
    EXPECT_EQ(g_UIControl.GetFocusItem(), dialog->GetButton(1).item) << "style 0x20: the focus on no";
    Frame({VK_ESCAPE});
    EXPECT_EQ(answer, 0);
    frames = 0;
    while (GetInterruptDepth() != 0 && frames++ < 60) Frame();
    EXPECT_EQ(GetInterruptDepth(), 0u);
    Frame();
    EXPECT_GT(dialogtest::g_screen.moves, movesBefore) << "the screen runs again";
    EXPECT_TRUE(g_GameSystemInf.IsConfirmOn(7));

    // Asked again, its box ticked and answered yes: the type is switched off, and the next
    // question of that type answers yes at once without an interrupt.
    ASSERT_EQ(QueryDialogInter_Create(nullptr, &answer, &mouse, "タイトルへ戻ります。よろしいですか？", nullptr, nullptr,
                                      0x101, 7),
              S_OK);
    Frame();
    ASSERT_EQ(GetInterruptDepth(), 1u);
    inter = WorkOf<CTaskWork_QueryDialogInter>(controller_.GetRoot());
    ASSERT_NE(inter, nullptr);
    frames = 0;
    while ((!inter->dialog || WorkOf<CTWork_QueryDialog>(inter->dialog)->GetStep() != 4) && frames++ < 60) Frame();
    dialog = WorkOf<CTWork_QueryDialog>(inter->dialog);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->GetStep(), 4);
    ASSERT_TRUE(dialog->HasCheckBox());
    for (int button : {2, 0}) {
        const GsUIF::CItem* item = dialog->GetButton(button).item;
        Click(item->GetAbsX() + item->GetWidth() / 2, item->GetAbsY() + item->GetHeight() / 2);
    }
    EXPECT_EQ(answer, 1);
    frames = 0;
    while (GetInterruptDepth() != 0 && frames++ < 60) Frame();
    EXPECT_FALSE(g_GameSystemInf.IsConfirmOn(7)) << "the ticked box switches the question off";
    answer = 99;
    EXPECT_EQ(QueryDialogInter_Create(nullptr, &answer, &mouse, "x", nullptr, nullptr, 0x101, 7), 1);
    Frame();
    EXPECT_EQ(GetInterruptDepth(), 0u) << "nothing is asked";
}

TEST_F(QueryDialogTest, DrawnWithJapaneseTextOverAFrame) {
    if (!LoadSampleDialogs(TQ_DATA_DIR)) GTEST_SKIP() << "sample pictures not built";
    dialogtest::g_screen.color = 0xFF3060A0;
    g_GameSystemInf.SetDefaultFocusOn(true);
    ASSERT_EQ(Ask(0x111, 1, "このスロットに上書きセーブします。\nよろしいですか？"), S_OK);
    OpenFully();
    Frame();
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(g_Graphics.GetDevice()->GetRenderTarget(0, &target), D3D_OK);
    const std::string png = tqwin::ToWindowsPath(std::filesystem::absolute("QueryDialog.png").string());
    EXPECT_EQ(SaveRenderTargetAsPng(png.c_str(), target), S_OK);
    target->Release();
    // Outside the dialog the screen stays; the focused yes button draws its own look.
    const auto pixels = Screen();
    EXPECT_EQ(pixels[10 * 800 + 10] & 0xFFFFFF, 0x3060A0u);
    const POINT yes = Centre(0);
    EXPECT_NE(pixels[yes.y * 800 + yes.x - 40] & 0xFFFFFF, 0x3060A0u);
    EXPECT_EQ(Dialog()->GetButton(0).display, 1);
}


// The question asked and answered many times in one process whose frames nobody presents (as in
// these tests): each leaves nothing behind, so that every one opens and costs the device the same.
// The stream held the textures each one drew from, 5 MiB a time, and the 52nd found no video memory.
// (150 runs in well under a minute; 500 were run by hand.)
TEST_F(QueryDialogTest, ManyQuestionsInOneProcessCostTheSame) {
    g_GameSystemInf.SetUiAnimation(false);
    dialogtest::g_screen.color = 0xFF3060A0;
    Frame();
    std::uint64_t firstCalls = 0;
    for (int i = 0; i < 150; ++i) {
        const std::uint64_t before = tqd3d::GetCallCount(tqd3d::Call::Draw) + tqd3d::GetCallCount(tqd3d::Call::CreateTexture);
        ASSERT_EQ(QueryDialogInter_Create(nullptr, &answer, &mouse, "ゲームを終了しますか？", nullptr, nullptr, 0x101, 20), S_OK)
            << "question " << i;
        Frame();
        auto* inter = WorkOf<CTaskWork_QueryDialogInter>(controller_.GetRoot());
        ASSERT_NE(inter, nullptr) << "question " << i;
        for (int frames = 0; (!inter->dialog || WorkOf<CTWork_QueryDialog>(inter->dialog)->GetStep() != 4) && frames < 10;
             ++frames)
            Frame();
        ASSERT_NE(inter->dialog, nullptr) << "question " << i;
        ASSERT_EQ(WorkOf<CTWork_QueryDialog>(inter->dialog)->GetStep(), 4) << "question " << i;
        Frame({VK_ESCAPE});
        for (int frames = 0; GetInterruptDepth() != 0 && frames < 10; ++frames) Frame();
        ASSERT_EQ(GetInterruptDepth(), 0u) << "question " << i;
        const std::uint64_t calls =
            tqd3d::GetCallCount(tqd3d::Call::Draw) + tqd3d::GetCallCount(tqd3d::Call::CreateTexture) - before;
        if (i == 0) firstCalls = calls;
        ASSERT_EQ(calls, firstCalls) << "question " << i;
    }
}

}  // namespace
