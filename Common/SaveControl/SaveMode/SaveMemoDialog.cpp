// The memo dialog of a save: one edit line of at most 64 bytes under the slot and scene title.
// The input method follows the edit control on this platform, so the dialog does not switch it.
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "Common/SaveControl/LocalSave/LocalSaveHeader.h"
#include "Common/SaveControl/SaveMode/SaveLoadScreen.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr int kTemplate = 163;
constexpr int kEdit = 1025;
constexpr int kMemoLimit = 64;
constexpr std::size_t kTitleCharacters = 45;

// SaveMemoDialog_Run calls this before each DialogBoxParamA, which finds the dialog by kTemplate.
// The title passed here is only a placeholder, as WM_INITDIALOG replaces it.
void RegisterMemoTemplate() {
    constexpr DWORD kT = WS_VISIBLE | WS_TABSTOP;
    tqwin::RegisterDialogTemplate(
        {kTemplate, "メモ", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 240, 62,
         {
             {WC_STATICA, "このセーブデータのメモを入力してください", -1, WS_VISIBLE, 7, 7, 226, 8},
             {WC_EDITA, "", kEdit, kT | ES_AUTOHSCROLL | WS_GROUP, 7, 19, 226, 14, WS_EX_CLIENTEDGE},
             {WC_BUTTONA, "OK", IDOK, kT | BS_DEFPUSHBUTTON, 127, 41, 50, 14},
             {WC_BUTTONA, "キャンセル", IDCANCEL, kT | BS_PUSHBUTTON, 183, 41, 50, 14},
         }});
}

// The first `characters` characters of text (double-byte characters count once).
std::size_t CharacterPrefix(const char* text, std::size_t characters) {
    std::size_t i = 0;
    // The check of the following byte keeps a lead byte at the very end from stepping over the
    // terminator. One double-byte character followed by "A" gives 3 for two characters.
    for (std::size_t c = 0; text[i] && c < characters; ++c) i += IsDBCSLeadByte(static_cast<BYTE>(text[i])) && text[i + 1] ? 2 : 1;
    return i;
}

}  // namespace

// WM_INITDIALOG stores the request pointer in the window's user data, and the OK branch takes it
// from there. The request must therefore stay alive until the dialog ends, which the modal call in
// SaveMemoDialog_Run ensures.
INT_PTR CALLBACK SaveMemoDialog_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* request = reinterpret_cast<SSaveMemoRequest*>(lParam);
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        SetDlgItemTextA(dialog, kEdit, "");
        // EM_LIMITTEXT restricts what the user enters, not text set by the program, so the initial
        // text is cut separately below.
        SendDlgItemMessageA(dialog, kEdit, EM_LIMITTEXT, kMemoLimit, 0);
        const char* title = LocalSaveSummary().title;
        char caption[160];
        // The precision of %.*s counts bytes, hence the conversion from characters. 45 double-byte
        // characters make 90 bytes, which fits the caption with its prefix.
        std::snprintf(caption, sizeof caption, "No.%02u - %.*s", static_cast<unsigned>(request->slot),
                      static_cast<int>(CharacterPrefix(title, kTitleCharacters)), title);
        SetWindowTextA(dialog, caption);
        char text[kMemoLimit + 1] = {};
        // The buffer is zeroed and one byte longer than the limit, so even a full 64-byte memo
        // stays terminated.
        std::memcpy(text, request->text, SaveText_CutLength(request->text, kMemoLimit));
        SetDlgItemTextA(dialog, kEdit, text);
        SetFocus(GetDlgItem(dialog, kEdit));
        // FALSE tells the dialog manager to leave the focus where it was just set.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* request = reinterpret_cast<SSaveMemoRequest*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
            // Twice the limit plus two leaves room for 64 double-byte characters, so the cut to 64
            // bytes is made here at a character boundary.
            char text[kMemoLimit * 2 + 2] = {};
            GetDlgItemTextA(dialog, kEdit, text, sizeof text);
            const std::size_t n = SaveText_CutLength(text, kMemoLimit);
            std::memcpy(request->text, text, n);
            // With n at most 64 the terminator lands at index 64 at the latest, which is why the
            // request's buffer needs 65 bytes. Cancel leaves that buffer unchanged.
            request->text[n] = '\0';
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

HRESULT SaveMemoDialog_Run(HWND owner, SSaveMemoRequest* request) {
    if (!request || !request->text) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    RegisterMemoTemplate();
    const INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplate), owner, &SaveMemoDialog_Proc,
                                      reinterpret_cast<LPARAM>(request));
    if (r == IDOK) return S_OK;
    if (r == IDCANCEL) return kHrCancelled;
    // Reached when DialogBoxParamA could not run the dialog, as it then returns neither button id.
    return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
}
