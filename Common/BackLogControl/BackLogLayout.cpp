#include "Common/BackLogControl/BackLogLayout.h"

#include <new>

#include "Common/ScenarioControl/CdReader3.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

std::vector<SBackLogSprite> g_Section1;
std::vector<SBackLogSprite> g_Section2;

HRESULT BadIndex(int index) {
    TraceRet(static_cast<DWORD>(index), TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", index, index);
    return kHrBadData;
}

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
        g_Section1.resize((offsets[1] - offsets[0]) / kBackLogSpriteBytes);
        g_Section2.resize((offsets[2] - offsets[1]) / kBackLogSpriteBytes);
    } catch (const std::bad_alloc&) {
        const int which = g_Section1.empty() ? 1 : 2;
        ReleaseBackLogLayout();
        TraceRet(static_cast<DWORD>(which), TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", which, which);
        return E_OUTOFMEMORY;
    }
    ReadSprites(c, offsets[0], g_Section1);
    ReadSprites(c, offsets[1], g_Section2);
    return S_OK;
}

void ReleaseBackLogLayout() {
    std::vector<SBackLogSprite>().swap(g_Section1);
    std::vector<SBackLogSprite>().swap(g_Section2);
}
