/*
 * Loads the window skins on a worker thread, keeps their decoded pictures, and feeds those
 * pictures to the textures a window draws with. The job reads the skin definition into the shared
 * skin database, makes one image list per image set name, fills the lists from the archive and
 * raises the loaded flag last. A list has the same index as its name in the database, which is how
 * a lookup by name reaches its pictures. A window then creates its own textures, attaches the
 * images of one list and uploads them.
 */
#include "Common/WindowControl/AdvWindow/SkinImages.h"

#include <new>
#include <string>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/PathUtil.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kLogQuiet = 0x10000;  // not written to the log file

// Written by the job on the worker before the flag is set; read on the main thread after it.
std::vector<std::unique_ptr<AdvWindow::CSkinImageList>>& ImageLists() {
    // Built on the first call and kept until the program ends; AdvWindow_ReleaseSkins only empties
    // it.
    static std::vector<std::unique_ptr<AdvWindow::CSkinImageList>> lists;
    return lists;
}
// The default memory order of store and load means that a thread which reads true also sees the
// database and lists written before it.
std::atomic<bool> g_SkinsLoaded{false};

// Unlike a failure, a cancel sets no result on the handler; the return code alone tells it apart.
DWORD Cancelled(CThreadJob_WindowSkinInit* job) {
    Trace(TQ_HERE, kLogError, "%s : cancel\n", job->GetName());
    return kJobCancelled;
}

}  // namespace

// The context must be the CThreadJob_WindowSkinInit pointer itself, because the cast back from
// void* does no check or adjustment.
int CThreadJob_WindowSkinInit::CancelCallback(void* job) {
    return static_cast<CThreadJob_WindowSkinInit*>(job)->IsCancelled() ? 1 : 0;
}

// The handler may be null, so each use of it is guarded. A run that fails or is cancelled midway
// leaves the flag down while the database and some lists may already be filled; the next run
// clears the lists before building them again.
DWORD CThreadJob_WindowSkinInit::Execute(IThreadJobHandlerInterface* handler) {
    // A stop can come from the job's own flag or from the handler. While an image set is being
    // decoded only the job's flag is polled, through CancelCallback, so a handler request takes
    // effect at the next check here.
    auto cancelled = [&] { return IsCancelled() || (handler && handler->IsCancelRequested()); };
    auto report = [&](HRESULT hr) -> DWORD {
        if (handler) handler->SetResult(static_cast<DWORD>(hr));
        return kJobFailed;
    };
    if (cancelled()) return Cancelled(this);
    HRESULT hr = AdvWindow_LoadSkinDefinition(this);
    if (FAILED(hr)) return report(TraceHr(hr, TQ_HERE, kLogError, "error"));
    if (cancelled()) return Cancelled(this);
    AdvWindow::CSkinDatabase& db = AdvWindow::SkinDatabase();
    // A definition that names no image set counts as bad data, since no skin could then be drawn
    // from pictures.
    if (db.GetImageSetCount() == 0) return report(TraceHr(kHrBadData, TQ_HERE, kLogError, "error"));
    auto& lists = ImageLists();
    lists.clear();
    // All lists are created empty before any is filled, which fixes the index pairing with the
    // database names.
    for (std::size_t i = 0; i < db.GetImageSetCount(); ++i) {
        auto list = std::unique_ptr<AdvWindow::CSkinImageList>(new (std::nothrow) AdvWindow::CSkinImageList);
        if (!list) return report(TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error"));
        lists.push_back(std::move(list));
    }
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (cancelled()) return Cancelled(this);
        hr = AdvWindow_LoadImageSet(this, "wnd.arc", db.GetImageSetName(i), lists[i].get());
        // Tested before FAILED so that a cancel ends as kJobCancelled and is not reported to the
        // handler as an error.
        if (hr == kHrCancelled) return Cancelled(this);
        if (FAILED(hr)) return report(TraceHr(hr, TQ_HERE, kLogError, "error"));
    }
    // The flag goes up only after every list has loaded, and the job touches neither lists nor
    // database afterwards. Raising it earlier would let the main thread read a list still being
    // filled.
    if (handler) handler->Lock();
    g_SkinsLoaded.store(true);
    if (handler) handler->Unlock();
    return kJobSucceeded;
}

HRESULT AdvWindow_StartSkinLoading(DWORD* jobId) {
    if (!jobId) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (g_SkinsLoaded.load()) return S_OK;
    std::unique_ptr<CThreadJob_WindowSkinInit> job(new (std::nothrow) CThreadJob_WindowSkinInit);
    if (!job) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // A missing worker and a refused submission look the same to the caller: both give E_FAIL.
    if (!g_ThreadWorker || g_ThreadWorker->Submit(jobId, job, 1000) != kTwOk)
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

// List pointers handed out by AdvWindow_FindSkinImages dangle after this, so windows must have
// dropped them. The loading job must not be running either, because both sides change the same
// lists without a lock.
void AdvWindow_ReleaseSkins() {
    AdvWindow::SkinDatabase().Clear();
    ImageLists().clear();
    g_SkinsLoaded.store(false);
}

bool AdvWindow_AreSkinsLoaded() { return g_SkinsLoaded.load(); }

// Looks for a definition in the data folder first and falls back to the archive. The job parameter
// is unused, so a cancel is noticed only once this has returned.
HRESULT AdvWindow_LoadSkinDefinition(CThreadJob_WindowSkinInit*) {
    const std::string base = std::string(g_DataFolder) + "skin";
    char path[MAX_PATH + 1];
    int binary = 0;
    HRESULT hr = ResolveDefOrBinFile(path, sizeof path, base.c_str(), &binary);
    CRWFile file;
    ULONGLONG size = 0;
    // Only "not found" leads to the archive. A file that is present but cannot be resolved or
    // opened ends the load with its error instead of being passed over silently.
    if (hr == kHrFileNotFound) {
        CArchiveReader reader;
        if (FAILED(hr = OpenArchiveContent(&reader, "wnd.arc", "skin.def"))) return TraceHr(hr, TQ_HERE, kLogError, "error");
        if (FAILED(hr = reader.GetSize64(&size))) return TraceHr(hr, TQ_HERE, kLogError, "error");
        // The file object gets its handle before the reader closes, because the parsing below goes
        // through file.Handle() for both sources.
        if (FAILED(hr = file.AttachDuplicate(reader.Handle()))) return TraceHr(hr, TQ_HERE, kLogError, "error");
        reader.Close();
        // The archive's definition is loaded as the non-binary form.
        binary = 0;
    } else if (FAILED(hr)) {
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    } else {
        if (FAILED(hr = file.Open(path, true, false, false))) return hr;
        if (FAILED(hr = file.GetSize64(&size))) return hr;
    }
    // The database takes a 32-bit size. Without this test a size of 0x100000010 would be cut to 16
    // by the cast below.
    if (size > 0xFFFFFFFFull) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    hr = AdvWindow::SkinDatabase().Load(file.Handle(), static_cast<DWORD>(size), binary != 0);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

// Opens one content of the archive and decodes it into the list. The result is passed on
// unchanged, a cancel included, because Execute tells the outcomes apart by it.
HRESULT AdvWindow_LoadImageSet(CThreadJob_WindowSkinInit* job, const char* archive, const char* content,
                               AdvWindow::CSkinImageList* list) {
    if (!job || !archive || !content || !list) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, archive, content);
    if (FAILED(hr)) return hr;
    hr = list->Load(&g_Graphics, reader.Handle(), content, &CThreadJob_WindowSkinInit::CancelCallback, job);
    if (hr == kHrCancelled) Trace(TQ_HERE, kLogQuiet, "cancel");
    else if (FAILED(hr)) TraceHr(hr, TQ_HERE, kLogError, "error");
    return hr;
}

AdvWindow::CSkinImageList* AdvWindow_FindSkinImages(const char* imageSetName) {
    const int index = AdvWindow::SkinDatabase().FindImageSetName(imageSetName);
    auto& lists = ImageLists();
    // The upper bound matters as well as the negative test: the database may know a name while the
    // lists are not built yet or have been released.
    if (index < 0 || static_cast<std::size_t>(index) >= lists.size()) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return lists[static_cast<std::size_t>(index)].get();
}

namespace AdvWindow {

HRESULT CSkinImageList::Load(CGraphics* graphics, HANDLE file, const char* contentName, Gaf004CancelCallback cancel,
                             void* cancelContext) {
    if (!graphics || !contentName || file == INVALID_HANDLE_VALUE || !file)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The old pictures go before the new ones are read, so a failed or cancelled load does not
    // bring them back.
    Release();
    HRESULT hr = images_.LoadFromHandle(file, contentName, cancel, cancelContext);
    if (hr == kHrCancelled) return Trace(TQ_HERE, kLogQuiet, "cancel"), hr;
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (images_.GetCount() == 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    // Set only after a successful load, so a null graphics_ makes GetImage refuse whatever a
    // broken load left in the array.
    graphics_ = graphics;
    return S_OK;
}

// When a check fails, *out is left untouched; an empty slot sets it to null and returns
// kHrMissing.
HRESULT CSkinImageList::GetImage(DWORD index, CSTexture** out) {
    if (!out || index >= images_.GetCount()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (!graphics_) return TraceHr(kHrMissing, TQ_HERE, kLogError, "error");
    *out = images_.GetAt(index);
    return *out ? S_OK : TraceHr(kHrMissing, TQ_HERE, kLogError, "error");
}

void CSkinImageList::Release() {
    images_.Free();
    graphics_ = nullptr;
}

// The sizes array must hold count entries, one per texture. The result is all or nothing: if the
// third texture fails, the first two are deleted again.
HRESULT CSkinVTextureList::Create(CGraphics* graphics, DWORD count, const DWORD* sizes) {
    if (!graphics || count == 0 || !sizes) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Release();
    // Must be set before the loop, as Release deletes the textures only when it has a graphics
    // object.
    graphics_ = graphics;
    for (DWORD i = 0; i < count; ++i) {
        CVTexture* texture = nullptr;
        const HRESULT hr = graphics->CreateVTexture(&texture, sizes[i], 1, static_cast<D3DFORMAT>(0), false, "");
        if (FAILED(hr)) {
            Release();
            return TraceHr(hr, TQ_HERE, kLogError, "error");
        }
        textures_.push_back(texture);
    }
    return S_OK;
}

HRESULT CSkinVTextureList::AttachImages(CSkinImageList* list) {
    // Spare textures are allowed. With five textures and three images, the last two stay detached
    // and Upload skips them.
    if (!list || list->GetImageCount() > textures_.size()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    DetachAll();
    for (DWORD i = 0; i < list->GetImageCount(); ++i) {
        CSTexture* image = nullptr;
        HRESULT hr = list->GetImage(i, &image);
        if (SUCCEEDED(hr)) hr = textures_[i]->AttachSurface(image);
        if (FAILED(hr)) {
            // Undoes the attachments made so far, so that a window never shows half of a skin.
            DetachAll();
            return TraceHr(hr, TQ_HERE, kLogError, "error");
        }
    }
    return S_OK;
}

HRESULT CSkinVTextureList::Upload(bool addDirty) {
    for (CVTexture* t : textures_) {
        if (!t->GetAttached()) continue;
        const HRESULT hr = t->UpdateFromSurface(addDirty);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

void CSkinVTextureList::DetachAll() {
    for (CVTexture* t : textures_) t->DetachSurface();
}

void CSkinVTextureList::Release() {
    // Textures go back to the graphics object that created them, so that object must outlive this
    // list. A second call finds nothing to do, which lets the destructor follow an explicit
    // Release.
    if (graphics_)
        for (CVTexture* t : textures_) graphics_->DeleteVTexture(t);
    textures_.clear();
    graphics_ = nullptr;
}

// Takes in the textures without an attached image too, unlike Upload. EndUpdate walks the same set
// in the same order.
HRESULT CSkinVTextureList::BeginUpdate() {
    for (CVTexture* t : textures_)
        if (HRESULT hr = t->BeginUpdate(); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT CSkinVTextureList::EndUpdate() {
    for (CVTexture* t : textures_)
        if (HRESULT hr = t->EndUpdate(); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT CSkinVTextureList::GetTexture(DWORD index, CTexture** out) const {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // An empty list gets its own code, so a caller can tell "nothing created yet" from an index
    // past the end.
    if (textures_.empty()) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    if (index >= textures_.size()) return TraceHr(static_cast<HRESULT>(0x80070103u), TQ_HERE, kLogError, "error");
    if (!textures_[index]) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    *out = textures_[index];
    return S_OK;
}

}  // namespace AdvWindow
