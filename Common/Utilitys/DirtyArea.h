// Changed parts of a fixed-size area as a few non-overlapping rectangles and their bounds; when
// the rectangles run out of list nodes, or one covers everything, the whole area is dirty.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <span>

#include "Lib/app/LinkList.h"

class CDirtyArea {
public:
    // Comparison of the shared work list: every insertion goes to the front (a stack).
    template <class T>
    struct alway {
        bool operator()(const T&, const T&) const { return true; }
    };

    CDirtyArea() = default;
    virtual ~CDirtyArea();
    CDirtyArea(const CDirtyArea&) = delete;
    CDirtyArea& operator=(const CDirtyArea&) = delete;

    // Node pool of the rectangle list, and a reference to the shared work list (created, or
    // re-created larger, as asked).
    bool Create(std::size_t listCapacity, std::size_t workCapacity);
    // Stores the size and leaves the whole area dirty; a negative size is refused.
    bool SetSize(const SIZE& size);
    // Adds a changed rectangle (clipped to the area); null marks the whole area.
    bool AddRect(const RECT* rect);
    void Reset();
    // Copies the rectangles in list order, at most out.size(); 0 when the whole area is dirty.
    std::size_t GetRects(std::span<RECT> out);
    const RECT& GetBounds() const { return bounds_; }
    bool IsWholeArea() const { return whole_; }
    bool IsOverflow() const { return overflow_; }
    // Gives back the work-list reference and empties the rectangle list.
    void Unlock();

private:
    using RectList = CLinkList<long, RECT, std::less<long>>;
    using WorkList = CLinkList<long, RECT, alway<long>>;

    void MarkWhole();
    bool Merge(WorkList& work);
    void Compact();

    RectList list_;
    LONG width_ = 0;
    LONG height_ = 0;
    RECT bounds_{0, 0, 0, 0};
    bool whole_ = false;
    bool overflow_ = false;
    bool holdsWorkList_ = false;
};
