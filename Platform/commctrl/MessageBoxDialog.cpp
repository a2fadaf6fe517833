/*
 * Lays out a message box and runs it as a modal dialog. RunMessageBoxDialog estimates the size of
 * the text in pixels, fits the row of buttons to it, converts everything to dialog units and
 * registers the result as a template. BoxProc then centres the box, focuses the default button and
 * ends the dialog with the id of the button pressed, or with the escape answer. The texts are kept
 * in static strings that the next box overwrites, so boxes must not overlap.
 */
#include "Platform/commctrl/MessageBoxDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "Platform/win32/WinText.h"
#include "Platform/win32/Window.h"

namespace tqwin {
namespace {

// Dialog units are 1.5 pixels both ways (the dialog manager's base units 6 x 12).
short Units(int pixels) { return static_cast<short>((pixels * 2 + 2) / 3); }

// The lead-byte ranges of CP932 are spelled out, so the result does not depend on the active code
// page. The bytes between them, 0xA0 to 0xDF, count as single.
bool LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// What the lines of CP932 text take in a desktop font of about 9 points, generously: a double-byte
// character 16 pixels, a single-byte one 8.
std::vector<int> LineWidths(const std::string& text) {
    // Starts with one line of width 0, so even an empty text gives max_element in
    // RunMessageBoxDialog something to point at.
    std::vector<int> widths{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            widths.push_back(0);
        } else if (c != '\r') {
            // A lead byte at the very end has no partner and counts as 8. One double-byte
            // character and an "a" make 16 + 8 = 24.
            const bool wide = LeadByte(c) && i + 1 < text.size();
            widths.back() += wide ? 16 : 8;
            i += wide ? 1 : 0;
        }
    }
    return widths;
}

// The answers are button ids. An escapeAnswer of 0 means that Escape and the close box leave the
// box open when it has no Cancel button.
struct BoxState {
    HWND owner;
    int defaultAnswer;
    int escapeAnswer;
};

// In the middle of the owner (of the work area without a visible one), inside the work area.
void Centre(HWND dialog, HWND owner) {
    RECT self{}, around{}, work{};
    if (!GetWindowRect(dialog, &self)) return;
    const bool haveWork = SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) != FALSE;
    if (!(owner && IsWindowVisible(owner) && !IsIconic(owner) && GetWindowRect(owner, &around))) {
        if (!haveWork) return;
        around = work;
    }
    const LONG w = self.right - self.left, h = self.bottom - self.top;
    // An owner from 100 to 700 and a box 300 wide give x = 100 + (600 - 300) / 2 = 250.
    LONG x = around.left + (around.right - around.left - w) / 2, y = around.top + (around.bottom - around.top - h) / 2;
    if (haveWork) {
        // The left and top limits are applied last, so a box larger than the work area still shows
        // its top left corner.
        x = std::max(work.left, std::min(x, work.right - w));
        y = std::max(work.top, std::min(y, work.bottom - h));
    }
    SetWindowPos(dialog, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
}

INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<const BoxState*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        box = reinterpret_cast<const BoxState*>(lParam);
        Centre(dialog, box->owner);
        SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(box->defaultAnswer), 0);
        SetFocus(GetDlgItem(dialog, box->defaultAnswer));
        // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
        // focus to its own choice of control.
        return FALSE;
    case WM_COMMAND: {
        if (!box || HIWORD(wParam) != BN_CLICKED) return FALSE;
        // The id of an existing button is itself the answer. The text control also exists in the
        // dialog, so its id has to be ruled out.
        const int id = LOWORD(wParam);
        // Escape and the close box come as IDCANCEL, also to a box without a Cancel button.
        if (GetDlgItem(dialog, id) && id != kMessageBoxTextId)
            EndDialog(dialog, id);
        else if (id == IDCANCEL && box->escapeAnswer)
            EndDialog(dialog, box->escapeAnswer);
        return TRUE;
    }
    default: return FALSE;
    }
}

}  // namespace

int RunMessageBoxDialog(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    constexpr int kMargin = 16, kLine = 18, kButtonWidth = 88, kButtonHeight = 26, kGap = 8;
    const std::vector<MessageBoxButton> buttons = MessageBoxButtons(type);
    const std::vector<int> widths = LineWidths(text);
    // The longest line sets the width, within 160 to 560 pixels.
    const int textWidth = std::clamp(*std::max_element(widths.begin(), widths.end()), 160, 560);
    int lines = 0;
    // Rounded up for wrapping: a line of 1200 pixels in a width of 560 takes (1200 + 559) / 560 =
    // 3 lines, and an empty one still takes 1.
    for (int w : widths) lines += std::max(1, (w + textWidth - 1) / textWidth);
    const int n = static_cast<int>(buttons.size());
    const int row = n * kButtonWidth + (n - 1) * kGap;
    const int width = std::max(textWidth, row) + 2 * kMargin;
    const int buttonsTop = kMargin + lines * kLine + kMargin;
    const int height = buttonsTop + kButtonHeight + kMargin;

    // The template keeps pointers to its texts; they live until the next box replaces it.
    static std::string body, title;
    static std::vector<std::string> labels;
    body = text;
    title = caption;
    labels.clear();
    // The vector is filled completely before any c_str() is taken below, because its growth may
    // move the strings.
    for (const MessageBoxButton& b : buttons) labels.push_back(Utf8ToCp932(reinterpret_cast<const char*>(b.label)));
    const std::size_t defaultIndex = MessageBoxDefaultIndex(type);
    DialogTemplate box{kMessageBoxTemplate, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, Units(width),
                       Units(height), {}};
    box.items.push_back({WC_STATICA, body.c_str(), kMessageBoxTextId, WS_VISIBLE | SS_LEFT, Units(kMargin),
                         Units(kMargin), Units(textWidth), Units(lines * kLine)});
    // The row is centred in pixels and each position converted on its own, so rounding does not
    // add up. Two buttons take 2 * 88 + 8 = 184.
    int x = (width - row) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i, x += kButtonWidth + kGap) {
        const DWORD kind = i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        box.items.push_back({WC_BUTTONA, labels[i].c_str(), buttons[i].answer,
                             WS_VISIBLE | WS_TABSTOP | kind | (i == 0 ? WS_GROUP : 0), Units(x), Units(buttonsTop),
                             Units(kButtonWidth), Units(kButtonHeight)});
    }
    RegisterDialogTemplate(box);
    BoxState state{owner, buttons[defaultIndex].answer, MessageBoxEscapeAnswer(type)};
    const INT_PTR answer = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kMessageBoxTemplate), owner, &BoxProc,
                                           reinterpret_cast<LPARAM>(&state));
    return static_cast<int>(answer);
}

}  // namespace tqwin
