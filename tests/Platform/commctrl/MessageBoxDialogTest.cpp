/*
 * Runs the message box with scripted input and checks its answer, its contents and its placement.
 * RunBox queues a script, then opens the box; the script copies what the dialog shows into a Shown
 * and only then performs the test's action, whose outcome comes back as the box's return value.
 * One test walks a table of button sets through clicks, Return, Escape and the close box, the
 * other measures a two-line text and the box's position over an owner window.
 */
#include <commctrl.h>
#include <dlgdriver.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/commctrl/MessageBoxDialog.h"

namespace drv = tqwin::driver;

namespace {

// Runs the box with `act` done to it by a dialog script; what the box showed comes back.
struct Shown {
    std::string text, caption;
    std::vector<std::string> buttons;  // labels in the order of `ids`
    // Stays 0 when none of the queried buttons has the default style.
    int defaultId = 0;
    // Both in screen coordinates, so they compare directly with the owner's position.
    RECT box{}, textPlace{};
};

int RunBox(HWND owner, const std::string& text, UINT type, const std::vector<int>& ids, Shown* shown,
        std::function<void(HWND)> act) {
    // Queued before the box opens. Capturing by reference works because the locals live until
    // RunMessageBoxDialog returns.
    tqwin::PushDialogScript([&](HWND dialog) {
        shown->text = drv::Text(dialog, tqwin::kMessageBoxTextId);
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        shown->caption = caption;
        for (int id : ids) {
            shown->buttons.push_back(drv::Text(dialog, id));
            // The button type is a number in the low style bits, not a flag, so it is masked out
            // and compared whole.
            if ((GetWindowLongPtrA(GetDlgItem(dialog, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) shown->defaultId = id;
        }
        GetWindowRect(dialog, &shown->box);
        GetWindowRect(GetDlgItem(dialog, tqwin::kMessageBoxTextId), &shown->textPlace);
        // Last, since the action may close the dialog and its controls could no longer be read.
        act(dialog);
    });
    return tqwin::RunMessageBoxDialog(owner, text, "tq5830", type);
}

TEST(MessageBoxDialog, ShowsTheTextAndTheTypesButtonsAndAnswersByButtonEscapeAndReturn) {
    struct Case {
        UINT type;
        std::vector<int> ids;
        std::vector<std::string> labels;
        // An escapeAnswer of 0 means Escape gives no answer. MB_DEFBUTTON3 with only two buttons
        // expects the first, IDOK, as default.
        int defaultId, escapeAnswer;
    } cases[] = {
        {MB_OK | MB_ICONERROR, {IDOK}, {"OK"}, IDOK, IDOK},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, {"はい(Y)", "いいえ(N)"}, IDNO, IDNO},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, {"はい(Y)", "いいえ(N)", "キャンセル"}, IDYES, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, {IDOK, IDCANCEL}, {"OK", "キャンセル"}, IDOK, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, {"中止(A)", "再試行(R)", "無視(I)"}, IDABORT, 0},
    };
    const std::string text = "ゲームを終了しますか？";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        for (int id : c.ids) {
            // Fresh for each run: RunBox appends labels, so a reused one would hold them twice.
            Shown shown;
            EXPECT_EQ(RunBox(nullptr, text, c.type, c.ids, &shown, [id](HWND d) { EXPECT_TRUE(drv::Click(d, id)); }), id);
            EXPECT_EQ(shown.text, text);
            EXPECT_EQ(shown.caption, "tq5830");
            EXPECT_EQ(shown.buttons, c.labels);
            EXPECT_EQ(shown.defaultId, c.defaultId);
        }
        Shown shown;
        EXPECT_EQ(RunBox(nullptr, text, c.type, c.ids, &shown, [](HWND d) { EXPECT_TRUE(drv::Key(d, VK_RETURN)); }), c.defaultId)
            << "Return presses the default button";
        if (c.escapeAnswer) {
            EXPECT_EQ(RunBox(nullptr, text, c.type, c.ids, &shown, [](HWND d) { EXPECT_TRUE(drv::Key(d, VK_ESCAPE)); }),
                      c.escapeAnswer);
            EXPECT_EQ(RunBox(nullptr, text, c.type, c.ids, &shown, [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }),
                      c.escapeAnswer)
                << "the close box";
        } else {
            // Abort, retry, ignore: only a button ends it.
            EXPECT_EQ(RunBox(nullptr, text, c.type, c.ids, &shown, [](HWND d) {
                          // Escape must leave the window standing; the click on IDIGNORE then ends
                          // the run.
                          drv::Key(d, VK_ESCAPE);
                          EXPECT_TRUE(IsWindow(d));
                          drv::Click(d, IDIGNORE);
                      }),
                      IDIGNORE);
        }
    }
}

TEST(MessageBoxDialog, EveryLineFitsAndTheBoxStandsInTheMiddleOfItsOwner) {
    HWND owner =
        CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 100, 50, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    const std::string longLine = "設定内容が変更されています。\n変更した内容を適用してコンフィグ画面を閉じますか？";
    Shown shown;
    EXPECT_EQ(RunBox(owner, longLine, MB_YESNO, {IDYES, IDNO}, &shown, [](HWND d) { drv::Click(d, IDYES); }), IDYES);
    EXPECT_EQ(shown.text, longLine);
    // Two lines, the longer of 25 double-byte characters: room for both at 16 pixels a character.
    EXPECT_GE(shown.textPlace.right - shown.textPlace.left, 25 * 16);
    EXPECT_GE(shown.textPlace.bottom - shown.textPlace.top, 2 * 18);
    // The owner's centre is (100 + 800 / 2, 50 + 600 / 2) = (500, 350); 2 pixels of slack absorb
    // rounding.
    EXPECT_NEAR((shown.box.left + shown.box.right) / 2, 100 + 400, 2);
    EXPECT_NEAR((shown.box.top + shown.box.bottom) / 2, 50 + 300, 2);
    DestroyWindow(owner);
}

}  // namespace
