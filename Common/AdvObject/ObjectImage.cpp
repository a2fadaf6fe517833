// The picture side of the scene objects: which picture an image id names, its load on the worker,
// the copy into the atlas block with the render modules applied, dirty tracking and the draw.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/SaveFormat.h"
#include "Common/AdvObject/Object.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/TraceLog.h"

namespace AdvObject {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Smallest power of two not below v, with anything under 1 counted as 1: 300 gives 512, 512 stays
// 512 and 0 gives 1.
UINT NextPowerOfTwo(LONG v) {
    UINT edge = 1;
    while (edge < static_cast<UINT>(std::max<LONG>(v, 1))) edge <<= 1;
    return edge;
}
// These two banks have nothing to load: UpdateImage gives them a fresh surface in the record's own
// width and height.
bool IsBlankBank(DWORD bank) { return bank == 0 || bank == 6; }
}  // namespace

CImageBuffer* CObject::Buffer() const { return manager_ ? manager_->GetImageBuffer() : nullptr; }

// The size is written even when the answer is nullptr, and a picture without a D3D object counts
// as none. The first argument is ignored.
CSTexture* CObject::GetImage(DWORD, SIZE* size) const {
    if (size) *size = pictureSize_;
    return picture_ && picture_->GetD3DObject() ? picture_.get() : nullptr;
}

// Choosing an id only records it and drops the load of the previous one; the picture in place
// stays until RefreshImage or UpdateImage replaces it. With hold set, WaitImageLoad keeps a
// finished load back until UpdateImageIfLoaded is called. Passing the id already set leaves the
// hold bit as it was.
bool CObject::SetImage(DWORD id, bool hold) {
    if (id != record_.imageId) {
        record_.imageId = id;
        state_ = hold ? (state_ | kStateHold) : (state_ & ~kStateHold);
        // A result that was finished for the old id must not be taken for the new one.
        state_ &= ~kStateLoaded;
        MarkDirty(nullptr);
        CancelImageLoad();
        noImageLogged_ = false;
        missingPictureReported_ = false;
    }
    // Requested even when the id is unchanged, since an empty picture takes its size from the
    // record and not from the id. Ids with the top bit set stand for no picture and are left out.
    if (!(id & 0x80000000u) && IsBlankBank(id / kImageBankSize)) RequestImageRefresh();
    return true;
}

// Fills loadTarget_, loadSize_ and loadMosaic_, by a worker job if one is queued. The loader gets
// pointers to all three, so no job may be running on entry; RefreshImage checks that first. Blank
// banks succeed without a job, and after the range checks only banks 1 and 2 reach the loaders.
HRESULT CObject::LoadAdvObjectImage() {
    loadTarget_.reset();
    loadMosaic_.Clear();
    const DWORD bank = record_.imageId / kImageBankSize;
    const DWORD index = record_.imageId % kImageBankSize;
    if (IsBlankBank(bank)) return S_OK;
    if (bank >= 3 && bank <= 5) {
        Trace(TQ_HERE, kLogError, "error");
        return E_NOTIMPL;
    }
    if (bank > 6) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    loadTarget_ = std::make_unique<CSTexture>();
    loadSize_ = SIZE{0, 0};
    DWORD job = kNoJob;
    const HRESULT hr = bank == 1 ? LoadBgImage(loadTarget_.get(), index, true, &loadSize_, &loadMosaic_, &job)
                                 : LoadBustupImage(loadTarget_.get(), index, true, &loadSize_, &loadMosaic_, &job);
    if (FAILED(hr)) {
        loadTarget_.reset();
        return ReportHResult(TQ_HERE, hr);
    }
    // If this is still kNoJob, nothing was queued and RefreshImage carries on to UpdateImage in
    // the same call.
    loadJob_ = job;
    return S_OK;
}

HRESULT CObject::RefreshImage() {
    if (IsLoading()) return S_OK;
    // Skipped when the same id was already refreshed and no refresh is due. A failed load is
    // therefore not repeated on every call, because lastImageId_ is stored before the load starts.
    if (refreshedOnce_ && record_.imageId == lastImageId_ && !(state_ & kStateRefreshDue)) return S_OK;
    refreshedOnce_ = true;
    lastImageId_ = record_.imageId;
    // Forgetting the recorded place lets AllocateImageBlock choose a new one for a picture that
    // may have another size.
    state_ &= ~(kStateRefreshDue | kStatePlaceValid);
    if (record_.imageId & 0x80000000u) {
        picture_.reset();
        pictureSize_ = SIZE{0, 0};
        return S_OK;
    }
    const HRESULT hr = LoadAdvObjectImage();
    if (FAILED(hr)) return hr;
    if (IsLoading()) return S_OK;
    return UpdateImage();
}

// Collects the worker's result. With wait false it only polls: an unfinished job gives S_OK and
// stays pending, so S_OK does not mean that the picture is there.
HRESULT CObject::WaitImageLoad(bool wait) {
    if (IsLoading()) {
        if (!g_ThreadWorker) return E_FAIL;
        if (wait && g_ThreadWorker->WaitJob(loadJob_) != kTwOk) return E_FAIL;
        DWORD status = kJobNotYet, value = 0;
        if (g_ThreadWorker->GetJobResult(loadJob_, &status, &value) != kTwOk) return E_FAIL;
        if (status == kJobNotYet) return S_OK;
        // Cleared before the status is judged, so a failed job is not collected a second time.
        loadJob_ = kNoJob;
        if (status == kJobFailed) return ReportHResult(TQ_HERE, static_cast<HRESULT>(value));
        if (status == kJobSucceeded) {
            state_ |= kStateLoaded;
        } else {
            Trace(TQ_HERE, kLogError, "error");
            return S_OK;
        }
    }
    // The loaded picture stays in loadTarget_ with kStateLoaded set, and the old one remains on
    // show until the holder asks for the change.
    if (state_ & kStateHold) return S_OK;
    return UpdateImageIfLoaded();
}

HRESULT CObject::UpdateImageIfLoaded() { return (state_ & kStateLoaded) ? UpdateImage() : S_OK; }

// Makes the loaded or empty picture the current one and gives it an atlas block. A blank bank
// takes its size from the record; in the other case the record takes its size from the picture,
// because Draw cuts its source rectangle by the record's width and height.
HRESULT CObject::UpdateImage() {
    const DWORD bank = record_.imageId / kImageBankSize;
    CGraphics* graphics = manager_ ? manager_->GetGraphics() : nullptr;
    if (IsBlankBank(bank)) {
        loadTarget_.reset();
        loadMosaic_.Clear();
        loadSize_ = SIZE{0, 0};
        auto picture = std::make_unique<CSTexture>();
        // The longer side sets the edge: a 300 by 200 object gets an edge of 512.
        const HRESULT hr = graphics ? picture->Create(graphics, NextPowerOfTwo(std::max(record_.width, record_.height)),
                                                      static_cast<D3DFORMAT>(0))
                                    : E_FAIL;
        if (FAILED(hr)) {
            ReportError(TQ_HERE, nullptr, 0, nullptr, "空のサーフェイスが作成できませんでした。");
            return ReportHResult(TQ_HERE, hr);
        }
        picture_ = std::move(picture);
        pictureSize_ = SIZE{record_.width, record_.height};
        mosaic_.Clear();
    } else {
        // The job made the load target with the picture's power-of-two edge and the picture at
        // its top-left corner: that is the picture texture.
        picture_ = std::move(loadTarget_);
        pictureSize_ = loadSize_;
        mosaic_.CopyFrom(&loadMosaic_, nullptr);
        loadMosaic_.Clear();
        loadSize_ = SIZE{0, 0};
        if (!SetSizeWH(pictureSize_.cx, pictureSize_.cy)) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
    }
    const HRESULT hr = AllocateImageBlock();
    if (FAILED(hr)) return hr;
    state_ = (state_ | kStateReplaced) & ~(kStateHold | kStateLoaded);
    return S_OK;
}

void CObject::ReleaseImageBlock() {
    if (record_.blockHandle != kNoBlock && manager_) manager_->ReleaseImageBlock(record_.blockHandle);
    record_.blockHandle = kNoBlock;
}

// Reserves atlas space for pictureSize_, which must be set beforehand. The old block goes back
// first, so its space is available to the new request.
HRESULT CObject::AllocateImageBlock() {
    ReleaseImageBlock();
    if (!manager_) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrNoManager;
    }
    HRESULT hr;
    WORD handle = kNoBlock;
    const DWORD w = static_cast<DWORD>(pictureSize_.cx), h = static_cast<DWORD>(pictureSize_.cy);
    // When restoring, or when the place is marked valid, the block is requested at record_.place;
    // otherwise the manager picks a place and writes it there.
    if (state_ & (kStateRestoring | kStatePlaceValid)) {
        hr = manager_->AllocateImageBlockAt(w, h, &record_.place, &handle);
        state_ &= ~kStatePlaceValid;
    } else {
        hr = manager_->AllocateImageBlock(w, h, &record_.place, &handle);
        state_ |= kStatePlaceValid;
    }
    if (FAILED(hr)) {
        if (hr == kHrAtlasFull) ReportError(TQ_HERE, nullptr, 0, nullptr, "画像バッファに空きがありません。");
        return ReportHResult(TQ_HERE, hr);
    }
    record_.blockHandle = handle;
    return S_OK;
}

// The job is cancelled before loadTarget_ and loadMosaic_ are dropped, since it was handed
// pointers to them.
void CObject::CancelImageLoad() {
    if (IsLoading()) {
        if (g_ThreadWorker) {
            g_ThreadWorker->CancelJob(loadJob_, kTwUnknownId);
            g_ThreadWorker->Resume();
        }
        loadJob_ = kNoJob;
        Trace(TQ_HERE, kLogDisplayOnly, "cancel");
    }
    loadTarget_.reset();
    loadMosaic_.Clear();
}

// ---- dirty tracking ----

bool CObject::CreateDirtyArea(DWORD capacity) {
    // Everything built on the former state goes before the dirty grid is created anew, so after
    // this call the object has neither block nor picture until the next refresh.
    CancelImageLoad();
    ReleaseImageBlock();
    picture_.reset();
    pictureSize_ = SIZE{0, 0};
    dirty_.Unlock();
    dirtyCreated_ = dirty_.Create(capacity, capacity);
    if (!dirtyCreated_) return false;
    dirty_.SetSize(SIZE{record_.width, record_.height});
    mosaic_.Create(1024, 1024, 1024);
    loadMosaic_.Create(1024, 1024, 1024);
    return true;
}

// Without a rectangle the whole object is dirty. A rectangle goes to the manager's shared list
// instead, and RecalcDirtyArea later adds that list to the object's own area.
void CObject::MarkDirty(const RECT* rect) {
    state_ |= kStateDirty;
    if (!rect) {
        if (dirtyCreated_) dirty_.AddRect(nullptr);
        return;
    }
    if (manager_) manager_->AddWorkRect(*rect);
}

// Merges the manager's work rectangles with what each module reports, leaving out filter modules,
// then stores the outcome in dirtyInfo_ for RefreshBlock.
void CObject::RecalcDirtyArea() {
    if (!dirtyCreated_) return;
    if (manager_)
        for (const RECT& r : manager_->WorkRects()) dirty_.AddRect(&r);
    for (CModule* m : byUpdate_) {
        if (m->GetAttributes() & kModuleFilter) continue;
        RECT r{};
        const int answer = m->GetDirtyRect(&r);
        if (answer == kDirtyRect) dirty_.AddRect(&r);
        else if (answer == kDirtyWhole) dirty_.AddRect(nullptr);
    }
    dirtyInfo_.bounds = dirty_.GetBounds();
    // A count of 0 is stored for the whole area, and RefreshBlock passes no info at all in that
    // case.
    dirtyInfo_.count = dirty_.IsWholeArea() ? 0 : static_cast<DWORD>(dirty_.GetRects(dirtyRects_));
    state_ |= kStateRecalculated;
}

bool CObject::FlushDirty() {
    if (IsDirty()) RecalcDirtyArea();
    return true;
}

void CObject::ClearDirty() {
    state_ &= ~(kStateDirty | kStateReplaced);
    if (dirtyCreated_) dirty_.Reset();
}

// Rebuilds the atlas block in three steps: copy the plain picture into the page's attached
// surface, let the modules render over it, then upload the surface. An early return skips
// ClearDirty.
void CObject::RefreshBlock() {
    CImageBuffer* buffer = Buffer();
    if (IsLoading() || !buffer || record_.blockHandle == kNoBlock || !picture_) return;
    const SDirtyInfo* info = dirty_.IsWholeArea() ? nullptr : &dirtyInfo_;
    CVTexture* page = nullptr;
    RECT block{};
    HRESULT hr = buffer->GetBlockImage(record_.blockHandle, &page, &block);
    if (FAILED(hr) || !page) {
        ReportHResult(TQ_HERE, FAILED(hr) ? hr : E_FAIL);
        return;
    }
    CSTexture* copy = page->GetAttached();
    if (!copy) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    const RECT source{0, 0, pictureSize_.cx, pictureSize_.cy};
    if (source.right > 0 && source.bottom > 0) {
        // The full picture is copied, not only the dirty part, so the modules start from
        // unmodified pixels.
        hr = GsCopyTextureToTexture(copy->GetD3DObject(), block.left, block.top, picture_->GetD3DObject(), &source);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return;
        }
    }
    // Iterates over a copy of the list, so a change to byRender_ during Render cannot invalidate
    // the loop.
    for (CModule* m : std::vector<CModule*>(byRender_)) m->Render(copy, nullptr, &block, info);
    hr = page->UpdateFromSurface(true);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    ClearDirty();
}

// ---- drawing ----

bool CObject::Draw(CGraphics* graphics) {
    CImageBuffer* buffer = Buffer();
    if (!buffer) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const LONG x = record_.x + offsetDelta_[0];
    const LONG y = record_.y + offsetDelta_[1];
    // Both factors are percentages, so 150 with 50 gives 75. The product is formed in 64 bits to
    // keep it from overflowing.
    const LONG sx = static_cast<LONG>(static_cast<long long>(record_.scaleX) * scaleDelta_[0] / 100);
    const LONG sy = static_cast<LONG>(static_cast<long long>(record_.scaleY) * scaleDelta_[1] / 100);
    const LONG angle = record_.angle + angleDelta_;
    // The stored WORD is read as signed: 0xFFFF becomes -1 and draws at 0, while 300 is capped at
    // 255.
    const WORD alpha = static_cast<WORD>(std::clamp<LONG>(static_cast<SHORT>(record_.opacity), 0, 255));
    LONG pivot[2];
    GetPivot(pivot);
    LONG left = x - pivot[0], top = y - pivot[1];
    graphics->SetMipmapEnable(0, true);
    const RECT* clip = (record_.attributes & kAttrClip) ? &record_.clip : nullptr;
    if (record_.imageId & 0x80000000u) {
        // The normal state of a freshly created object: said once, not in every frame.
        if (!noImageLogged_) Trace(TQ_HERE, kLogError, "error");
        noImageLogged_ = true;
        state_ &= ~(kStateDirty | kStateRecalculated | kStateRedraw);
        return true;
    }
    if (!GetImage(0, nullptr)) {
        if (!missingPictureReported_)
            ReportError(TQ_HERE, nullptr, 0, nullptr, "画像がロードされていません。: %s", name_);
        missingPictureReported_ = true;
        return false;
    }
    if (IsDirty()) {
        // No FlushDirty came before this draw, so the modules' areas are unknown and the whole
        // object is taken as dirty.
        if (!(state_ & kStateRecalculated)) {
            if (dirtyCreated_) {
                dirty_.SetSize(SIZE{record_.width, record_.height});
                dirty_.AddRect(nullptr);
            }
            RecalcDirtyArea();
        }
        RefreshBlock();
    }
    CVTexture* page = nullptr;
    RECT source{};
    const HRESULT hr = buffer->GetBlockImage(record_.blockHandle, &page, &source);
    if (FAILED(hr) || !page) {
        ReportHResult(TQ_HERE, FAILED(hr) ? hr : E_FAIL);
        return false;
    }
    // The block is cut to the record's size, as that is the area to draw.
    source.right = source.left + record_.width;
    source.bottom = source.top + record_.height;
    // Trims one pixel from both sides and moves left and pivot along, so the rest stays where it
    // was: a source from 0 to 100 becomes 1 to 99, drawn one pixel further right.
    if (record_.attributes & kAttrInsetX) ++source.left, --source.right, ++left, --pivot[0];
    if (record_.attributes & kAttrInsetY) ++source.top, --source.bottom, ++top, --pivot[1];
    IDirect3DDevice9* device = graphics->GetDevice();
    IDirect3DTexture9* texture = page->GetD3DObject();
    const UINT edge = page->GetWidth();
    CEsMosaicArea* screenMosaic = GetFrameMosaicArea();
    // Unscaled and unrotated pictures are placed by their top-left corner; the other branch passes
    // the position and pivot separately.
    if (sx == 100 && sy == 100 && angle == 0) {
        auto draw = DrawTexturedQuad;
        if (record_.attributes & kAttrDoubleWide) draw = DrawDoubleWidthPicture;
        else if (record_.attributes & kAttrDoubleTall) draw = DrawDoubleHeightPicture;
        draw(device, clip, left, top, texture, &source, edge, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, record_.color, alpha,
             record_.blend);
        if (screenMosaic && !mosaic_.IsEmpty()) screenMosaic->AddOffset(&mosaic_, nullptr, left, top);
    } else {
        // Scale and angle become 16.16 fractions. A scale of 150 gives 98304, or 1.5; an angle of
        // 900 out of 3600 gives 16384, a quarter turn.
        const long long fx = (static_cast<long long>(sx) << 16) / 100;
        const long long fy = (static_cast<long long>(sy) << 16) / 100;
        const long long fa = (static_cast<long long>(angle) << 16) / 3600;
        const float rotation = static_cast<float>(static_cast<double>(fa) * (2.0 * kPi / 65536.0));
        DrawTexturedQuad(device, clip, x, y, texture, &source, edge, static_cast<float>(pivot[0]),
                         static_cast<float>(pivot[1]), static_cast<float>(fx / 65536.0), static_cast<float>(fy / 65536.0),
                         rotation, record_.color, alpha, record_.blend);
        if (screenMosaic && !mosaic_.IsEmpty())
            screenMosaic->AddTransformed(&mosaic_, nullptr, x, y, static_cast<float>(pivot[0]),
                                         static_cast<float>(pivot[1]), static_cast<float>(fx / 65536.0),
                                         static_cast<float>(fy / 65536.0), rotation);
    }
    state_ &= ~(kStateDirty | kStateRecalculated | kStateRedraw);
    return true;
}

// Draws one object in its own scene. The result of Draw is not used, so EndScene follows every
// successful BeginScene and a missing picture does not stop the task.
StepResult AdvObjectDrawStep(CTaskInfo* task) {
    CObject* object = nullptr;
    if (FAILED(GetTaskWork<CObject>(task, &object))) return kStepDone;
    CGraphics* graphics = object->GetManager() ? object->GetManager()->GetGraphics() : nullptr;
    if (!graphics) return kStepDone;
    const HRESULT hr = graphics->BeginScene();
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return kStepDone;
    }
    graphics->ApplyDefaultStateBlock();
    graphics->ResetViewport();
    graphics->SetMinMagFilter(0);
    object->Draw(graphics);
    graphics->EndScene();
    return kStepDone;
}

}  // namespace AdvObject
