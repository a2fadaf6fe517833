/*
 * Parses a packed archive entry into one shared layout that GetConfigModeLayout hands out by const
 * reference. ConfigMode_LoadLayout empties the old layout, checks the entry's six offsets, turns
 * the gaps between them into list lengths and then runs ReadLayout, which takes the data in stored
 * order through small helpers. The helpers keep no position of their own, so the order of their
 * calls is the file format. The result is built in a local object and moved into place only on
 * success, so a failed load leaves an empty layout.
 */
#include "Common/SystemOption/ConfigModeLayout.h"

#include <new>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/WindowControl/RcDataReader.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

SConfigModeLayout g_Layout;

// Stored size of one image record. It must match the six coordinates that Image reads, because the
// list lengths are found by dividing by it.
constexpr std::uint32_t kImageBytes = 24;

// Logs the failed check and returns its error code, so callers can report and leave in one
// statement. Ａ marks a wrong number of offsets, Ｂ offsets that do not fit, Ｃ a failed read.
HRESULT FormatError(const char* which) {
    ReportErrorSimple(TQ_HERE, "「Config1.rcinfo」ファイルの書式が不正です。%s", which);
    return kHrBadData;
}

SConfigImage Image(CRcDataReader& r) {
    SConfigImage i;
    i.x = r.Coord();
    i.y = r.Coord();
    i.sourceX = r.Coord();
    i.sourceY = r.Coord();
    i.width = r.Coord();
    i.height = r.Coord();
    return i;
}

SConfigRect Rect(CRcDataReader& r) {
    SConfigRect c;
    c.x = r.Coord();
    c.y = r.Coord();
    c.width = r.Coord();
    c.height = r.Coord();
    return c;
}

void Images(CRcDataReader& r, SConfigImage (&images)[4]) {
    for (SConfigImage& i : images) i = Image(r);
}

void Slider(CRcDataReader& r, SConfigSliderParts& s) {
    s.r1 = Rect(r);
    Images(r, s.first);
    s.r2 = Rect(r);
    Images(r, s.second);
    s.r3 = Rect(r);
}

// The count is checked before anything is sized by it. Zero is accepted and gives an empty list;
// an option takes one rectangle and eight images.
HRESULT Radio(CRcDataReader& r, std::vector<SConfigRadioOption>& options) {
    const std::uint8_t count = r.U8();
    if (count > kConfigRadioMaxOptions) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    options.resize(count);
    for (SConfigRadioOption& o : options) {
        o.hit = Rect(r);
        for (SConfigImage& i : o.images) i = Image(r);
    }
    return S_OK;
}

SConfigItemTemplate Item(CRcDataReader& r) {
    SConfigItemTemplate t;
    t.rect = Rect(r);
    t.description = r.Text();
    return t;
}

HRESULT ReadLayout(CRcDataReader& r, SConfigModeLayout& l, const std::uint32_t (&counts)[4]) {
    r.Frame(l.background);
    for (int i = 0; i < 4; ++i) {
        try {
            l.lists[i].resize(counts[i]);
        } catch (const std::bad_alloc&) {
            // Swapping with an empty temporary gives the memory back, which clear() need not do.
            for (auto& list : l.lists) std::vector<SConfigImage>().swap(list);
            TraceRet(static_cast<DWORD>(i + 1), TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", i + 1, i + 1);
            return E_OUTOFMEMORY;
        }
        for (SConfigImage& image : l.lists[i]) image = Image(r);
    }
    r.Frame(l.focusFrame);
    r.Frame(l.highlightFrame);
    for (SConfigButton& b : l.buttons) {
        b.rect = Rect(r);
        for (SConfigImage& s : b.states) {
            s.x = r.Coord();
            s.y = r.Coord();
            s.sourceX = r.Coord();
            s.sourceY = r.Coord();
            // These two reads only move the reader on; without them every later field would shift.
            // The size comes from the button's rectangle instead.
            r.Coord();
            r.Coord();
            s.width = b.rect.width;
            s.height = b.rect.height;
        }
        b.description = r.Text();
    }
    l.tabX = r.Coord();
    l.tabY = r.Coord();
    l.tabHeight = r.Coord();
    l.tabGap = r.Coord();
    for (SConfigTab& t : l.tabs) {
        Images(r, t.states);
        t.description = r.Text();
    }
    Images(r, l.sliderTrack);
    Images(r, l.sliderThumb);
    for (SConfigSliderParts& s : l.basic.sliders) Slider(r, s);
    l.basic.toggle.toggle = r.U8() != 0;
    Images(r, l.basic.toggle.off);
    Images(r, l.basic.toggle.on);
    // A bad count leaves the reader inside the record, so nothing after it could be placed and
    // reading stops here.
    if (HRESULT hr = Radio(r, l.basic.screenMode); FAILED(hr)) return hr;
    if (HRESULT hr = Radio(r, l.basic.optionalWait); FAILED(hr)) return hr;
    for (SConfigItemTemplate& t : l.basic.items) t = Item(r);
    l.voice.x = r.Coord();
    l.voice.y = r.Coord();
    l.voice.rowPitch = r.Coord();
    l.voice.playSwitch = Item(r);
    l.voice.volume = Item(r);
    l.description = Rect(r);
    return r.Failed() ? FormatError("Ｃ") : S_OK;
}

}  // namespace

const SConfigModeLayout& GetConfigModeLayout() { return g_Layout; }

SConfigModeCharacters& ConfigModeCharacters() {
    static SConfigModeCharacters characters;
    return characters;
}

HRESULT ConfigMode_LoadLayout() {
    ConfigMode_FreeLayout();
    CCdReader3Factor file;
    const HRESULT loaded = LoadArchiveEntry(file, "Config1.rcinfo.cd3", "wnd.arc");
    if (FAILED(loaded)) return loaded;
    CCdReader31 c;
    c.Attach(&file);
    std::uint32_t d[6] = {};
    const std::uint32_t units = CollectUnitValues(file, d, 6);
    if (units != 6) return FormatError("Ａ");
    // The background frame lies between d0 and d1; the four lists are whole records in order.
    bool fits = d[0] <= file.GetDataSize() && d[1] == d[0] + kRcLayoutBytes && d[5] <= file.GetDataSize();
    // The order test comes first, so the unsigned subtraction cannot wrap. Equal neighbours are
    // allowed and mean an empty list.
    for (int i = 1; fits && i < 5; ++i) fits = d[i] <= d[i + 1] && (d[i + 1] - d[i]) % kImageBytes == 0;
    if (!fits) return FormatError("Ｂ");
    std::uint32_t counts[4];
    // With d[1] = 1000 and d[2] = 1048, list 0 gets 48 / 24 = 2 images.
    for (int i = 0; i < 4; ++i) counts[i] = (d[i + 2] - d[i + 1]) / kImageBytes;

    // This is the only seek; the lists and all later sections are reached by reading on.
    c.SetReadPointer(file.GetDataStart() + d[0]);
    CRcDataReader r(c);
    SConfigModeLayout layout;
    const HRESULT hr = ReadLayout(r, layout, counts);
    if (FAILED(hr)) return hr;
    g_Layout = std::move(layout);
    return S_OK;
}

// The object is emptied in place, so references handed out earlier stay valid but see empty lists
// and zeros.
void ConfigMode_FreeLayout() { g_Layout = SConfigModeLayout{}; }
