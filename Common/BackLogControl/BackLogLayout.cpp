/*
 * Reads the back log's window layout from one archive entry in two separate passes. The start-up
 * pass checks the three tagged records and fills the two global sprite lists, which stay until
 * they are released and are handed out by reference. The other pass runs on request and decodes
 * the parameter block at the start of the same data into the caller's structure. Values are stored
 * in sequence without names, so the order of the reads is the file format.
 */
#include "Common/BackLogControl/BackLogLayout.h"

#include <new>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/WindowControl/RcDataReader.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

std::vector<SBackLogSprite> g_Section1;
std::vector<SBackLogSprite> g_Section2;

HRESULT BadIndex(int index) {
    TraceRet(static_cast<DWORD>(index), TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", index, index);
    return kHrBadData;
}

// Fills the entries out already has; the caller sizes it from the offsets first. Six 32-bit values
// make up the 24 bytes of a sprite.
void ReadSprites(CCdReader31& c, std::uint32_t offset, std::vector<SBackLogSprite>& out) {
    c.SetReadPointer(c.File()->GetDataStart() + offset);
    for (SBackLogSprite& s : out) {
        s.x = static_cast<std::int32_t>(c.ReadNext());
        s.y = static_cast<std::int32_t>(c.ReadNext());
        s.sourceX = static_cast<std::int32_t>(c.ReadNext());
        s.sourceY = static_cast<std::int32_t>(c.ReadNext());
        s.width = static_cast<std::int32_t>(c.ReadNext());
        s.height = static_cast<std::int32_t>(c.ReadNext());
    }
}

}  // namespace

const std::vector<SBackLogSprite>& GetBackLogSection(int section) {
    return section == kBackLogSection2 ? g_Section2 : g_Section1;
}

HRESULT LoadBackLogLayout() {
    // Released first, so a load that fails on the file leaves both lists empty rather than stale.
    ReleaseBackLogLayout();
    CCdReader3Factor file;
    const HRESULT hr = LoadArchiveEntry(file, "BackLog.rcinfo.cd3", "wnd.arc");
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    CCdReader31 c;
    c.Attach(&file);
    static constexpr std::uint16_t kTags[3] = {kBackLogSection1, kBackLogSection2, kBackLogParams};
    std::uint32_t offsets[3] = {};
    int index = 0;
    if (file.GetCodeSize() < 8) return BadIndex(0);
    do {
        // Stops a fourth record before it would index past kTags and offsets.
        if (index >= 3) {
            Trace(TQ_HERE, kLogError, "「BackLog.rcinfo.cd3」ファイルの書式が不正です。");
            return kHrBadData;
        }
        if (c.GetTag() != kTags[index]) return BadIndex(index);
        offsets[index] = c.GetDword(1);
        ++index;
    } while (c.NextRecord() == 0);
    if (index != 3) return BadIndex(index);
    // Both sections are whole records inside the data block.
    if (offsets[0] > offsets[1] || offsets[1] > offsets[2] || offsets[2] > file.GetDataSize() ||
        (offsets[1] - offsets[0]) % kBackLogSpriteBytes || (offsets[2] - offsets[1]) % kBackLogSpriteBytes) {
        Trace(TQ_HERE, kLogError, "「BackLog.rcinfo.cd3」ファイルの書式が不正です。");
        return kHrBadData;
    }
    try {
        // The third offset serves only as the end of the second section. Offsets 1208, 1280 and
        // 1328 give 72 / 24 = 3 sprites and 48 / 24 = 2.
        g_Section1.resize((offsets[1] - offsets[0]) / kBackLogSpriteBytes);
        g_Section2.resize((offsets[2] - offsets[1]) / kBackLogSpriteBytes);
    } catch (const std::bad_alloc&) {
        const int which = g_Section1.empty() ? 1 : 2;
        // Keeps a first list that was already sized from surviving without its data.
        ReleaseBackLogLayout();
        TraceRet(static_cast<DWORD>(which), TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", which, which);
        return E_OUTOFMEMORY;
    }
    ReadSprites(c, offsets[0], g_Section1);
    ReadSprites(c, offsets[1], g_Section2);
    return S_OK;
}

void ReleaseBackLogLayout() {
    // Swapping with an empty vector gives the memory back, which clear() would not. References
    // from GetBackLogSection then see an empty list.
    std::vector<SBackLogSprite>().swap(g_Section1);
    std::vector<SBackLogSprite>().swap(g_Section2);
}

namespace {

// The scalars that hold colours: the text by page state and the shadow.
bool IsBackLogColour(int i) { return i >= 54 && i <= 57; }

SBackLogSprite Sprite(CRcDataReader& r) {
    SBackLogSprite s;
    s.x = r.Coord();
    s.y = r.Coord();
    s.sourceX = r.Coord();
    s.sourceY = r.Coord();
    s.width = r.Coord();
    s.height = r.Coord();
    return s;
}

}  // namespace

// Decodes into a local copy and assigns it only after every read succeeded, so on failure the
// caller's structure is untouched.
HRESULT LoadBackLogLayoutParams(SBackLogParams* out) {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CCdReader3Factor file;
    const HRESULT hr = LoadArchiveEntry(file, "BackLog.rcinfo.cd3", "wnd.arc");
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (file.GetDataSize() < kBackLogParamBytes) {
        Trace(TQ_HERE, kLogError, "「BackLog.rcinfo.cd3」ファイルの書式が不正です。");
        return kHrBadData;
    }
    CCdReader31 c;
    c.Attach(&file);
    c.SetReadPointer(file.GetDataStart());
    CRcDataReader r(c);
    SBackLogParams p;
    for (SBackLogIcon& i : p.icons) {
        i.x = r.Coord();
        i.y = r.Coord();
        i.width = r.Coord();
        i.height = r.Coord();
        i.sourceX = r.Coord();
        i.sourceY = r.Coord();
        i.stepX = r.Coord();
        i.stepY = r.Coord();
        i.frames = r.U32();
        // The viewer uses the frame count as a modulus, so it must not be 0.
        if (i.frames == 0) i.frames = 1;
        i.intervalMs = r.U32();
    }
    r.Frame(p.mainPanel);
    r.Frame(p.backPanel);
    for (SBackLogSprite& s : p.upArrow) s = Sprite(r);
    for (SBackLogSprite& s : p.downArrow) s = Sprite(r);
    r.Frame(p.thumb);
    // Braces guarantee left-to-right evaluation, so x is read before y.
    for (POINT& o : p.thumbOffsets) o = {r.Coord(), r.Coord()};
    for (SBackLogSprite& s : p.close) s = Sprite(r);
    for (std::uint32_t& h : p.highlight) h = r.U32();
    // Positions, sizes and times are bounded as the other layouts' are; the colours stay whole.
    for (int i = 1; i <= kBackLogScalars; ++i) p.v[i] = IsBackLogColour(i) ? r.I32() : r.Coord();
    // One check after the last read covers the whole block.
    if (r.Failed()) {
        Trace(TQ_HERE, kLogError, "「BackLog.rcinfo.cd3」ファイルの書式が不正です。");
        return kHrBadData;
    }
    *out = p;
    return S_OK;
}
