/*
 * Collects the changed parts of a surface as a list of rectangles that do not overlap. AddRect
 * clips a rectangle and puts it on a work list shared by the areas; Merge cuts it against the
 * stored rectangles until nothing touches, and Compact then joins stacked pieces. When the list
 * covers the surface or its pool runs out, the area falls back to a single whole-surface state
 * that lasts until Reset. Create must succeed before rectangles are added, and SetSize sets the
 * clipping limits.
 */
#include "Common/Utilitys/DirtyArea.h"

#include <algorithm>

#include "Common/AdvObject/AdvObjectMath.h"
#include "Common/DirectGraphics/ChannelMask.h"
#include "Lib/app/TraceLog.h"

namespace {

// The work list all areas share, with the count of areas that hold it.
struct SSharedWork {
    CLinkList<long, RECT, CDirtyArea::alway<long>> list;
    std::size_t capacity = 0;
    int holders = 0;

    void Destroy() {
        list.CreatePool(0);
        capacity = 0;
        holders = 0;
    }
};

// Constructed on the first call, so an area created during static initialisation can already use
// it.
SSharedWork& Shared() {
    static SSharedWork shared;
    return shared;
}

// With recheck false the band is a piece of the old list rectangle alone and goes straight back to
// the list, whose entries it already cleared; with true it contains new area and must be tested
// against the other entries.
struct SBand {
    RECT rect;
    bool recheck;
};

// Splits list rectangle o against work rectangle w into bands that cover both; returns their
// count (0: no contact). Sharing a vertical edge is contact, sharing a horizontal edge is not.
int Split(const RECT& o, const RECT& w, SBand (&bands)[3]) {
    if (w.bottom <= o.top || w.top >= o.bottom || w.right < o.left || o.right < w.left) return 0;
    if (w.left >= o.left && w.right <= o.right && w.top >= o.top && w.bottom <= o.bottom) {
        bands[0] = {o, false};
        return 1;
    }
    if (o.left >= w.left && o.right <= w.right && o.top >= w.top && o.bottom <= w.bottom) {
        bands[0] = {w, true};
        return 1;
    }
    int n = 0;
    if (o.top < w.top)
        bands[n++] = {{o.left, o.top, o.right, w.top}, false};
    else if (w.top < o.top)
        bands[n++] = {{w.left, w.top, w.right, o.top}, true};
    // The middle band may span both rectangles without covering foreign area, because they overlap
    // or touch horizontally. Example: o (0,0,10,10) and w (5,5,15,15) give (0,0,10,5) unchecked,
    // then (0,5,15,10) and (5,10,15,15) to recheck.
    const LONG middleTop = std::max(o.top, w.top);
    const LONG left = std::min(o.left, w.left), right = std::max(o.right, w.right);
    if (o.bottom < w.bottom) {
        bands[n++] = {{left, middleTop, right, o.bottom}, true};
        bands[n++] = {{w.left, o.bottom, w.right, w.bottom}, true};
    } else if (w.bottom < o.bottom) {
        bands[n++] = {{left, middleTop, right, w.bottom}, true};
        bands[n++] = {{o.left, w.bottom, o.right, o.bottom}, false};
    } else {
        bands[n++] = {{left, middleTop, right, o.bottom}, true};
    }
    // The first band absorbs the bands directly below it that have its left and right.
    int kept = 1;
    // With o (0,0,10,10) and w (0,5,10,15) all three bands share left and right, so they collapse
    // into (0,0,10,15), which needs a recheck because it now includes new area.
    for (int i = 1; i < n; ++i) {
        SBand& first = bands[0];
        if (bands[i].rect.top == first.rect.bottom && bands[i].rect.left == first.rect.left &&
            bands[i].rect.right == first.rect.right) {
            first.rect.bottom = bands[i].rect.bottom;
            first.recheck = first.recheck || bands[i].recheck;
        } else {
            bands[kept++] = bands[i];
        }
    }
    return kept;
}

}  // namespace

CDirtyArea::~CDirtyArea() { Unlock(); }

bool CDirtyArea::Create(std::size_t listCapacity, std::size_t workCapacity) {
    SSharedWork& shared = Shared();
    if (!list_.CreatePool(listCapacity)) {
        Trace(TQ_HERE, kLogError, "error");
        if (shared.holders <= 1) {
            shared.Destroy();
            holdsWorkList_ = false;
        }
        return false;
    }
    // A repeated Create renews only the area's own list; counting the holder twice would keep the
    // shared list from being released.
    if (holdsWorkList_) return true;
    // Replacing the pool for a larger capacity loses nothing, since the work list is empty between
    // AddRect calls.
    if (shared.holders == 0 || shared.capacity < workCapacity) {
        if (!shared.list.CreatePool(workCapacity)) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
        shared.capacity = workCapacity;
    }
    ++shared.holders;
    holdsWorkList_ = true;
    return true;
}

bool CDirtyArea::SetSize(const SIZE& size) {
    if (size.cx < 0 || size.cy < 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    width_ = size.cx;
    height_ = size.cy;
    // Reset clears the whole flag, so it has to run before MarkWhole.
    Reset();
    MarkWhole();
    return true;
}

void CDirtyArea::MarkWhole() {
    whole_ = true;
    bounds_ = {0, 0, width_, height_};
}

void CDirtyArea::Reset() {
    list_.Clear();
    whole_ = false;
    overflow_ = false;
    bounds_ = {0, 0, 0, 0};
}

bool CDirtyArea::AddRect(const RECT* rect) {
    // A null rectangle means everything changed, and once the area is whole further rectangles add
    // nothing.
    if (!rect || whole_) {
        MarkWhole();
        return true;
    }
    const RECT clipped{std::max<LONG>(rect->left, 0), std::max<LONG>(rect->top, 0),
                       std::min<LONG>(rect->right, width_), std::min<LONG>(rect->bottom, height_)};
    if (IsRectEmpty(clipped)) return true;
    WorkList& work = Shared().list;
    work.Clear();
    if (!work.Add(clipped.top, clipped)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const bool merged = Merge(work);
    work.Clear();
    if (!merged) {
        // A node could not be allocated midway: redraw everything rather than lose a rectangle.
        Trace(TQ_HERE, kLogError, "error");
        MarkWhole();
        return false;
    }
    Compact();
    if (list_.Count() == 1 && list_.First()->GetValue().left == 0 && list_.First()->GetValue().top == 0 &&
        list_.First()->GetValue().right == width_ && list_.First()->GetValue().bottom == height_) {
        whole_ = true;
    } else if (list_.PoolCount() == 0) {
        // An exhausted pool counts as overflow even though this merge succeeded, because the next
        // split could need more nodes.
        whole_ = true;
        overflow_ = true;
    }
    if (whole_) MarkWhole();
    return true;
}

bool CDirtyArea::Merge(WorkList& work) {
    while (work.First() != work.Head()) {
        WorkList::Node* front = work.First();
        const RECT w = front->GetValue();
        // UnionRect ignores empty rectangles, so the zero bounds left by Reset do not pull the
        // result to the origin.
        UnionRect(&bounds_, &bounds_, &w);
        bool touched = false;
        for (RectList::Node* o = list_.First(); o != list_.Head(); o = o->Next()) {
            SBand bands[3];
            const int n = Split(o->GetValue(), w, bands);
            if (n == 0) continue;
            // Both nodes go back before the bands are added, so their slots can be reused; w is a
            // copy and the bands are already computed, so neither depends on them.
            work.ReturnNode(front);
            list_.ReturnNode(o);
            for (int i = 0; i < n; ++i) {
                const RECT& b = bands[i].rect;
                if (!(bands[i].recheck ? work.Add(b.top, b) != nullptr : list_.Add(b.top, b) != nullptr)) return false;
            }
            touched = true;
            // The list has changed and w is used up, so the scan restarts with the next work
            // rectangle.
            break;
        }
        if (!touched) {
            if (!list_.Add(w.top, w)) return false;
            work.ReturnNode(front);
        }
    }
    return true;
}

// Joins rectangles that lie directly on top of each other with the same left and right.
void CDirtyArea::Compact() {
    for (RectList::Node* a = list_.First(); a != list_.Head(); a = a->Next()) {
        RECT& ra = a->GetValue();
        RectList::Node* b = a->Next();
        // The early stop relies on ascending tops. Since ra.bottom grows with each join, a stack
        // such as 0-5, 5-10, 10-15 of equal width collapses in one pass.
        while (b != list_.Head() && b->GetValue().top <= ra.bottom) {
            const RECT& rb = b->GetValue();
            if (rb.top == ra.bottom && rb.left == ra.left && rb.right == ra.right) {
                ra.bottom = rb.bottom;
                b = list_.Detach(b);
            } else {
                b = b->Next();
            }
        }
    }
}

std::size_t CDirtyArea::GetRects(std::span<RECT> out) {
    // Zero is returned both for a whole area and for an empty one, so the count alone does not
    // tell them apart.
    if (whole_) return 0;
    std::size_t n = 0;
    for (RectList::Node* node = list_.First(); node != list_.Head() && n < out.size(); node = node->Next())
        out[n++] = node->GetValue();
    return n;
}

void CDirtyArea::Unlock() {
    // The flag makes a second call, such as the destructor's after an explicit Unlock, leave the
    // holder count alone.
    if (holdsWorkList_) {
        holdsWorkList_ = false;
        SSharedWork& shared = Shared();
        if (--shared.holders <= 0) shared.Destroy();
    }
    list_.Clear();
}
