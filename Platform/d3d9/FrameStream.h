// The drawing of one frame, kept until it is needed: clears and draws are recorded as the rasteriser
// will take them and run at Present (or before anything outside the stream touches a surface they
// use), in batches per target whose bands the threads draw in one go. While recording, the stream's
// key grows from the full device state at the frame's start, every state change, every draw's
// vertices and the contents generation of every surface it reads: a frame whose key equals the
// previous one's, whose targets nobody touched since, needs no drawing at all. The commands of a
// complete frame stay for the next: a draw whose key so far equals the key of the last frame's
// command at the same place is that command again, and is copied instead of being made anew.
// Each command also has a key of its own (what it does, whatever came before it): where the last
// frame's commands and this one's differ only in a few, only the rectangles those can write need
// drawing again.
#pragma once

#include "Platform/d3d9/Rasterizer.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tqd3d {

// A 64-bit running hash (multiply-xorshift over 8-byte words).
class StreamKey {
public:
    void Mix(std::uint64_t v) {
        h_ = (h_ ^ v) * 0x9E3779B97F4A7C15ull;
        h_ ^= h_ >> 29;
    }
    void Mix(const void* data, std::size_t bytes);
    std::uint64_t Value() const { return h_; }
    void Reset() { h_ = 0x243F6A8885A308D3ull; }

private:
    std::uint64_t h_ = 0x243F6A8885A308D3ull;
};

// Hash of everything a state block captures: the sum of one word per slot of the state (a render
// state, a matrix, a texture binding, ...), so that a change of one slot moves the hash by the
// difference of its words (StateWord) instead of a new count of the whole state.
std::uint64_t HashState(const DeviceState& state);
enum class StateSlot : std::uint64_t {
    RenderState = 1, StageState, SamplerState, Texture, Transform, Viewport, Material, Light, Fvf, Stream, Indices,
    Scissor,
};
// The word of one slot (`index` within its kind) holding `value` (a state's value, a pointer, or the
// BytesWord of a larger value).
inline std::uint64_t StateWord(StateSlot slot, std::uint64_t index, std::uint64_t value) {
    auto finalise = [](std::uint64_t v) {
        v ^= v >> 33;
        v *= 0xFF51AFD7ED558CCDull;
        v ^= v >> 33;
        v *= 0xC4CEB9FE1A85EC53ull;
        return v ^ (v >> 33);
    };
    const std::uint64_t seed = finalise((static_cast<std::uint64_t>(slot) << 40 | index) * 0x9E3779B97F4A7C15ull + 1);
    return finalise(value ^ seed) + seed;
}
std::uint64_t BytesWord(const void* data, std::size_t bytes);
std::uint64_t LightWord(DWORD index, const LightSlot& light);
std::uint64_t StreamWord(const void* buffer, UINT offset, UINT stride);
inline std::uint64_t PointerValue(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

class FrameStream;

// Adds `r` to disjoint rectangles, merging it with those it touches (and all into one past a few).
void AddChangedRect(std::vector<RECT>& rects, RECT r);

// Takes the primitives of one draw call, with the rasteriser's interface.
class PrimitiveRecorder {
public:
    explicit PrimitiveRecorder(FrameStream& stream) : stream_(stream) {}
    void Triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
    bool TryRect(const RasterVertex* const (&first)[3], const RasterVertex* const (&second)[3]);
    void Line(const RasterVertex& a, const RasterVertex& b, bool lastPixel);
    void Point(const RasterVertex& a);

private:
    FrameStream& stream_;
};

class FrameStream {
public:
    FrameStream() = default;
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    bool Empty() const { return commands_.empty() && taken_ == 0; }
    std::size_t Size() const { return taken_ + commands_.size(); }
    // Whether surfaces or textures are held for commands not yet drawn.
    bool HoldsResources() const { return !held_.empty() || !heldTextures_.empty(); }
    // Opens a frame if none is open: the key starts from the hash of the full state.
    void Open(std::uint64_t stateHash);
    StreamKey& Key() { return key_; }

    // A clear of parts of the target and/or the depth surface.
    // `own`: the command's own key (its state, target, arguments; not the frame's history).
    // `take`: the last frame's clear at the same place, after the same commands, is taken instead.
    void RecordClear(SurfaceImpl* target, SurfaceImpl* depth, const std::vector<RECT>& parts, DWORD flags,
                     D3DCOLOR color, std::uint16_t z, std::uint64_t own, bool take);
    // A draw: the primitives go to the returned recorder until the next call on the stream. The
    // depth surface counts when the draw tests depth. `own` as for a clear; the contents
    // generations of the textures it reads join it here.
    PrimitiveRecorder BeginDraw(const DrawSetup& setup, SurfaceImpl* depth, std::uint64_t own);
    // A draw whose key is `key` (the frame's key with the call's own parts) into `target`, with the
    // device's depth surface and textures: when the last frame's command at this place had the same
    // key, that command is taken again and the draw is recorded (true).
    bool RepeatDraw(const StreamKey& key, SurfaceImpl* target, SurfaceImpl* depth,
                    std::span<const Bound<TextureImpl>, kMaxSamplers> textures);

    // Whether something ran part of the stream early: such a frame cannot be kept.
    bool Broken() const { return broken_; }
    // Runs every recorded command and forgets them; `early` when the frame is not over.
    void Execute(bool early, int threads);
    // Compares the open frame with the last kept one, target by target, and plans what to draw
    // again: `changed` gets where the picture of `back` can differ from the last frame's, as
    // disjoint rectangles. False when the frames cannot be compared (not drawing `back`, depth in
    // use, a target not overwritten whole or drawn in two runs, other targets, a frame drawn early
    // or not kept).
    bool ChangedSinceLast(const SurfaceImpl* back, std::vector<RECT>& changed);
    // Runs the planned frame: each target in its changed rectangles only (`back` also in those it
    // missed since the picture it holds; null: unknown, drawn whole); true when some were.
    bool ExecuteIn(const SurfaceImpl* back, const std::vector<RECT>* backMissed, int threads);
    // The targets of the planned frame.
    std::vector<SurfaceImpl*> PlannedTargets() const;
    // Forgets the recorded commands without drawing them.
    void Discard();
    // Closes the frame (after Execute or Discard): the next command opens a new one. `keep`: the
    // frame's commands (when it was recorded whole) stay for the next frame to take again or to be
    // compared with.
    void EndFrame(bool keep = false);
    bool IsOpen() const { return open_; }
    std::size_t RepeatedDraws() const { return repeated_; }
    // Whether a surface takes part in the open frame.
    bool Uses(const SurfaceImpl* surface) const;

    // Every target of the frame, with whether the frame overwrites it whole before reading it.
    struct TargetUse {
        SurfaceImpl* surface;
        bool overwritten;
    };
    const std::vector<TargetUse>& Targets() {
        SealDraw();
        return targets_;
    }

private:
    friend class PrimitiveRecorder;
    struct Primitive {
        enum Kind : std::uint8_t { Tri, Rect, Line, Point } kind;
        bool lastPixel;
        std::uint32_t first;  // index of its first vertex
        float minY, maxY;     // of its vertices: a band of rows far from them skips it unread
    };
    struct Command {
        Command() = default;
        explicit Command(const DrawSetup& s) : setup(s) {}
        // First what the next frame compares to take the command again, in one or two cache lines
        // (the set-up is a kilobyte).
        bool draw = false;
        std::int8_t covers = -1;  // whether the draw overwrites its whole target without reading it (-1: not asked)
        SurfaceImpl* target = nullptr;  // the frame holds every surface it uses (held_)
        SurfaceImpl* depth = nullptr;
        std::uint64_t keyAfter = 0;  // the frame's key once the command joined it
        std::uint64_t own = 0;       // the command's own key
        std::uint64_t targetIdentity = 0, depthIdentity = 0;  // of the target and the device's depth surface
        DrawSetup setup;
        std::uint32_t firstPrimitive = 0, primitiveCount = 0;
        std::uint32_t firstVertex = 0, vertexCount = 0;
        std::uint32_t firstRect = 0, rectCount = 0;
        DWORD flags = 0;     // as recorded
        DWORD runFlags = 0;  // what the run does: Prepare leaves out the parts nobody needs
        D3DCOLOR color = 0;
        std::uint16_t z = 0;
        RECT bounds{};  // rows and columns the command can write
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;  // of the draw's vertices
        bool sealed = false;
        bool boundsKnown = false;
        RECT hidden{};  // what the next draw overwrites without reading it: Prepare leaves it out of the run
        HiddenPolygon hiddenShape;  // the same where that is not a rectangle (its sprite rectangles leave it out)
    };
    void AddVertex(const RasterVertex& v);
    void AddPrimitive(Primitive::Kind kind, bool lastPixel, std::uint32_t first, int vertices);
    void NoteTarget(SurfaceImpl* surface, bool overwritten);
    void Mark(SurfaceImpl* surface);
    // A surface the stream reads: its contents generation joins the key (a surface drawn earlier in
    // the frame counts by that drawing instead).
    void MixRead(StreamKey& key, const SurfaceImpl* surface) const;
    // The draw being recorded is complete: its bounds and its target's first use are known.
    void SealDraw();
    void FindBounds(Command& c);
    void DropCommands();
    // Copies the commands taken from the last frame but not copied yet (before the frame's
    // commands are read or a different one joins them).
    void CopyTaken();
    bool Whole(const Command& c, const SurfaceImpl& s) const;
    void HoldReads(const DrawSetup& setup, bool mix);
    void RunBatch(std::size_t from, std::size_t to, int threads);
    // Whether every texel a draw's stage samples lies inside `r` of its texture's level 0 (a texel to
    // spare around them, but for rectangles read in place).
    bool ReadsInside(const Command& c, int stage, const RECT& r) const;
    // Whether the batch's first commands overwrite its whole target before anything reads it.
    bool OverwritesFirst(std::size_t from, std::size_t to) const;
    // The surface whose memory the batch's target can take instead of being drawn, or null.
    SurfaceImpl* WholeCopySource(std::size_t from, std::size_t to) const;
    // The contents generations of what commands [from, to) of one target drew.
    void TouchDrawn(std::size_t from, std::size_t to);
    void Prepare(std::size_t from, std::size_t to);
    void Run(const Command& c, const RECT& area);
    void RunDraw(const Command& c, const RECT& clip);
    // A run of commands on one target, and where its picture changed since the last frame's.
    struct Batch {
        SurfaceImpl* target;
        std::uint64_t identity;
        std::size_t from, to;
        std::uint64_t versionAfter;  // kept frame: the target's contents generation after it
        std::vector<RECT> changed;
        bool held = false;  // planned frame: the target holds the last frame's picture
    };
    // The frame's batches when each target is drawn in one run, overwritten whole before it is read,
    // and no depth values are used: each picture then depends on its commands alone, each pixel on
    // those covering it (and on the pixels of earlier targets they sample).
    bool FindBatches(std::vector<Batch>& out) const;
    // Where a draw shows what changed in targets of earlier batches it reads.
    void AddShownChanges(const Command& c, std::span<const Batch> earlier, std::vector<RECT>& changed) const;
    bool LaterDepthUse(std::size_t from, const SurfaceImpl* depth) const;
    // The pixels a draw overwrites with values that do not depend on what was there (those of its
    // first primitive, a rectangle), or an empty rectangle.
    RECT CoveredArea(const Command& draw) const;
    bool CoversWithoutReading(const Command& draw, const RECT& area) const;
    // The largest triangle, or convex quad of two triangles side by side, among a draw's first
    // primitives that it overwrites with values that do not depend on what was there (none: 0 corners).
    HiddenPolygon CoveredPolygon(const Command& draw) const;
    // Whether every texel a draw of a few triangles samples from its first stage's texture has alpha 255.
    bool SamplesOpaqueTexels(const Command& draw) const;

    std::vector<Command> commands_;
    std::vector<Primitive> primitives_;
    std::vector<RasterVertex> vertices_;
    std::vector<RECT> rects_;
    std::vector<TargetUse> targets_;
    // The last complete frame's commands, for the next frame to take again.
    struct Recording {
        std::vector<Command> commands;
        std::vector<Primitive> primitives;
        std::vector<RasterVertex> vertices;
        bool comparable = false;  // FindBatches held
        std::vector<Batch> batches;
    };
    std::vector<Batch> plan_;  // of the open frame, by ChangedSinceLast
    Recording last_;
    std::vector<Bound<SurfaceImpl>> held_;
    std::vector<Bound<TextureImpl>> heldTextures_;
    StreamKey key_;
    bool open_ = false;
    bool broken_ = false;
    std::size_t repeated_ = 0;  // draws of the open frame taken from the last one
    // The open frame's first commands are the last frame's first `taken_` ones, not copied yet: a
    // frame that is the last one again (kept, not drawn) copies none of them.
    std::size_t taken_ = 0;
    std::uint64_t serial_ = 0;  // marks the surfaces of the open frame
};

}  // namespace tqd3d
