/*
 * Plays a staff roll as an interrupt: credits scroll over two picture layers moved by camera keys,
 * then the screen fades and the task ends. StaffRole_Start requests the interrupt, whose first
 * step creates the roll task and whose wait step ends once that task is gone. Setup sizes the
 * picture slots, works out the scroll and queues the loads; Move then takes the state from 1 to 4
 * and back to 0, while Draw turns finished loads into textures through TextureOf. Both share the
 * slots: drawing marks what it used, and ReleaseUndrawn, at the end of Move, frees what stayed
 * unmarked.
 */
#include "Game/StaffRole/StaffRole.h"

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common/DirectGraphics/BlendFunc.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/TraceLog.h"

namespace {

// Marks a slot with no job to wait for: either nothing was queued or the result has already been
// collected.
constexpr DWORD kNoJob = 0xFFFFFFFFu;
constexpr DWORD kRollFramePeriod = 16;
constexpr DWORD kMovePriority = 10, kDrawPriority = 100;
constexpr LONG kScreenHeight = 600;
constexpr DWORD kSkipAllKey = 0x1000;
// Both bits must be down together; Move compares the masked value with the whole constant.
constexpr DWORD kDecideAndLeft = 0x80 | 0x1;
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

HRESULT ParamError(HRESULT hr, LONG value) {
    return TraceHr(hr, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(value),
                   static_cast<int>(value));
}

// Counts both ends, so 5 to 8 is 4 pictures. A last below first is an empty range and gives 0, not
// a negative count.
LONG CountOf(LONG first, LONG last) { return last >= first ? last - first + 1 : 0; }

// The members must stay in the order kFVF implies (position, diffuse, texture coordinates),
// because DrawPrimitiveUP reads the vertices as raw memory with this size as stride.
struct SCopyVertex {
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};

// The colour of a tilted copy at x = 1.5 sin(pi t): black at 0, half at 0.5, full at 1 and above.
BYTE Channel(float x, float full) {
    // With full = 100, half is 50: x = 0.25 gives 50 * 0.25 / 0.5 = 25, and x = 0.75 gives 50 + 50
    // * 0.25 / 0.5 = 75.
    const float half = full / 2;
    float c = 0;
    if (x >= 1)
        c = full;
    else if (x >= 0.5f)
        c = half + (full - half) * (x - 0.5f) / 0.5f;
    else if (x > 0)
        c = half * x / 0.5f;
    return static_cast<BYTE>(std::clamp(c, 0.0f, 255.0f));
}

}  // namespace

// ---- the interrupt ----

CTWork_StaffRoleInter::CTWork_StaffRoleInter() { g_FramePeriodOverride = kRollFramePeriod; }

// The roll is ended first, then the frame period set by the constructor is given back by writing
// 0.
CTWork_StaffRoleInter::~CTWork_StaffRoleInter() {
    KillTask(rollTask);
    g_FramePeriodOverride = 0;
}

// Refuses to start while another interrupt is pending. The roll number is 1-based and is not
// checked here: a bad one shows up in the first step, when CreateStaffRoleTask rejects it.
HRESULT StaffRole_Start(DWORD rollNumber) {
    if (!g_TaskController || g_TaskController->GetPendingInterrupt())
        return TraceHr(kHrShuttingDown, TQ_HERE, kLogError, "error");
    CTaskInfo* task = CreateTask(TQ_HERE, nullptr, "");
    auto* work = task ? static_cast<CTWork_StaffRoleInter*>(
                            AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_StaffRoleInter>()))
                      : nullptr;
    if (!work) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    // The step and the roll number are stored before the request, so the interrupt finds both when
    // it first runs.
    SetTaskProc(task, StaffRoleInter_FirstStep, nullptr);
    work->rollNumber = rollNumber;
    RequestTaskInterrupt(task);
    return S_OK;
}

// Creates the roll as a child of the interrupt and then switches to the wait step. A failure here
// is reported as fatal.
StepResult StaffRoleInter_FirstStep(CTaskInfo* task) {
    CTWork_StaffRoleInter* w = nullptr;
    HRESULT hr = GetTaskWork(task, &w);
    if (SUCCEEDED(hr)) hr = CreateStaffRoleTask(&w->rollTask, task, w->rollNumber);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    SetTaskProc(task, StaffRoleInter_WaitStep, nullptr);
    return kStepDone;
}

StepResult StaffRoleInter_WaitStep(CTaskInfo* task) {
    CTWork_StaffRoleInter* w = nullptr;
    if (FAILED(GetTaskWork(task, &w))) return kStepError;
    // The roll has ended: so does the interrupt.
    if (!IsTaskAlive(w->rollTask)) DeactivateTask(task);
    return kStepDone;
}

// ---- the roll task ----

HRESULT CreateStaffRoleTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD rollNumber) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    auto* work = task ? static_cast<CTWork_StaffRole*>(
                            AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_StaffRole>()))
                      : nullptr;
    if (!work) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    const std::size_t rolls = GetStaffResources().rolls.size();
    // Roll numbers start at 1 while the vector starts at 0, hence the rollNumber - 1 below. With
    // no resources loaded, the size is 0 and the request ends here.
    if (rollNumber < 1 || rollNumber > rolls) {
        DeleteTask(task, __FILE__, __LINE__);
        return ParamError(E_INVALIDARG, static_cast<LONG>(rollNumber));
    }
    const HRESULT hr = work->Setup(task, rollNumber - 1);
    if (FAILED(hr)) {
        DeleteTask(task, __FILE__, __LINE__);
        return hr;
    }
    // The task joins the parent only after Setup has succeeded; before that, the failure paths
    // delete it directly.
    RegisterTask(parent, task, 1);
    return S_OK;
}

CTWork_StaffRole::~CTWork_StaffRole() {
    for (CSRImage& s : slots) {
        // A job still loading writes into the picture: it must be done before the picture goes.
        if (s.jobId != kNoJob) WaitThreadJob(s.jobId);
        if (s.video) {
            // The texture is attached to the slot's picture, so it is detached and deleted here,
            // before the slot's own destruction frees the picture.
            s.video->DetachSurface();
            g_Graphics.DeleteVTexture(s.video);
        }
    }
}

HRESULT CTWork_StaffRole::Setup(CTaskInfo* owner, DWORD index) {
    if (!owner) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const SStaffResources& res = GetStaffResources();
    if (index >= res.rolls.size()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const StaffRollRecord& roll = res.rolls[index];
    task = owner;
    rollIndex = index;
    first = roll.first;
    last = roll.last;
    std::copy(std::begin(roll.extras), std::end(roll.extras), extras);
    commonFirst = res.commonFirst;
    commonLast = res.commonLast;
    // Slots are laid out as the roll's own pictures, then the common ones, then four extras. Own 5
    // to 8 and common 0 to 2 make 4 + 3 + 4 = 11 slots: 0-3, 4-6 and 7-10. SlotOfPicture,
    // SlotOfKeyValue and StartLoads rely on this order.
    const long long count = static_cast<long long>(CountOf(first, last)) + CountOf(commonFirst, commonLast) + 4;
    if (count <= 0 || count > 0x10000) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    try {
        slots = std::vector<CSRImage>(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    SetTaskMovePriority(task, kMovePriority);
    SetTaskDrawPriority(task, kDrawPriority);
    SetTaskProc(task, StaffRole_MoveStep, nullptr);
    SetTaskDrawProc(task, StaffRole_DrawStep, nullptr);
    // Hidden until state 1 of Move has placed the items and evaluated the first key, so no frame
    // shows unset positions.
    HideTask(task);
    // Points into the global staff resources, which therefore must not be freed or reloaded while
    // a roll runs.
    credit = roll.credit;
    if (!credit) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    try {
        items.resize(credit->items.size());
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    // items[i] belongs to credit->items[i] throughout; Layout and the draw code index both with
    // the same i. The right and bottom edges are exclusive.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SStaffCreditItem& c = credit->items[i];
        items[i].source = RECT{c.sourceX, c.sourceY, c.sourceX + c.width, c.sourceY + c.height};
    }
    current = SStaffCameraKey{};
    drawMode = 0;

    if (!items.empty()) {
        // The list travels its own height plus one screen. With advances adding up to 1400, length
        // is 2000; scrollStart 1000 and scrollEnd 11000 give k = 0.2 and pre = 200, so totalScroll
        // is 2200 and startOffset 800. With a scrollDuration of 11000, Layout then puts the first
        // item at y = 600, the bottom edge, at time 1000, and at -1400 at time 11000.
        double length = kScreenHeight;
        for (const SStaffCreditItem& c : credit->items) length += c.advance;
        // The span may run either way: taken signed, never as a wrapped unsigned difference.
        const double span = static_cast<double>(static_cast<long long>(credit->scrollEnd) -
                                                static_cast<long long>(credit->scrollStart));
        const double k = length / span;
        const double pre = static_cast<double>(credit->scrollStart) * k;
        totalScroll = length + pre;
        startOffset = static_cast<LONG>(pre) + kScreenHeight;
    }

    // From here on jobs may be writing into the slots. If a later check fails, the destructor
    // waits for them.
    if (HRESULT hr = StartLoads(); FAILED(hr)) return hr;

    const std::vector<SStaffCameraKey>& keys = credit->keys;
    if (keys.empty() || keys[0].time < 0 || keys[0].time > CKeyFrameSequence::kMaxLength)
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    std::vector<SKeyFrameInput> input(keys.size());
    // The value of each frame is the address of an SStaffCameraKey, which is the type
    // StaffRole_InterpolateKey casts it back to; change the two together.
    for (std::size_t i = 0; i < keys.size(); ++i) input[i] = SKeyFrameInput{keys[i].time, &keys[i]};
    if (!sequence.Set(static_cast<DWORD>(input.size()), input.data(), CKeyFrameSequence::kOptFrame0MayBeEmpty))
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // The value size must match the one StaffRole_InterpolateKey tests, or it returns false
    // without writing a key.
    if (!sequencer.Allocate(1, sizeof(SStaffCameraKey))) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    sequencer.SetInterpolator(StaffRole_InterpolateKey);
    if (!sequencer.SetSequence(0, &sequence) || !sequencer.Start(0)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    state = 1;
    return S_OK;
}

// The roll's own range is tested first and wins where the two overlap. With own 5 to 8 and common
// 0 to 2, picture 6 is slot 1 and picture 1 is slot 4 + 1 = 5; a picture in neither range gives
// -1.
LONG CTWork_StaffRole::SlotOfPicture(LONG picture) const {
    if (picture >= first && picture <= last) return picture - first;
    if (picture >= commonFirst && picture <= commonLast) return CountOf(first, last) + picture - commonFirst;
    return -1;
}

// Camera keys do not name pictures directly. -1 is the roll's first picture, -2 its second and so
// on, while slotLimit + 2 to slotLimit + 5 are the four extras. With a limit of 20 and the 4 own
// and 3 common pictures from above, 22 is slot 7. Values from 0 to slotLimit + 1 give -1, so that
// layer stays empty.
LONG CTWork_StaffRole::SlotOfKeyValue(LONG value) const {
    const LONG limit = static_cast<LONG>(GetStaffResources().slotLimit);
    LONG slot = -1;
    if (value < 0) {
        slot = SlotOfPicture(first + (-value - 1));
    } else if (value >= limit + 2 && value <= limit + 5) {
        slot = CountOf(first, last) + CountOf(commonFirst, commonLast) + (value - limit - 2);
    }
    // Only slots below the limit are drawn, and none past the array.
    if (slot < 0 || slot >= limit || slot >= static_cast<LONG>(slots.size())) return -1;
    return slot;
}

HRESULT CTWork_StaffRole::LoadSlot(LONG slot, LONG picture) {
    if (slot < 0 || slot >= static_cast<LONG>(slots.size())) return ParamError(E_FAIL, picture);
    CSRImage& s = slots[static_cast<std::size_t>(slot)];
    // One slot takes one load: a second would replace a picture that a job may still be writing.
    if (s.jobId != kNoJob || s.picture) return ParamError(E_FAIL, picture);
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, "gd.arc", "StaffRole.4ag");
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    s.picture = std::make_unique<CSTexture>();
    DWORD id = kNoJob;
    // The job receives the addresses of the picture and of s.size, so the slots vector must not be
    // resized after this.
    hr = Start4agTextureLoadJob(s.picture.get(), &s.size, reader.Handle(), static_cast<DWORD>(picture), true, 0, 0,
                                static_cast<D3DFORMAT>(0), "StaffRole.4ag", nullptr, 0, &id, k4agJobBoost);
    reader.Close();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Stored only once the job is queued, so nobody waits for a job that was not started.
    s.jobId = id;
    return S_OK;
}

HRESULT CTWork_StaffRole::StartLoads() {
    if (!g_ThreadWorker) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // All the jobs are queued before the worker takes the first.
    const bool paused = g_ThreadWorker->IsPaused();
    g_ThreadWorker->Pause();
    HRESULT hr = S_OK;
    // The loops stop at the first failure, but the worker's earlier pause state is still restored
    // below.
    for (LONG p = first; SUCCEEDED(hr) && p <= last; ++p) hr = LoadSlot(p - first, p);
    const LONG own = CountOf(first, last);
    // Common pictures are loaded only when there are credit items to use them; otherwise their
    // slots stay empty and TextureOf returns null.
    if (!items.empty())
        for (LONG p = commonFirst; SUCCEEDED(hr) && p <= commonLast; ++p) hr = LoadSlot(own + p - commonFirst, p);
    // -1 marks an unused extra, whose slot keeps its place but stays empty.
    for (int e = 0; SUCCEEDED(hr) && e < 4; ++e)
        if (extras[e] != -1) hr = LoadSlot(own + CountOf(commonFirst, commonLast) + e, extras[e]);
    g_ThreadWorker->SetPaused(paused);
    return hr;
}

// Returns the slot's texture, creating it on demand. The first call for a slot blocks until its
// load is done; later calls use the stored result. Null means there is nothing to draw, and the
// callers skip it.
CVTexture* CTWork_StaffRole::TextureOf(LONG slot) {
    if (slot < 0 || slot >= static_cast<LONG>(slots.size())) return nullptr;
    CSRImage& s = slots[static_cast<std::size_t>(slot)];
    if (s.jobId != kNoJob) {
        const DWORD id = s.jobId;
        // Cleared before the wait, so the job is collected once and the destructor does not wait
        // for it again.
        s.jobId = kNoJob;
        HRESULT hr = WaitThreadJob(id);
        if (SUCCEEDED(hr)) hr = PollThreadJob(id);
        // Only S_OK counts as loaded; another success code is reported as E_FAIL.
        s.loaded = hr == S_OK;
        if (!s.loaded) ReportHResult(TQ_HERE, FAILED(hr) ? hr : E_FAIL);
    }
    if (!s.loaded) return nullptr;
    if (!s.video) {
        HRESULT hr = g_Graphics.CreateVTexture(&s.video, s.picture->GetWidth(), 1, static_cast<D3DFORMAT>(0), false,
                                               "StaffRole.4ag");
        if (SUCCEEDED(hr)) hr = s.video->AttachSurface(s.picture.get());
        if (SUCCEEDED(hr)) hr = s.video->UpdateFromSurface(true);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            if (s.video) g_Graphics.DeleteVTexture(s.video);
            s.video = nullptr;
            // Giving up on the slot here keeps the same error from being reported at every frame.
            s.loaded = false;
            return nullptr;
        }
    }
    // Protects the texture from the next ReleaseUndrawn.
    s.drawn = true;
    return s.video;
}

void CTWork_StaffRole::Layout() {
    if (!credit || items.empty()) return;
    // Positions are recomputed from the total elapsed time rather than moved step by step, so
    // rounding does not build up over the roll.
    const double y0 = startOffset - (static_cast<double>(elapsed) / credit->scrollDuration) * totalScroll;
    double before = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SStaffCreditItem& c = credit->items[i];
        SStaffItemPlace& place = items[i];
        place.y = static_cast<LONG>(y0 + before);
        before += c.advance;
        // With creditX 400 and width 101, x is 400 for left, 400 - 50 = 350 for centre and 400 -
        // 100 = 300 for right, which puts the last pixel column on 400.
        switch (credit->alignment) {
        case 0: place.x = credit->creditX; break;
        case 1: place.x = credit->creditX - c.width / 2; break;
        case 2: place.x = credit->creditX - (c.width - 1); break;
        default: place.x = 0; break;
        }
    }
}

// Frees the textures of own pictures not drawn since the previous call and clears the marks for
// the next round. The loaded picture stays in its slot, so TextureOf can rebuild the texture.
// Common pictures and extras keep theirs until the roll is destroyed.
void CTWork_StaffRole::ReleaseUndrawn() {
    // A picture of the roll's own range keeps its video texture only while it is drawn.
    const LONG own = std::min<LONG>(CountOf(first, last), static_cast<LONG>(slots.size()));
    for (LONG i = 0; i < own; ++i) {
        CSRImage& s = slots[static_cast<std::size_t>(i)];
        if (!s.drawn && s.video) {
            s.video->DetachSurface();
            g_Graphics.DeleteVTexture(s.video);
            s.video = nullptr;
        }
        s.drawn = false;
    }
}

// States: 1 shows the roll and starts the music, 2 runs it, 3 starts the fade, 4 fades and
// deactivates the task, 0 does nothing more. The scroll and the camera follow the clock, whereas
// the fade counts the frameMs passed in.
HRESULT CTWork_StaffRole::Move(DWORD frameMs) {
    const DWORD now = clock();
    // Unsigned subtraction still gives the right interval when the counter wraps between two
    // steps.
    const DWORD real = now - lastTime;
    switch (state) {
    case 1:
        // The clock starts here, so time spent between Setup and the first step does not move the
        // credits.
        lastTime = now;
        elapsed = 0;
        fadeTime = 0;
        Layout();
        sequencer.Evaluate(&current);
        ShowTask(task);
        // Music number 0 means that the roll has none.
        if (credit->music > 0) RequestBgm(1, static_cast<LONG>(credit->music), false, 0, 256);
        state = 2;
        break;
    case 2: {
        lastTime = now;
        elapsed += real;
        const SScenarioFrameInput in = GetScenarioFrameInput();
        skip = IsSkipKeyDown();
        // A skip-all key held from before the roll does not end it; a new press does.
        if ((in.press & kSkipAllKey) && !(in.trigger & kSkipAllKey)) skip = false;
        // The order matters: the skippable flag cancels the skip key, but the two-button test
        // comes after it and so ends even a roll that cannot be skipped.
        if (!credit->skippable) skip = false;
        if ((in.press & kDecideAndLeft) == kDecideAndLeft) skip = true;
        if (elapsed >= credit->endTime || skip) state = 3;
        // Advance takes a signed value, so a huge interval is capped at the largest positive one
        // instead of turning negative.
        sequencer.Advance(static_cast<LONG>(std::min<DWORD>(real, 0x7FFFFFFF)));
        Layout();
        sequencer.Evaluate(&current);
        break;
    }
    case 3:
        lastTime = now;
        elapsed += real;
        fadeTime = 0;
        // The music fades over the same duration as the picture.
        if (IsBgmPlaying()) RequestBgm(0, 0, false, credit->fadeOutDuration, 0);
        state = 4;
        break;
    case 4:
        lastTime = now;
        // Neither Layout nor the sequencer runs in this state, so the last picture stands still
        // under the fade.
        elapsed += real;
        fadeTime += frameMs;
        // A fadeOutDuration of 0 meets this test at once and ends the roll in the first step of
        // state 4.
        if (fadeTime >= credit->fadeOutDuration) {
            fadeTime = credit->fadeOutDuration;
            DeactivateTask(task);
            state = 0;
        }
        break;
    default: break;
    }
    ReleaseUndrawn();
    return S_OK;
}

void CTWork_StaffRole::DrawLayer(LONG pictureValue, LONG x, LONG y, LONG opacity) {
    const LONG slot = SlotOfKeyValue(pictureValue);
    CVTexture* texture = TextureOf(slot);
    if (!texture) return;
    // s.size is written by the load job, so it is read only after TextureOf has waited for that
    // job.
    const CSRImage& s = slots[static_cast<std::size_t>(slot)];
    const RECT whole{0, 0, s.size.cx, s.size.cy};
    // The mask comes before the clamp: 300 becomes 255, and a negative -1 becomes 65535 and then
    // 255, fully opaque.
    const WORD alpha = static_cast<WORD>(std::clamp<LONG>(opacity & 0xFFFF, 0, 255));
    const HRESULT hr = DrawTexture(&g_Graphics, nullptr, x, y, texture, &whole, 0, 0, 1, 1, 0, 0xFFFFFF, alpha,
                                   GsBlendFunc::kNormal);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
}

void CTWork_StaffRole::DrawTiltedCopies() {
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    if (!device) return;
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(250, 100, -2400), at(245, 95, -2390), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, std::numbers::pi_v<float> / 4, 0.75f, 50.0f, 5000.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetVertexShader(nullptr);
    device->SetFVF(SCopyVertex::kFVF);
    GsBlendFunc::Add::SetRenderStates(device, 1);
    GsBlendFunc::Add::SetStageStates(device, 0);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_CLIPPING, TRUE);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LONG slot = SlotOfPicture(credit->items[i].picture);
        // Uses textures that already exist and does not wait for a load, so a copy can first
        // appear in the frame after its item was drawn.
        if (slot < 0 || !slots[static_cast<std::size_t>(slot)].video) continue;
        const float y = static_cast<float>(items[i].y);
        // Turns the item's height on the screen into an angle: y = 600 gives -25 degrees, y = 300
        // gives -7.5 and y = 0 gives 10. Items outside 0 to 600 are skipped. In those terms t is 1
        // - y / 600, so at y = 100 t is 0.833, x is 1.5 * 0.5 = 0.75 and the red channel is 75;
        // the copy is darkest at both ends of the path.
        const float a = -25.0f * kDegree - ((y - kScreenHeight) / kScreenHeight) * 35.0f * kDegree;
        if (a < -25.0f * kDegree || a > 10.0f * kDegree) continue;
        const float t = (a + 25.0f * kDegree) / (35.0f * kDegree);
        const float x = 1.5f * std::sin(std::numbers::pi_v<float> * t);
        const D3DCOLOR colour = D3DCOLOR_ARGB(255, Channel(x, 100), Channel(x, 60), Channel(x, 40));
        CSRImage& s = slots[static_cast<std::size_t>(slot)];
        s.drawn = true;
        const RECT& r = items[i].source;
        const float edge = static_cast<float>(s.picture->GetWidth());
        const float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.bottom - r.top) / 2;
        const float u0 = r.left / edge, u1 = r.right / edge, v0 = r.top / edge, v1 = r.bottom / edge;
        // h is half the source height, so the quad is centred on y = 0. The corners are in
        // triangle strip order.
        const SCopyVertex quad[4] = {
            {0, h, 0, colour, u0, v0}, {w, h, 0, colour, u1, v0}, {0, -h, 0, colour, u0, v1}, {w, -h, 0, colour, u1, v1}};
        D3DXMATRIX world, shift, turn;
        D3DXMatrixTranslation(&shift, 0, 0, -1800);
        D3DXMatrixRotationX(&turn, a);
        // The shift is applied before the turn, so the quad swings round the X axis at a distance
        // of 1800 instead of turning in place.
        D3DXMatrixMultiply(&world, &shift, &turn);
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTexture(0, s.video->GetD3DObject());
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SCopyVertex));
    }
    // The device holds a reference to a bound texture; releasing it here matters because
    // ReleaseUndrawn may delete that texture before the next draw.
    device->SetTexture(0, nullptr);
}

// Paints from back to front: back layer, front layer, tilted copies, credits and finally the fade
// over everything. Once BeginScene has succeeded, the function runs through to EndScene.
HRESULT CTWork_StaffRole::Draw() {
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.SetDefaultTransforms();
    g_Graphics.ResetViewport();
    // A frame whose scene cannot begin is left out, as the other screens do.
    if (FAILED(g_Graphics.BeginScene())) return S_OK;
    DrawLayer(current.backPicture, current.backX, current.backY, current.backOpacity);
    DrawLayer(current.frontPicture, current.frontX, current.frontY, current.frontOpacity);
    DrawTiltedCopies();
    // DrawTiltedCopies leaves its own camera, blending and render states on the device, so they
    // are reset before the flat credits are drawn.
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.SetDefaultTransforms();
    g_Graphics.SetMinMagFilter(0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // An item whose picture lies outside both ranges has no slot: it is left out.
        CVTexture* texture = TextureOf(SlotOfPicture(credit->items[i].picture));
        if (!texture) continue;
        const HRESULT hr = DrawTexture(&g_Graphics, nullptr, items[i].x, items[i].y, texture, &items[i].source, 0, 0, 1,
                                       1, 0, 0xFFFFFF, 255, GsBlendFunc::kNormal);
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    g_Graphics.SetPointFilter(0);
    // fadeTime is 0 until state 4, so nothing is covered before that. At 500 of 1000 the alpha is
    // 128; at the end 256 is capped to 255. Testing the duration avoids a division by zero.
    if (fadeTime != 0 && credit->fadeOutDuration != 0) {
        const DWORD alpha = std::min<DWORD>(fadeTime * 256 / credit->fadeOutDuration, 255);
        DrawColorRect(&g_Graphics, nullptr, 0, 0, 1, 1, 0, 0, static_cast<WORD>(alpha), GsBlendFunc::kNormal);
    }
    g_Graphics.EndScene();
    return S_OK;
}

StepResult StaffRole_MoveStep(CTaskInfo* task) {
    CTWork_StaffRole* w = nullptr;
    HRESULT hr = GetTaskWork(task, &w);
    // The frame time passed here drives only the fade; Move reads the clock itself for the rest.
    if (SUCCEEDED(hr)) hr = w->Move(GetScenarioFrameElapsed());
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

StepResult StaffRole_DrawStep(CTaskInfo* task) {
    CTWork_StaffRole* w = nullptr;
    HRESULT hr = GetTaskWork(task, &w);
    if (SUCCEEDED(hr)) hr = w->Draw();
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

// Blends the camera between the current key, window[1], and the next, window[2]. Positions and
// opacities are interpolated, while the picture numbers stay those of the current key until the
// next one is reached.
bool StaffRole_InterpolateKey(void* out, const SKeyFrameEntry* const window[4], LONG phase, DWORD valueSize) {
    if (!out || !window[1] || !window[1]->value || valueSize != sizeof(SStaffCameraKey)) return false;
    const auto& from = *static_cast<const SStaffCameraKey*>(window[1]->value);
    auto& key = *static_cast<SStaffCameraKey*>(out);
    key = from;
    // After the last key there is nothing to blend towards, so its values are held.
    if (!window[2] || !window[2]->value) return true;
    const auto& to = *static_cast<const SStaffCameraKey*>(window[2]->value);
    auto lerp = [phase](std::int32_t a, std::int32_t b) { return AddMulFixed16(a, b - a, phase); };
    key.frontX = lerp(from.frontX, to.frontX);
    key.frontY = lerp(from.frontY, to.frontY);
    key.backX = lerp(from.backX, to.backX);
    key.backY = lerp(from.backY, to.backY);
    key.frontOpacity = lerp(from.frontOpacity, to.frontOpacity);
    key.backOpacity = lerp(from.backOpacity, to.backOpacity);
    return true;
}
