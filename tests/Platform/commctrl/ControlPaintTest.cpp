/*
 * Opens a dialog from a template registered in memory and paints its controls into pixel buffers
 * and device contexts. Run queues a script and starts the modal dialog; the script works on the
 * live controls, and the dialog is closed after it. Owner-draw requests reach the dialog
 * procedure, which records them through a global pointer into the fixture, so the tests can check
 * them once the dialog is gone. SetUp has to fill in that pointer and the red brush before a
 * dialog opens, because the procedure uses them without a check.
 */
#include <commctrl.h>
#include <dlgdriver.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/gdi/GdiObjects.h"

namespace {

constexpr int kTemplate = 9002;
constexpr int kRows = 200, kPicture = 201, kRed = 202, kEdit = 203, kPlain = 204, kReport = 205, kBitmap = 206, kKeepSize = 207;

// A copy of the plain values from a WM_DRAWITEM record. The record itself is only good during the
// message, while the checks run after the dialog has closed.
struct Drawn {
    UINT type, id, item, state;
    RECT rect;
    ULONG_PTR data;
};
// Points at the running test's drawn_ and is valid from SetUp to TearDown.
std::vector<Drawn>* g_drawn = nullptr;
HBRUSH g_red = nullptr;

INT_PTR CALLBACK PaintProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        for (const char* s : {"一行目", "二行目", "三行目"}) {
            // LB_ADDSTRING returns the new index, and the row's data is 40 plus that index. A
            // request for row 2 must therefore carry 42.
            const LRESULT at = SendDlgItemMessageA(dialog, kRows, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            SendDlgItemMessageA(dialog, kRows, LB_SETITEMDATA, static_cast<WPARAM>(at), 40 + at);
        }
        // In a list with rows of fixed height this sets the height of all rows, so their tops lie
        // at 0, 16 and 32.
        SendDlgItemMessageA(dialog, kRows, LB_SETITEMHEIGHT, 0, 16);
        SendDlgItemMessageA(dialog, kRows, LB_SETCURSEL, 1, 0);
        return TRUE;
    case WM_DRAWITEM: {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        g_drawn->push_back({d->CtlType, d->CtlID, d->itemID, d->itemState, d->rcItem, d->itemData});
        // Just list rows have a string to fetch; the owner-drawn static is recorded and left
        // unpainted.
        if (d->CtlType == ODT_LISTBOX) {
            // LB_GETTEXT takes no buffer size, so the row texts have to fit in 32 bytes with their
            // terminator.
            char text[32] = {};
            SendMessageA(d->hwndItem, LB_GETTEXT, d->itemID, reinterpret_cast<LPARAM>(text));
            RECT r = d->rcItem;
            SetBkMode(d->hDC, TRANSPARENT);
            DrawTextA(d->hDC, text, -1, &r, DT_SINGLELINE | DT_VCENTER);
        }
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        // FALSE leaves the control with its default colours. For the one red control the returned
        // brush is the background, and the text colour is set on the device context.
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != kRed) return FALSE;
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 0));
        return reinterpret_cast<INT_PTR>(g_red);
    default: return FALSE;
    }
}

class ControlPaint : public ::testing::Test {
protected:
    void SetUp() override {
        constexpr DWORD kV = WS_VISIBLE;
        // Positions and sizes are dialog units, not pixels: the 40 units of kKeepSize come out as
        // 60 pixels in the bitmap test.
        tqwin::RegisterDialogTemplate(
            {kTemplate, "描画", WS_POPUP | WS_CAPTION, 200, 120,
             {
                 {WC_LISTBOXA, "", kRows, kV | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY, 10, 10, 80, 40},
                 {WC_STATICA, "", kPicture, kV | SS_OWNERDRAW, 100, 10, 40, 40},
                 {WC_STATICA, "赤", kRed, kV, 100, 60, 40, 8},
                 {WC_EDITA, "", kEdit, kV | WS_TABSTOP, 10, 60, 80, 12},
                 {WC_STATICA, "plain", kPlain, kV, 100, 80, 40, 8},
                 {WC_LISTVIEWA, "", kReport, kV | LVS_REPORT, 10, 80, 80, 30},
                 {WC_STATICA, "", kBitmap, kV | SS_BITMAP | SS_SUNKEN, 150, 10, 40, 40},
                 {WC_STATICA, "", kKeepSize, kV | SS_BITMAP | SS_REALSIZECONTROL, 150, 60, 40, 40},
             }});
        g_drawn = &drawn_;
        g_red = CreateSolidBrush(RGB(255, 0, 0));
    }
    void TearDown() override {
        // Drops scripts that were never run, so that they cannot start in the next test's dialog.
        tqwin::ClearDialogScripts();
        DeleteObject(g_red);
        g_drawn = nullptr;
    }
    // EndDialog is added after each script, because the modal call would otherwise not return.
    // Since it returns after the script has run, scripts may capture a test's locals by reference.
    void Run(std::function<void(HWND)> script) {
        tqwin::PushDialogScript([script](HWND d) {
            script(d);
            EndDialog(d, IDOK);
        });
        DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, PaintProc, 0);
    }
    std::vector<Drawn> drawn_;
};

TEST_F(ControlPaint, OwnerDrawnRowsAreDrawnByTheDialogIntoTheDc) {
    // The buffer starts black, which counts as dark below. The check of pixel 0 at the end shows
    // that the background was filled.
    std::vector<DWORD> pixels(120 * 40, 0xFF000000u);
    Run([&](HWND d) {
        HWND rows = GetDlgItem(d, kRows);
        EXPECT_TRUE(tqwin::IsOwnerDrawn(rows));
        EXPECT_FALSE(tqwin::IsOwnerDrawn(GetDlgItem(d, kPlain)));
        // The second argument is the row length in bytes: 120 pixels of four bytes each.
        HDC dc = tqgdi::CreateSurfaceDC(pixels.data(), 120 * 4, 120, 40, tqgdi::PixelLayout::Argb32);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        // Two and a half rows fit: the third is drawn, clipped by the image.
        EXPECT_TRUE(tqwin::PaintOwnerDrawn(rows, dc, 120, 40, true));
        tqgdi::DeleteSurfaceDC(dc);
    });
    ASSERT_EQ(drawn_.size(), 3u);
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(drawn_[i].type, static_cast<UINT>(ODT_LISTBOX));
        EXPECT_EQ(drawn_[i].id, static_cast<UINT>(kRows));
        EXPECT_EQ(drawn_[i].item, i);
        EXPECT_EQ(drawn_[i].rect.top, static_cast<LONG>(16 * i));
        EXPECT_EQ(drawn_[i].rect.right, 120);
        EXPECT_EQ(drawn_[i].data, 40 + i);
    }
    EXPECT_EQ(drawn_[0].state, 0u);
    EXPECT_EQ(drawn_[1].state, static_cast<UINT>(ODS_SELECTED | ODS_FOCUS));
    // The list's window background first, then the text the dialog wrote in each row.
    int dark[3] = {0, 0, 0};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if ((pixels[static_cast<size_t>(y * 120 + x)] & 0xFFFFFF) < 0x808080) ++dark[std::min(2, y / 16)];
    EXPECT_GT(dark[0], 20);
    EXPECT_GT(dark[1], 20);
    // GetSysColor keeps red in the low byte and the buffer keeps it in the high one, so this
    // direct comparison relies on a colour with equal red and blue. The edge colours in the bitmap
    // test rely on the same.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, GetSysColor(COLOR_WINDOW));
}

TEST_F(ControlPaint, AnOwnerDrawnStaticIsOneItemOverTheWholeControl) {
    Run([&](HWND d) {
        HDC dc = CreateCompatibleDC(nullptr);
        // Must come before the painting, as the recorded state is expected to be ODS_DISABLED.
        EnableWindow(GetDlgItem(d, kPicture), FALSE);
        EXPECT_TRUE(tqwin::PaintOwnerDrawn(GetDlgItem(d, kPicture), dc, 60, 60, false));
        DeleteDC(dc);
    });
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].type, static_cast<UINT>(ODT_STATIC));
    EXPECT_EQ(drawn_[0].item, 0u);
    EXPECT_EQ(drawn_[0].state, static_cast<UINT>(ODS_DISABLED));
    EXPECT_EQ(drawn_[0].rect.right, 60);
    EXPECT_EQ(drawn_[0].rect.bottom, 60);
}

TEST_F(ControlPaint, ABitmapControlTakesItsBitmapsSizeAndShowsItInsideItsEdge) {
    auto red = std::make_shared<tqgdi::ImageObject>(false);
    red->width = 6;
    red->height = 4;
    // The bytes of a pixel are blue, green, red and alpha, so this is opaque red, 24 times.
    for (int i = 0; i < 6 * 4; ++i) red->pixels.insert(red->pixels.end(), {0, 0, 255, 255});
    HGDIOBJ bitmap = tqgdi::RegisterObject(red);
    std::vector<DWORD> pixels(8 * 6, 0);
    RECT sunken{}, kept{};
    Run([&](HWND d) {
        // Both controls get the same bitmap and neither takes it over: DeleteObject still succeeds
        // at the end, after the dialog is gone.
        SendDlgItemMessageA(d, kBitmap, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
        SendDlgItemMessageA(d, kKeepSize, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
        GetClientRect(GetDlgItem(d, kBitmap), &sunken);
        GetClientRect(GetDlgItem(d, kKeepSize), &kept);
        HDC dc = tqgdi::CreateSurfaceDC(pixels.data(), 8 * 4, 8, 6, tqgdi::PixelLayout::Argb32);
        EXPECT_TRUE(tqwin::PaintOwnerDrawn(GetDlgItem(d, kBitmap), dc, 8, 6, false));
        tqgdi::DeleteSurfaceDC(dc);
    });
    EXPECT_EQ(sunken.right, 8) << "the bitmap and a pixel of edge on each side";
    EXPECT_EQ(sunken.bottom, 6);
    EXPECT_EQ(kept.right, 60) << "SS_REALSIZECONTROL keeps the template's size";
    // The image is 8 by 6: the first pixel is the dark top left corner of the edge, the last one
    // the light bottom right corner.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(pixels[8 * 6 - 1] & 0xFFFFFF, GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(pixels[8 + 1] & 0xFFFFFF, 0xFF0000u) << "red from (1, 1)";
    EXPECT_EQ(pixels[8 * 4 + 6] & 0xFFFFFF, 0xFF0000u);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(ControlPaint, ColoursComeFromTheParentOrTheScheme) {
    tqwin::ControlColours red, edit, plain, dialog;
    Run([&](HWND d) {
        // The parent is asked while the dialog is open, and the answers are kept as values for the
        // checks afterwards.
        red = tqwin::QueryControlColours(GetDlgItem(d, kRed));
        edit = tqwin::QueryControlColours(GetDlgItem(d, kEdit));
        plain = tqwin::QueryControlColours(GetDlgItem(d, kPlain));
        dialog = tqwin::QueryControlColours(d);
    });
    EXPECT_TRUE(red.custom);
    EXPECT_EQ(red.background, RGB(255, 0, 0));
    EXPECT_EQ(red.text, RGB(255, 255, 0));
    // The dialog procedure does not handle the colour message for edits, so the scheme's window
    // colour applies. The plain label does reach it, but gets FALSE.
    EXPECT_FALSE(edit.custom);
    EXPECT_EQ(edit.background, GetSysColor(COLOR_WINDOW));
    EXPECT_FALSE(plain.custom);
    EXPECT_EQ(plain.background, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(plain.text, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_FALSE(dialog.custom);
}

TEST_F(ControlPaint, ListViewColumnsTheirWidthsAndOrder) {
    Run([&](HWND d) {
        HWND list = GetDlgItem(d, kReport);
        for (const char* caption : {"名前", "値", "型"}) {
            LVCOLUMNA c{LVCF_TEXT | LVCF_WIDTH, 0, 40, const_cast<char*>(caption), 0, 0};
            // Index 9 is past the end, so each column is appended and the captions keep the order
            // of the loop.
            SendMessageA(list, LVM_INSERTCOLUMNA, 9, reinterpret_cast<LPARAM>(&c));
        }
        char caption[16] = {};
        LVCOLUMNA get{LVCF_TEXT | LVCF_WIDTH, 0, 0, caption, sizeof caption, 0};
        EXPECT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&get)));
        EXPECT_STREQ(caption, "値");
        EXPECT_FALSE(SendMessageA(list, LVM_GETCOLUMNA, 3, reinterpret_cast<LPARAM>(&get)));
        EXPECT_TRUE(SendMessageA(list, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(90, 0)));
        EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0), 90);
        int order[3] = {};
        EXPECT_TRUE(SendMessageA(list, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
        EXPECT_EQ(order[2], 2);
        // The array lists column indexes from left to right, so moved shows column 2 first. The
        // broken one names column 0 twice and leaves out 2; it is refused and the order set before
        // it stays.
        int moved[3] = {2, 0, 1}, broken[3] = {0, 0, 1};
        EXPECT_TRUE(SendMessageA(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(moved)));
        EXPECT_FALSE(SendMessageA(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(broken)));
        // The count has to equal the number of columns; 2 is too few for three.
        EXPECT_FALSE(SendMessageA(list, LVM_GETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(order)));
        EXPECT_TRUE(SendMessageA(list, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
        EXPECT_EQ(order[0], 2);
        EXPECT_EQ(order[2], 1);
    });
}

}  // namespace
