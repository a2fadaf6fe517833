/*
 * Fills g_DestLayout from the archive entry by way of a local copy. The block must hold at least
 * 420 bytes: 28 for seven plain values and twice 196 for four points and a frame. A refused load
 * leaves g_DestLayout as it was.
 */
#include "Common/WindowControl/DestLayout.h"

#include "Common/ScenarioControl/CdReader3.h"
#include "Lib/app/CheckedInt.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

SDestLayout g_DestLayout;

namespace {
// 7 values, 4 points, a frame, 4 points, a frame.
constexpr std::size_t kLayoutBytes = 7 * 4 + 2 * (4 * 8 + kRcLayoutBytes);
}  // namespace

HRESULT Dest_LoadLayout() {
    CCdReader3Factor file;
    HRESULT hr = LoadArchiveEntry(file, "SelectionWnd.rcinfo.cd3", "wnd.arc");
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    CCdReader31 c;
    c.Attach(&file);
    // Read from the start of the data block. A short file would load as zeros; it is refused instead.
    if (c.DataLeft() < kLayoutBytes)
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    SDestLayout layout;
    layout.buttonWidth = static_cast<std::int32_t>(c.ReadNext());
    layout.buttonHeight = static_cast<std::int32_t>(c.ReadNext());
    // The two unused values must still be read, because the cursor moves on with each read and the
    // later fields would shift.
    layout.unused3 = static_cast<std::int32_t>(c.ReadNext());
    layout.verticalGap = static_cast<std::int32_t>(c.ReadNext());
    layout.unused5 = static_cast<std::int32_t>(c.ReadNext());
    layout.textOffsetX = static_cast<std::int32_t>(c.ReadNext());
    layout.textOffsetY = static_cast<std::int32_t>(c.ReadNext());
    ReadRcPointList(c, layout.frameAStates, 4);
    ReadRcLayout(c, layout.frameA);
    ReadRcPointList(c, layout.frameBStates, 4);
    ReadRcLayout(c, layout.frameB);
    layout.stepX = 0;
    // The seven values above are not clamped, so their sum could overflow; height 40 and gap 8
    // give a step of 48.
    if (!CheckedAdd(layout.buttonHeight, layout.verticalGap, &layout.stepY))
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    g_DestLayout = layout;
    return S_OK;
}
