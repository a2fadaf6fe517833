/*
 * Loads the popup menu's layout from an archive entry into one module-wide record and hands out
 * its parts through getters. The loader checks six section offsets, allocates the four lists and
 * the decorations, then reads all values front to back, so the order of the reads is the file
 * format. Rows point at other lists by address, so the lists get their final size before a row is
 * read. A reload or a free ends the life of row pointers handed out earlier.
 */
#include "Common/Menu/ShortcutMenuLayout.h"

#include <array>
#include <new>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/WindowControl/PolyWindowDesc.h"
#include "Common/WindowControl/RcDataReader.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

struct SMenuGlobals {
    SPopupMenuLayout layout;
    SMenuRect topCap, bottomCap;
    std::vector<SMenuDecoration> decorations;
    SIZE labelSize = {};
    POINT labelOffset = {};
    POINT labelSourceOffsets[4] = {};
    std::int32_t autoSavePosition = 0;
    POINT autoSaveLabel = {};
    POINT autoSaveLabels2[3] = {};
    std::array<std::vector<SPartMenuRow>, kPartMenuLists> lists;
    const SPartMenuRow* subLists[3] = {};
};

SMenuGlobals g_Menu;

// Sizes, positions and offsets, bounded as every layout's are.
std::int32_t Next(CCdReader31& c) { return ReadLayoutValue(c); }

POINT NextPoint(CCdReader31& c) {
    POINT p;
    p.x = Next(c);
    p.y = Next(c);
    return p;
}

// Takes 12 values: four for size and offset, then a point for each look. The blend is not in the
// file and starts at 0.
void ReadMark(CCdReader31& c, SMenuMark& m) {
    m.width = Next(c);
    m.height = Next(c);
    m.offsetX = Next(c);
    m.offsetY = Next(c);
    for (POINT& p : m.looks) p = NextPoint(c);
    m.blend = 0;
}

void ReadCap(CCdReader31& c, SMenuRect& r) {
    r.width = Next(c);
    r.height = Next(c);
    r.x = Next(c);
    r.y = Next(c);
}

HRESULT FormatError(const char* which) {
    ReportErrorSimple(TQ_HERE, "「ShortcutMenu.rcinfo」ファイルの書式が不正です。%s", which);
    return kHrBadData;
}

// Swapping with an empty vector gives the memory back, which clear() need not do. The sub-list
// table is emptied in the same step because its addresses point into the freed rows; sizes and
// caps stay as they are.
void FreePartMenuLayout(SMenuGlobals& g) {
    for (auto& list : g.lists) std::vector<SPartMenuRow>().swap(list);
    std::vector<SMenuDecoration>().swap(g.decorations);
    for (auto& s : g.subLists) s = nullptr;
}

// Each list gets its rows and a terminator; the sub-list table points at lists 1-3.
HRESULT AllocPartMenuLayout(SMenuGlobals& g, const std::uint32_t (&counts)[kPartMenuLists]) {
    for (int i = 0; i < kPartMenuLists; ++i) {
        try {
            // One row more than the file holds: a default row has id -1 and so ends the list, and
            // even a list of 0 rows gets a valid address.
            g.lists[i].assign(counts[i] + 1, SPartMenuRow{});
        } catch (const std::bad_alloc&) {
            FreePartMenuLayout(g);
            TraceRet(static_cast<DWORD>(i + 1), TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", i + 1, i + 1);
            return E_OUTOFMEMORY;
        }
    }
    for (int i = 0; i < 3; ++i) g.subLists[i] = g.lists[i].data();
    return S_OK;
}

void ReadPartMenuLayout(CCdReader31& c, SMenuGlobals& g) {
    g.labelSize.cx = Next(c);
    g.labelSize.cy = Next(c);
    g.labelOffset = NextPoint(c);
    for (POINT& p : g.labelSourceOffsets) p = NextPoint(c);
    g.autoSavePosition = Next(c);
    g.autoSaveLabel = NextPoint(c);
    for (POINT& p : g.autoSaveLabels2) p = NextPoint(c);
}

// Fills the rows up to the last, which stays the terminator. The label size comes from the header
// values, so ReadPartMenuLayout has to run first. A row is 17 bytes: id, two label coordinates and
// sub-list number at 4 each, then 1 for the check flag.
void ReadPartMenuList(CCdReader31& c, SMenuGlobals& g, int list) {
    std::vector<SPartMenuRow>& rows = g.lists[list];
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        SPartMenuRow& row = rows[i];
        row.id = static_cast<std::int32_t>(c.ReadNext());
        row.labelX = Next(c);
        row.labelY = Next(c);
        const DWORD sub = c.ReadNext();
        row.checkable = c.ReadNextByte() != 0;
        row.labelWidth = g.labelSize.cx;
        row.labelHeight = g.labelSize.cy;
        // List 4 (the title's) has no sub-lists.
        row.subList = (list < 3 && sub >= 1 && sub <= 3) ? g.subLists[sub - 1] : nullptr;
    }
}

// The list (0-2) a sub-list pointer names, -1 for none.
int ListOf(const SMenuGlobals& g, const SPartMenuRow* subList) {
    for (int j = 0; j < 3; ++j)
        if (subList && subList == g.subLists[j]) return j;
    return -1;
}

// Whether list `from` leads, through the sub-lists of its rows, to list `to`.
bool Reaches(const SMenuGlobals& g, int from, int to, int depth = 0) {
    if (from == to) return true;
    // Lists 1 to 3 can be joined without a repeat in at most two steps, so the limit loses no real
    // path; it ends the recursion when rows circle among lists other than `to`.
    if (depth >= 3) return false;
    for (const SPartMenuRow& row : g.lists[from])
        if (const int j = ListOf(g, row.subList); j >= 0 && Reaches(g, j, to, depth + 1)) return true;
    return false;
}

// A sub-list that leads back to the list of its own row would make a menu without end: such a
// row is read as a row without a sub-list.
void BreakSubListCycles(SMenuGlobals& g) {
    // A cut takes effect at once. If list 1 leads to list 2 and list 2 back to list 1, the row in
    // list 1 loses its sub-list; when list 2 is examined, list 1 no longer leads back, so its row
    // keeps its own. A row naming its own list is cut too, as Reaches answers true at depth 0.
    for (int i = 0; i < 3; ++i)
        for (SPartMenuRow& row : g.lists[i])
            if (const int j = ListOf(g, row.subList); j >= 0 && Reaches(g, j, i)) {
                Trace(TQ_HERE, kLogError, "ShortcutMenu.rcinfo : list %d row %d : sub-list %d leads back to it", i + 1,
                      static_cast<int>(&row - g.lists[i].data()), j + 1);
                row.subList = nullptr;
            }
}

}  // namespace

// A failure leaves the lists and decorations empty, so GetPartMenuList then returns null; layout
// values and caps are written only after the checks and allocations have passed.
HRESULT PopupMenu_LoadResources() {
    PopupMenu_FreeLayout();
    CCdReader3Factor file;
    HRESULT hr = LoadArchiveEntry(file, "ShortcutMenu.rcinfo.cd3", "tq5810.bin");
    if (FAILED(hr)) return hr;
    CCdReader31 c;
    c.Attach(&file);
    std::uint32_t u[6] = {};
    const std::uint32_t units = CollectUnitValues(file, u, 6);
    if (units != 6) return FormatError("Ａ");
    // The header ends where list 1 begins, the offsets ascend within the data block, and every
    // list and the decorations are whole rows.
    bool fits = u[0] == kMenuHeaderValues * 4 && u[5] <= file.GetDataSize();
    // Ascending order is proved before differences are taken, since a falling pair would wrap to a
    // huge unsigned size. A list of 34 bytes then passes as two rows and one of 35 is refused.
    for (int i = 0; fits && i < 5; ++i) fits = u[i] <= u[i + 1];
    for (int i = 0; fits && i < 4; ++i) fits = (u[i + 1] - u[i]) % kPartMenuRowBytes == 0;
    if (!fits || (u[5] - u[4]) % kMenuDecorationBytes != 0) return FormatError("Ｂ");

    std::uint32_t counts[kPartMenuLists];
    for (int i = 0; i < kPartMenuLists; ++i) counts[i] = (u[i + 1] - u[i]) / kPartMenuRowBytes;
    const std::uint32_t decorations = (u[5] - u[4]) / kMenuDecorationBytes;

    SMenuGlobals& g = g_Menu;
    hr = AllocPartMenuLayout(g, counts);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (decorations > 0) {
        try {
            g.decorations.resize(decorations);
        } catch (const std::bad_alloc&) {
            FreePartMenuLayout(g);
            TraceRet(5, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", 5, 5);
            return E_OUTOFMEMORY;
        }
    }

    // From here the reads use up exactly the 94 header values: 17 up to the separator, 48 for four
    // marks, 8 for two caps and 21 in ReadPartMenuLayout. A value added or dropped would shift the
    // lists and decorations behind them.
    SPopupMenuLayout& l = g.layout;
    l.itemSpacing = Next(c);
    l.buttonWidth = Next(c);
    l.buttonHeight = Next(c);
    for (POINT& p : l.buttonLooks) p = NextPoint(c);
    l.disabledHover = NextPoint(c);
    l.separatorWidth = Next(c);
    l.separatorHeight = Next(c);
    l.separator = NextPoint(c);
    ReadMark(c, l.subMenu1);
    ReadMark(c, l.subMenu2);
    ReadMark(c, l.checkFrame);
    ReadMark(c, l.checkMark);
    ReadCap(c, g.topCap);
    ReadCap(c, g.bottomCap);
    ReadPartMenuLayout(c, g);
    for (int i = 0; i < kPartMenuLists; ++i) ReadPartMenuList(c, g, i);
    BreakSubListCycles(g);
    for (SMenuDecoration& d : g.decorations) {
        d.offsetX = Next(c);
        d.offsetY = Next(c);
        d.sourceX = Next(c);
        d.sourceY = Next(c);
        d.width = Next(c);
        d.height = Next(c);
        d.blend = 0;
    }
    return S_OK;
}

void PopupMenu_FreeLayout() { FreePartMenuLayout(g_Menu); }

void PlaceMenuItemRects(POINT (&labelSources)[4], std::int32_t x, std::int32_t y) {
    for (int i = 0; i < 4; ++i) {
        labelSources[i].x = x + g_Menu.labelSourceOffsets[i].x;
        labelSources[i].y = y + g_Menu.labelSourceOffsets[i].y;
    }
}

const SPopupMenuLayout& GetPopupMenuLayout() { return g_Menu.layout; }
const SMenuRect& GetMenuTopCap() { return g_Menu.topCap; }
const SMenuRect& GetMenuBottomCap() { return g_Menu.bottomCap; }
const std::vector<SMenuDecoration>& GetMenuDecorations() { return g_Menu.decorations; }

const SPartMenuRow* GetPartMenuList(int list) {
    // An empty vector means nothing is loaded, as a loaded list holds at least its terminator.
    if (list < 1 || list > kPartMenuLists || g_Menu.lists[list - 1].empty()) return nullptr;
    return g_Menu.lists[list - 1].data();
}

SIZE GetPartMenuLabelSize() { return g_Menu.labelSize; }
POINT GetPartMenuLabelOffset() { return g_Menu.labelOffset; }
std::int32_t GetAutoSaveEntryPosition() { return g_Menu.autoSavePosition; }
POINT GetAutoSaveLabel() { return g_Menu.autoSaveLabel; }
POINT GetAutoSaveLabel2(int i) { return (i >= 0 && i < 3) ? g_Menu.autoSaveLabels2[i] : POINT{}; }
