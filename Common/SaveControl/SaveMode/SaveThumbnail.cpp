/*
 * Turns a capture of the game screen into the large and small save thumbnails, with the mosaic
 * areas pixelated again at thumbnail size. PrepareSaveCapture queues a surface and its area list
 * with the task controller, and SaveMode_MakeThumbnails needs that pair later. Each thumbnail is
 * made by averaging the source down, pixelating a copy and blending the copy back through a mask
 * of the areas. The large one comes from the capture and the small one from the large one. Capture
 * and thumbnails are held in file-level pointers until they are released, and the getters lend
 * them without giving up ownership.
 */
#include "Common/SaveControl/SaveMode/SaveThumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/DirectGraphics/ChannelMask.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/Utilitys/MosaicArea.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr LONG kCaptureWidth = 800, kCaptureHeight = 600;
constexpr LONG kCaptureAreas = 20;
constexpr HRESULT kHrNoCapture = static_cast<HRESULT>(0x80040203);

std::unique_ptr<CSSurface> g_Capture;
std::unique_ptr<CEsMosaicArea> g_CaptureMosaic;
std::unique_ptr<CSSurface> g_ThumbLarge;
std::unique_ptr<CSSurface> g_ThumbSmall;

// One colour channel of a pixel format, converted to and from 8 bits. With mask 0xF800, position
// 11 and loss 3, a stored 31 reads as 248, and Put(248) gives 31 again in place.
struct SChannel {
    DWORD mask = 0;
    BYTE loss = 0, position = 0;
    BYTE Get(DWORD pixel) const {
        // A channel the format lacks reads as full. For alpha this makes such surfaces opaque in
        // BlendThroughMask.
        if (!mask) return 255;
        const DWORD v = ((pixel & mask) >> position) << loss;
        return static_cast<BYTE>(std::min<DWORD>(v, 255));
    }
    DWORD Put(DWORD v) const { return ((v >> loss) << position) & mask; }
};

// A surface locked whole for one pass, read and written through its format's channel masks.
class CLockedPixels {
public:
    // Callers must check Result before touching pixels. The surface stays locked until this object
    // is destroyed, so two of them cannot serve the same surface at once.
    explicit CLockedPixels(CSurface* s) : surface_(s) {
        // Pixels travel in a DWORD, so formats wider than 4 bytes are refused.
        if (!s || !GetFormatChannelMasks(s->GetFormat(), &masks_) || masks_.bytesPerPixel == 0 ||
            masks_.bytesPerPixel > 4) {
            result_ = E_FAIL;
            return;
        }
        SChannel* channels[4] = {&red, &green, &blue, &alpha};
        const DWORD m[4] = {masks_.red, masks_.green, masks_.blue, masks_.alpha};
        for (int i = 0; i < 4; ++i) {
            BYTE width = 0;
            channels[i]->mask = m[i];
            if (m[i]) GetChannelShiftAndBits(m[i], masks_.bytesPerPixel, &channels[i]->loss, &channels[i]->position, &width);
        }
        void* bits = nullptr;
        result_ = s->LockRect(nullptr, 0, &bits, &pitch_);
        bits_ = static_cast<BYTE*>(bits);
        // Remembered so that the destructor unlocks only what was really locked.
        locked_ = SUCCEEDED(result_);
    }
    ~CLockedPixels() {
        if (locked_) surface_->UnlockRect();
    }
    CLockedPixels(const CLockedPixels&) = delete;
    CLockedPixels& operator=(const CLockedPixels&) = delete;

    HRESULT Result() const { return result_; }
    LONG Width() const { return static_cast<LONG>(surface_->GetWidth()); }
    LONG Height() const { return static_cast<LONG>(surface_->GetHeight()); }
    bool HasAlpha() const { return masks_.alpha != 0; }
    DWORD Get(LONG x, LONG y) const {
        DWORD v = 0;
        // Copies just the bytes of one pixel into a zeroed value, so 2- and 3-byte formats work as
        // well. Rows are found by the pitch, which may exceed width times pixel size. Coordinates
        // are not checked.
        std::memcpy(&v, bits_ + y * pitch_ + x * static_cast<LONG>(masks_.bytesPerPixel), masks_.bytesPerPixel);
        return v;
    }
    void Set(LONG x, LONG y, DWORD v) {
        std::memcpy(bits_ + y * pitch_ + x * static_cast<LONG>(masks_.bytesPerPixel), &v, masks_.bytesPerPixel);
    }
    DWORD Pack(DWORD r, DWORD g, DWORD b, DWORD a) const { return red.Put(r) | green.Put(g) | blue.Put(b) | alpha.Put(a); }

    SChannel red, green, blue, alpha;

private:
    CSurface* surface_;
    SFormatMasks masks_{};
    BYTE* bits_ = nullptr;
    INT pitch_ = 0;
    HRESULT result_ = S_OK;
    bool locked_ = false;
};

bool HasSize(CSurface* s) { return s && s->GetD3DObject() && s->GetWidth() && s->GetHeight(); }

HRESULT Fail(HRESULT hr) { return TraceHr(hr, TQ_HERE, kLogError, "error"); }

}  // namespace

// The new pair is created and queued before the old one is dropped, so a failure leaves the
// previous capture in place.
HRESULT PrepareSaveCapture() {
    auto capture = std::make_unique<CSSurface>();
    HRESULT hr = capture->Create(&g_Graphics, CGraphics::GetScreenWidth(), kCaptureHeight, static_cast<D3DFORMAT>(0));
    if (FAILED(hr)) return Fail(hr);
    auto mosaic = std::make_unique<CEsMosaicArea>();
    if (mosaic->Create(kCaptureAreas, kCaptureWidth, kCaptureHeight) != MOSAIC_OK) return Fail(E_FAIL);
    // The controller gets raw pointers. Moving the unique_ptrs below does not move the objects, so
    // these addresses remain valid.
    if (g_TaskController && FAILED(hr = g_TaskController->AddCaptureTargetB(capture.get(), mosaic.get())))
        return Fail(hr);
    // Must come before the assignments: it takes the surface held in g_Capture out of the queue,
    // which at this point is still the old one.
    ReleaseSaveCapture();
    g_Capture = std::move(capture);
    g_CaptureMosaic = std::move(mosaic);
    return S_OK;
}

void ReleaseSaveCapture() {
    // A capture still queued for this frame must not outlive its surface.
    if (g_Capture && g_TaskController) g_TaskController->RemoveCaptureTargetB(g_Capture.get());
    g_Capture.reset();
    g_CaptureMosaic.reset();
}

CSSurface* GetSaveCapture() { return g_Capture.get(); }
CEsMosaicArea* GetSaveCaptureMosaic() { return g_CaptureMosaic.get(); }

CSSurface* GetSaveThumbnail(bool large) { return large ? g_ThumbLarge.get() : g_ThumbSmall.get(); }

void ReleaseSaveThumbnails() {
    g_ThumbLarge.reset();
    g_ThumbSmall.reset();
}

// Existing thumbnail surfaces are reused and only their contents are made anew, so pointers from
// GetSaveThumbnail stay valid until ReleaseSaveThumbnails.
HRESULT SaveMode_MakeThumbnails() {
    if (!g_Capture) return TraceHr(kHrNoCapture, TQ_HERE, kLogError, "error");
    if (!g_ThumbLarge) g_ThumbLarge = std::make_unique<CSSurface>();
    if (!g_ThumbSmall) g_ThumbSmall = std::make_unique<CSSurface>();
    CreateThumbnail(g_ThumbLarge.get(), kThumbLargeWidth, kThumbLargeHeight, g_Capture.get(), g_CaptureMosaic.get(),
                    kThumbLargeBlock);
    // Must follow the large thumbnail, which is its source. The areas are still in capture
    // coordinates; DrawMosaicMask scales them by their own size and not by that of the source.
    CreateThumbnail(g_ThumbSmall.get(), kThumbSmallWidth, kThumbSmallHeight, g_ThumbLarge.get(), g_CaptureMosaic.get(),
                    kThumbSmallBlock);
    return S_OK;
}

// Recreates the target at the given size and in the default format, so its previous contents are
// lost. Null or empty areas end the work after the plain reduction.
HRESULT CreateThumbnail(CSSurface* target, UINT width, UINT height, CSurface* source, const CEsMosaicArea* areas,
                        UINT block) {
    if (!target || !source) return Fail(E_INVALIDARG);
    HRESULT hr = target->Create(&g_Graphics, width, height, static_cast<D3DFORMAT>(0));
    if (SUCCEEDED(hr)) hr = target->Fill(0);
    if (FAILED(hr)) return Fail(hr);
    // Without a usable source the target keeps the fill of 0, and the function goes on.
    if (HasSize(source)) {
        // The larger ratio is taken so that one factor serves both sides. 800x600 into 400x200
        // gives max(2, 3) = 3 and a picture of 266x200, with the columns to its right left at 0. A
        // source smaller than the target on both sides gives 0, which ShrinkSurface refuses.
        const UINT factor = std::max(source->GetWidth() / width, source->GetHeight() / height);
        if (FAILED(hr = ShrinkSurface(target, source, factor))) return hr;
    }
    if (!areas || areas->IsEmpty()) return S_OK;
    CAlphaSurface mask;
    if (!mask.Create(width, height, 0, false) || !mask.Clear()) return Fail(E_OUTOFMEMORY);
    DrawMosaicMask(mask, *areas);
    // A second surface is needed because the target must keep its sharp pixels outside the areas,
    // and BlendThroughMask refuses the same surface for both roles.
    CSSurface pixelated;
    if (FAILED(hr = pixelated.Create(&g_Graphics, width, height, target->GetFormat()))) return Fail(hr);
    if (FAILED(hr = GsCopySurfaceRect(pixelated.GetD3DObject(), 0, 0, target->GetD3DObject(), nullptr))) return Fail(hr);
    // This step also sets the copy's alpha to 255. ShrinkSurface wrote 0, and in a format with
    // alpha that would make the blend weight 0 everywhere.
    if (FAILED(hr = PixelateSurface(&pixelated, nullptr, block, block))) return hr;
    return BlendThroughMask(target, &pixelated, mask);
}

// Each target pixel is the average of a factor x factor block of the source. Source columns and
// rows that do not fill a block are dropped: a width of 801 with factor 2 gives 400 pixels and
// ignores the last column. The target may be larger than the result, and the rest of it is not
// touched.
HRESULT ShrinkSurface(CSurface* target, CSurface* source, UINT factor) {
    if (!target || !source || factor == 0) return Fail(E_INVALIDARG);
    const UINT w = source->GetWidth() / factor, h = source->GetHeight() / factor;
    if (target->GetWidth() < w || target->GetHeight() < h) return Fail(E_INVALIDARG);
    CLockedPixels from(source), to(target);
    if (FAILED(from.Result()) || FAILED(to.Result())) return Fail(E_FAIL);
    const LONG f = static_cast<LONG>(factor);
    // A channel sum reaches at most 255 * n, which fits a DWORD for factors up to 4104.
    const DWORD n = factor * factor;
    for (LONG y = 0; y < static_cast<LONG>(h); ++y)
        for (LONG x = 0; x < static_cast<LONG>(w); ++x) {
            DWORD r = 0, g = 0, b = 0;
            for (LONG sy = y * f; sy < (y + 1) * f; ++sy)
                for (LONG sx = x * f; sx < (x + 1) * f; ++sx) {
                    const DWORD p = from.Get(sx, sy);
                    r += from.red.Get(p);
                    g += from.green.Get(p);
                    b += from.blue.Get(p);
                }
            to.Set(x, y, to.Pack(r / n, g / n, b / n, 0));
        }
    return S_OK;
}

// Fills each block with its own average colour, in place. The rectangle is clipped to the surface,
// and one that lies wholly outside fails instead of doing nothing.
HRESULT PixelateSurface(CSurface* surface, const RECT* rect, UINT blockWidth, UINT blockHeight) {
    if (!surface || blockWidth < 1 || blockWidth > 255 || blockHeight < 1 || blockHeight > 255)
        return Fail(E_INVALIDARG);
    CLockedPixels px(surface);
    if (FAILED(px.Result())) return Fail(E_FAIL);
    RECT area{0, 0, px.Width(), px.Height()};
    if (rect) {
        area.left = std::max(area.left, rect->left);
        area.top = std::max(area.top, rect->top);
        area.right = std::min(area.right, rect->right);
        area.bottom = std::min(area.bottom, rect->bottom);
    }
    if (area.left >= area.right || area.top >= area.bottom) return Fail(E_FAIL);
    const LONG bw = static_cast<LONG>(blockWidth), bh = static_cast<LONG>(blockHeight);
    for (LONG top = area.top; top < area.bottom; top += bh)
        for (LONG left = area.left; left < area.right; left += bw) {
            // Blocks at the right and bottom edges may be smaller. An area 10 wide with blocks of
            // 4 is split into 4, 4 and 2, and n below counts only the pixels really summed.
            const LONG right = std::min(left + bw, area.right), bottom = std::min(top + bh, area.bottom);
            DWORD r = 0, g = 0, b = 0;
            for (LONG y = top; y < bottom; ++y)
                for (LONG x = left; x < right; ++x) {
                    const DWORD p = px.Get(x, y);
                    r += px.red.Get(p);
                    g += px.green.Get(p);
                    b += px.blue.Get(p);
                }
            const DWORD n = static_cast<DWORD>((right - left) * (bottom - top));
            const DWORD value = px.Pack(r / n, g / n, b / n, 255);
            for (LONG y = top; y < bottom; ++y)
                for (LONG x = left; x < right; ++x) px.Set(x, y, value);
        }
    return S_OK;
}

// Mixes source over target in the top-left area common to both surfaces and the mask. The two must
// differ, as one surface cannot be locked twice.
HRESULT BlendThroughMask(CSurface* target, CSurface* source, const CAlphaSurface& mask) {
    if (!target || !source || target == source || !mask.GetData()) return Fail(E_INVALIDARG);
    CLockedPixels to(target), from(source);
    if (FAILED(to.Result()) || FAILED(from.Result())) return Fail(E_FAIL);
    const LONG w = std::min({to.Width(), from.Width(), static_cast<LONG>(mask.GetWidth())});
    const LONG h = std::min({to.Height(), from.Height(), static_cast<LONG>(mask.GetHeight())});
    const BYTE* row = GetLockedFirstRow(mask);
    for (LONG y = 0; y < h; ++y, row += mask.GetPitch())
        for (LONG x = 0; x < w; ++x) {
            const DWORD s = from.Get(x, y), t = to.Get(x, y);
            // The weight is the mask value scaled by the source's alpha. A mask of 0 keeps the
            // target's colour exactly, and 255 with opaque source takes the source's.
            const DWORD a = row[x] * DWORD{from.alpha.Get(s)} / 255;
            // Both terms are rounded down separately, so a partial weight can lose one step:
            // mixing 100 with 100 at a = 128 gives 50 + 49 = 99. At weights 0 and 255 the result
            // is exact.
            auto mix = [a](DWORD sv, DWORD tv) { return sv * a / 255 + tv * (255 - a) / 255; };
            to.Set(x, y, to.Pack(mix(from.red.Get(s), to.red.Get(t)), mix(from.green.Get(s), to.green.Get(t)),
                                 mix(from.blue.Get(s), to.blue.Get(t)), 0));
        }
    return S_OK;
}

// Only ever writes 255 and never erases, so the caller must clear the mask first; overlapping
// ellipses simply merge.
void DrawMosaicMask(CAlphaSurface& mask, const CEsMosaicArea& areas) {
    const LONG w = static_cast<LONG>(mask.GetWidth()), h = static_cast<LONG>(mask.GetHeight());
    if (w <= 0 || h <= 0 || !mask.GetData()) return;
    // Areas of 800x600 on a mask of 200x150 give 4, so a centre at x = 400 lands at 100.
    // CreateThumbnail derives the same factor for a source as large as the areas, which keeps mask
    // and picture aligned. The lower bound of 1 prevents a division by zero.
    const LONG g = std::max<LONG>(1, std::max(areas.GetWidth() / w, areas.GetHeight() / h));
    BYTE* first = GetLockedFirstRow(mask);
    for (const SMosaicRegion& r : areas.Regions()) {
        if (r.type != MOSAIC_ELLIPSE) continue;
        const double cx = static_cast<double>(r.x / g), cy = static_cast<double>(r.y / g);
        const double rx = static_cast<double>(r.radiusX / g), ry = static_cast<double>(r.radiusY / g);
        // An ellipse that shrinks to nothing is skipped, which also protects the divisions by rx
        // and ry below.
        if (rx <= 0 || ry <= 0) continue;
        const double c = std::cos(r.angle), s = std::sin(r.angle);
        // The larger radius encloses the ellipse at any rotation. The box built from it is clamped
        // to the mask, so the row writes stay inside.
        const double reach = std::max(rx, ry);
        const LONG x0 = std::max<LONG>(0, static_cast<LONG>(std::floor(cx - reach)));
        const LONG x1 = std::min<LONG>(w - 1, static_cast<LONG>(std::ceil(cx + reach)));
        const LONG y0 = std::max<LONG>(0, static_cast<LONG>(std::floor(cy - reach)));
        const LONG y1 = std::min<LONG>(h - 1, static_cast<LONG>(std::ceil(cy + reach)));
        for (LONG y = y0; y <= y1; ++y) {
            BYTE* row = first + y * mask.GetPitch();
            for (LONG x = x0; x <= x1; ++x) {
                const double dx = x - cx, dy = y - cy;
                // Turns the offset back into the ellipse's own axes and measures it in radii. With
                // angle 0, rx 10 and ry 5, the offset (6, 3) gives 0.36 + 0.36 = 0.72 and is
                // inside, while (6, 5) gives 1.36 and is outside.
                const double u = (dx * c + dy * s) / rx, v = (dy * c - dx * s) / ry;
                if (u * u + v * v <= 1.0) row[x] = 255;
            }
        }
    }
}
