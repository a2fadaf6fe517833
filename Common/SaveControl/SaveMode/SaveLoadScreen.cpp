/*
 * Runs the save and load screen as an interrupting task driven by a state machine. A start
 * function creates the task and its work object; the move procedure then calls Step, which builds
 * the screen, fades it in, reads the page's slots, waits for a choice, confirms it, acts and fades
 * out. Item events arrive separately and start an action only in the select step. A child task
 * draws from the same work object. Rows count from 0 within a page, slot indexes from 0 over all
 * pages, and file numbers are slot index plus 1.
 */
#include "Common/SaveControl/SaveMode/SaveLoadScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSave/LocalSave.h"
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/SaveControl/SaveMode/SaveModeLayout.h"
#include "Common/SaveControl/SaveMode/SaveThumbnail.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SystemOption/SystemFile.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InterruptBg.h"
#include "Common/UserInterface/DialogParts.h"
#include "Common/UserInterface/MessageDialog.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

constexpr DWORD kRightButton = 0x2;
constexpr DWORD kLoadCancelKeys = 0x102;
// Contains the bits of kLoadCancelKeys and two more, so whatever cancels during loading also
// cancels while selecting.
constexpr DWORD kSelectCancelKeys = 0x300102;
constexpr DWORD kPageBack = 0x400, kPageForward = 0x800;
constexpr DWORD kFastKey = 0x1000;
constexpr DWORD kDrawPriority = 0x4000000;
// The most memo bytes DoSave copies into the save summary. The dialog edits in the far larger
// kMemoBuffer, and the text is cut afterwards.
constexpr std::size_t kMemoBytes = 64;
constexpr std::size_t kMemoBuffer = 64 * 1024;

const SSaveModeLayout& Layout() { return GetSaveModeLayout(); }

// Builds the pair behind one thumbnail: a system texture that FillRowTextures writes to and a
// video texture that gets drawn. The first is attached to the second so that UpdateFromSurface can
// carry the pixels across. Both start cleared. On failure a half-made pair stays in t, which
// FreeRowTexture can still release.
HRESULT MakeRowTexture(SSaveRowTexture& t, UINT side, const char* name) {
    t.system = std::make_unique<CSTexture>();
    HRESULT hr = t.system->Create(&g_Graphics, side, static_cast<D3DFORMAT>(0));
    if (SUCCEEDED(hr)) hr = t.system->FillARGB(0);
    if (SUCCEEDED(hr)) hr = g_Graphics.CreateVTexture(&t.video, side, 1, static_cast<D3DFORMAT>(0), false, name);
    if (SUCCEEDED(hr)) hr = t.video->AttachSurface(t.system.get());
    if (SUCCEEDED(hr)) hr = t.video->UpdateFromSurface(true);
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : S_OK;
}

// Detaches the system texture before the video texture goes, then clears the caller's pointer, so
// a second call does nothing.
void DeleteVideo(CVTexture*& video) {
    if (!video) return;
    video->DetachSurface();
    g_Graphics.DeleteVTexture(video);
    video = nullptr;
}

// The video texture goes first because the system texture is still attached to it.
void FreeRowTexture(SSaveRowTexture& t) {
    DeleteVideo(t.video);
    t.system.reset();
}

// The path of slot n, "" when it cannot be made.
std::string SlotPath(DWORD n) {
    char path[MAX_PATH] = {};
    return SaveSlot_FormatPath(path, sizeof path, n) ? std::string(path) : std::string();
}

// INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would pass as
// a folder.
bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void ErrorBox(const char* format, ...) TQ_PRINTF(1, 2);
void ErrorBox(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 bytes is cut here, and the buffer stays terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it, from a path for example,
    // is not read as a format again.
    MsgBox(g_MainWindow, MB_OK | MB_ICONERROR, nullptr, "%s", text);
}

}  // namespace

// Takes the file number counted from 1, not the slot index.
void SaveLoad_ShowReadFailure(DWORD slot) {
    ErrorBox("セーブファイルの読み込みに失敗しました。\nファイルが壊れている可能性があります。\nfile=%u\n",
             static_cast<unsigned>(slot));
}

// Gives the longest length up to max that does not split a two-byte character. With max 64 and a
// two-byte character starting at byte 63, it returns 63. Text that fits comes back at its full
// length.
std::size_t SaveText_CutLength(const char* text, std::size_t max) {
    std::size_t i = 0;
    while (text[i]) {
        // A lead byte directly before the terminator counts as one byte, so the loop cannot step
        // over the end of the text.
        const std::size_t n = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && text[i + 1] ? 2 : 1;
        if (i + n > max) break;
        i += n;
    }
    return i;
}

CSaveDataInfo::~CSaveDataInfo() = default;

// ---- opening ----

namespace {

// Shared first half of both start functions: creates the task with its work object and registers a
// texture to capture the picture shown behind the screen. Returns null on failure, after logging a
// refusal or a capture error. The caller still has to request the interrupt.
CTWork_SaveLoadInter* NewScreen(CTaskInfo** ownerSlot, BYTE flag) {
    if (Dialog_InterruptRefused()) {
        TraceHr(kHrShuttingDown, TQ_HERE, kLogError, "error");
        return nullptr;
    }
    CTaskInfo* task = nullptr;
    auto* work = Dialog_NewTaskWork<CTWork_SaveLoadInter>(ownerSlot, "CTWork_SaveLoadInter", &task);
    if (!work) return nullptr;
    work->task = task;
    work->flag = flag;
    SetTaskMovePriority(task, 0);
    SetTaskDrawPriority(task, 0);
    SetTaskProc(task, SaveLoad_MoveProc, nullptr);
    // The game as the player left it, for behind the screen.
    work->capture = std::make_unique<CSTexture>();
    // The texture takes a single side length, so the longer of 800 and 600 decides it.
    HRESULT hr = work->capture->Create(&g_Graphics, NextPowerOfTwo(std::max(800u, 600u)), D3DFMT_UNKNOWN);
    if (SUCCEEDED(hr)) hr = AddCaptureTarget(work->capture.get());
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "error");
        DeleteTask(task, __FILE__, __LINE__);
        return nullptr;
    }
    return work;
}

}  // namespace

// Opens the screen for loading. The pointer is kept and written when the player loads, so it must
// outlive the screen. It starts at -1, which remains if the player cancels or the file cannot be
// read; 0 means an empty slot was chosen, and a positive value is the file number.
HRESULT StartSaveLoadScreen(CTaskInfo** ownerSlot, LONG* result, BYTE flag) {
    if (!result) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (Dialog_InterruptRefused()) return TraceHr(kHrShuttingDown, TQ_HERE, kLogError, "error");
    CTWork_SaveLoadInter* work = NewScreen(ownerSlot, flag);
    if (!work) return E_FAIL;
    work->result = result;
    *result = -1;
    RequestTaskInterrupt(work->task);
    return S_OK;
}

// Opens the screen for saving. No result pointer is set here, so DoLoad, which writes through it,
// must stay out of reach; Activate ensures that by choosing the confirm step from saveMode.
HRESULT StartSaveLoadScreenEx(CTaskInfo** ownerSlot, BYTE flag, bool capture) {
    if (Dialog_InterruptRefused()) return TraceHr(kHrShuttingDown, TQ_HERE, kLogError, "error");
    CTWork_SaveLoadInter* work = NewScreen(ownerSlot, flag);
    if (!work) return E_FAIL;
    work->saveMode = true;
    if (capture) {
        // The capture is prepared before the interrupt is requested. If that fails, the task just
        // created is deleted, so no screen opens.
        const HRESULT hr = PrepareSaveCapture();
        if (FAILED(hr)) {
            DeleteTask(work->task, __FILE__, __LINE__);
            return TraceHr(hr, TQ_HERE, kLogError, "error");
        }
    }
    RequestTaskInterrupt(work->task);
    return S_OK;
}

// ---- the screen ----

CTWork_SaveLoadInter::CTWork_SaveLoadInter() = default;

// Also has to clean up after a Start that stopped halfway, hence the null tests. The order
// matters: the two tasks go before the textures they draw from, and the text fields before the
// caches they were created with.
CTWork_SaveLoadInter::~CTWork_SaveLoadInter() {
    // Takes the texture off the capture list while it still exists; the member itself is destroyed
    // after this body.
    if (capture) RemoveCaptureTarget(capture.get());
    KillTask(drawing);
    KillTask(background);
    if (root_) g_UIControl.RemoveItem(root_);
    root_ = nullptr;
    for (auto& t : texts_) t.reset();
    for (auto& c : caches_) c.reset();
    for (auto& t : smallRows_) FreeRowTexture(t);
    for (auto& t : largeRows_) FreeRowTexture(t);
    FreeRowTexture(blankSmall_);
    FreeRowTexture(blankLarge_);
    DeleteVideo(picture_);
    DeleteVideo(captureVideo_);
}

// Accepts 0 up to kSaveStepCount - 1. A refused value leaves the current step as it was.
HRESULT CTWork_SaveLoadInter::SetStep(int s) {
    if (s < 0 || s >= kSaveStepCount) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    step = s;
    return S_OK;
}

// Does the whole set-up in the first step. The layout must be read before the pictures, textures
// and controls that take sizes from it. Any failure goes back through Step to the move procedure,
// which reports it as fatal.
HRESULT CTWork_SaveLoadInter::Start() {
    if (saveMode) LocalSave_RefreshTitle();
    HRESULT hr = SaveMode_ReadLayout();
    if (SUCCEEDED(hr)) hr = SaveMode_LoadPictures(nullptr, nullptr);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    CSTextureArray* set = SaveMode_GetPictures(saveMode);
    // One picture holds the art for all sprites of the mode, so any other count is an error. The
    // picture belongs to the set; this screen just attaches it and later detaches it.
    if (!set || set->GetCount() != 1) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    CSTexture* art = set->GetAt(0);
    hr = g_Graphics.CreateVTexture(&picture_, art->GetWidth(), 1, static_cast<D3DFORMAT>(0), false,
                                   saveMode ? "Save.4ag" : "Load.4ag");
    if (SUCCEEDED(hr)) hr = picture_->AttachSurface(art);
    if (SUCCEEDED(hr)) hr = picture_->UpdateFromSurface(true);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    thumbnails = g_GameSystemInf.IsSaveThumbnailOn();

    CreateTask(TQ_HERE, &drawing, "SaveLoadDraw");
    if (!drawing) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    drawing->SetReleaseCallback(&NoReleaseCallback);
    SetTaskMovePriority(drawing, 10);
    SetTaskDrawPriority(drawing, kDrawPriority);
    SetTaskProc(drawing, EmptyTaskStep, nullptr);
    SetTaskDrawProc(drawing, SaveLoad_DrawProc, nullptr);
    // Makes the drawing task a child of the screen task. SaveLoad_DrawProc finds the work object
    // through that parent link.
    RegisterTask(task, drawing);
    // Stays hidden until the show step, which resets the fade first.
    HideTask(drawing);

    // The capture is complete by now. It leaves the target list before its pixels are uploaded and
    // handed to the background task.
    RemoveCaptureTarget(capture.get());
    hr = g_Graphics.CreateVTexture(&captureVideo_, capture->GetWidth(), 1, D3DFMT_UNKNOWN, false, "save capture");
    if (SUCCEEDED(hr)) hr = captureVideo_->AttachSurface(capture.get());
    if (SUCCEEDED(hr)) hr = captureVideo_->UpdateFromSurface(true);
    if (SUCCEEDED(hr)) hr = CreateInterruptBgTask(&background, task, captureVideo_);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");

    const SSaveModeLayout& l = Layout();
    // Textures are square, so the longer side of the thumbnail decides the size. DrawPicture later
    // shows just the part the thumbnail covers.
    const UINT smallSide = NextPowerOfTwo(static_cast<UINT>(std::max(l.V(kVSmallThumbWidth), l.V(kVSmallThumbHeight))));
    const UINT largeSide = NextPowerOfTwo(static_cast<UINT>(std::max(l.V(kVLargeThumbWidth), l.V(kVLargeThumbHeight))));
    // Textures and text fields exist per visible row, not per slot, and are refilled whenever the
    // page changes.
    for (int r = 0; r < kSaveRows; ++r) {
        if (FAILED(hr = MakeRowTexture(smallRows_[r], smallSide, "save row small"))) return hr;
        if (FAILED(hr = MakeRowTexture(largeRows_[r], largeSide, "save row large"))) return hr;
        if (FAILED(hr = Dialog_CreateTextFields(&caches_[r], &texts_[r], 1, l.V(kVGlyphSize), nullptr, 0))) return hr;
        texts_[r]->SetSize(l.V(kVTextWidth), l.V(kVTextHeight));
    }
    if (FAILED(hr = MakeRowTexture(blankSmall_, smallSide, "save blank small"))) return hr;
    if (FAILED(hr = MakeRowTexture(blankLarge_, largeSide, "save blank large"))) return hr;
    // Works on a copy so that this screen's texture pointer does not end up in the shared layout.
    SPolyWindowDesc frame = l.frame;
    frame.texture = picture_;
    if (FAILED(hr = frame_.Setup(&frame))) return TraceHr(hr, TQ_HERE, kLogError, "error");
    frame_.SetPosition(l.V(kVFrameX), l.V(kVFrameY));
    frame_.SetSize(l.V(kVFrameWidth), l.V(kVFrameHeight));
    if (FAILED(hr = BuildControls())) return hr;

    // Nothing is read from disk yet. The mark makes LoadOneEntry read a slot the first time its
    // page is shown.
    for (CSaveDataInfo& e : entries) {
        e.needsReload = true;
        e.hasData = e.readOnly = e.exists = e.broken = false;
    }
    // The stored value is a slot index in spite of the name, since DoSave and DoLoad store the
    // slot there. With five rows to a page, index 12 opens page 2 with row 2 focused. A value out
    // of range opens the first slot.
    LONG start = g_GameSystemInf.GetSavePage();
    if (start < 0 || start > kSaveSlots - 1) start = 0;
    page = start / kSaveRows;
    focused = start % kSaveRows;
    // Set last, because Draw returns at once until then and so cannot touch a control or texture
    // that is not there yet.
    built_ = true;
    return S_OK;
}

// Creates an invisible root the size of the screen and the buttons under it. A button's id is also
// its index in controls: rows come first, then the page tabs, then close, execute and delete.
// Position and size come from the layout.
HRESULT CTWork_SaveLoadInter::BuildControls() {
    const SSaveModeLayout& l = Layout();
    GsUIF::SItemDesc desc{};
    desc.id = kSaveRootId;
    desc.width = 800;
    desc.height = 600;
    desc.owner = this;
    root_ = g_UIControl.CreateItem(nullptr, "Item", &desc, nullptr);
    if (!root_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    root_->SetHandler(SaveLoad_ItemProc);
    root_->SetHandlerParam(this);
    root_->SetLayer(g_UIControl.GetLayer());
    // Input stays off until the first page has been read.
    root_->Enable(false);
    for (WORD id = 0; id < kSaveControls; ++id) {
        GsUIF::SItemDesc b{};
        b.id = id;
        b.flags = GsUIF::kItemFocusable;
        b.owner = this;
        b.userData = &controls[id];
        // These defaults serve the three buttons at the end: up leads to the last tab, id 14, and
        // down to the first row. The rows and tabs replace all four.
        DWORD up = 14, down = 0, left = 0, right = 0;
        if (id < kSaveTab0) {
            b.x = l.V(kVRowX) + id * l.V(kVRowStepX);
            b.y = l.V(kVRowY) + id * l.V(kVRowStepY);
            b.width = l.V(kVRowWidth);
            b.height = l.V(kVRowHeight);
            // The rows form a column: up from the first one goes to the close button, down from
            // the last one, id 4, to the first tab.
            up = id == 0 ? kSaveClose : id - 1u;
            down = id == 4 ? kSaveTab0 : id + 1u;
            left = 14;
            right = kSaveTab0;
        } else if (id < kSaveClose) {
            const int t = id - kSaveTab0;
            b.x = l.V(kVTabX) + t * l.V(kVTabStepX);
            b.y = l.V(kVTabY) + t * l.V(kVTabStepY);
            b.width = l.V(kVTabWidth);
            b.height = l.V(kVTabHeight);
            up = 4;
            down = kSaveClose;
            // Moving left off the first tab or right off the last one ends on the last row.
            left = id == kSaveTab0 ? 4 : id - 1u;
            right = id == 14 ? 4 : id + 1u;
        } else {
            // The layout keeps x, y, width and height of a button in consecutive entries, so the
            // index of x is enough to reach the other three.
            const int base = id == kSaveClose ? kVCloseX : id == kSaveExecute ? kVExecuteX : kVDeleteX;
            b.x = l.V(base);
            b.y = l.V(base + 1);
            b.width = l.V(base + 2);
            b.height = l.V(base + 3);
            // The three buttons form a ring. Left goes from close to execute to delete and back to
            // close; right runs the other way round.
            left = id == kSaveClose ? kSaveExecute : id == kSaveExecute ? kSaveDelete : kSaveClose;
            right = id == kSaveClose ? kSaveDelete : id == kSaveExecute ? kSaveClose : kSaveExecute;
        }
        // The order of the links is up, down, left, right.
        b.link[0] = up;
        b.link[1] = down;
        b.link[2] = left;
        b.link[3] = right;
        controls[id].item = g_UIControl.CreateItem(root_, "Button", &b, nullptr);
        if (!controls[id].item) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

// Switches input for the whole screen. Switching on also works out again whether delete and
// execute are usable, so selected has to be right before the call.
void CTWork_SaveLoadInter::EnableControls(bool on) {
    if (!on) {
        // The focused control is noted before the root is disabled, so that RestoreFocus can
        // return to it.
        CItem* f = g_UIControl.GetFocusItem();
        if (f && f->GetParent() == root_) lastControl = f->GetId();
    }
    root_->Enable(on);
    if (!on) return;
    // Disabled controls stay so while the screen takes input.
    const bool rowChosen = selected >= 0;
    const CSaveDataInfo* e = rowChosen ? &EntryOfRow(selected) : nullptr;
    // Delete needs a readable, writable save. A broken file has no data and so cannot be deleted
    // from here.
    controls[kSaveDelete].item->Enable(e && e->hasData && !e->readOnly);
    // Loading allows any chosen row, even an empty one, which starts a new game. Saving refuses a
    // read-only file.
    controls[kSaveExecute].item->Enable(rowChosen && (!saveMode || !e->readOnly));
}

// Puts the focus back on the last used control if the settings allow it. Call it after the
// controls have been switched on, because a disabled control is skipped. The range test also
// guards the array index.
void CTWork_SaveLoadInter::RestoreFocus() {
    if (flag || !g_GameSystemInf.IsDefaultFocusOn() || lastControl >= kSaveControls) return;
    CItem* item = controls[lastControl].item;
    if (!item->IsDisabled()) item->SetFocus(false);
}

void CTWork_SaveLoadInter::Select(int row) {
    selected = row;
    // Enabling again makes delete and execute follow the newly selected row.
    EnableControls(true);
}

void CTWork_SaveLoadInter::Unselect() {
    selected = -1;
    controls[kSaveDelete].item->Enable(false);
    controls[kSaveExecute].item->Enable(false);
}

// Moves to a page and starts the row-by-row reading from the first row. Without force, asking for
// the current page changes nothing, not even the step. The selection is dropped because it was a
// row of the old page.
void CTWork_SaveLoadInter::ShowPage(int newPage, bool force) {
    if (!force && newPage == page) return;
    page = newPage;
    selected = -1;
    rowCursor = 0;
    for (int r = 0; r < kSaveRows; ++r) {
        textShown_[r] = false;
        // Slots read earlier show their thumbnails at once. The others get a cleared texture, so
        // no picture of the old page is left in the row. The page has to be set before this, since
        // rows are mapped to slots through it.
        FillRowTextures(r);
    }
    step = kSaveStepLoadEntries;
}

// Reads the row's slot from disk and refreshes its text and thumbnails. A file that cannot be read
// is marked broken and is not an error for the screen. A folder with the file's name counts as no
// file.
HRESULT CTWork_SaveLoadInter::LoadEntry(int row) {
    CSaveDataInfo& e = entries[static_cast<std::size_t>(SlotOfRow(row))];
    const DWORD n = static_cast<DWORD>(SlotOfRow(row) + 1);
    e.hasData = e.readOnly = e.exists = e.broken = false;
    e.header = SLocalSaveHeader{};
    const DWORD attributes = SaveSlot_Exists(n);
    if (attributes != INVALID_FILE_ATTRIBUTES && !IsFolder(attributes)) {
        e.exists = true;
        e.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (!e.small) e.small = std::make_unique<CSSurface>();
        if (!e.large) e.large = std::make_unique<CSSurface>();
        // The surfaces are kept between reads, so the old pictures are released before the summary
        // is read into them.
        e.small->Release();
        e.large->Release();
        const std::string path = SlotPath(n);
        if (SUCCEEDED(LocalSave_ReadSummaryFile(path.c_str(), &e.header, e.small.get(), e.large.get()))) {
            e.hasData = true;
        } else {
            Trace(TQ_HERE, kLogInfo, "index %u broken", n);
            e.broken = true;
            // The failed read may have filled part of the header, so it is cleared again.
            e.header = SLocalSaveHeader{};
        }
    }
    // Cleared for broken and missing files too; otherwise the same slot would be read again on
    // every pass.
    e.needsReload = false;
    HRESULT hr = SetRowText(row);
    if (SUCCEEDED(hr)) hr = FillRowTextures(row);
    return hr;
}

// Builds the row's label. Slot index 6 gives "No.07 - ", followed by date, play time, title and
// memo, or by a note that the slot is empty or broken. Text beyond the buffer is cut.
HRESULT CTWork_SaveLoadInter::SetRowText(int row) {
    const CSaveDataInfo& e = EntryOfRow(row);
    const SSaveModeLayout& l = Layout();
    char text[512];
    int at = std::snprintf(text, sizeof text, "No.%02u - ", static_cast<unsigned>(SlotOfRow(row) + 1));
    COLORREF color = 0xFFFFFF;
    if (e.hasData) {
        FILETIME ft = e.header.saveTime;
        SYSTEMTIME t{};
        // The time is shown as stored, without conversion to local time.
        FileTimeToSystemTime(&ft, &t);
        char play[64];
        FormatPlayTime(play, sizeof play, e.header.playTime);
        std::snprintf(text + at, sizeof text - at, "%4u/%02u/%02u %02u:%02u:%02u %s\nPlay time %s\n%s\n%s",
                      t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, "", play, e.header.title,
                      e.header.memo);
        color = e.header.listColor;
    } else {
        std::snprintf(text + at, sizeof text - at, "%s", e.broken ? "no data\n(broken)" : "no data\n-- empty --");
    }
    STextParam p;
    p.text = text;
    p.faceId = 2;
    p.fontHeight = static_cast<std::uint16_t>(l.V(kVFontSize));
    p.style.color = color;
    p.style.quality = g_GameSystemInf.GetGlyphFormat();
    p.style.flags = g_GameSystemInf.IsTextDecorationOn() ? 0xB0000 : 0;
    p.style.shadowX = p.style.shadowY = 1;
    p.style.shadowAlpha = 255;
    const HRESULT hr = texts_[row]->SetText(&p);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    // Set only on success; Draw skips the row's text until then, and LoadOneEntry takes it as a
    // sign that the text is up to date.
    textShown_[row] = true;
    return S_OK;
}

// Clears the row's textures, copies the slot's two thumbnails in if there are any, and uploads the
// result. A row without data therefore ends up transparent.
HRESULT CTWork_SaveLoadInter::FillRowTextures(int row) {
    const CSaveDataInfo& e = EntryOfRow(row);
    // An entry waiting to be read again may hold an outdated picture, so it counts as having none.
    const bool data = e.hasData && !e.needsReload;
    HRESULT hr = S_OK;
    SSaveRowTexture* pairs[2][2] = {{&smallRows_[row], &blankSmall_}, {&largeRows_[row], &blankLarge_}};
    CSSurface* sources[2] = {e.small.get(), e.large.get()};
    for (int i = 0; i < 2 && SUCCEEDED(hr); ++i) {
        SSaveRowTexture& t = *pairs[i][0];
        hr = t.system->FillARGB(0);
        if (SUCCEEDED(hr) && data && sources[i] && sources[i]->GetD3DObject())
            hr = GsCopySurfaceToTexture(t.system->GetD3DObject(), 0, 0, sources[i]->GetD3DObject(), nullptr);
        if (SUCCEEDED(hr)) hr = t.video->UpdateFromSurface(true);
    }
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : S_OK;
}

// Reads at most one file per call, so the screen keeps drawing and taking input while a page
// fills. Rows already in memory just get their text and pictures again and do not end the call. If
// rows 0 and 1 are in memory and row 2 is not, one call handles all three and leaves rowCursor at
// 3.
HRESULT CTWork_SaveLoadInter::LoadOneEntry() {
    for (; rowCursor < kSaveRows; ++rowCursor)
        if (EntryOfRow(rowCursor).needsReload) return LoadEntry(rowCursor++);
        else if (!textShown_[rowCursor]) {
            HRESULT hr = SetRowText(rowCursor);
            if (SUCCEEDED(hr)) hr = FillRowTextures(rowCursor);
            if (FAILED(hr)) return hr;
        }
    return S_OK;
}

// Takes a slot index. It overrides the current step, so it must come after any other choice of
// step. The rows of the page that are up to date are passed over quickly.
void CTWork_SaveLoadInter::ReloadEntry(int slot) {
    entries[static_cast<std::size_t>(slot)].needsReload = true;
    rowCursor = 0;
    step = kSaveStepLoadEntries;
}

// Advances the fade and tells whether it is finished. The value runs from 0 to 256: with a fade
// time of 400 ms, 100 ms gives 64 fading in and 192 fading out. The caller must set elapsed to 0
// beforehand.
bool CTWork_SaveLoadInter::FadeStep(DWORD ms, bool in) {
    const DWORD time = static_cast<DWORD>(std::max(0, Layout().V(kVFadeMs)));
    elapsed += ms;
    // A fade time of 0 is no fade.
    const bool done = time == 0 || elapsed >= time || !g_GameSystemInf.IsUiAnimationOn() || MainInput().IsPress(kFastKey);
    const int value = done ? 256 : static_cast<int>(256 * elapsed / time);
    fade = in ? value : 256 - value;
    return done;
}

// Handles the keys that work anywhere on the screen and returns true if one was used. While
// selecting, the first cancel just drops the selection and the next one closes the screen; while
// loading, cancel closes straight away and silently.
bool CTWork_SaveLoadInter::CancelAndPageKeys(bool selecting) {
    const CInputPlus& input = MainInput();
    const DWORD cancel = selecting ? kSelectCancelKeys : kLoadCancelKeys;
    if (input.IsTrigger(cancel)) {
        // mouse remembers whether the last action came from the mouse; OnItemEvent leaves out the
        // focus sound in that case.
        mouse = input.IsTrigger(kRightButton) ? 1 : 0;
        if (selecting && selected >= 0) {
            RequestSystemSe(2);
            Unselect();
        } else {
            if (selecting) RequestSystemSe(2);
            EnableControls(false);
            step = kSaveStepClose;
        }
        return true;
    }
    const LONG wheel = GetScenarioFrameInput().wheel;
    if (wheel) mouse = 1;
    if (input.IsRepeat(kPageBack | kPageForward)) mouse = 0;
    // A positive value goes back, a negative one forward. The remainder keeps the wheel's share
    // between -9 and 9 pages.
    const int d = static_cast<int>(wheel % 10) + (input.IsRepeat(kPageBack) ? 1 : 0) - (input.IsRepeat(kPageForward) ? 1 : 0);
    if (d == 0) return false;
    RequestSystemSe(0);
    // Adding twice the page count keeps the sum from going negative before the remainder. With ten
    // pages, one step back from page 0 gives (0 - 1 + 20) % 10 = 9.
    ShowPage((page - d + 2 * kSavePages) % kSavePages, false);
    return true;
}

// Carries out a click or key confirmation on a control. Input goes off first and stays off in the
// branches that lead to a confirm step or to closing; the others switch it on again themselves.
void CTWork_SaveLoadInter::Activate(WORD id) {
    EnableControls(false);
    if (id < kSaveTab0) {
        workingRow = id;
        // The first click on a row selects it; a second click on the same row does the same as the
        // execute button.
        if (id == selected) {
            step = saveMode ? kSaveStepConfirmSave : kSaveStepConfirmLoad;
            return;
        }
        RequestSystemSe(1);
        EnableControls(true);
        RestoreFocus();
        Select(id);
        return;
    }
    if (id < kSaveClose) {
        RequestSystemSe(1);
        const int before = page;
        // For another page this also changes the step to loading. For the current page it does
        // nothing, and the click merely drops the selection.
        ShowPage(id - kSaveTab0, false);
        selected = -1;
        EnableControls(true);
        RestoreFocus();
        if (before == page) Unselect();
        return;
    }
    if (id == kSaveClose) {
        RequestSystemSe(2);
        step = kSaveStepClose;
        return;
    }
    if (id == kSaveExecute && selected >= 0) {
        workingRow = selected;
        step = saveMode ? kSaveStepConfirmSave : kSaveStepConfirmLoad;
        return;
    }
    if (id == kSaveDelete && selected >= 0 && EntryOfRow(selected).hasData) {
        // Deleting works on the slot index, while saving and loading keep the row in workingRow.
        workingSlot = SlotOfRow(selected);
        step = kSaveStepConfirmDelete;
        return;
    }
    // Reached when execute or delete has nothing valid to act on; the screen simply carries on.
    EnableControls(true);
    RestoreFocus();
}

// Opens a yes or no dialog about a slot and returns without waiting; the wait steps watch question
// and then read answer. The format must take exactly one unsigned number, which is the slot index
// plus 1.
HRESULT CTWork_SaveLoadInter::Ask(const char* format, int slot, DWORD type) {
    char text[512];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(slot + 1));
    DWORD flags = 1;
    if (g_GameSystemInf.IsDefaultFocusOn() && !flag) flags |= 32;
    // Starts as no, so a dialog that ends without setting it cancels the action.
    answer = 0;
    const HRESULT hr = QueryDialogEs_Create(&question, task, 0, kDrawPriority + 10, &answer, &flag, text, "はい",
                                            "キャンセル", flags, type);
    // A result of 1 is taken as yes straight away, with the sound that AnswerYes also plays.
    if (hr == 1) {
        answer = 1;
        RequestSystemSe(1);
    }
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : S_OK;
}

// Shows a message with nothing to decide. The answer stays 0, so the wait step that follows
// returns to selecting.
HRESULT CTWork_SaveLoadInter::Tell(const char* format, int slot) {
    char text[512];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(slot + 1));
    answer = 0;
    const HRESULT hr = MessageDialogEs_Create(&question, task, 0, kDrawPriority + 10, &flag, text, 20, 0, 0);
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : S_OK;
}

namespace {
// Stands in for the dialog where nothing needs asking. With question left null, the wait step
// passes at once.
void AnswerYes(int* answer) {
    *answer = 1;
    RequestSystemSe(1);
}
}  // namespace

// Decides whether overwriting needs a question. An empty slot or a switched-off confirmation
// counts as yes, and a read-only file as no, after a message.
HRESULT CTWork_SaveLoadInter::ConfirmSave() {
    // Forgets the previous dialog, so the wait step does not look at a task from an earlier
    // question.
    question = nullptr;
    const int slot = SlotOfRow(workingRow);
    const CSaveDataInfo& e = entries[static_cast<std::size_t>(slot)];
    // A broken file is still a file: it is asked about like any other.
    if (!e.exists) {
        AnswerYes(&answer);
        return S_OK;
    }
    if (e.readOnly) {
        return Tell("No.%02u のデータは上書きが禁止されています。\nセーブすることはできません。", slot);
    }
    if (g_GameSystemInf.IsConfirmOn(1)) return Ask("No.%02u のデータに上書きします。よろしいですか？", slot, 1);
    AnswerYes(&answer);
    return S_OK;
}

// An empty slot gets its own wording, because choosing it starts a new game. With confirmation
// switched off, neither case is asked about.
HRESULT CTWork_SaveLoadInter::ConfirmLoad() {
    question = nullptr;
    const int slot = SlotOfRow(workingRow);
    if (!g_GameSystemInf.IsConfirmOn(2)) {
        AnswerYes(&answer);
        return S_OK;
    }
    if (!entries[static_cast<std::size_t>(slot)].exists)
        return Ask("No.%02u のデータは存在していません。\n初めから始めます。よろしいですか？", slot, 2);
    return Ask("No.%02u のデータをロードします。よろしいですか？", slot, 2);
}

HRESULT CTWork_SaveLoadInter::ConfirmDelete() {
    question = nullptr;
    // Needed for the path that merely shows an error box: an answer left from an earlier question
    // would otherwise delete the slot.
    answer = 0;
    const CSaveDataInfo& e = entries[static_cast<std::size_t>(workingSlot)];
    if (!e.exists) {
        ErrorBox("No.%02u のデータは存在していません。", static_cast<unsigned>(workingSlot + 1));
        return S_OK;
    }
    if (e.readOnly) return Tell("No.%02u のデータは上書きが禁止されています。\n削除することはできません。", workingSlot);
    if (g_GameSystemInf.IsConfirmOn(6)) return Ask("No.%02u のデータを削除します。よろしいですか？", workingSlot, 6);
    AnswerYes(&answer);
    return S_OK;
}

// Writes the save into the working row's slot. Problems are shown to the player or logged and S_OK
// is returned, because a failed result here would end the screen as a fatal error.
HRESULT CTWork_SaveLoadInter::DoSave() {
    const int slot = SlotOfRow(workingRow);
    const DWORD n = static_cast<DWORD>(slot + 1);
    CSaveDataInfo& e = entries[static_cast<std::size_t>(slot)];
    // Asks the disk again, since the entry only tells what was there when the row was read.
    const DWORD attributes = SaveSlot_Exists(n);
    if (IsFolder(attributes)) {
        ErrorBox("No.%02u のデータと同名のフォルダが存在している為、セーブファイルを作成できませんでした。\n", n);
        step = kSaveStepResume;
        return S_OK;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        step = kSaveStepResume;
        return Tell("No.%02u のデータは上書きが禁止されています。", slot);
    }
    SLocalSaveHeader& summary = LocalSaveSummary();
    if (g_GameSystemInf.IsSaveMemoOn()) {
        // The buffer is filled with zeros, so the old memo copied into it is terminated. The
        // dialog receives this same memory.
        std::string buffer(kMemoBuffer, '\0');
        if (e.hasData) std::memcpy(buffer.data(), e.header.memo, std::strlen(e.header.memo));
        SSaveMemoRequest request{n, buffer.data()};
        // Any result other than S_OK abandons the save before anything is written.
        if (SaveMemoDialog_Run(g_MainWindow, &request) != S_OK) {
            step = kSaveStepResume;
            return S_OK;
        }
        // Cuts to 64 bytes at most without leaving half a two-byte character at the end.
        const std::size_t length = SaveText_CutLength(buffer.c_str(), kMemoBytes);
        // Cleared first so that a shorter memo does not keep the tail of the previous one.
        std::memset(summary.memo, 0, sizeof summary.memo);
        std::memcpy(summary.memo, buffer.data(), length);
    }
    if (FAILED(SaveMode_MakeThumbnails())) {
        // Nothing has been written: the screen goes on as before.
        Trace(TQ_HERE, kLogError, "error");
        step = kSaveStepResume;
        return S_OK;
    }
    // Remembers the slot index, so the screen opens on this slot next time.
    g_GameSystemInf.SetSavePage(slot);
    const HRESULT hr = SaveSlot_Write(n, GetSaveThumbnail(false), GetSaveThumbnail(true));
    if (FAILED(hr)) {
        ErrorBox("セーブファイルの書き込みに失敗しました。\n%sfile=%u\n", SaveFailureReason(hr), n);
        // The failed write may have changed the file, so the row is read from disk again.
        ReloadEntry(slot);
        return S_OK;
    }
    // Only a save that was written is the last one.
    g_GameSystemInf.SetLastSaveSlot(slot);
    ReloadEntry(slot);
    SaveSlot_StoreCompanions(n);
    // The slot file is already written, so a failure to store the settings or the global save is
    // just logged.
    if (FAILED(SaveSystemSettings())) Trace(TQ_HERE, kLogError, "error");
    if (FAILED(GlobalSave_Save())) Trace(TQ_HERE, kLogError, "error");
    return S_OK;
}

// Passes the choice to the caller through result and closes the screen. An empty slot gives 0, a
// verified file its number; an unreadable file leaves the -1 set at the start. Runs only in load
// mode, where result has been set.
void CTWork_SaveLoadInter::DoLoad() {
    const int slot = SlotOfRow(workingRow);
    const DWORD n = static_cast<DWORD>(slot + 1);
    const CSaveDataInfo& e = entries[static_cast<std::size_t>(slot)];
    g_GameSystemInf.SetSavePage(slot);
    if (!e.exists) {
        *result = 0;
    } else if (!e.broken && SUCCEEDED(SaveSlot_Verify(n))) {
        *result = static_cast<LONG>(n);
    } else {
        // A file that is there but does not read never starts a new game.
        SaveLoad_ShowReadFailure(n);
    }
    step = kSaveStepClose;
}

// Deletes the slot's file and its companion files, then has the row read again so that it shows
// what is on disk now.
void CTWork_SaveLoadInter::DoDelete() {
    const DWORD n = static_cast<DWORD>(workingSlot + 1);
    if (!SaveSlot_Delete(n)) {
        const std::string path = SlotPath(n);
        ErrorBox("ファイル \"%s\" の削除に失敗しました。", path.c_str());
    }
    // Companions sit at fixed distances from the file number: for number 1 they are 300, 65 and
    // 500. A companion that does not exist is no error.
    for (DWORD companion : {n + 299, n + 64, n + 499}) {
        const std::string path = SlotPath(companion);
        if (!path.empty()) DeleteFileA(path.c_str());
    }
    // The chosen save is gone, so nothing stays selected while the row reloads.
    selected = -1;
    ReloadEntry(workingSlot);
}

// Runs one step per call. An error returned from here ends in a fatal report, so anything the
// player can recover from has to be handled inside the step. Most actions finish by going to the
// resume step or back to reading entries.
HRESULT CTWork_SaveLoadInter::Step(DWORD ms) {
    HRESULT hr = S_OK;
    switch (step) {
    case kSaveStepStart:
        if (FAILED(hr = Start())) return hr;
        step = kSaveStepShow;
        break;
    case kSaveStepShow:
        ShowTask(drawing);
        fade = 0;
        elapsed = 0;
        step = kSaveStepFadeIn;
        break;
    case kSaveStepFadeIn:
        if (FadeStep(ms, true)) step = kSaveStepEnterPage;
        break;
    case kSaveStepEnterPage:
        // Forced, because Start has already set this page and ShowPage would otherwise do nothing.
        ShowPage(page, true);
        // Makes RestoreFocus land on the row of the remembered slot after loading.
        if (g_GameSystemInf.IsDefaultFocusOn() && !flag) lastControl = static_cast<WORD>(focused < 0 ? 0 : focused);
        step = kSaveStepLoadEntries;
        break;
    case kSaveStepLoadEntries:
        // Checked before reading, so the player can leave or turn the page while rows are still
        // coming in. In that case no row is read in this call.
        if (CancelAndPageKeys(false)) break;
        if (FAILED(hr = LoadOneEntry())) return hr;
        if (rowCursor >= kSaveRows) {
            EnableControls(true);
            // Comes before RestoreFocus, which must see which buttons are disabled.
            if (selected < 0) Unselect();
            RestoreFocus();
            step = kSaveStepSelect;
        }
        break;
    case kSaveStepSelect:
        CancelAndPageKeys(true);
        break;
    case kSaveStepConfirmSave:
        if (FAILED(hr = ConfirmSave())) return hr;
        step = kSaveStepWaitSave;
        break;
    case kSaveStepWaitSave:
        // question is null if nothing was asked; the answer is then used without waiting.
        if (question && IsTaskAlive(question)) break;
        step = answer == 1 ? kSaveStepDoSave : kSaveStepResume;
        break;
    case kSaveStepDoSave:
        // Set before the call, so DoSave returns to selecting unless it asks for a reload, which
        // replaces this step.
        step = kSaveStepResume;
        return DoSave();
    case kSaveStepConfirmLoad:
        if (FAILED(hr = ConfirmLoad())) return hr;
        step = kSaveStepWaitLoad;
        break;
    case kSaveStepWaitLoad:
        if (question && IsTaskAlive(question)) break;
        step = answer == 1 ? kSaveStepDoLoad : kSaveStepResume;
        break;
    case kSaveStepDoLoad:
        DoLoad();
        break;
    case kSaveStepResume:
        EnableControls(true);
        RestoreFocus();
        step = kSaveStepSelect;
        break;
    case kSaveStepConfirmDelete:
        if (FAILED(hr = ConfirmDelete())) return hr;
        step = kSaveStepDoDelete;
        break;
    // Waits for the dialog and deletes in the same step, unlike saving and loading, which have a
    // wait step of their own.
    case kSaveStepDoDelete:
        if (question && IsTaskAlive(question)) break;
        if (answer == 1)
            DoDelete();
        else
            step = kSaveStepResume;
        break;
    case kSaveStepClose:
        // Starts from fully visible and restarts the clock, so fading out takes its full time.
        fade = 256;
        elapsed = 0;
        step = kSaveStepFadeOut;
        break;
    case kSaveStepFadeOut:
        if (FadeStep(ms, false)) {
            root_->Enable(false);
            // Tells the move procedure to wind the task down; the idle step keeps Step from doing
            // anything more.
            finished = true;
            step = kSaveStepIdle;
        }
        break;
    default:
        break;
    }
    return S_OK;
}

// Receives the events of the root and its buttons. Focus moves may be redirected here,
// notifications update the look of a control, and a click or confirmation is passed on to
// Activate.
int CTWork_SaveLoadInter::OnItemEvent(CItem* item, int event, void* data) {
    if (event == GsUIF::kEventFocusLeave && data) {
        auto* leave = static_cast<GsUIF::SFocusLeave*>(data);
        // 0xFFFF stands for no item; it lies outside the row and tab ranges.
        const WORD from = leave->moving ? leave->moving->GetId() : 0xFFFF;
        const WORD to = leave->target ? leave->target->GetId() : 0xFFFF;
        const bool fromTab = from >= kSaveTab0 && from < kSaveClose;
        // Entering the tabs from elsewhere lands on the current page's tab, whichever tab the link
        // named.
        if (to >= kSaveTab0 && to < kSaveClose && !fromTab) leave->target = controls[kSaveTab0 + page].item;
        // Leaving the tabs for the rows returns to the row focused last instead of the linked one.
        if (fromTab && to < kSaveTab0 && (leave->modeBase == 0x200 || leave->modeBase == 0x300) && lastFocusedRow >= 0)
            leave->target = controls[lastFocusedRow].item;
        return 0;
    }
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    if (!n->item || n->item->GetParent() != root_) return 0;
    const WORD id = n->item->GetId();
    if (id >= kSaveControls) return 0;
    SSaveControl& c = controls[id];
    switch (n->code) {
    case GsUIF::kNotifyFocusByPointer:
    case GsUIF::kNotifyFocusByKey:
        c.display = 1;
        lastControl = id;
        if (id < kSaveTab0) {
            // focused is cleared when the focus leaves and picks the large thumbnail;
            // lastFocusedRow stays, for the way back from the tabs.
            focused = id;
            lastFocusedRow = id;
        }
        if (!mouse) RequestSystemSe(0);
        break;
    case GsUIF::kNotifyPressed:
        c.display = 2;
        break;
    case GsUIF::kNotifyPointerLeft:
    case GsUIF::kNotifyFocusLost:
        c.display = 0;
        // Cleared only if it still names this row, since another row may have taken the focus
        // already.
        if (id < kSaveTab0 && focused == id) focused = -1;
        break;
    case GsUIF::kNotifyClicked:
    case GsUIF::kNotifyConfirmed:
        c.display = 1;
        mouse = n->code == GsUIF::kNotifyClicked ? 1 : 0;
        lastControl = id;
        // During loading, dialogs and fades a click changes the look of the control but starts
        // nothing.
        if (step == kSaveStepSelect) Activate(id);
        break;
    default:
        return GsUIF::DefaultItemProc(item, event, data, this);
    }
    return 0;
}

// ---- drawing ----

HRESULT CTWork_SaveLoadInter::DrawSprite(const SSaveSprite& s, LONG x, LONG y, COLORREF color, int alpha, DWORD blend) {
    // A sprite without size or visibility is skipped and counts as success, so the layout may
    // leave pieces empty.
    if (s.width <= 0 || s.height <= 0 || alpha <= 0 || !picture_) return S_OK;
    CGsSprite sprite;
    HRESULT hr = sprite.Reserve(1);
    if (SUCCEEDED(hr)) hr = sprite.SetTexture(picture_);
    if (SUCCEEDED(hr)) hr = sprite.SetBlendMode(blend);
    const RECT source{s.sourceX, s.sourceY, s.sourceX + s.width, s.sourceY + s.height};
    if (SUCCEEDED(hr))
        hr = sprite.AddQuad(x + s.x, y + s.y, &source, 0, 0, 1, 1, 0, color, static_cast<WORD>(std::min(alpha, 255)));
    if (SUCCEEDED(hr)) hr = sprite.Draw(&g_Graphics, nullptr);
    return hr;
}

namespace {

// Draws the top left part of a texture unscaled. The textures can be larger than the picture in
// them, so the picture's own size is given.
HRESULT DrawPicture(CTexture* texture, LONG x, LONG y, LONG width, LONG height, int alpha) {
    if (!texture || width <= 0 || height <= 0 || alpha <= 0) return S_OK;
    CGsSprite sprite;
    HRESULT hr = sprite.Reserve(1);
    if (SUCCEEDED(hr)) hr = sprite.SetTexture(texture);
    const RECT source{0, 0, width, height};
    if (SUCCEEDED(hr)) hr = sprite.AddQuad(x, y, &source, 0, 0, 1, 1, 0, 0xFFFFFF, static_cast<WORD>(std::min(alpha, 255)));
    if (SUCCEEDED(hr)) hr = sprite.Draw(&g_Graphics, nullptr);
    return hr;
}

}  // namespace

HRESULT CTWork_SaveLoadInter::Draw() {
    if (!built_) return S_OK;
    const SSaveModeLayout& l = Layout();
    // Turns the fade of 0 to 256 into an alpha of 0 to 255.
    const int faded = fade * 255 / 256;
    HRESULT hr = S_OK;
    // Keeps the first failure but lets the drawing go on, so one bad sprite does not take the rest
    // of the screen with it.
    auto check = [&hr](HRESULT r) {
        if (FAILED(r) && SUCCEEDED(hr)) hr = r;
    };
    frame_.SetAlpha(static_cast<BYTE>(faded));
    check(frame_.Draw(&g_Graphics, nullptr));
    // The player's window opacity scaled by the fade: 200 at half fade, 128, gives 100.
    const int window = g_GameSystemInf.GetWindowOpacity() * fade / 256;
    // The first two pieces follow the window opacity; the others just follow the fade.
    for (std::size_t i = 0; i < l.piecesA.size(); ++i)
        check(DrawSprite(l.piecesA[i], 0, 0, 0xFFFFFF, i < 2 ? window : faded, static_cast<DWORD>(l.V(kVBlendA))));
    for (const SSaveSprite& s : l.piecesB) check(DrawSprite(s, 0, 0, 0xFFFFFF, faded, static_cast<DWORD>(l.V(kVBlendB))));
    const SSaveSprite marker{0, 0, l.V(kVPageMarkWidth), l.V(kVPageMarkHeight), l.V(kVPageMarkSourceX), l.V(kVPageMarkSourceY)};
    check(DrawSprite(marker, l.V(kVTabX) + page * l.V(kVTabStepX) + l.V(kVPageMarkX),
                     l.V(kVTabY) + page * l.V(kVTabStepY) + l.V(kVPageMarkY), 0xFFFFFF, faded, 0));
    const std::vector<std::uint32_t>& colors = saveMode ? l.saveColors : l.loadColors;
    for (WORD id = 0; id < kSaveControls; ++id) {
        const CItem* item = controls[id].item;
        // Picks one of four looks: 3 for a disabled control, otherwise the display value set by
        // OnItemEvent. The state lists and colour lists therefore need at least four entries.
        const int state = item->IsDisabled() ? 3 : controls[id].display & 3;
        const LONG x = item->GetX(), y = item->GetY();
        if (id < kSaveTab0) {
            const std::uint32_t rgb = colors[static_cast<std::size_t>(state)];
            // Swaps red and blue, because the layout stores red in the high byte and COLORREF in
            // the low one: 0x112233 becomes 0x332211.
            const COLORREF modulate = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
            check(DrawSprite(l.row[static_cast<std::size_t>(state)], x, y, modulate, l.V(kVRowOpacity) * fade / 256,
                             static_cast<DWORD>(l.V(kVRowBlend))));
        } else if (id < kSaveClose) {
            // A copy, so the shift to this tab's own place in the art leaves the layout unchanged.
            SSaveSprite s = l.tab[static_cast<std::size_t>(state)];
            s.sourceX += (id - kSaveTab0) * l.V(kVTabSourceStepX);
            s.sourceY += (id - kSaveTab0) * l.V(kVTabSourceStepY);
            check(DrawSprite(s, x, y, 0xFFFFFF, faded, 0));
        } else {
            const std::vector<SSaveSprite>& states = id == kSaveClose ? l.close : id == kSaveExecute ? l.execute : l.remove;
            check(DrawSprite(states[static_cast<std::size_t>(state)], x, y, 0xFFFFFF, faded, 0));
        }
    }
    // The focused row decides the large thumbnail; the selected row is used when no row has the
    // focus.
    const int shown = focused >= 0 ? focused : selected;
    if (thumbnails && shown >= 0 && EntryOfRow(shown).hasData && IsRowLoaded(shown))
        check(DrawPicture(largeRows_[shown].video, l.V(kVLargeThumbX), l.V(kVLargeThumbY), l.V(kVLargeThumbWidth),
                          l.V(kVLargeThumbHeight), faded));
    for (int r = 0; r < kSaveRows; ++r) {
        const CItem* item = controls[r].item;
        const LONG tx = item->GetX() + l.V(kVSmallThumbX), ty = item->GetY() + l.V(kVSmallThumbY);
        const CSaveDataInfo& e = EntryOfRow(r);
        if (e.hasData && IsRowLoaded(r)) {
            check(DrawPicture(smallRows_[r].video, tx, ty, l.V(kVSmallThumbWidth), l.V(kVSmallThumbHeight), faded));
            // Marks the slot saved last, measured from the lower right corner of the small
            // thumbnail.
            if (g_GameSystemInf.GetLastSaveSlot() == SlotOfRow(r)) {
                const SSaveSprite s{0, 0, l.V(kVLastMarkWidth), l.V(kVLastMarkHeight), l.V(kVLastMarkSourceX), l.V(kVLastMarkSourceY)};
                check(DrawSprite(s, tx + l.V(kVSmallThumbWidth) + l.V(kVLastMarkX) - s.width,
                                 ty + l.V(kVSmallThumbHeight) + l.V(kVLastMarkY) - s.height, 0xFFFFFF, faded, 0));
            }
            if (e.readOnly) {
                // The mark for a read-only file is measured from the lower left corner, so it can
                // appear beside the last-save mark.
                const SSaveSprite s{0, 0, l.V(kVProtectWidth), l.V(kVProtectHeight), l.V(kVProtectSourceX), l.V(kVProtectSourceY)};
                check(DrawSprite(s, tx + l.V(kVProtectX), ty + l.V(kVSmallThumbHeight) - l.V(kVProtectY) - s.height,
                                 0xFFFFFF, faded, 0));
            }
        }
        if (textShown_[r] && IsRowLoaded(r)) {
            // Placed on every draw because the text fields belong to the rows, not to the buttons
            // they appear on.
            texts_[r]->SetPosition(item->GetX() + l.V(kVTextX), item->GetY() + l.V(kVTextY));
            check(texts_[r]->Draw(static_cast<std::uint16_t>(faded)));
        }
    }
    // Drawn after the rows and their contents so that the selection lies on top of them;
    // foreground and label pieces follow above it.
    if (selected >= 0) {
        const CItem* item = controls[selected].item;
        for (const SSaveSprite& s : l.selection) check(DrawSprite(s, item->GetX(), item->GetY(), 0xFFFFFF, faded, 0));
    }
    for (const SSaveSprite& s : l.foreground) check(DrawSprite(s, 0, 0, 0xFFFFFF, faded, static_cast<DWORD>(l.V(kVBlendB))));
    for (const SSaveSprite& s : l.label) check(DrawSprite(s, 0, 0, 0xFFFFFF, faded, static_cast<DWORD>(l.V(kVBlendB))));
    return hr;
}

// ---- task procedures ----

StepResult SaveLoad_MoveProc(CTaskInfo* task) {
    CTWork_SaveLoadInter* work = nullptr;
    const HRESULT got = GetTaskWork(task, &work);
    if (FAILED(got)) {
        ReportFatalHResult(TQ_HERE, got);
        return kStepError;
    }
    if (work->finished) {
        // One more frame, then the interrupt returns to the screen below.
        if (++work->finishFrames < 2) return kStepDone;
        // Gives back the capture that belongs to save mode, just before the task is deactivated.
        if (work->saveMode) ReleaseSaveCapture();
        DeactivateTask(task);
        return kStepDone;
    }
    // A failed step is reported as fatal and ends in an error result instead of being tried again.
    const HRESULT hr = work->Step(GetScenarioFrameElapsed());
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

StepResult SaveLoad_DrawProc(CTaskInfo* task) {
    // The drawing task is the screen task's child.
    auto* work = task->GetParent() ? dynamic_cast<CTWork_SaveLoadInter*>(task->GetParent()->GetWork()) : nullptr;
    // Without a parent carrying this screen's work object there is nothing to draw, which is not
    // an error.
    if (!work) return kStepDone;
    const HRESULT hr = DrawInDefaultScene(TQ_HERE, [work] { return work->Draw(); });
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

// Hands item events to the work object that BuildControls stored as the parameter. Without one,
// the default handling applies.
int SaveLoad_ItemProc(CItem* item, int event, void* data, void* param) {
    auto* work = static_cast<CTWork_SaveLoadInter*>(param);
    return work ? work->OnItemEvent(item, event, data) : GsUIF::DefaultItemProc(item, event, data, param);
}
