/*
 * Runs the start-up dialog in which the player picks device type, screen mode, colour depth,
 * filter and 3D options. WM_INITDIALOG enumerates the adapters through Direct3D, copies the stored
 * choices into CBootSetting and fills the lists, each of which depends on the ones before it. A
 * list change updates that working state, refills the dependent lists and tests the combination
 * again. The setting block is written only when OK passes the test, so cancelling leaves it
 * untouched. When the dialog is switched off, the same path runs with an OK sent by the code
 * itself.
 */
#include "Common/SystemOption/SettingDialog/BootSettingDialog.h"

#include <commctrl.h>

#include <cstring>
#include <string>

#include "Common/DirectGraphics/DeviceNames.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SystemOption/SettingDialog/SettingDialog.h"
#include "Common/SystemOption/SettingDialog/SettingWork.h"
#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

namespace {

constexpr int kTemplate = 205;
// These ids tie the template, the help table and the message handling together, so a change here
// reaches all three.
constexpr int kAdapter = 1286, kAdapterLabel = 1073, kDeviceType = 1294, kDisplayMode = 1287, kColour = 1288;
constexpr int kFilter = 1295, kTnL = 1188, kMipmap = 1191, kPixelShader = 1189, kVSync = 1291, kVertexShader = 1190;
constexpr int kIgnoreLimits = 1290, kDontShow = 1292, kSettings = 1289, kPicture = 1307, kNote = 1305;
constexpr char kDialogName[] = "起動設定";
constexpr char kNoEntry[] = "（選択できません）";

// Each row holds a control, its label and the tip text; a label of 0 means that only the control
// gets the tip.
const SettingHelpItem kHelp[] = {
    {kAdapter, kAdapterLabel, "ゲームを表示するディスプレイアダプタです。"},
    {kDeviceType, 0, "HAL はハードウェアで、REF はソフトウェアで描画します。"},
    {kDisplayMode, 0, "ウィンドウで遊ぶか、フルスクリーンで遊ぶときの画面の形式です。"},
    {kColour, 0, "描画に使う色数です。"},
    {kFilter, 0, "画像を拡大・縮小するときのフィルタです。"},
    {kTnL, 0, "頂点の座標変換をハードウェアで行います。"},
    {kPixelShader, 0, "ピクセルシェーダを使います。"},
    {kVertexShader, 0, "頂点シェーダを使います。"},
    {kMipmap, 0, "ミップマップを使います。"},
    {kVSync, 0, "画面の更新を垂直同期に合わせます。"},
    {kIgnoreLimits, 0, "デバイスの制限を無視して起動します。"},
    {kDontShow, 0, "チェックすると、次回からこの画面を表示しません。"},
};

// Null until InitDialog has stored the pointer. Windows sends some messages, such as WM_SETFONT,
// before WM_INITDIALOG, so the caller has to allow for that.
CBootSetting* StateOf(HWND dialog) { return reinterpret_cast<CBootSetting*>(GetWindowLongPtrA(dialog, GWLP_USERDATA)); }

// 1 and 2 are the item data of the "HAL" and "REF" entries. Any value but 2 counts as HAL,
// including the 0 left by an empty list.
D3DDEVTYPE TypeOf(int deviceType) { return deviceType == 2 ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL; }

CDeviceInfo* AdapterOf(CBootSetting& s) {
    // The sign is tested before the cast, because -1 as a DWORD would be a huge index. An index
    // out of range gives null, which callers treat as no device.
    return s.adapter >= 0 && static_cast<DWORD>(s.adapter) < s.devices.GetCount()
               ? s.devices.GetAdapter(static_cast<DWORD>(s.adapter))
               : nullptr;
}

void AddEntry(HWND combo, const char* text, LPARAM data) {
    const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The value travels as item data, so the rest of the code never depends on an entry's
    // position. A negative answer from CB_ADDSTRING means the entry was not added.
    if (at >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
}

// Selects the entry whose data is `value`, else the first; answers the selected entry's data and
// whether `value` was listed.
bool SelectValue(HWND combo, int* value) {
    const int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == *value) {
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return true;
        }
    // An empty list gets no selection (-1) and the value 0. Otherwise a value that is not listed
    // is replaced by the first entry's data, so the state matches what the list shows.
    SendMessageA(combo, CB_SETCURSEL, n > 0 ? 0 : static_cast<WPARAM>(-1), 0);
    *value = n > 0 ? static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, 0, 0)) : 0;
    return false;
}

// No choice at all: one entry that cannot be chosen, data 0.
void NothingToChoose(HWND combo) {
    // The caller has emptied the list and must enable it again before a later refill, as FillLists
    // does. For the colour depth, the data 0 also makes Validates refuse.
    AddEntry(combo, kNoEntry, 0);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    EnableWindow(combo, FALSE);
}

int SelectedData(HWND dialog, int id) {
    const LRESULT at = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers -1 when nothing is selected, which becomes 0 here.
    return at < 0 ? 0 : static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// The lists from `level` on (1 device type, 2 display mode, 3 colour depth, 4 texture filter),
// each keeping its current value when it is still listed. False when a stored value was not found.
bool FillLists(HWND dialog, CBootSetting& s, int level) {
    // Results are joined with &=, which does not short-circuit, so each list gets its selection
    // even after an earlier one missed its value.
    bool found = true;
    CDeviceInfo* info = AdapterOf(s);
    HWND types = GetDlgItem(dialog, kDeviceType), modes = GetDlgItem(dialog, kDisplayMode);
    HWND colours = GetDlgItem(dialog, kColour), filters = GetDlgItem(dialog, kFilter);
    if (level <= 1) {
        SendMessageA(types, CB_RESETCONTENT, 0, 0);
        if (info && info->IsHalUsable()) AddEntry(types, "HAL", 1);
        if (info && info->IsRefUsable()) AddEntry(types, "REF", 2);
        found &= SelectValue(types, &s.deviceType);
    }
    // Read after the type list is settled, since SelectValue may just have changed s.deviceType;
    // the lists below depend on it.
    const D3DDEVTYPE type = TypeOf(s.deviceType);
    if (level <= 2) {
        SendMessageA(modes, CB_RESETCONTENT, 0, 0);
        // Data 0 stands for window mode. It cannot clash with the full-screen entries, whose data
        // is a D3DFORMAT, where 0 is D3DFMT_UNKNOWN.
        if (!s.block->windowModeHidden) AddEntry(modes, "ウィンドウ", 0);
        if (const auto* formats = info ? info->GetFormatList(type) : nullptr)
            for (const CDeviceModeInfo& m : *formats)
                AddEntry(modes, (std::string("フルスクリーン ") + GetD3DFormatName(m.GetDisplayFormat())).c_str(),
                         static_cast<LPARAM>(m.GetDisplayFormat()));
        found &= SelectValue(modes, &s.displayMode);
    }
    if (level <= 3) {
        SendMessageA(colours, CB_RESETCONTENT, 0, 0);
        EnableWindow(colours, TRUE);
        // Window mode has no format of its own, so the adapter's current display format decides
        // which colour depths are offered.
        const D3DFORMAT display = s.displayMode == 0 && info ? info->GetCurrentDisplayFormat() : static_cast<D3DFORMAT>(s.displayMode);
        const int index = info ? info->FindFormatIndex(type, display) : -1;
        const CDeviceModeInfo* entry = index >= 0 ? info->GetFormatEntry(type, static_cast<DWORD>(index)) : nullptr;
        if (entry)
            for (DWORD i = 0; i < entry->GetTextureFormatCount(); ++i)
                if (const D3DFORMAT* f = entry->GetTextureFormat(i)) AddEntry(colours, GetD3DFormatName(*f), static_cast<LPARAM>(*f));
        if (!entry || entry->GetTextureFormatCount() == 0) {
            NothingToChoose(colours);
            // With nothing to offer, a stored 0 counts as found; any other stored value is a miss
            // and is dropped.
            found &= s.colourDepth == 0;
            s.colourDepth = 0;
        } else {
            found &= SelectValue(colours, &s.colourDepth);
        }
    }
    // Refilled at every level, because the filters depend on the adapter and the device type.
    // Without an adapter the loop adds nothing and the list ends up disabled.
    SendMessageA(filters, CB_RESETCONTENT, 0, 0);
    EnableWindow(filters, TRUE);
    for (int i = 0; i <= 6 && info; ++i)
        if (type == D3DDEVTYPE_HAL ? info->IsHalFilterSupported(i) : info->IsRefFilterSupported(i)) AddEntry(filters, GetFilterNameJ(i), i);
    if (SendMessageA(filters, CB_GETCOUNT, 0, 0) == 0) {
        NothingToChoose(filters);
        s.textureFilter = 0;
        found = false;
    } else {
        found &= SelectValue(filters, &s.textureFilter);
    }
    return found;
}

// The option boxes the device type cannot use are disabled and cleared.
void UpdateTypeOptions(HWND dialog, CBootSetting& s) {
    const CDeviceInfo* info = AdapterOf(s);
    const D3DDEVTYPE type = TypeOf(s.deviceType);
    // The order must match ids below. Each test starts with info, so a missing adapter switches
    // all four boxes off.
    const bool allowed[] = {info && type == D3DDEVTYPE_HAL && info->HasHardwareTnL(), info && info->IsPixelShaderOk(type),
                            info && info->IsVertexShaderOk(type), info && info->CanMipmap(type)};
    const int ids[] = {kTnL, kPixelShader, kVertexShader, kMipmap};
    for (int i = 0; i < 4; ++i) {
        EnableWindow(GetDlgItem(dialog, ids[i]), allowed[i]);
        // Clearing matters because OnOk reads the boxes even when they are disabled. A cleared
        // tick does not come back: going from HAL to REF and back leaves hardware T&L unticked.
        if (!allowed[i]) SetDlgItemCheck(dialog, ids[i], false);
    }
}

// Asks Direct3D whether the current choice can run. It serves twice: OnListChange enables the OK
// button with it, and OnOk uses it as the last gate, which also covers the OK sent without user
// input.
bool Validates(CBootSetting& s) {
    if (s.colourDepth == 0 || !s.d3d) return false;
    const CDeviceInfo* info = AdapterOf(s);
    if (!info) return false;
    const UINT adapter = static_cast<UINT>(info->GetAdapterOrdinal());
    const bool window = s.displayMode == 0;
    D3DFORMAT display = static_cast<D3DFORMAT>(s.displayMode);
    // The 0 kept for window mode is no real format, so the desktop's current one is fetched. The
    // back buffer then goes in as D3DFMT_UNKNOWN, which Direct3D 9 accepts for windowed use only.
    if (window) {
        D3DDISPLAYMODE current{};
        if (FAILED(s.d3d->GetAdapterDisplayMode(adapter, &current))) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
        display = current.Format;
    }
    // The display mode is what goes in as the back-buffer format; the colour depth is not asked.
    return s.d3d->CheckDeviceType(adapter, TypeOf(s.deviceType), display, window ? D3DFMT_UNKNOWN : static_cast<D3DFORMAT>(s.displayMode),
                                  window ? TRUE : FALSE) == S_OK;
}

bool InitDialog(HWND dialog, CBootSetting& s) {
    // Stored first, so that WM_DESTROY can still find and destroy the tool tip window if a later
    // step fails.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
    s.dialog = dialog;
    CenterWindowOnParent(dialog);
    if (s.picture) SendDlgItemMessageA(dialog, kPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(s.picture));
    // The box is hidden but still used: it is loaded from the block below and read back in OnOk,
    // which carries the stored vSync choice through unchanged.
    ShowWindow(GetDlgItem(dialog, kVSync), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, kNote), SW_HIDE);
    // The player cannot change the adapter; it comes from the stored identifier, or is the first
    // one when that is unknown.
    EnableWindow(GetDlgItem(dialog, kAdapter), FALSE);
    EnableWindow(GetDlgItem(dialog, kAdapterLabel), FALSE);
    s.tip = CreateToolTipWindow(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), dialog);
    if (s.tip)
        for (const SettingHelpItem& h : kHelp) {
            AddToolTip(s.tip, GetDlgItem(dialog, h.control), h.text);
            if (h.label > 0) AddToolTip(s.tip, GetDlgItem(dialog, h.label), h.text);
        }
    if (!s.block || !s.d3d) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const BootSettingBlock& b = *s.block;
    const HRESULT hr = s.devices.Enumerate(s.d3d, b.enumWords[0], b.enumWords[1], b.enumWords[2], b.enumWords[3], s.capsFilter,
                                           s.capsUser);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return false;
    }
    if (s.devices.GetCount() == 0) {
        Trace(TQ_HERE, kLogError, "error");
        MsgBox(dialog, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND, nullptr,
               "使用できる 3D デバイスが見つかりませんでした。\nプログラムを終了します。");
        return false;
    }
    // Choices are edited in s and not in the block, which keeps the stored settings intact until
    // OnOk.
    s.adapter = 0;
    s.deviceType = b.deviceType;
    s.displayMode = b.displayMode;
    s.colourDepth = b.colourDepth;
    s.textureFilter = b.textureFilter;
    HWND adapters = GetDlgItem(dialog, kAdapter);
    for (DWORD i = 0; i < s.devices.GetCount(); ++i) {
        D3DADAPTER_IDENTIFIER9 id{};
        CDeviceInfo* info = s.devices.GetAdapter(i);
        if (!info || FAILED(s.d3d->GetAdapterIdentifier(static_cast<UINT>(info->GetAdapterOrdinal()), 0, &id))) {
            Trace(TQ_HERE, kLogError, "error");
            break;
        }
        // The data is the index into s.devices, the same number that s.adapter holds.
        AddEntry(adapters, id.Description, static_cast<LPARAM>(i));
    }
    SendMessageA(adapters, CB_SETCURSEL, 0, 0);
    bool found = false;
    // The adapter is recognised by its identifier and not by its position, so a changed order of
    // adapters does not select the wrong one. This must precede FillLists, which reads s.adapter.
    if (CDeviceInfo* known = s.devices.FindByIdentifier(b.deviceIdentifier)) {
        for (DWORD i = 0; i < s.devices.GetCount(); ++i)
            if (s.devices.GetAdapter(i) == known) s.adapter = static_cast<int>(i);
        SendMessageA(adapters, CB_SETCURSEL, static_cast<WPARAM>(s.adapter), 0);
        found = true;
    }
    found &= FillLists(dialog, s, 1);
    SetDlgItemCheck(dialog, kTnL, b.hardwareTnL != 0);
    SetDlgItemCheck(dialog, kVSync, b.vSync != 0);
    SetDlgItemCheck(dialog, kPixelShader, b.pixelShader != 0);
    SetDlgItemCheck(dialog, kVertexShader, b.vertexShader != 0);
    SetDlgItemCheck(dialog, kMipmap, b.mipMap != 0);
    // Comes after the ticks are loaded, so that stored options the device cannot use are cleared
    // again.
    UpdateTypeOptions(dialog, s);
    Trace(TQ_HERE, kLogInfo, found ? "前回の設定が見つかりました。" : "新しい設定を選びました。");
    SetWindowTextA(dialog, (std::string(g_AppStrings[0]) + " - " + kDialogName).c_str());
    // Remembers whether the dialog was meant to appear. The window procedure sends OK by itself
    // when it was not, and OnOk then leaves the stored flag alone.
    s.shown = g_GameSystemInf.IsBootDialogOn();
    SetDlgItemCheck(dialog, kDontShow, !s.shown);
    return true;
}

void OnOk(HWND dialog, CBootSetting& s) {
    if (!Validates(s)) {
        MsgBox(dialog, MB_OK | MB_ICONWARNING, nullptr, "選択した画面モードでは起動できません。\n別の設定を選んでください。");
        // Switching the dialog back on makes the next start show it. EndDialog is not reached, so
        // even a start without the dialog now stays open for another choice.
        g_GameSystemInf.SetBootDialogOn(true);
        return;
    }
    const CDeviceInfo* info = AdapterOf(s);
    if (!info) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    // The block is known to be non-null here, because InitDialog fails without one and the dialog
    // then closes.
    BootSettingBlock& b = *s.block;
    b.adapter = info->GetAdapterOrdinal();
    b.deviceType = SelectedData(dialog, kDeviceType);
    b.displayMode = SelectedData(dialog, kDisplayMode);
    b.colourDepth = SelectedData(dialog, kColour);
    b.textureFilter = SelectedData(dialog, kFilter);
    b.hardwareTnL = IsDlgItemChecked(dialog, kTnL);
    b.vSync = IsDlgItemChecked(dialog, kVSync);
    b.pixelShader = IsDlgItemChecked(dialog, kPixelShader);
    b.vertexShader = IsDlgItemChecked(dialog, kVertexShader);
    b.mipMap = IsDlgItemChecked(dialog, kMipmap);
    // Saved so that the next InitDialog can find the same adapter with FindByIdentifier.
    b.deviceIdentifier = info->GetIdentifier().DeviceIdentifier;
    if (s.windowCentre) {
        WINDOWPLACEMENT placement{};
        // GetWindowPlacement needs the length filled in beforehand.
        placement.length = sizeof placement;
        GetWindowPlacement(dialog, &placement);
        const RECT& r = placement.rcNormalPosition;
        // Sizes are rounded up to even before halving: left 100 and right 401 give 301, then 302,
        // and a centre of 100 + 151 = 251.
        const int width = (r.right - r.left + 1) & ~1, height = (r.bottom - r.top + 1) & ~1;
        s.windowCentre[0] = r.left + width / 2;
        s.windowCentre[1] = r.top + height / 2;
    }
    // After a start without the dialog the box is not read, so a flag set to true by a failed
    // attempt stays true.
    if (s.shown) g_GameSystemInf.SetBootDialogOn(!IsDlgItemChecked(dialog, kDontShow));
    EndDialog(dialog, IDOK);
}

void OnListChange(HWND dialog, CBootSetting& s, int id) {
    const int value = SelectedData(dialog, id);
    // The level names the first list to refill, one below the list that changed: a new device type
    // refills from the display modes (2), and a new filter (5) refills nothing.
    int level = 1;
    switch (id) {
    case kAdapter: s.adapter = value; level = 1; break;
    case kDeviceType: s.deviceType = value; level = 2; break;
    case kDisplayMode: s.displayMode = value; level = 3; break;
    case kColour: s.colourDepth = value; level = 4; break;
    default: s.textureFilter = value; level = 5; break;
    }
    if (level <= 4) FillLists(dialog, s, level);
    // The option boxes depend only on the adapter and the device type, so changes further down
    // leave the ticks alone.
    if (level <= 2) UpdateTypeOptions(dialog, s);
    EnableWindow(GetDlgItem(dialog, IDOK), Validates(s));
}

}  // namespace

INT_PTR BootSettingDialog_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* s = reinterpret_cast<CBootSetting*>(lParam);
        if (!s || !InitDialog(dialog, *s)) {
            // Ending the dialog during WM_INITDIALOG closes it before it is shown.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // SendMessageA runs OnOk at once, still inside WM_INITDIALOG. On success the window never
        // appears; on failure the player gets the message and then the dialog.
        if (!s->shown) SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return TRUE;
    }
    CBootSetting* s = StateOf(dialog);
    switch (message) {
    case WM_DESTROY:
        if (s && s->tip) {
            DestroyWindow(s->tip);
            s->tip = nullptr;
        }
        return FALSE;
    case WM_COMMAND: {
        if (!s) {
            Trace(TQ_HERE, kLogError, "error");
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case IDOK: OnOk(dialog, *s); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kSettings: SettingsDialog_RunFromWindow(dialog, nullptr, nullptr, true, true); return TRUE;
        case kAdapter:
        case kDeviceType:
        case kDisplayMode:
        case kColour:
        case kFilter:
            // Selections made by code through CB_SETCURSEL do not raise CBN_SELCHANGE, so
            // refilling the lists does not call this again. Other combo box notifications are
            // accepted and ignored.
            if (code == CBN_SELCHANGE) OnListChange(dialog, *s, id);
            return TRUE;
        default: return FALSE;
        }
    }
    default: return FALSE;
    }
}

// Checks the device against a table of requirements and logs a line for each one missed. Only rows
// marked fatal make the answer false: a texture width limit of 512 fails, while a single blend
// stage is merely logged.
bool BootSetting_CheckCaps(const D3DCAPS9& caps) {
    struct Requirement {
        bool met;
        const char* line;
        const char* extra;
        bool fatal;
    };
    const Requirement rows[] = {
        {(caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0, "no support : D3DPMISCCAPS_BLENDOP", nullptr, true},
        {caps.MaxTextureWidth >= 1024, "no support : MaxTextureWidth 1024", nullptr, true},
        {caps.MaxTextureHeight >= 1024, "no support : MaxTextureHeight 1024", nullptr, true},
        {caps.MaxTextureBlendStages >= 2, "no support : MaxTextureBlendStages 2", nullptr, false},
        {caps.MaxStreams >= 1, "no support : MaxStreams 1",
         "ディスプレイアダプタのドライバが DirectX9 に対応していない可能性があります。", true},
        {caps.MaxStreamStride >= 128, "no support : MaxStreamStride 128", nullptr, false},
        {caps.NumSimultaneousRTs >= 1, "no support : NumSimultaneousRTs 1", nullptr, true},
        {(caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES) != 0,
         "no support : D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES", nullptr, false},
    };
    bool ok = true;
    for (const Requirement& r : rows) {
        // The loop does not stop at the first fatal row, so the log lists all shortfalls together.
        if (r.met) continue;
        Trace(TQ_HERE, kLogWarning, "%s", r.line);
        if (r.extra) Trace(TQ_HERE, kLogWarning, "%s", r.extra);
        ok &= !r.fatal;
    }
    return ok;
}

void RegisterBootSettingTemplate() {
    using Item = tqwin::DialogItemTemplate;
    constexpr DWORD kV = WS_VISIBLE, kT = WS_VISIBLE | WS_TABSTOP;
    // CBS_DROPDOWNLIST allows picking but no typing, so a selection is an entry with item data.
    // The heights given to these boxes include the opened list.
    constexpr DWORD kDrop = kT | CBS_DROPDOWNLIST | WS_VSCROLL;
    // Shared shape of the option boxes; only text, id and position differ. In button texts "&&"
    // shows as one ampersand, since a single one marks a shortcut key.
    const auto check = [](const char* text, int id, short x, short y) {
        return Item{WC_BUTTONA, text, id, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, 92, 10};
    };
    tqwin::RegisterDialogTemplate(
        {kTemplate, kDialogName, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 300, 200,
         {
             {WC_STATICA, "", kPicture, kV | SS_BITMAP | SS_SUNKEN, 5, 5, 90, 150},
             {WC_STATICA, "アダプタ", kAdapterLabel, kV, 102, 5, 60, 8},
             {WC_COMBOBOXA, "", kAdapter, kDrop | WS_GROUP, 102, 15, 193, 60},
             {WC_STATICA, "デバイス", -1, kV, 102, 33, 50, 8},
             {WC_COMBOBOXA, "", kDeviceType, kDrop, 102, 43, 56, 60},
             {WC_STATICA, "画面モード", -1, kV, 164, 33, 60, 8},
             {WC_COMBOBOXA, "", kDisplayMode, kDrop, 164, 43, 131, 80},
             {WC_STATICA, "色数", -1, kV, 102, 61, 50, 8},
             {WC_COMBOBOXA, "", kColour, kDrop, 102, 71, 94, 60},
             {WC_STATICA, "テクスチャフィルタ", -1, kV, 202, 61, 80, 8},
             {WC_COMBOBOXA, "", kFilter, kDrop, 202, 71, 93, 80},
             {WC_BUTTONA, "3D オプション", -1, kV | BS_GROUPBOX | WS_GROUP, 102, 89, 193, 58},
             check("ハードウェア T&&L", kTnL, 108, 101),
             check("ミップマップ", kMipmap, 200, 101),
             check("ピクセルシェーダ", kPixelShader, 108, 114),
             check("頂点シェーダ", kVertexShader, 200, 114),
             check("垂直同期", kVSync, 200, 127),
             check("デバイスの制限を無視", kIgnoreLimits, 108, 127),
             {WC_STATICA, "設定はゲームの中でも変えられます。", kNote, kV, 102, 150, 193, 8},
             {WC_BUTTONA, "次回から表示しない", kDontShow, kT | BS_AUTOCHECKBOX, 5, 162, 120, 10},
             {WC_STATICA, "", -1, kV | SS_ETCHEDHORZ, 5, 176, 290, 1},
             {WC_BUTTONA, "ゲームの設定...", kSettings, kT | BS_PUSHBUTTON, 5, 181, 64, 14},
             {WC_BUTTONA, "ゲームを始める", IDOK, kT | BS_DEFPUSHBUTTON, 165, 181, 68, 14},
             {WC_BUTTONA, "終了", IDCANCEL, kT | BS_PUSHBUTTON, 239, 181, 56, 14},
         }});
}

// Registers the template first, under the id that DialogBoxParamA is then given. The call is
// modal, so state is needed only until it returns. IDOK means the block was written; IDCANCEL
// covers both the player's cancel and a failed set-up.
INT_PTR BootSettingDialog_Run(HINSTANCE instance, HWND owner, CBootSetting* state) {
    RegisterBootSettingTemplate();
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(kTemplate), owner, &BootSettingDialog_Proc, reinterpret_cast<LPARAM>(state));
}
