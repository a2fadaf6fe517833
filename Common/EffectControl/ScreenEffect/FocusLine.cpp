/*
 * Runs a set of short-lived wedges that grow from a circle outside the screen toward a centre,
 * drawn as untextured, alpha-blended triangles. StartFocusLine creates the task and Init passes a
 * parameter block through the setters; the move step then ages, drops and spawns lines, and the
 * draw step turns those alive into vertices. Both steps share one CFocusLine, whose SetCapacity
 * must succeed before Draw will run. A time limit or StopFocusLine ends the spawning first, and
 * the task goes once the last line has died.
 */
#include "Common/EffectControl/ScreenEffect/FocusLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Common/DirectGraphics/BlendFunc.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/ScreenEffect/ScreenEffectBlocks.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

struct SPreset {
    DWORD interval, lines, life;
    float shortest, longest;
    DWORD narrowest, widest;
    BYTE lineOpacity, echoOpacity;
};
// Life / interval x lines gives the steady number of wedges: the heaviest rows, 6 lines every 2 ms
// living 200 ms, hold about 600, within the capacity of 1000 that Init asks for. SpawnLine drops
// whatever exceeds it.
constexpr SPreset kPresets[kFocusLinePresets] = {
    {2, 2, 200, 0.3f, 0.6f, 4, 10, 128, 128},  {2, 3, 200, 0.5f, 0.7f, 4, 10, 148, 200},
    {2, 4, 200, 0.7f, 0.9f, 4, 10, 158, 255},  {2, 2, 200, 0.3f, 0.6f, 8, 20, 128, 128},
    {2, 4, 200, 0.7f, 0.9f, 8, 20, 158, 200},  {2, 3, 200, 0.5f, 0.7f, 8, 20, 148, 255},
    {2, 2, 200, 0.3f, 0.6f, 16, 40, 128, 128}, {2, 3, 200, 0.5f, 0.7f, 16, 40, 148, 200},
    {2, 4, 200, 0.7f, 0.9f, 16, 40, 158, 255}, {2, 6, 200, 0.2f, 0.5f, 4, 40, 128, 128},
    {2, 6, 200, 0.2f, 0.7f, 4, 40, 148, 200},  {2, 6, 200, 0.2f, 1.0f, 4, 40, 158, 255}};

struct SLineVertex {
    float x, y, z, rhw;
    DWORD colour;
};
static_assert(sizeof(SLineVertex) == 20);

constexpr DWORD kFvfLine = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

}  // namespace

HRESULT MakeFocusLineParams(FocusLineParams* out, DWORD preset, const LONG* centre, DWORD colour, BYTE echo,
                            BYTE pulse) {
    if (!out || preset >= kFocusLinePresets) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const SPreset& p = kPresets[preset];
    *out = FocusLineParams{};
    out->interval = p.interval;
    out->linesPerSpawn = p.lines;
    out->life = p.life;
    out->shortestReach = p.shortest;
    out->longestReach = p.longest;
    out->narrowest = p.narrowest;
    out->widest = p.widest;
    out->lineOpacity = p.lineOpacity;
    out->echoOpacity = p.echoOpacity;
    out->centreX = centre ? centre[0] : static_cast<LONG>(CGraphics::GetScreenWidth() / 2);
    out->centreY = centre ? centre[1] : static_cast<LONG>(CGraphics::GetScreenHeight() / 2);
    out->colour = colour;
    if (echo) {
        out->flags |= 1;
        if (pulse) out->flags |= 2;
    }
    return S_OK;
}

namespace {
// The array order is the order in the file, for saving and loading alike, so moving or inserting a
// field changes how existing saves are read.
template <class P>
void FocusFields(P* p, SBlockField (&f)[13]) {
    using V = std::conditional_t<std::is_const_v<P>, const void*, void*>;
    const V ptrs[13] = {&p->flags,     &p->centreX,       &p->centreY,      &p->interval,  &p->linesPerSpawn,
                        &p->life,      &p->shortestReach, &p->longestReach, &p->narrowest, &p->widest,
                        &p->lineOpacity, &p->colour,      &p->echoOpacity};
    // Entries 10 and 12 are the two opacity bytes: 11 x 4 + 2 = 46 bytes, which with tag and CRC
    // makes the 52 of kFocusLineBlockSize.
    for (int i = 0; i < 13; ++i) f[i] = {const_cast<void*>(ptrs[i]), (i == 10 || i == 12) ? 1u : 4u};
}
}  // namespace

HRESULT SaveFocusLineParams(IRWFile* file, const FocusLineParams* params) {
    if (!file || !params) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // FocusFields hands out writable pointers, so it works on a copy instead of the caller's const
    // block.
    FocusLineParams copy = *params;
    SBlockField fields[13];
    FocusFields(&copy, fields);
    return WriteEffectBlock(file, kFocusLineTag, fields);
}

HRESULT LoadFocusLineParams(IRWFile* file, FocusLineParams* params) {
    if (!file || !params) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SBlockField fields[13];
    FocusFields(params, fields);
    return ReadEffectBlock(file, kFocusLineTag, fields);
}

// ---- CFocusLine ----

CFocusLine::CFocusLine() : echo_(std::make_unique<CGsSprite>()) {}

CFocusLine::~CFocusLine() { ReleaseVertices(); }

// Red is the low byte here but sits in bits 16 to 23 of a vertex colour, so the channels are kept
// apart. Lines copy them when spawned; a new colour does not reach those already flying.
void CFocusLine::SetColour(DWORD rgb) {
    red_ = static_cast<BYTE>(rgb);
    green_ = static_cast<BYTE>(rgb >> 8);
    blue_ = static_cast<BYTE>(rgb >> 16);
}

// Null means the whole screen. An empty or inverted rectangle is refused before any edge changes;
// a good one makes the next Update recompute the lines in flight.
HRESULT CFocusLine::SetRect(const RECT* rect) {
    const RECT whole{0, 0, static_cast<LONG>(CGraphics::GetScreenWidth()), static_cast<LONG>(CGraphics::GetScreenHeight())};
    const RECT& r = rect ? *rect : whole;
    if (r.left >= r.right || r.top >= r.bottom) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    left_ = static_cast<float>(r.left);
    top_ = static_cast<float>(r.top);
    right_ = static_cast<float>(r.right);
    bottom_ = static_cast<float>(r.bottom);
    geometryDirty_ = 1;
    return S_OK;
}

HRESULT CFocusLine::SetCentre(const LONG* xy) {
    if (!xy) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (xy[0] != static_cast<LONG>(centreX_) || xy[1] != static_cast<LONG>(centreY_)) geometryDirty_ = 1;
    centreX_ = static_cast<float>(xy[0]);
    centreY_ = static_cast<float>(xy[1]);
    return S_OK;
}

namespace {
// Both bounds are allowed, and a refused value leaves the old setting in place. The lower bound of
// 1 matters for the interval: with 0 the spawn loop in Update would never end.
HRESULT InRange(DWORD v, DWORD low, DWORD high, DWORD* out) {
    if (v < low || v > high) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    *out = v;
    return S_OK;
}
}  // namespace

HRESULT CFocusLine::SetSpawnInterval(DWORD ms) { return InRange(ms, 1, 1000, &interval_); }
HRESULT CFocusLine::SetSpawnCount(DWORD n) { return InRange(n, 1, 100, &perSpawn_); }
HRESULT CFocusLine::SetLife(DWORD ms) { return InRange(ms, 1, 1000, &life_); }

// Kept in whole thousandths so that SpawnLine can pick with rand: 0.3 to 0.6 becomes base 300 and
// range 300, giving 0.300 to 0.599. SetWidth leaves out its upper end in the same way.
void CFocusLine::SetReach(float shortest, float longest) {
    reachMin_ = static_cast<LONG>(shortest * 1000);
    reachRange_ = static_cast<LONG>((longest - shortest) * 1000);
}

void CFocusLine::SetWidth(LONG narrowest, LONG widest) {
    widthMin_ = narrowest;
    widthRange_ = widest - narrowest;
}

void CFocusLine::SetSpawning(BYTE on) {
    if (on != spawning_) spawnTimer_ = 0;
    spawning_ = on;
}

HRESULT CFocusLine::SetCapacity(DWORD n) {
    if (n < 1 || n > 4000) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (echo_->GetCapacity() == 0) {
        const HRESULT hr = echo_->Reserve(10);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    if (n != capacity_) {
        vertices_.reset();
        vertices_.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(n) * 6 * sizeof(SLineVertex)]);
        if (!vertices_) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
        auto* v = reinterpret_cast<SLineVertex*>(vertices_.get());
        for (DWORD i = 0; i < n * 6; ++i) v[i] = {0, 0, 0.5f, 1.0f, 0};
        for (auto& line : lines_) ComputeLineGeometry(line);
    }
    capacity_ = n;
    return S_OK;
}

void CFocusLine::ReleaseVertices() {
    vertices_.reset();
    capacity_ = 0;
}

// The start lies on a circle around (400, 300) whose radius comes from the half sides plus the
// line width, so the wide end is off screen: for 800 x 600 and width 4 it is sqrt(404 x 404 + 304
// x 304), about 505.6, past the corner at 500. dx and dy cover the fraction "reach" of the way to
// the centre.
void CFocusLine::ComputeLineGeometry(SFocusLineRecord& l) const {
    const float hx = (right_ - left_) * 0.5f + l.width;
    const float hy = (bottom_ - top_) * 0.5f + l.width;
    const float r = std::sqrt(hx * hx + hy * hy);
    l.startX = std::sin(l.angle) * r + 400;
    l.startY = std::cos(l.angle) * r + 300;
    l.dx = (centreX_ - l.startX) * l.reach;
    l.dy = (centreY_ - l.startY) * l.reach;
    const float len = std::sqrt(l.dx * l.dx + l.dy * l.dy);
    // A reach of 0 or a centre on the start point gives length 0; the wedge then gets no sides
    // instead of a division by zero.
    const float nx = len > 0 ? l.dx / len : 0, ny = len > 0 ? l.dy / len : 0;
    // n turned by a quarter about z
    l.sideAX = -ny * l.width * 0.5f;
    l.sideAY = nx * l.width * 0.5f;
    l.sideBX = -l.sideAX;
    l.sideBY = -l.sideAY;
}

// A full set yields S_FALSE, which FAILED does not catch, so Update carries on without the line. A
// range of 0 means a fixed value and must skip the modulo.
HRESULT CFocusLine::SpawnLine() {
    if (lines_.size() >= capacity_) return S_FALSE;
    SFocusLineRecord l{};
    l.reach = static_cast<float>(reachMin_ + (reachRange_ != 0 ? std::rand() % reachRange_ : 0)) * 0.001f;
    l.width = static_cast<float>(widthMin_ + (widthRange_ != 0 ? std::rand() % widthRange_ : 0));
    l.angle = static_cast<float>(std::rand() % 3600) * static_cast<float>(2 * 3.141592653589793) / 3600;
    l.red = red_;
    l.green = green_;
    l.blue = blue_;
    ComputeLineGeometry(l);
    lines_.push_back(l);
    return S_OK;
}

// Ages first and spawns afterwards, so a new line starts at progress 0 and is not charged for this
// frame. Lines that are kept have an age below life_, hence a progress below 1.
HRESULT CFocusLine::Update(DWORD elapsed) {
    std::erase_if(lines_, [&](SFocusLineRecord& l) {
        if (geometryDirty_) ComputeLineGeometry(l);
        l.age += elapsed;
        if (l.age < life_) {
            l.progress = static_cast<float>(l.age) / static_cast<float>(life_);
            return false;
        }
        l.age = life_;
        l.ended = 1;
        return true;
    });
    if (spawning_) {
        spawnTimer_ += elapsed;
        // Catches up after a long frame and keeps the remainder: 17 ms at an interval of 2 spawns
        // eight times and leaves 1 ms.
        while (spawnTimer_ >= interval_) {
            for (DWORD i = 0; i < perSpawn_; ++i) {
                const HRESULT hr = SpawnLine();
                if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
            }
            spawnTimer_ -= interval_;
        }
    }
    if ((flags_ & 2) && echoOpacity_ != 0) {
        pulseTimer_ += elapsed;
        // The timer restarts at 0 and drops the excess, so the echo changes its spread at most
        // once per call.
        if (pulseTimer_ >= 30) {
            pulseTimer_ = 0;
            pulseState_ ^= 1;
        }
        echoSpread_ = pulseState_ ? 1.0f : 0.8f;
    } else {
        echoSpread_ = 1.0f;
    }
    geometryDirty_ = 0;
    return S_OK;
}

// The first half of the life grows the wedge at full strength; the second keeps its size and fades
// it. At progress 0.25, t is 0.5, half the length and width. At 0.75, t is 1 and a is 127, which a
// line opacity of 128 lowers to 127 x 128 / 255 = 63.
void CFocusLine::BuildLineVertices(const SFocusLineRecord& l, void* six) const {
    const float p = l.progress;
    LONG a;
    float t;
    if (p < 0.5f) {
        a = 255;
        t = 2 * p;
    } else {
        t = 1;
        a = p < 1 ? static_cast<LONG>((1 - p) * 2 * 255) : 0;
    }
    a = a * lineOpacity_ / 255;
    const DWORD rgb = static_cast<DWORD>(l.red) << 16 | static_cast<DWORD>(l.green) << 8 | l.blue;
    const DWORD opaque = static_cast<DWORD>(a) << 24 | rgb;
    auto* v = static_cast<SLineVertex*>(six);
    // The tip and both side points have alpha 0, so the colour thins out along the wedge and
    // across it. The two triangles share the edge from start to tip.
    v[0] = {l.startX + t * l.dx, l.startY + t * l.dy, 0.5f, 1, rgb};
    v[1] = {l.startX, l.startY, 0.5f, 1, opaque};
    v[2] = {l.startX + t * l.sideAX, l.startY + t * l.sideAY, 0.5f, 1, rgb};
    v[3] = v[0];
    v[4] = {l.startX + t * l.sideBX, l.startY + t * l.sideBY, 0.5f, 1, rgb};
    v[5] = v[1];
}

// Lays six scaled copies of the screen over it, around the centre: with a spread of 1 at 0.99,
// 1.01, 0.98, 1.02, 0.97 and 1.03. Draw calls this before the lines so that they are not in the
// copy.
HRESULT CFocusLine::DrawBackdrop() {
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.SetMinMagFilter(0);
    CVTexture* copy = GetScreenCopyTexture();
    HRESULT hr = g_Graphics.CopyScreenToTexture(copy);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    echo_->Clear();
    echo_->SetBlendMode(GsBlendFunc::kNormal);
    echo_->SetTexture(copy);
    const RECT whole{0, 0, static_cast<LONG>(CGraphics::GetScreenWidth()), static_cast<LONG>(CGraphics::GetScreenHeight())};
    const int x = static_cast<int>(centreX_), y = static_cast<int>(centreY_);
    const float e = static_cast<float>(echoOpacity_);
    int n = 1;
    for (int k = 1; k <= 3; ++k)
        for (int sign : {-1, 1}) {
            const float scale = (100 + sign * k * echoSpread_) / 100;
            // Opacity falls quickly at first, then more slowly: an echo opacity of 128 gives 70
            // for the first copy and 14 for the sixth. n / 8 stays below 1, so the difference
            // cannot go negative.
            const WORD alpha = static_cast<WORD>(echoOpacity_ - static_cast<DWORD>(e * std::pow(n / 8.0f, 0.38f)));
            echo_->AddQuad(x, y, &whole, centreX_, centreY_, scale, scale, 0, 0xFFFFFF, alpha);
            ++n;
        }
    hr = echo_->Draw(&g_Graphics, nullptr);
    echo_->SetTexture(nullptr);
    return hr;
}

HRESULT CFocusLine::Draw() {
    if (capacity_ == 0) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    g_Graphics.ResetViewport();
    g_Graphics.SetDefaultTransforms();
    if (flags_ & 1) {
        const HRESULT hr = DrawBackdrop();
        if (FAILED(hr)) return hr;
    }
    if (lines_.empty()) return S_OK;
    auto* v = reinterpret_cast<SLineVertex*>(vertices_.get());
    for (std::size_t i = 0; i < lines_.size(); ++i) BuildLineVertices(lines_[i], v + 6 * i);
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    // The vertices are final screen pixels with their own colours, so shader, texture, lighting
    // and depth are switched off.
    d->SetVertexShader(nullptr);
    d->SetFVF(kFvfLine);
    GsBlendFunc::Normal::SetRenderStatesNT(d, 1);
    GsBlendFunc::Normal::SetStageStatesNT(d, 0);
    d->SetTexture(0, nullptr);
    d->SetRenderState(D3DRS_CLIPPING, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_WRAP0, 0);
    return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(lines_.size() * 2), v, sizeof(SLineVertex));
}

// ---- the task ----

HRESULT CTWork_FocusLine::Init(CTaskInfo* t, const FocusLineParams* p) {
    if (!t || !p) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    task = t;
    const RECT* whole = nullptr;
    HRESULT hr;
    // SetCentre reads two LONGs from the address of centreX, which relies on the layout asserted
    // in StartFocusLine. The chain stops at the first refused value, and the task procedures are
    // then not set.
    if (FAILED(hr = lines.SetCapacity(1000)) || FAILED(hr = lines.SetSpawnCount(p->linesPerSpawn)) ||
        FAILED(hr = lines.SetSpawnInterval(p->interval)) || FAILED(hr = lines.SetRect(whole)) ||
        FAILED(hr = lines.SetCentre(&p->centreX)) || FAILED(hr = lines.SetLife(p->life)))
        return ReportHResult(TQ_HERE, hr);
    lines.SetReach(p->shortestReach, p->longestReach);
    lines.SetWidth(static_cast<LONG>(p->narrowest), static_cast<LONG>(p->widest));
    lines.SetLineOpacity(p->lineOpacity);
    lines.SetColour(p->colour);
    lines.SetEchoOpacity(p->echoOpacity);
    lines.SetFlags(p->flags);
    timed = 0;
    SetTaskProc(task, FocusLineMoveStep, nullptr);
    SetTaskDrawProc(task, FocusLineDrawStep, nullptr);
    return S_OK;
}

// The task is registered with the parent last, and a failure after its creation deletes it, so the
// parent does not get a half-made child.
HRESULT StartFocusLine(CTaskInfo** slot, CTaskInfo* parent, DWORD duration, const FocusLineParams* params,
                       DWORD movePriority, DWORD drawPriority, BYTE onlyWithEffects) {
    if (!params) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* w = dynamic_cast<CTWork_FocusLine*>(
        AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CTWork_FocusLine>()));
    if (!w) {
        DeleteTask(task, __FILE__, __LINE__);
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    // The centre is a pair of consecutive fields of the block.
    static_assert(offsetof(FocusLineParams, centreY) == offsetof(FocusLineParams, centreX) + sizeof(LONG));
    const HRESULT hr = w->Init(task, params);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeleteTask(task, __FILE__, __LINE__);
        return hr;
    }
    w->remaining = duration;
    w->timed = duration != 0;
    w->onlyWithEffects = onlyWithEffects;
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    return S_OK;
}

// Turns endless lines into timed ones with no time left, so the next move step takes its ending
// branch.
HRESULT StopFocusLine(CTaskInfo* task) {
    CTWork_FocusLine* w = nullptr;
    const HRESULT hr = GetTaskWork<CTWork_FocusLine>(task, &w);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    w->timed = 1;
    w->remaining = 0;
    w->lines.SetSpawning(0);
    return S_OK;
}

StepResult FocusLineMoveStep(CTaskInfo* task) {
    CTWork_FocusLine* w = nullptr;
    HRESULT hr = GetTaskWork<CTWork_FocusLine>(task, &w);
    const DWORD ms = GetEffectFrameElapsed();
    if (SUCCEEDED(hr)) hr = w->lines.Update(ms);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    if (w->timed) {
        // A remainder equal to the frame time counts as run out. The lines already flying still
        // finish, so the task can outlast its duration by about one life, 200 ms in the presets.
        if (w->remaining > ms) {
            w->remaining -= ms;
        } else {
            w->remaining = 0;
            if (w->lines.IsSpawning()) w->lines.SetSpawning(0);
            if (w->lines.GetLineCount() == 0) DeactivateTask(task);
        }
    }
    return kStepDone;
}

StepResult FocusLineDrawStep(CTaskInfo* task) {
    CTWork_FocusLine* w = nullptr;
    const HRESULT hr = GetTaskWork<CTWork_FocusLine>(task, &w);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    // The move step ignores this setting, so hidden lines keep ageing and the effect still ends on
    // time.
    if (w->onlyWithEffects && g_GameSystemInf.GetEffectsEnabled(false) == 0) return kStepDone;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    const HRESULT drawn = w->lines.Draw();
    if (FAILED(drawn)) ReportHResult(TQ_HERE, drawn);
    g_Graphics.EndScene();
    return kStepDone;
}
