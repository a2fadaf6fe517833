/*
 * Supplies the save and load screen with its layout tables and its two picture sets. The layout is
 * parsed from one sequential stream into a local structure and replaces the shared one only when
 * every check has passed, so a refused file leaves the empty layout. The pictures follow a
 * separate path: both sets are loaded under a lock, published together and then marked as loaded
 * by an atomic flag. Getters hand out references and pointers to storage owned here, which the
 * free functions empty.
 */
#include "Common/SaveControl/SaveMode/SaveModeLayout.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Common/WindowControl/RcDataReader.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

// GetSaveModeLayout returns a reference to this object, so its contents change under the holder
// when the layout is freed or read again.
SSaveModeLayout g_Layout;

// Loaded by the start-up job on the worker thread or by the screen: the mark is taken under the
// lock so that the two never load twice.
std::mutex g_PicturesLock;
// Atomic because SaveMode_GetPictures tests it without taking the lock.
std::atomic<bool> g_PicturesLoaded{false};
std::unique_ptr<CSTextureArray> g_Pictures[2];  // save, load

constexpr SSaveSprite kSelection[] = {{360, 0, 13, 92, 948, 772}, {5, 3, 112, 88, 834, 688}};
constexpr SSaveSprite kPiecesB[] = {{0, 0, 800, 63, 1, 268}, {0, 522, 800, 78, 1, 333}};
constexpr SSaveSprite kForeground[] = {{372, 122, 427, 332, 1, 688}, {0, 50, 383, 9, 431, 992},
                                       {0, 147, 383, 3, 431, 1014},  {0, 239, 383, 3, 431, 1014},
                                       {0, 331, 383, 3, 431, 1014},  {0, 423, 383, 3, 431, 1014},
                                       {0, 514, 383, 9, 431, 1003}};
constexpr SSaveSprite kPiecesA[] = {{454, 0, 346, 273, 1, 413}, {386, 139, 401, 302, 431, 688},
                                    {11, 64, 100, 75, 834, 778}, {11, 156, 100, 75, 834, 778},
                                    {11, 248, 100, 75, 834, 778}, {11, 340, 100, 75, 834, 778},
                                    {11, 432, 100, 75, 834, 778}};
constexpr std::uint32_t kSpare[] = {0xFFFFFF, 0x00FFFF, 0x0080FF};

// The reads are separate statements because their order is the order of the integers in the file.
SSaveSprite Sprite(CRcDataReader& r) {
    SSaveSprite s;
    s.x = r.I32();
    s.y = r.I32();
    s.width = r.I32();
    s.height = r.I32();
    s.sourceX = r.I32();
    s.sourceY = r.I32();
    return s;
}

// A count, then that many items; false when the count is above the capacity or below the minimum.
template <class T, class Read>
bool List(CRcDataReader& r, std::vector<T>& out, std::uint32_t capacity, std::uint32_t minimum, Read read) {
    const std::uint32_t n = r.U32();
    // The count is checked before the loop, so a damaged one cannot make the vector grow beyond
    // the capacity.
    if (r.Failed() || n > capacity || n < minimum) return false;
    out.clear();
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(read(r));
    return !r.Failed();
}

// A section with built-in contents: the file's items first, the built-in ones after them.
template <class T, std::size_t N>
bool Defaulted(CRcDataReader& r, std::array<T, N>& out, const T (&builtIn)[N], T (*read)(CRcDataReader&)) {
    // There is no minimum here. For the two selection rows, a count of 1 takes row 0 from the file
    // and row 1 from kSelection, a count of 0 takes both built-in rows, and a count of 3 is
    // refused.
    const std::uint32_t n = r.U32();
    if (r.Failed() || n > N) return false;
    for (std::size_t i = 0; i < N; ++i) out[i] = i < n ? read(r) : builtIn[i];
    return !r.Failed();
}

std::uint32_t Color(CRcDataReader& r) { return r.U32(); }

bool Side(std::int32_t v) { return v >= 1 && v <= kSaveMaxTextureSide; }

HRESULT Refuse() {
    Trace(TQ_HERE, kLogError, "「SaveMode.rcinfo.cd3」ファイルの書式が不正です。");
    return kHrBadData;
}

}  // namespace

const SSaveModeLayout& GetSaveModeLayout() { return g_Layout; }

void SaveMode_FreeLayout() { g_Layout = SSaveModeLayout{}; }

// Clearing first means that a failure at any later point leaves the empty layout and not the one
// of an earlier opening.
HRESULT SaveMode_ReadLayout() {
    SaveMode_FreeLayout();
    CCdReader3Factor file;
    const HRESULT hr = LoadArchiveEntry(file, "SaveMode.rcinfo.cd3", "wnd.arc");
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    CCdReader31 c;
    c.Attach(&file);
    c.SetReadPointer(file.GetDataStart());
    CRcDataReader r(c);
    SSaveModeLayout l;
    // Each call consumes its section from the same stream, so the order of these calls is the file
    // format and must not be rearranged. The && chain stops at the first bad section.
    const bool read = List(r, l.close, kSaveStateCapacity, kSaveStates, Sprite) &&
                      List(r, l.remove, kSaveStateCapacity, kSaveStates, Sprite) &&
                      List(r, l.execute, kSaveStateCapacity, kSaveStates, Sprite) &&
                      List(r, l.row, kSaveStateCapacity, kSaveStates, Sprite) &&
                      List(r, l.saveColors, kSaveStateCapacity, kSaveStates, Color) &&
                      List(r, l.loadColors, kSaveStateCapacity, kSaveStates, Color) &&
                      Defaulted(r, l.selection, kSelection, Sprite) &&
                      List(r, l.tab, kSaveStateCapacity, kSaveStates, Sprite);
    if (!read) return Refuse();
    // It must still be read, or the frame and everything after it would be taken from the wrong
    // position.
    r.U32();  // the frame's leading value is not used
    r.Frame(l.frame);
    if (!Defaulted(r, l.piecesB, kPiecesB, Sprite) || !Defaulted(r, l.foreground, kForeground, Sprite) ||
        !Defaulted(r, l.piecesA, kPiecesA, Sprite) || !Defaulted(r, l.spareColors, kSpare, Color))
        return Refuse();
    // Index 0 stays unused so that the ESaveValue numbers index the array directly.
    for (int i = 1; i <= static_cast<int>(kSaveValues); ++i) l.v[static_cast<std::size_t>(i)] = r.I32();
    // The minimum of 0 makes the label optional, so users of the vector must allow for it being
    // empty.
    if (!List(r, l.label, kSaveLabelRows, 0, Sprite)) return Refuse();
    for (int n : {kVLargeThumbWidth, kVLargeThumbHeight, kVSmallThumbWidth, kVSmallThumbHeight, kVGlyphSize})
        if (!Side(l.V(n))) return Refuse();
    g_Layout = std::move(l);
    return S_OK;
}

// The lock is held for the whole load, so a second caller waits and then finds the flag set. Both
// sets stay local until both have loaded; a failure or cancel in the second drops the first as
// well, and the next call starts again from the beginning.
HRESULT SaveMode_LoadPictures(Gaf004CancelCallback cancel, void* cancelData) {
    std::lock_guard<std::mutex> guard(g_PicturesLock);
    if (g_PicturesLoaded) return S_OK;
    static constexpr const char* kFiles[2] = {"Save.4ag", "Load.4ag"};
    std::unique_ptr<CSTextureArray> sets[2];
    for (int i = 0; i < 2; ++i) {
        sets[i] = std::make_unique<CSTextureArray>();
        CArchiveReader reader;
        HRESULT hr = OpenArchiveContent(&reader, "wnd.arc", kFiles[i]);
        if (SUCCEEDED(hr)) hr = sets[i]->LoadFromArchive(&reader, kFiles[i], cancel, cancelData);
        // Tested before FAILED because the cancel code is itself a failure code and would
        // otherwise be logged as an error.
        if (hr == kHrCancelled) return TraceHr(hr, TQ_HERE, kLogDisplayOnly, "cancel");
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    g_Pictures[0] = std::move(sets[0]);
    g_Pictures[1] = std::move(sets[1]);
    // Set last, so that a reader that sees the flag during loading finds both sets in place.
    g_PicturesLoaded = true;
    return S_OK;
}

// Pointers obtained earlier from SaveMode_GetPictures dangle after this call. With the flag
// cleared, SaveMode_LoadPictures loads again.
void SaveMode_FreePictures() {
    std::lock_guard<std::mutex> guard(g_PicturesLock);
    g_Pictures[0].reset();
    g_Pictures[1].reset();
    g_PicturesLoaded = false;
}

CSTextureArray* SaveMode_GetPictures(bool save) { return g_PicturesLoaded ? g_Pictures[save ? 0 : 1].get() : nullptr; }
