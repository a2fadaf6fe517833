// Frame-table sprites: a table of entries {frame, hold ticks, alpha} stepped once per call of
// Step (the caller chooses the tick), stopping, playing once or looping from a restart entry;
// DrawFrame builds the quad of the current frame, cut from a 1024 x 1024 texture.
#pragma once

#include <windows.h>

#include <cstdint>
#include <type_traits>

#include "Lib/dx/Vertex2D.h"

struct SSpriteFrame {
    std::int16_t x, y, w, h;
    std::int16_t pivotX, pivotY;
    std::int32_t flag;      // not read by the drawing
    std::int32_t rotation;  // radians, as an integer
    float scaleX, scaleY;
};

// An entry whose frame indexes the sprite's frame array.
struct SPRANM_T {
    std::int32_t frame;
    std::int32_t hold;
    std::int32_t alpha;
};
// An entry that points at its frame record.
struct SPRANM2_T {
    const SSpriteFrame* frame;
    std::int32_t hold;
    std::int32_t alpha;
};

template <class T>
class CSprite5829T {
public:
    CSprite5829T() = default;
    CSprite5829T(const T* table, std::int32_t count, const SSpriteFrame* frames) : advance_(Advance::Loop) {
        SetFrameTable(table, count, frames);
    }
    virtual ~CSprite5829T() = default;

    // Where a looping table starts again.
    virtual std::int32_t GetRestartEntry() const { return 0; }

    // Entry 0, no ticks spent; the advance mode stays.
    void SetFrameTable(const T* table, std::int32_t count, const SSpriteFrame* frames) {
        entry_ = 0;
        ticks_ = 0;
        table_ = table;
        count_ = count;
        frames_ = frames;
    }
    void Loop() { advance_ = Advance::Loop; }
    void PlayOnce() { advance_ = Advance::Once; }
    void Stop() { advance_ = Advance::Stop; }
    bool IsStopped() const { return advance_ == Advance::Stop; }

    void Step() {
        if (advance_ == Advance::Stop || !table_ || count_ <= 0) return;
        if (++ticks_ < table_[entry_].hold) return;
        ticks_ = 0;
        if (++entry_ < count_) return;
        if (advance_ == Advance::Loop) {
            const std::int32_t restart = GetRestartEntry();
            entry_ = restart >= 0 && restart < count_ ? restart : 0;
        } else {
            entry_ = count_ - 1;
            advance_ = Advance::Stop;
        }
    }

    // The quad of the current frame at (x, y); the colour (entry alpha << 24) + 0xFFFFFF for the
    // caller's texture factor. Nothing is built for an empty table (alpha 0).
    D3DCOLOR DrawFrame(CVertex2D* quad, float x, float y) const {
        const SSpriteFrame* f = CurrentFrame();
        if (!f) return 0x00FFFFFF;
        quad->SetRect(1024, 1024, SQuadSource{f->x, f->y, f->w, f->h}, x, y, 0, f->pivotX, f->pivotY, f->scaleX,
                      f->scaleY, static_cast<float>(f->rotation));
        return (static_cast<D3DCOLOR>(table_[entry_].alpha & 0xFF) << 24) + 0xFFFFFF;
    }

    const SSpriteFrame* CurrentFrame() const {
        if (!table_ || entry_ < 0 || entry_ >= count_) return nullptr;
        if constexpr (std::is_same_v<T, SPRANM_T>) {
            return frames_ ? &frames_[table_[entry_].frame] : nullptr;
        } else {
            return table_[entry_].frame;
        }
    }
    std::int32_t GetEntry() const { return entry_; }
    std::int32_t GetTicks() const { return ticks_; }

private:
    enum class Advance { Stop, Once, Loop };
    Advance advance_ = Advance::Stop;
    std::int32_t entry_ = 0;
    std::int32_t ticks_ = 0;
    const T* table_ = nullptr;
    std::int32_t count_ = 0;
    const SSpriteFrame* frames_ = nullptr;
};
