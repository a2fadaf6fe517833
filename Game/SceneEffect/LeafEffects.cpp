/*
 * Runs four scene effects drawn from sprite sheets: leaves over a swaying background, one drifting
 * petal, falling cherry petals and four candle flames. A start function creates the work and
 * registers a queue step; the find step then takes the textures and hands over to the begin wait,
 * after which the ticks run. Motion comes from tables: a motion row names a frame and its length
 * in ticks, and the frame names a rectangle of the sheet. Particles, petal, flames and the leaf
 * effect's phases are small state machines whose function pointer selects the work of the next
 * tick. The draw steps only read that state.
 */
#include "Game/SceneEffect/LeafEffects.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <span>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"
#include "Lib/dx/Vertex2D.h"

namespace {

constexpr const char* kSheetArchive = "tq5829.bin";
constexpr const char* kLeafSheet = "Leaf.png";
constexpr const char* kCandleSheetA = "g_sp04a.png";
constexpr const char* kCandleSheetB = "g_sp04b.png";
constexpr double kDegree = std::numbers::pi / 180;
// Ends a motion list. The animation code tests for negative ticks right after moving to a new row
// and goes back to row 0, so frame -1 is not looked up.
constexpr SLeafMotion kEnd{-1, -1};

// ---- frame and motion tables ----

constexpr SLeafFrame Cell(int x, int y, int w, int h, int px = 0, int py = 0, float scale = 1) {
    return {static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(w), static_cast<SHORT>(h),
            static_cast<SHORT>(px), static_cast<SHORT>(py), scale, scale};
}

// The first index is the particle's kind. Kinds 1 and 2 fill four of the eight places, matching
// the four rows of kLeafMotion4 which they share. Kind 2 takes its cells from right to left, one
// sheet row below those of kind 1.
constexpr SLeafFrame kLeafFrames[3][8] = {
    {Cell(0, 0, 40, 40), Cell(40, 0, 40, 40), Cell(80, 0, 40, 40), Cell(120, 0, 40, 40), Cell(160, 0, 40, 40),
     Cell(200, 0, 40, 40), Cell(240, 0, 40, 40), Cell(280, 0, 40, 40)},
    {Cell(360, 0, 20, 20), Cell(380, 0, 20, 20), Cell(400, 0, 20, 20), Cell(420, 0, 20, 20)},
    {Cell(420, 20, 20, 20), Cell(400, 20, 20, 20), Cell(380, 20, 20, 20), Cell(360, 20, 20, 20)},
};
constexpr SLeafMotion kLeafMotion8[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, kEnd};
constexpr SLeafMotion kLeafMotion4[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, kEnd};
constexpr const SLeafMotion* kLeafMotions[3] = {kLeafMotion8, kLeafMotion4, kLeafMotion4};

// Built at compile time, with gaps in the numbering: 8, 9, 18, 19, 24 and 32 to 34 stay empty, so
// a motion list must not name them. Frames 40 to 43 reuse the cells of frames 0, 1, 2 and 7 at
// half their scale.
struct SPetalFrames {
    SLeafFrame f[44] = {};
    constexpr SPetalFrames() {
        // Vertical pivot offsets, one for each of the eight cells, which make the petal bob while
        // it turns.
        constexpr int bob[8] = {-3, -5, -3, 0, 3, 5, 3, 0};
        for (int k = 0; k < 8; ++k) f[k] = Cell(50 * k, 40, 50, 60, 0, bob[k], 1.25f);
        for (int k = 10; k < 18; ++k) f[k] = Cell(30 * (k - 10), 100, 30, 40, 0, 0, 1.25f);
        for (int k = 20; k < 24; ++k) f[k] = Cell(260 + 10 * (k - 20), 100, 10, 20, 0, 0, 1.25f);
        for (int k = 25; k < 32; ++k) f[k] = Cell(60 * (k - 25), 140, 60, 80, 0, 0, 0.625f);
        constexpr int swing[5][2] = {{5, 0}, {3, -1}, {0, -2}, {-3, -1}, {-5, 0}};
        for (int k = 35; k < 40; ++k) f[k] = Cell(60 * (k - 35), 220, 60, 40, swing[k - 35][0], swing[k - 35][1], 0.625f);
        for (int k = 40; k < 43; ++k) f[k] = Cell(50 * (k - 40), 40, 50, 60, 0, bob[k - 40], 0.625f);
        f[43] = Cell(350, 40, 50, 60, 0, 0, 0.625f);
    }
};
constexpr SPetalFrames kPetalFrames;

constexpr SLeafMotion kCherry1[] = {{0, 5}, {1, 4}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 5}, {7, 4}, kEnd};
constexpr SLeafMotion kCherry2[] = {{20, 4}, {21, 3}, {22, 4}, {23, 3}, kEnd};
constexpr SLeafMotion kCherry3[] = {{10, 4}, {11, 3}, {12, 3}, {13, 5}, {14, 5}, {15, 4}, {16, 5}, {17, 5}, kEnd};
constexpr SLeafMotion kCherry4[] = {{25, 6}, {26, 6}, {27, 6}, {28, 6}, {29, 6}, {30, 6}, {31, 6},
                                    {40, 6}, {41, 8}, {42, 12}, {41, 8}, {40, 6}, {43, 8}, kEnd};
constexpr SLeafMotion kCherry5[] = {{35, 12}, {36, 10}, {37, 8}, {38, 10}, {39, 12}, {38, 10}, {37, 8}, {36, 10}, kEnd};
// Indexed by the particle's kind. CCherryFactor::Choose starts a petal with kind 1, 2 or 3, and a
// petal of kind 3 goes on to 3, 4 or 5 when its first list ends.
constexpr const SLeafMotion* kCherryMotions[6] = {kCherry1, kCherry1, kCherry2, kCherry3, kCherry4, kCherry5};

constexpr SLeafMotion kOnePetal[] = {{0, 4}, {1, 5}, {2, 6}, {3, 5}, {4, 4}, {5, 5}, {6, 4}, {7, 3}, kEnd};

// Frames 0 to 7 are cells of the first candle sheet, three to a row, so frame 5 lies at 300, 133.
// Frames 8 to 13 belong to the second sheet. The frame itself does not record its sheet;
// CandleDraw has to bind the right one.
struct SCandleFrames {
    SLeafFrame f[14] = {};
    constexpr SCandleFrames() {
        for (int k = 0; k < 8; ++k) f[k] = Cell(150 * (k % 3), 133 * (k / 3), 150, 133);
        f[8] = Cell(0, 0, 190, 122);
        f[9] = Cell(190, 0, 190, 122);
        f[10] = Cell(0, 122, 190, 122);
        f[11] = Cell(0, 244, 200, 111);
        f[12] = Cell(200, 244, 200, 111);
        f[13] = Cell(0, 355, 200, 111);
    }
};
constexpr SCandleFrames kCandleFrames;

// Frame numbers ended by -1, each held for kFlameTicks ticks: the 32 entries of this list last 128
// ticks before the flame repeats.
constexpr LONG kFlame0[] = {0, 2, 0, 2, 0, 2, 1, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 1, 0, 2, 0, 2, 0, 2, 3, 0, 1, 0, 1, -1};
constexpr LONG kFlame1[] = {4, 5, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 7, 5, 4, 5, 4, 6, 4, 6, 4, 5, 4, 6, 4, 7, 4, 6, 7, -1};
constexpr LONG kFlame2[] = {8, 9, 8, 9, 8, 9, 8, 9, 10, 9, 8, 9, 8, 9, 8, 9, 8,
                            9, 8, 9, 8, 9, 8, 9, 10, 9, 8, 9, 8, 9, 8, 9, -1};
constexpr LONG kFlame3[] = {11, 12, 11, 12, 11, 12, 11, 12, 11, 12, 11, 12, 13, 12, 11, 12, 11, 12,
                            11, 12, 13, 12, 11, 12, 11, 12, 11, 12, 11, 12, 11, 13, 12, 11, 12, -1};
struct SFlamePlace {
    float x, y;
    const LONG* frames;
};
// The order is tied to CandleDraw, which binds the first sheet for flames 0 and 1 and the second
// for flames 2 and 3. The first two lists may therefore name only frames 0 to 7, and the last two
// only 8 to 13.
constexpr SFlamePlace kFlames[4] = {{230, 123, kFlame0}, {430, 123, kFlame1}, {160, 312, kFlame2}, {490, 323, kFlame3}};
constexpr LONG kFlameTicks = 4;

constexpr const char* kLeafSheets[] = {kLeafSheet};
constexpr const char* kCandleSheets[] = {kCandleSheetA, kCandleSheetB};
std::span<const char* const> SheetsOf(const TWork_IEffectAnimation*) { return kLeafSheets; }
// Overload resolution prefers this exact match for the candle; the other works convert to their
// base class and get the leaf sheet.
std::span<const char* const> SheetsOf(const TWork_CEffectCandle*) { return kCandleSheets; }

// ---- drawing ----

// One frame of a 512 x 512 sheet (whatever the texture's real size) with the texture bound.
void DrawSheetSprite(const SLeafFrame& f, float x, float y, float pivotScale) {
    CVertex2D quad;
    // pivotScale stretches the pivot only, while the size follows the frame's own scale. With
    // 1.25, petal frame 1 has its pivot at -6.25 and its 50 x 60 cell is scaled to 62.5 x 75.
    quad.SetRect(512, 512, {f.x, f.y, f.width, f.height}, x, y, 0, f.pivotX * pivotScale, f.pivotY * pivotScale,
                 f.scaleX, f.scaleY, 0);
    quad.DrawQuadStrip();
}

DWORD FadeFactor(const TWork_IEffectAnimation* w) { return static_cast<DWORD>(w->fade.alpha) << 24 | 0xFFFFFF; }

// The drawing scope of the step; null ("error") when it cannot be opened.
IDirect3DDevice9* BeginSheetDraw(CSceneGuard& guard) {
    // The guard belongs to the caller because it must stay alive until the caller has finished
    // drawing.
    if (SUCCEEDED(SetSpriteRenderStates(guard))) return g_Graphics.GetDevice();
    Trace(TQ_HERE, kLogError, "error");
    return nullptr;
}

StepResult LeafDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectLeaf>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    IDirect3DDevice9* d = BeginSheetDraw(guard);
    if (!d) return kStepDone;
    d->SetTexture(0, w->background ? w->background->GetD3DObject() : nullptr);
    // The background is drawn first and at full opacity through the displaced grid, so the fade
    // touches the leaves alone.
    DrawGridMesh(d, w->grid, 0xFFFFFFFF);
    SetTextureBlendStates(d, w->sheet, true, FadeFactor(w));
    for (const CLeafFactor& leaf : w->leaves) DrawSheetSprite(leaf.GetFrame(), leaf.x, leaf.y, 1.25f);
    d->SetTexture(0, nullptr);
    return kStepDone;
}

StepResult LeafWithDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectLeafWith>(task);
    if (!w) return kStepError;
    // This work keeps the load request rather than the texture, so the texture is looked up at
    // each draw and nothing is drawn without one.
    CVTexture* sheet = LoadedVideo(w->sheet);
    if (!sheet) return kStepDone;
    CSceneGuard guard(&g_Graphics);
    IDirect3DDevice9* d = BeginSheetDraw(guard);
    if (!d) return kStepDone;
    SetTextureBlendStates(d, sheet, true, 0xFFFFFFFF);  // the texture's alpha alone
    DrawSheetSprite(PetalFrame(w->GetMotion().frame), w->x, w->y, 1.25f);
    d->SetTexture(0, nullptr);
    return kStepDone;
}

StepResult CherryDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectCherry>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    IDirect3DDevice9* d = BeginSheetDraw(guard);
    if (!d) return kStepDone;
    SetTextureBlendStates(d, w->sheet, true, FadeFactor(w));
    for (const CCherryFactor& petal : w->petals) DrawSheetSprite(petal.GetFrame(), petal.x, petal.y, 1.25f);
    d->SetTexture(0, nullptr);
    return kStepDone;
}

StepResult CandleDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectCandle>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    IDirect3DDevice9* d = BeginSheetDraw(guard);
    if (!d) return kStepDone;
    SetTextureBlendStates(d, w->sheetA, true, FadeFactor(w));
    for (int i = 0; i < 4; ++i) {
        // Flames 2 and 3 take their frames from the second sheet; the blend states set before the
        // loop stay in force.
        if (i == 2) d->SetTexture(0, w->sheetB ? w->sheetB->GetD3DObject() : nullptr);
        const auto& f = w->flames[i];
        DrawSheetSprite(TWork_CEffectCandle::CandleFrame(TWork_CEffectCandle::FlameFrame(f)), f.x, f.y, 1);
    }
    d->SetTexture(0, nullptr);
    return kStepDone;
}

// ---- steps ----

CVTexture* SheetOf(TWork_IEffectAnimation* w, const char* name) { return LoadedVideo(w->loader.Find(kSheetArchive, name)); }

StepResult LeafFindStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectLeaf>(task);
    if (!w) return kStepError;
    RECT rect;
    // The effect redraws the background itself through its grid, so it cannot go on without that
    // texture. The call wants a rectangle, but its contents are not used.
    if (FAILED(GetAdvObjectImageForEffect(&w->background, &rect, 1, 1, nullptr)) || !w->background)
        return FatalEffectStep(TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error"));
    w->sheet = SheetOf(w, kLeafSheet);
    if (!w->sheet) return FatalEffectStep(TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error"));
    SetTaskProc(task, EffectBeginWaitStep, nullptr);
    return kStepDone;
}

StepResult LeafWithTickStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectLeafWith>(task);
    if (!w) return kStepError;
    // Move sets this state once the petal is below the screen, and the task then ends itself on
    // its next turn. The return keeps the work from being used after the kill.
    if (w->state == &TWork_CEffectLeafWith::Finished) {
        KillTask(task);
        return kStepDone;
    }
    const DWORD now = EffectNow();
    w->Restart(now, w->Advance(now));
    return kStepDone;
}

// The framework's begin wait, ending in the petal's own tick step.
StepResult LeafWithBeginWaitStep(CTaskInfo* task) {
    const StepResult r = EffectBeginWaitStep(task);
    // EffectBeginWaitStep installs EffectTickStep when the wait is over. It is replaced within the
    // same call, because only LeafWithTickStep ends the task after the petal's flight.
    if (task->GetMoveProc() == EffectTickStep) SetTaskProc(task, LeafWithTickStep, nullptr);
    return r;
}

StepResult LeafWithFindStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectLeafWith>(task);
    if (!w) return kStepError;
    w->sheet = w->loader.Find(kSheetArchive, kLeafSheet);
    if (!w->sheet) return FatalEffectStep(TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error"));
    SetTaskProc(task, LeafWithBeginWaitStep, nullptr);
    return kStepDone;
}

StepResult CherryFindStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectCherry>(task);
    if (!w) return kStepError;
    w->sheet = SheetOf(w, kLeafSheet);
    if (!w->sheet) return FatalEffectStep(TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error"));
    SetTaskProc(task, EffectBeginWaitStep, nullptr);
    return kStepDone;
}

StepResult CandleFindStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectCandle>(task);
    if (!w) return kStepError;
    w->sheetA = SheetOf(w, kCandleSheetA);
    w->sheetB = SheetOf(w, kCandleSheetB);
    if (!w->sheetA || !w->sheetB) return FatalEffectStep(TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error"));
    SetTaskProc(task, EffectBeginWaitStep, nullptr);
    return kStepDone;
}

// Queues the effect's sheets; the find step follows their loads.
template <class W, TaskProc Find>
StepResult SheetQueueStep(CTaskInfo* task) {
    auto* w = StepWork<W>(task);
    if (!w) return kStepError;
    const auto sheets = SheetsOf(w);
    // The last argument is true for the candle alone, the one effect here with two sheets.
    const HRESULT hr = QueueAnimationSheets(task, w, sheets, Find, sheets.size() > 1);
    return FAILED(hr) ? FatalEffectStep(hr) : kStepDone;
}

}  // namespace

// ---- particles ----

void ILeafFactor::Spawn() {
    // A random tick from 0 to 3 keeps the particles from changing frames all together.
    tick = std::rand() & 3;
    x = static_cast<float>(std::rand() % 1000);
    // Starting heights are spread over the 600 pixels up to the top edge, so the particles enter
    // one after another.
    y = static_cast<float>(-(std::rand() % 600));
    const float size = static_cast<float>(std::rand() % 200) / 100;
    const double angle = (std::rand() % 16 + directionBase) * kDegree;
    // A low size means a fast particle: size 0 moves at the full spread, size 1 at half of it.
    // Choose gives the lowest sizes the largest cells, so big particles also fall fastest.
    const float speed = static_cast<float>(spread) / (size + 1);
    vx = speed * static_cast<float>(std::cos(angle));
    vy = speed * static_cast<float>(std::sin(angle));
    Choose(size);
    Move();
    state = &ILeafFactor::Fall;
}

// Plays the motion list while falling. At the end of a list the particle changes to nextKind,
// which is the same kind again for a leaf. The test for leaving the screen only switches the
// state, so the particle still moves on this tick and is placed anew on the next.
void ILeafFactor::Fall() {
    if (++tick >= GetMotion().ticks) {
        tick = 0;
        ++row;
        if (GetMotion().ticks < 0) {
            kind = nextKind;
            row = 0;
        }
    }
    if (y > static_cast<float>(spread + 600)) state = &ILeafFactor::Respawn;
    Move();
}

void ILeafFactor::Respawn() {
    x = static_cast<float>(std::rand() % 800);
    // Gives a height from -spread down to 1 - 2 * spread: with a spread of 100, from -100 to -199.
    // The spread must be above 0 for the remainder. Speed, direction and kind are kept from the
    // spawn.
    y = static_cast<float>(-spread - std::rand() % spread);
    Move();
    state = &ILeafFactor::Fall;
}

// Size runs from 0 to 1.99 in steps of 0.01, so 5 of its 200 values give the large leaf, 119 give
// kind 1 and 76 give kind 2. The random row must stay within the kind's list, which has eight rows
// for kind 0 and four for the others.
void CLeafFactor::Choose(float size) {
    if (size < 0.05f) {
        kind = 0;
        row = std::rand() & 7;
    } else if (size > 0.8f) {
        kind = 1;
        row = std::rand() & 3;
    } else {
        kind = 2;
        row = std::rand() % 4;
    }
    nextKind = kind;
}

const SLeafMotion& CLeafFactor::GetMotion() const { return kLeafMotions[kind][row]; }
const SLeafFrame& CLeafFactor::GetFrame() const { return kLeafFrames[kind][GetMotion().frame]; }

void CCherryFactor::Choose(float size) {
    if (size < 0.05f) {
        kind = 1;
        row = std::rand() & 7;
        nextKind = 1;
    } else if (size > 0.6f) {
        kind = 2;
        row = std::rand() & 3;
        nextKind = 2;
    } else {
        kind = 3;
        row = std::rand() & 7;
        // Decides what follows the first pass through kind 3's list; Fall does not change
        // nextKind, so the petal then keeps the chosen list for good.
        nextKind = 3 + std::rand() % 3;
    }
}

const SLeafMotion& CCherryFactor::GetMotion() const { return kCherryMotions[kind][row]; }
const SLeafFrame& CCherryFactor::GetFrame() const { return PetalFrame(GetMotion().frame); }

// Shared by the cherry petals and the single petal. A number outside the table falls back to frame
// 0.
const SLeafFrame& PetalFrame(LONG frame) { return kPetalFrames.f[frame >= 0 && frame < 44 ? frame : 0]; }

// ---- leaves ----

void TWork_CEffectLeaf::FirstPhase() {
    // Rows from 7 down are laid out once, because Sway rewrites only rows 0 to 6. The first sway
    // follows in the same tick, so the grid is complete before it is drawn.
    for (int i = 7; i < kGridRows; ++i)
        for (int j = 0; j < kGridColumns; ++j) grid[i][j] = {20.0f * j, 20.0f * i};
    phase = &TWork_CEffectLeaf::SwayPhase;
    SwayPhase();
}

void TWork_CEffectLeaf::Sway() {
    FadeTick();
    for (CLeafFactor& leaf : leaves) leaf.Step();
    // The absolute value makes the picture lean to one side and return, without crossing over. At
    // 4 degrees a tick, one lean takes 45 ticks.
    const double swing = std::fabs(std::sin(sway * std::numbers::pi / 180));
    for (int i = 0; i < 7; ++i) {
        // The shift shrinks towards row 7 so that the moving part joins the still part without a
        // visible break. At full swing row 0 moves about 12.3 pixels to the left and row 6 about
        // 0.6.
        const double s = swing * 2 * (7 - i) * std::cos(20.0 * (7 - i) / 68 + 4.725);
        for (int j = 0; j < kGridColumns; ++j) grid[i][j] = {static_cast<float>(20.0 * j - s), 20.0f * i};
    }
    sway += 4;
}

void TWork_CEffectLeaf::SwayPhase() {
    Sway();
    // 540 degrees are three leans, and the swing is back at 0 there. Changing the phase makes sure
    // the fade-out is started once only.
    if (sway >= 540) {
        phase = &TWork_CEffectLeaf::ClosingPhase;
        StartFadeOutTicks(90);
    }
}

// Leaves and background keep moving while the fade-out runs, since Sway also advances the fade.
void TWork_CEffectLeaf::ClosingPhase() { Sway(); }

// ---- single petal ----

const SLeafMotion& TWork_CEffectLeafWith::GetMotion() const { return kOnePetal[row]; }

void TWork_CEffectLeafWith::Initial() {
    x = 687.5f;
    y = -10;
    t = 0;
    row = 0;
    tick = 0;
    // Set before Move, which may itself change the state to Finished.
    state = &TWork_CEffectLeafWith::Fly;
    Move();
}

void TWork_CEffectLeafWith::Fly() {
    if (++tick >= GetMotion().ticks) {
        tick = 0;
        // Wraps as soon as the end row is reached, so GetMotion returns a drawable row to
        // LeafWithDraw. One round of the list takes 36 ticks.
        if (kOnePetal[++row].ticks < 0) row = 0;
    }
    Move();
}

void TWork_CEffectLeafWith::Move() {
    t += 0.08f;
    // The angle swings between 2.15 and 2.65 radians. Its cosine stays negative and its sine
    // positive, so the petal drifts left and sinks by about 1.7 to 2.9 pixels a tick, and is sure
    // to reach the end height.
    const float a = 2.4f + std::sin(t) / 4;
    x += 3.5f * std::cos(a);
    y += 3.5f * std::sin(a);
    if (y >= 620) state = &TWork_CEffectLeafWith::Finished;
}

// ---- cherry petals and candles ----

void TWork_CEffectCherry::Update() {
    FadeTick();
    for (CCherryFactor& petal : petals) petal.Step();
}

// The first tick of a flame only places it from the table; the animation begins with the tick
// after. The index must already be set, as it selects the table row.
void TWork_CEffectCandle::FlameStart(SFlame& f) {
    f.x = kFlames[f.index].x;
    f.y = kFlames[f.index].y;
    f.tick = 0;
    f.row = 0;
    f.state = FlameAnimate;
}

void TWork_CEffectCandle::FlameAnimate(SFlame& f) {
    if (++f.tick >= kFlameTicks) {
        f.tick = 0;
        // The end mark is replaced by row 0 at once, so FlameFrame does not return -1 for a
        // running flame.
        if (kFlames[f.index].frames[++f.row] < 0) f.row = 0;
    }
}

LONG TWork_CEffectCandle::FlameFrame(const SFlame& f) { return kFlames[f.index].frames[f.row]; }
const SLeafFrame& TWork_CEffectCandle::CandleFrame(LONG frame) { return kCandleFrames.f[frame >= 0 && frame < 14 ? frame : 0]; }

void TWork_CEffectCandle::Update() {
    FadeTick();
    for (SFlame& f : flames) f.state(f);
}

// ---- factories ----

HRESULT StartEffectLeaf(CTaskInfo** slot, CTaskInfo* task) {
    if (!CreateSceneEffect<TWork_CEffectLeaf>(slot)) return E_FAIL;
    FillWaveTables();
    RegisterSceneEffect(*slot, task, kEffectMovePriority, SheetQueueStep<TWork_CEffectLeaf, LeafFindStep>,
                        kEffectDrawPriority, LeafDraw);
    return S_OK;
}

HRESULT StartEffectLeafWith(CTaskInfo** slot, CTaskInfo* task) {
    if (!CreateSceneEffect<TWork_CEffectLeafWith>(slot)) return E_FAIL;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, SheetQueueStep<TWork_CEffectLeafWith, LeafWithFindStep>,
                        kEffectDrawPriority, LeafWithDraw);
    return S_OK;
}

HRESULT StartEffectCherry(CTaskInfo** slot, CTaskInfo* task) {
    if (!CreateSceneEffect<TWork_CEffectCherry>(slot)) return E_FAIL;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, SheetQueueStep<TWork_CEffectCherry, CherryFindStep>,
                        kEffectDrawPriority, CherryDraw);
    return S_OK;
}

HRESULT StartEffectCandle(CTaskInfo** slot, CTaskInfo* task) {
    auto* w = CreateSceneEffect<TWork_CEffectCandle>(slot);
    if (!w) return E_FAIL;
    // Numbered before the first Update, which places each flame from its row of the table.
    for (LONG i = 0; i < 4; ++i) w->flames[i] = {TWork_CEffectCandle::FlameStart, 0, 0, 0, i, 0};
    // Registered with the background draw priority, unlike the other three effects here.
    RegisterSceneEffect(*slot, task, kEffectMovePriority, SheetQueueStep<TWork_CEffectCandle, CandleFindStep>,
                        kEffectBgDrawPriority, CandleDraw);
    return S_OK;
}
