/*
 * Carries a scene's images from a 4ag file into device textures and binds these to the scene's
 * texture names. SetupFromList makes one slot per name. LoadTexture then decodes at once, or
 * LoadTextureAS queues worker jobs that IsLoadingFinished polls and closes. UpdateAll follows when
 * nothing is pending and copies the system textures to device textures, and LinkToScene hands
 * their Direct3D pointers to the name table. Release undoes all of it and also runs before each
 * new setup.
 */
#include "Game/tashenUtility/SorvaneTextureList.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Game/tashenUtility/SceneMaterialTable.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/TraceLog.h"

#include <cstring>
#include <new>

namespace {

// Must equal the initial value of STexture::job, since a fresh slot is recognised as idle by this
// comparison.
constexpr DWORD kNoJob = 0xFFFFFFFFu;

// The file name with its extension.
const char* FileNameOf(const char* path) {
    // Returns a pointer into the argument, not a copy, so the result lives only as long as the
    // path. Both separators count: "a\b/c.4ag" gives "c.4ag", and a path ending in a separator
    // gives an empty name.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

HANDLE OpenForReading(const char* path) {
    // Read sharing lets several handles be open on one file together, which LoadTextureAS needs
    // because it opens one for each slot. Failure gives INVALID_HANDLE_VALUE, not null.
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Moves the file pointer with a 64-bit distance. Moving by 0 from FILE_CURRENT just reads the
// position into now, which is left untouched on failure.
HRESULT Seek(HANDLE file, LONGLONG position, DWORD origin, ULONGLONG* now = nullptr) {
    LARGE_INTEGER to, at;
    to.QuadPart = position;
    if (!SetFilePointerEx(file, to, &at, origin)) return HResultFromLastError();
    if (now) *now = static_cast<ULONGLONG>(at.QuadPart);
    return S_OK;
}

HRESULT MissingPath(const char* operation) {
    Trace(TQ_HERE, kLogError, "%s - FAILED (CODE:0x%08X) lpsz4agFileName = 0x00000000", operation,
          static_cast<unsigned>(E_INVALIDARG));
    return E_INVALIDARG;
}

// The worker's pause state is put back on every return.
class CWorkerPause {
public:
    // m_was is taken before the body pauses the worker. If somebody else had already paused it,
    // the destructor leaves it paused.
    CWorkerPause() : m_was(g_ThreadWorker && g_ThreadWorker->IsPaused()) {
        if (g_ThreadWorker) g_ThreadWorker->Pause();
    }
    ~CWorkerPause() {
        if (g_ThreadWorker && !m_was) g_ThreadWorker->Resume();
    }
    // A copy would call Resume a second time, possibly while the first object still needs the
    // pause.
    CWorkerPause(const CWorkerPause&) = delete;
    CWorkerPause& operator=(const CWorkerPause&) = delete;

private:
    bool m_was;
};

}  // namespace

CSorvaneTextureList::CSorvaneTextureList() = default;

CSorvaneTextureList::~CSorvaneTextureList() { Release(); }

// The system texture object exists from SetTextureParam on, so only the Direct3D object inside it
// shows that an image has arrived. The slot number is not checked here.
bool CSorvaneTextureList::IsLoaded(int n) const {
    const STexture& t = m_slots[n];
    return t.system && t.system->GetD3DObject() != nullptr;
}

HRESULT CSorvaneTextureList::Startup(int count) {
    static const char* const kName = "CSorvaneTextureList::Startup";
    // Old jobs, handles and textures go first, even when count is 0 or negative; the list is then
    // simply empty, which counts as success.
    Release();
    if (count <= 0) return S_OK;
    try {
        m_slots.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        Trace(TQ_HERE, kLogError, "%s - FAILED. new STexture[%2d]. (CODE:0x%08X)", kName, count,
              static_cast<unsigned>(E_OUTOFMEMORY));
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CSorvaneTextureList::SetupFromList(CSceneTextureTable* names) {
    if (!names) return E_INVALIDARG;
    Release();
    if (names->Count() == 0) return S_OK;
    HRESULT hr = Startup(names->Count());
    if (FAILED(hr)) return hr;
    // Set only after Startup, because its Release nulls m_names. The table is not owned and must
    // outlive its use by LinkToScene.
    m_names = names;
    for (int i = 0; i < names->Count(); ++i) {
        // Slot i takes the entry at position i in name order, while the image number comes from
        // CurrentIndex(), so the two numbers need not agree. The loop moves the table's selection
        // and leaves it on the last entry.
        names->SelectAt(i);
        hr = SetTextureParam(i, names->CurrentIndex(), names->CurrentName());
        if (FAILED(hr)) return hr;
        m_slots[i].device = nullptr;
    }
    return S_OK;
}

HRESULT CSorvaneTextureList::SetTextureParam(int slot, int imageIndex, const char* name) {
    static const char* const kName = "CSorvaneTextureList::SetTextureParam";
    if (m_slots.empty()) {
        Trace(TQ_HERE, kLogError, "%s - [%2d] FAILED. Don't Call \"Startup()\" Function. (CODE:0x%08X)", kName, slot,
              static_cast<unsigned>(kHrNoWorkOrBusy));
        return kHrNoWorkOrBusy;
    }
    if (slot < 0 || slot >= Count()) {
        Trace(TQ_HERE, kLogError,
              "%s - [%2d] FAILED. Invalid Argument. Index of The Element Is Exceeded. (make : %d, arg : %d) "
              "(CODE:0x%08X)",
              kName, slot, Count(), slot, static_cast<unsigned>(E_INVALIDARG));
        return E_INVALIDARG;
    }
    STexture& t = m_slots[slot];
    // A slot with a job is refused because replacing t.system below would destroy the texture that
    // the worker is writing into.
    if (t.job != kNoJob) {
        Trace(TQ_HERE, kLogError, "%s - [%2d] FAILED. This Texture Does The Loading Waiting. (CODE:0x%08X)", kName,
              slot, static_cast<unsigned>(E_FAIL));
        return E_FAIL;
    }
    t.index = imageIndex;
    // Clearing the failure gives a slot whose job was cancelled or failed a new chance; otherwise
    // every poll would keep answering the old error. A null name leaves the slot's present name in
    // place.
    t.failure = S_OK;
    if (name) t.name = name;
    t.system.reset(new (std::nothrow) CSTexture);
    if (!t.system) {
        Trace(TQ_HERE, kLogError, "%s - [%2d] FAILED. new CSTexture = 0x%08X. (CODE:0x%08X)", kName, slot, 0u,
              static_cast<unsigned>(E_OUTOFMEMORY));
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

int CSorvaneTextureList::FindFirstUnloaded(int* count) const {
    for (int i = 0; i < Count(); ++i) {
        // An empty slot ends the search, so slots behind it are not looked at.
        if (m_slots[i].index == -1) return -1;
        if (IsLoaded(i)) continue;
        // With 10 slots, slot 7 the first unloaded and a count of 5, the count becomes 10 - 7 = 3.
        // A smaller count stays as it is.
        if (*count > Count() - i) *count = Count() - i;
        return i;
    }
    return -1;
}

// Loads on the calling thread, starting at the first unloaded slot. A count of 0 means all slots,
// and nothing left to load is a success. Already loaded slots within the range are skipped but
// still use up the count.
HRESULT CSorvaneTextureList::LoadTexture(const char* archive, const char* path4ag, int count) {
    static const char* const kName = "CSorvaneTextureList::LoadTexture";
    if (!path4ag) return MissingPath(kName);
    if (m_slots.empty()) return S_OK;
    const char* content = FileNameOf(path4ag);
    if (count == 0) count = Count();
    const int first = FindFirstUnloaded(&count);
    if (first == -1) return S_OK;
    if (archive) {
        CArchiveReader reader;
        HRESULT hr = OpenArchiveContent(&reader, FileNameOf(archive), content);
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "%s - File Open Error. (CODE:0x%08X) (%s:%s)", kName, static_cast<unsigned>(hr),
                  archive, path4ag);
            return ReportFatalHResult(TQ_HERE, hr);
        }
        // The reader must stay open until this call returns, since the images are read through its
        // handle.
        hr = LoadTextureCommon(reader.Handle(), content, first, count);
        reader.Close();
        return hr;
    }
    CScopedHandle file(OpenForReading(path4ag));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        const HRESULT hr = HResultFromLastError();
        Trace(TQ_HERE, kLogError, "%s - File Open Error. (CODE:0x%08X) (%s)", kName, static_cast<unsigned>(hr),
              path4ag);
        ReportFatalHResult(TQ_HERE, 6);
        return hr;
    }
    return LoadTextureCommon(file.Get(), content, first, count);
}

HRESULT CSorvaneTextureList::LoadTextureCommon(HANDLE file, const char* content, int first, int count) {
    static const char* const kName = "CSorvaneTextureList::LoadTextureCommon";
    if (file == INVALID_HANDLE_VALUE) {
        Trace(TQ_HERE, kLogError, "%s - FAILED (CODE:0x%08X) hFile = 0x00000000", kName,
              static_cast<unsigned>(E_INVALIDARG));
        return E_INVALIDARG;
    }
    if (m_slots.empty()) return S_OK;
    // The handle's position on entry is taken as the start of the 4ag data. Inside an archive this
    // is generally not 0, so the later seeks go back to start rather than to the beginning of the
    // file.
    ULONGLONG start = 0;
    if (FAILED(Seek(file, 0, FILE_CURRENT, &start))) {
        Trace(TQ_HERE, kLogError, "%s - SetFilePointer( hFile, 0, NULL, FILE_CURRENT ) == FAILED (CODE:0x%08X)", kName,
              static_cast<unsigned>(E_INVALIDARG));
        return E_INVALIDARG;
    }
    // The end is exclusive: first 7 and count 3 cover slots 7, 8 and 9. The loop also stops at
    // Count(), so a larger count cannot run past the slots.
    const int end = count == 0 ? Count() : first + count;
    for (int i = count == 0 ? 0 : first; i < end && i < Count(); ++i) {
        // Rewound for every slot, because loading the previous image may have moved the file
        // pointer.
        if (FAILED(Seek(file, static_cast<LONGLONG>(start), FILE_BEGIN))) {
            Trace(TQ_HERE, kLogError, "%s - SetFilePointer( hFile, %d, NULL, FILE_BEGIN ) == FAILED (CODE:0x%08X)",
                  kName, static_cast<int>(start), static_cast<unsigned>(E_INVALIDARG));
            return E_INVALIDARG;
        }
        STexture& t = m_slots[i];
        if (t.index == -1 || IsLoaded(i)) continue;
        const HRESULT hr = Load4agToTextureEx(t.system.get(), &t.size, file, static_cast<DWORD>(t.index), true, 0, 0,
                                              static_cast<D3DFORMAT>(0), content, nullptr, 0);
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "%s - [%2d] FAILED. (CODE:0x%08X) %s (IDX:%2d) (%s)", kName, i,
                  static_cast<unsigned>(hr), content, t.index, t.name.c_str());
            return ReportFatalHResult(TQ_HERE, hr);
        }
    }
    return S_OK;
}

// Queues one job per slot and returns without waiting for them; IsLoadingFinished collects the
// results. If a later slot fails, the jobs queued for earlier slots remain until they are polled
// or released.
HRESULT CSorvaneTextureList::LoadTextureAS(const char* archive, const char* path4ag) {
    static const char* const kName = "CSorvaneTextureList::LoadTextureAS";
    if (!path4ag) return MissingPath(kName);
    if (m_slots.empty()) return S_OK;
    const char* content = FileNameOf(path4ag);
    bool fromArchive = false;
    ULONGLONG start = 0;
    if (archive) {
        // The archive is opened here only to learn where the content starts and whether it really
        // came from the archive. The reader is closed again before any job is made.
        CArchiveReader reader;
        int flag = 0;
        HRESULT hr = OpenArchiveContent(&reader, FileNameOf(archive), content, &flag);
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "%s - File Open Error. (CODE:0x%08X) (%s:%s)", kName, static_cast<unsigned>(hr),
                  archive, path4ag);
            return hr;
        }
        fromArchive = flag == 1;
        hr = Seek(reader.Handle(), 0, FILE_CURRENT, &start);
        reader.Close();
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "%s - CSetFilePointer() FAILED. (CODE:0x%08X) (%s:%s)", kName,
                  static_cast<unsigned>(hr), archive, path4ag);
            return hr;
        }
        // A loose file is read from its first byte.
        if (!fromArchive) start = 0;
    }
    // Covers the whole loop, and its destructor also runs on the error returns inside it.
    CWorkerPause pause;
    for (int i = 0; i < Count(); ++i) {
        // Every job gets a handle of its own, because a file pointer belongs to one open handle
        // and a shared one would be moved by the other jobs. For archived content the archive
        // itself is opened and start leads to the 4ag data.
        const char* path = fromArchive ? archive : path4ag;
        HANDLE file = OpenForReading(path);
        if (file == INVALID_HANDLE_VALUE) {
            const HRESULT hr = HResultFromLastError();
            Trace(TQ_HERE, kLogError, "%s - File Open Error. (CODE:0x%08X) (%s)", kName, static_cast<unsigned>(hr),
                  path);
            ReportFatalHResult(TQ_HERE, 6);
            return hr;
        }
        HRESULT hr = Seek(file, static_cast<LONGLONG>(start), FILE_BEGIN);
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "%s - SetFilePointer( hFile, %d, 0, FILE_BEGIN ). (CODE:0x%08X) (%s)", kName,
                  static_cast<int>(start), static_cast<unsigned>(hr), path);
            CloseHandle(file);
            return ReportFatalHResult(TQ_HERE, hr);
        }
        hr = LoadTextureASCommon(i, file, content);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Takes over the file handle. It is closed here when the slot needs no loading or the job cannot
// be started; otherwise it goes into t.file, and IsLoadingFinished or Release closes it.
HRESULT CSorvaneTextureList::LoadTextureASCommon(int slot, HANDLE file, const char* content) {
    static const char* const kName = "CSorvaneTextureList::LoadTextureASCommon";
    if (file == INVALID_HANDLE_VALUE) {
        Trace(TQ_HERE, kLogError, "%s - FAILED. (CODE:0x%08X) hFile = 0x00000000", kName,
              static_cast<unsigned>(E_INVALIDARG));
        return E_INVALIDARG;
    }
    STexture& t = m_slots[slot];
    if (t.index == -1 || IsLoaded(slot)) {
        CloseHandle(file);
        return S_OK;
    }
    DWORD job = kNoJob;
    // The job receives a raw pointer to the system texture, so the slot has to keep that object
    // until the job has ended or been cancelled.
    const HRESULT hr = Start4agTextureLoadJob(t.system.get(), &t.size, file, static_cast<DWORD>(t.index), true, 0, 0,
                                              static_cast<D3DFORMAT>(0), content, nullptr, 0, &job, k4agJobBoost);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "%s - [%2d] FAILED. (CODE:0x%08X) %s (Idx:%d) (%s)", kName, slot,
              static_cast<unsigned>(hr), content, t.index, t.name.c_str());
        CloseHandle(file);
        return ReportFatalHResult(TQ_HERE, hr);
    }
    t.job = job;
    t.failure = S_OK;
    t.file = file;
    return S_OK;
}

// Makes one pass over the slots without blocking and retires jobs that have ended. A false answer
// with S_OK in out means still loading. With one loaded slot, one empty slot and one running job,
// finished is 2 of 3, so the answer is false. An empty list is finished at once.
bool CSorvaneTextureList::IsLoadingFinished(HRESULT* out) {
    static const char* const kName = "CSorvaneTextureList::IsLoadingFinished";
    HRESULT dummy = S_OK;
    // Lets the code below write through out without testing it each time.
    if (!out) out = &dummy;
    *out = S_OK;
    int finished = 0;
    for (STexture& t : m_slots) {
        if (t.job != kNoJob && g_ThreadWorker) {
            DWORD r1 = 0, r2 = 0;
            const UINT answer = g_ThreadWorker->GetJobResult(t.job, &r1, &r2);
            if (answer == kTwOk && r1 == kJobNotYet) continue;
            // An id the worker no longer knows also counts as ended. Whether the image arrived is
            // then decided by the Direct3D object test at the bottom of the loop.
            if (answer == kTwOk || answer == kTwUnknownId) {
                t.job = kNoJob;
                // The handle may be closed only now, since the job reads through it until it ends.
                if (t.file != INVALID_HANDLE_VALUE) CloseHandle(t.file);
                t.file = INVALID_HANDLE_VALUE;
                if (answer == kTwOk && r1 == kJobCancelled) {
                    Trace(TQ_HERE, kLogInfo, "%s - Load Cancel. (Result2:0x%08X) (%s)", kName,
                          static_cast<unsigned>(r2), t.name.c_str());
                    t.failure = kHrCancelled;
                } else if (answer == kTwOk && r1 == kJobFailed) {
                    Trace(TQ_HERE, kLogError, "%s - Handler Error. (Result1:0x%08X) (Result2:0x%08X) (%s)", kName,
                          static_cast<unsigned>(r1), static_cast<unsigned>(r2), t.name.c_str());
                    const HRESULT hr = static_cast<HRESULT>(r2);
                    ReportFatalHResult(TQ_HERE, hr);
                    // A failed job whose second result is not an error code still has to store
                    // one, or the FAILED test below would miss it.
                    t.failure = FAILED(hr) ? hr : E_FAIL;
                }
            } else if (answer == kTwFailed || answer == kTwNullResult || answer == kTwOnWorker) {
                Trace(TQ_HERE, kLogError, "%s - GetResult() Error. (CODE:0x%08X) (%s)", kName, answer, t.name.c_str());
                continue;
            } else {
                continue;
            }
        }
        // A cancelled or failed slot never loads: it answers its failure on every poll.
        if (FAILED(t.failure)) {
            *out = t.failure;
            return false;
        }
        if (t.job == kNoJob && (t.index == -1 || (t.system && t.system->GetD3DObject()))) ++finished;
    }
    return finished == Count();
}

// Despite the name this polls once and returns. The busy code is distinct from S_OK, so UpdateAll
// and LinkToScene stop before touching textures that are still being filled.
HRESULT CSorvaneTextureList::WaitResult() {
    HRESULT hr = S_OK;
    if (IsLoadingFinished(&hr)) return S_OK;
    return FAILED(hr) ? hr : kHrNoWorkOrBusy;
}

// Brings one slot's device texture up to date with its system texture: a texture of the wrong size
// is dropped, a missing one is created and attached, and then the image is copied. Empty, unloaded
// and out-of-range slots are skipped with S_OK.
HRESULT CSorvaneTextureList::UpdateTexture(int slot) {
    static const char* const kName = "CSorvaneTextureList::UpdateTexture";
    if (slot < 0 || slot >= Count()) return S_OK;
    STexture& t = m_slots[slot];
    if (t.index == -1 || !IsLoaded(slot)) return S_OK;
    // The width alone stands for the size, both in the comparison and as the single edge given to
    // CreateVTexture.
    const UINT edge = t.system->GetWidth();
    if (t.device && t.device->GetWidth() != edge) {
        // Detached from the slot's system texture before deletion, in the same order as in
        // Release.
        t.device->DetachSurface();
        g_Graphics.DeleteVTexture(t.device);
        t.device = nullptr;
    }
    if (!t.device) {
        // In Direct3D 9 a level count of 0 asks for the full mipmap chain, and 1 for the top level
        // alone.
        const UINT levels = g_Graphics.IsMipmapDisabled() ? 1 : 0;
        HRESULT hr = g_Graphics.CreateVTexture(&t.device, edge, levels, static_cast<D3DFORMAT>(0), false, t.name.c_str());
        if (FAILED(hr)) {
            // Nulled so that neither a later call nor Release works on a texture that was never
            // made.
            t.device = nullptr;
            Trace(TQ_HERE, kLogError, "%s - [%2d] Create Texture FAILED. (CODE:0x%08X) (size : %d px) (%s)", kName,
                  slot, static_cast<unsigned>(hr), static_cast<int>(edge), t.name.c_str());
            return ReportFatalHResult(TQ_HERE, hr);
        }
        hr = t.device->AttachSurface(t.system.get());
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "%s - [%2d] Attach Texture FAILED. (CODE:0x%08X) (size : %d px) (%s)", kName,
                  slot, static_cast<unsigned>(hr), static_cast<int>(edge), t.name.c_str());
            return ReportFatalHResult(TQ_HERE, hr);
        }
    }
    // The counterpart of BeginUpdate in SuspendTextures: a texture that is released, or about to
    // be, goes through EndUpdate instead of the plain copy below.
    if (t.device->IsReleased() || t.device->IsReleaseRequested()) {
        const HRESULT hr = t.device->EndUpdate();
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "%s - [%2d] SurrenderRestore FAILED. (CODE:0x%08X) (%s)", kName, slot,
                  static_cast<unsigned>(hr), t.name.c_str());
            return ReportFatalHResult(TQ_HERE, hr);
        }
        return S_OK;
    }
    const HRESULT hr = t.device->UpdateFromSurface(true);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "%s - [%2d] Update FAILED. (CODE:0x%08X) (%s)", kName, slot,
              static_cast<unsigned>(hr), t.name.c_str());
        return ReportFatalHResult(TQ_HERE, hr);
    }
    return S_OK;
}

// Can be called repeatedly while jobs run, as it gives back the busy code and changes no device
// texture until all slots are ready. The first slot that fails ends the loop, and its own error
// code is replaced by E_FAIL.
HRESULT CSorvaneTextureList::UpdateAll() {
    if (m_slots.empty()) return S_OK;
    if (const HRESULT hr = WaitResult(); hr != S_OK) return hr;
    for (int i = 0; i < Count(); ++i)
        if (FAILED(UpdateTexture(i))) return E_FAIL;
    return S_OK;
}

// Binds by name, so slot order does not matter. Call it after UpdateAll, because a slot without a
// device texture binds null. It is needed again whenever UpdateTexture has replaced a device
// texture, since the table holds the plain pointer. Without a name table, as after a bare Startup,
// there is nothing to do.
HRESULT CSorvaneTextureList::LinkToScene() {
    if (!m_names) return S_OK;
    if (const HRESULT hr = WaitResult(); hr != S_OK) return hr;
    for (const STexture& t : m_slots)
        if (t.index != -1) m_names->SetTexture(t.name.c_str(), t.device ? t.device->GetD3DObject() : nullptr);
    return S_OK;
}

// Begins an update on each device texture not already released or waiting for it, so a repeated
// call does not begin a second one. UpdateTexture ends it.
void CSorvaneTextureList::SuspendTextures() {
    for (STexture& t : m_slots)
        if (t.device && !t.device->IsReleased() && !t.device->IsReleaseRequested()) t.device->BeginUpdate();
}

void CSorvaneTextureList::Release() {
    for (STexture& t : m_slots) {
        if (t.job != kNoJob && g_ThreadWorker) {
            // Cancelling comes first because the job uses both the file handle and the system
            // texture that are given up below.
            g_ThreadWorker->CancelJobOrIgnore(t.job);
            g_ThreadWorker->Resume();
        }
        t.job = kNoJob;
        if (t.file != INVALID_HANDLE_VALUE) CloseHandle(t.file);
        t.file = INVALID_HANDLE_VALUE;
        if (t.device) {
            // The device texture goes before the system texture, because it is still attached to
            // that one.
            t.device->DetachSurface();
            g_Graphics.DeleteVTexture(t.device);
            t.device = nullptr;
        }
        if (t.system) t.system->Release();
        t.system.reset();
    }
    m_slots.clear();
    // LinkToScene does nothing from here on until SetupFromList supplies a table again.
    m_names = nullptr;
}
