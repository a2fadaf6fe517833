/*
 * Reads the tray's layout from an archive entry into the global g_TrayLayout. The loader fills a
 * local copy in strict stream order: slot pairs, tray position and insets, frame, hover margins,
 * two window descriptions, then the button records. Only a complete read replaces the global; bad
 * data found on the way resets it to its defaults, while an entry that fails to load leaves it as
 * it was.
 */
#include "Common/UserInterface/SystemTrayLayout.h"

#include "Common/ScenarioControl/CdReader3.h"
#include "Lib/app/CheckedInt.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

STrayLayout g_TrayLayout;

namespace {

constexpr std::int32_t kEndOfPairs = -1;

std::int32_t Next(CCdReader31& c) { return static_cast<std::int32_t>(c.ReadNext()); }

void ReadRect(CCdReader31& c, RECT& r) {
    r.left = Next(c);
    r.top = Next(c);
    r.right = Next(c);
    r.bottom = Next(c);
}

}  // namespace

HRESULT SystemTray_LoadLayout() {
    CCdReader3Factor file;
    const HRESULT hr = LoadArchiveEntry(file, "TrayWnd.rcinfo.cd3", "tq5810.bin");
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    CCdReader31 c;
    c.Attach(&file);
    STrayLayout layout;
    layout.buttonCount = c.ReadNextWord();
    int pairs = 0;
    for (;;) {
        // The end marker counts only in the function position, so an enable bit of -1 does not
        // stop the loop: 3, 0, 5, -1, -1 gives the pairs (3, 0) and (5, -1).
        const std::int32_t function = Next(c);
        if (function == kEndOfPairs || c.DataLeft() == 0) break;
        const std::int32_t enable = Next(c);
        // A function index names one of the eight button records.
        if (pairs >= kTrayButtons || function < 0 || function >= kTrayButtons) {
            g_TrayLayout = STrayLayout{};
            return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        }
        layout.function[pairs] = function;
        layout.enableBit[pairs] = enable;
        ++pairs;
    }
    // A count that does not match its pairs would leave a tray without position or buttons.
    if (pairs != layout.buttonCount) {
        g_TrayLayout = STrayLayout{};
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    }
    // Twelve four-byte numbers (position, insets, frame, margins) and both window descriptions are
    // measured together, before the first of them is read.
    constexpr std::size_t kFixedBytes = 12 * 4 + 2 * kRcLayoutBytes;
    if (c.DataLeft() < kFixedBytes) {
        g_TrayLayout = STrayLayout{};
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    }
    layout.trayX = Next(c);
    layout.trayY = Next(c);
    layout.insetX = Next(c);
    layout.insetY = Next(c);
    ReadRect(c, layout.frame);
    RECT margins;
    ReadRect(c, margins);
    const RECT& f = layout.frame;
    RECT& h = layout.hover;
    // Margins are added to all four edges, so growing the frame outwards takes negative left and
    // top values: left 100 with margin -10 gives 90. A sum that overflows rejects the file.
    if (!CheckedAdd(f.left, margins.left, &h.left) || !CheckedAdd(f.top, margins.top, &h.top) ||
        !CheckedAdd(f.right, margins.right, &h.right) || !CheckedAdd(f.bottom, margins.bottom, &h.bottom)) {
        g_TrayLayout = STrayLayout{};
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    }
    ReadRcLayout(c, layout.outer);
    ReadRcLayout(c, layout.inner);
    for (STrayButtonRecord& b : layout.buttons) {
        if (c.DataLeft() < 13 * 4) {
            g_TrayLayout = STrayLayout{};
            return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        }
        b.x = Next(c);
        b.y = Next(c);
        b.width = Next(c);
        b.height = Next(c);
        b.drawX = Next(c);
        b.drawY = Next(c);
        b.cellWidth = Next(c);
        b.cellHeight = Next(c);
        ReadRcPointList(c, b.cells, 4);
        b.flag = Next(c);
        if (b.flag != 0) {
            if (c.DataLeft() < 32) {
                g_TrayLayout = STrayLayout{};
                return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
            }
            ReadRcPointList(c, b.cells + 4, 4);
        } else {
            // Without checked looks of its own a button repeats the plain ones, so cell 5
            // (checked, selected) equals cell 1.
            for (int i = 0; i < 4; ++i) b.cells[4 + i] = b.cells[i];
        }
    }
    g_TrayLayout = layout;
    return S_OK;
}
