// The OK notice as a child task and as an interrupt: any click away from the check box, the
// decide or the cancel input closes it; the check box toggles; drawn on the sample pictures.
#include "Common/UserInterface/MessageDialog.h"

#include "Lib/dx/SurfacePng.h"
#include "tests/Common/UserInterface/DialogWorld.h"

namespace {

using dialogtest::DialogWorld;

// The notice is reached in two steps: `carrier` is the task that the create call returns, and its
// work points to the dialog's own task. The create call gets the address of `carrier`, which
// becomes null again when the carrier ends, and the tests use that as the sign that the notice has
// gone.
class MessageDialogTest : public DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        LoadDialogs();
    }
    // Gives S_OK when a notice is opened, 1 when its type has been switched off, and E_INVALIDARG
    // for a style above 4.
    HRESULT Show(DWORD type, DWORD style = 0, const char* text = "未読テキストをスキップすることはできません。") {
        return MessageDialogEs_Create(&carrier, parent, 0, 100, &mouse, text, type, style, 0);
    }
    CTWork_MessageDialogEs* Carrier() { return WorkOf<CTWork_MessageDialogEs>(carrier); }
    // Null until the carrier has made its dialog, so callers that step frames test it each time
    // round.
    CTWork_MessageDialog* Dialog() { return Carrier() ? WorkOf<CTWork_MessageDialog>(Carrier()->dialog) : nullptr; }
    void OpenFully() {
        // Step 4 is where the dialog waits for input. Forty frames are 640 ms against a fade-in of
        // 160 ms; the bound turns a dialog that never opens into a failed check instead of an
        // endless loop.
        for (int i = 0; i < 40 && (!Dialog() || Dialog()->GetStep() != 4); ++i) Frame();
        ASSERT_NE(Dialog(), nullptr);
        ASSERT_EQ(Dialog()->GetStep(), 4);
    }
    void CloseFully() {
        // Just waits; whether the carrier really ended is for the test to check.
        for (int i = 0; i < 40 && carrier; ++i) Frame();
    }
    POINT CheckCentre() {
        // Absolute screen coordinates, as the pointer input needs them. The dialog must be open,
        // since the pointer is not checked here.
        const GsUIF::CItem* item = Dialog()->GetCheckButton().item;
        return {item->GetAbsX() + item->GetWidth() / 2, item->GetAbsY() + item->GetHeight() / 2};
    }

    CTaskInfo* carrier = nullptr;
    // 9 is neither of the values a notice writes (0 for a key, 1 for the mouse), so an untouched
    // flag can be recognised.
    BYTE mouse = 9;
};

TEST_F(MessageDialogTest, AnyClickDecideOrCancelCloses) {
    struct Case {
        const char* name;
        std::initializer_list<UINT> press;
        BYTE byMouse;
    };
    const Case cases[] = {
        {"left click", {VK_LBUTTON}, 1},
        {"right click", {VK_RBUTTON}, 1},
        {"decide", {VK_RETURN}, 0},
        {"cancel", {VK_ESCAPE}, 0},
    };
    for (const Case& c : cases) {
        // The previous case left 0 or 1 here, which could pass for this case's result.
        mouse = 9;
        ASSERT_EQ(Show(20), S_OK) << c.name;
        OpenFully();
        EXPECT_FALSE(Dialog()->HasCheckBox()) << "type 20 has none";
        // (100, 100) lies away from the check box. The key cases go through the same three frames,
        // so the cases differ in the input alone.
        Frame({}, 100, 100);
        Frame(c.press, 100, 100);
        Frame({}, 100, 100);
        ASSERT_NE(Dialog(), nullptr) << c.name;
        // Past the waiting step but still there: the fade-out of 80 ms takes several frames, so
        // the dialog can be asked for its step.
        EXPECT_GE(Dialog()->GetStep(), 5) << c.name;
        EXPECT_EQ(mouse, c.byMouse) << c.name;
        CloseFully();
        EXPECT_EQ(carrier, nullptr) << c.name << ": the carrier ended itself";
    }
}

TEST_F(MessageDialogTest, TheCheckBoxTogglesWithoutClosing) {
    ASSERT_EQ(Show(0), S_OK);
    OpenFully();
    ASSERT_TRUE(Dialog()->HasCheckBox());
    // At least as wide as the check box and the margins.
    EXPECT_GE(Dialog()->GetWidth(), 223 + 2 * dialogtest::kMargin);
    const POINT box = CheckCentre();
    Click(box.x, box.y);
    EXPECT_EQ(Carrier()->checkState, 1);
    EXPECT_EQ(Dialog()->GetStep(), 4);
    // A press over the check box released elsewhere is no click.
    Frame({}, box.x, box.y);
    // Pressed on the box, dragged off while held, then let go outside: the state stays 1 and the
    // notice stays open, so this counts neither for the box nor as a click elsewhere.
    Frame({VK_LBUTTON}, box.x, box.y);
    Frame({VK_LBUTTON}, 100, 100);
    Frame({}, 100, 100);
    EXPECT_EQ(Dialog()->GetStep(), 4);
    EXPECT_EQ(Carrier()->checkState, 1);
    Click(100, 100);
    EXPECT_GE(Dialog()->GetStep(), 5);
    CloseFully();
    // The ticked box takes effect when the notice closes, and it switches off type 0 alone.
    EXPECT_FALSE(g_GameSystemInf.IsConfirmOn(0)) << "do not show again";
    // Switched off: nothing is shown, the caller gets 1.
    EXPECT_EQ(Show(0), 1);
    EXPECT_EQ(carrier, nullptr);
    // Type 20 is still shown, so the refusal is due to the style: 4 is the highest one accepted.
    EXPECT_EQ(Show(20, 5), E_INVALIDARG);
}

TEST_F(MessageDialogTest, EveryStyleCentresItsTextInTheDialog) {
    for (DWORD style = 0; style <= 4; ++style) {
        ASSERT_EQ(Show(20, style, "一行目\n二行目はもっと長い行です"), S_OK);
        OpenFully();
        CTWork_MessageDialog* d = Dialog();
        EXPECT_GT(d->GetTextX(), d->GetLeft()) << style;
        // The second line is the longer one and fills the dialog between its margins, so the text
        // starts exactly 20 pixels from the left edge in every style.
        EXPECT_EQ(d->GetTextX() - d->GetLeft(), dialogtest::kMargin) << style << ": the widest line sets the width";
        // Half the width is rounded down: a dialog 263 wide would start at 400 - 131 = 269.
        EXPECT_EQ(d->GetLeft(), 400 - d->GetWidth() / 2);
        Frame({VK_ESCAPE});
        CloseFully();
    }
}

TEST_F(MessageDialogTest, InterruptCopiesTheMouseFlagAndEnds) {
    // The colour is drawn in a full frame before the notice is asked for, so that the capture has
    // something to show.
    dialogtest::g_screen.color = 0xFF506030;
    Frame();
    ASSERT_EQ(MessageDialogInter_Create(nullptr, &mouse, "設定完了", 20), S_OK);
    Frame();
    EXPECT_EQ(GetInterruptDepth(), 1u);
    // While the interrupt runs, the controller's root is the interrupt's own task, and its work
    // holds the dialog.
    auto* inter = WorkOf<CTWork_MessageDialogInter>(controller_.GetRoot());
    ASSERT_NE(inter, nullptr);
    for (int i = 0; i < 40 && (!inter->dialog || WorkOf<CTWork_MessageDialog>(inter->dialog)->GetStep() != 4); ++i)
        Frame();
    // The pixel at (5, 5) is outside the notice and above the first lighter band, so it must have
    // the plain colour.
    EXPECT_EQ(Screen()[5 * 800 + 5] & 0xFFFFFF, 0x506030u) << "the capture behind the notice";
    Click(700, 500);
    // The interrupt keeps the flag to itself until it ends; the caller's variable still has its
    // starting value while the notice fades out.
    EXPECT_EQ(mouse, 9) << "copied when the notice has gone";
    for (int i = 0; i < 40 && GetInterruptDepth() != 0; ++i) Frame();
    EXPECT_EQ(GetInterruptDepth(), 0u);
    EXPECT_EQ(mouse, 1);
    // With another interrupt waiting to take over, a new notice is refused. The request is
    // withdrawn afterwards so that it does not reach TearDown.
    RequestTaskInterrupt(parent);
    EXPECT_EQ(MessageDialogInter_Create(nullptr, &mouse, "x", 20), kHrShuttingDown);
    RequestTaskInterrupt(nullptr);
}

TEST_F(MessageDialogTest, DrawnOnTheSamplePictures) {
    if (!LoadSampleDialogs(TQ_DATA_DIR)) GTEST_SKIP() << "sample pictures not built";
    dialogtest::g_screen.color = 0xFF506030;
    g_GameSystemInf.SetWindowOpacity(160);
    ASSERT_EQ(Show(0, 2, "未読テキストをスキップすることはできません。\n既読の文章だけが早送りされます。"), S_OK);
    OpenFully();
    Frame();
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(g_Graphics.GetDevice()->GetRenderTarget(0, &target), D3D_OK);
    const std::string png = tqwin::ToWindowsPath(std::filesystem::absolute("MessageDialog.png").string());
    EXPECT_EQ(SaveRenderTargetAsPng(png.c_str(), target), S_OK);
    target->Release();
    const auto pixels = Screen();
    EXPECT_EQ(pixels[10 * 800 + 10] & 0xFFFFFF, 0x506030u);
    // Inside the frame the body darkens the screen, less than fully at opacity 160.
    const CTWork_MessageDialog* d = Dialog();
    // Six pixels below the top edge and halfway across.
    const std::uint32_t inside = pixels[(d->GetTop() + 6) * 800 + d->GetLeft() + d->GetWidth() / 2] & 0xFFFFFF;
    EXPECT_NE(inside, 0x506030u);
    EXPECT_NE(inside, 0x101828u);
}

}  // namespace
