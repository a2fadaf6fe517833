// The save and load screen: a task interrupt over the frozen game screen listing slots 1-50 as
// 10 pages of 5 rows (number, save time, play time, scene title, memo, small thumbnail), the
// focused row's large thumbnail, ten page tabs and the close, execute and delete buttons. The
// save mode writes the running game into the chosen slot; the load mode hands the chosen slot
// back to its opener. Look and drawing: SaveModeLayout.h.
#pragma once

#include <windows.h>

#include <array>
#include <memory>

#include "Common/SaveControl/LocalSave/LocalSaveHeader.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/WindowControl/AdvWindow/PolyWindow.h"

class CSSurface;
class CSTexture;
class CVTexture;
namespace GsUIF {
class CItem;
}

inline constexpr int kSaveSlots = 50;
inline constexpr int kSaveRows = 5;
inline constexpr int kSavePages = 10;
inline constexpr int kSaveControls = 18;
inline constexpr WORD kSaveTab0 = 5;
inline constexpr WORD kSaveClose = 15;
inline constexpr WORD kSaveExecute = 16;
inline constexpr WORD kSaveDelete = 17;
inline constexpr WORD kSaveRootId = 1400;

// One slot of the list.
class CSaveDataInfo {
public:
    virtual ~CSaveDataInfo();

    bool hasData = false;
    bool needsReload = true;
    bool readOnly = false;
    bool exists = false;  // a file (not a folder) is there
    bool broken = false;  // it is there but its summary does not read
    SLocalSaveHeader header{};
    std::unique_ptr<CSSurface> small, large;
};

struct SSaveControl {
    int display = 0;  // 0 normal, 1 focused, 2 pressed
    GsUIF::CItem* item = nullptr;
};

// A row's display texture: a system copy of one thumbnail and its video texture.
struct SSaveRowTexture {
    std::unique_ptr<CSTexture> system;
    CVTexture* video = nullptr;
};

enum ESaveStep : int {
    kSaveStepStart, kSaveStepShow, kSaveStepFadeIn, kSaveStepEnterPage, kSaveStepLoadEntries, kSaveStepSelect,
    kSaveStepConfirmSave, kSaveStepWaitSave, kSaveStepDoSave, kSaveStepConfirmLoad, kSaveStepWaitLoad,
    kSaveStepDoLoad, kSaveStepResume, kSaveStepConfirmDelete, kSaveStepDoDelete, kSaveStepClose, kSaveStepFadeOut,
    kSaveStepIdle, kSaveStepCount
};

class CTWork_SaveLoadInter : public ITaskWork {
public:
    CTWork_SaveLoadInter();
    ~CTWork_SaveLoadInter() override;
    const char* GetClassName() const override { return "CTWork_SaveLoadInter"; }

    HRESULT Step(DWORD ms);
    HRESULT Draw();
    int OnItemEvent(GsUIF::CItem* item, int event, void* data);
    HRESULT SetStep(int s);

    bool saveMode = false;
    BYTE flag = 0;
    LONG* result = nullptr;
    CTaskInfo* task = nullptr;
    int page = 0;
    int selected = -1;
    int focused = -1;
    int lastFocusedRow = -1;
    WORD lastControl = 0xFFFF;
    int rowCursor = 0;
    int workingRow = -1;
    int workingSlot = -1;  // zero-based
    int step = kSaveStepStart;
    int fade = 0;
    DWORD elapsed = 0;
    int answer = 0;
    bool thumbnails = true;
    BYTE mouse = 0;
    bool finished = false;
    int finishFrames = 0;
    CTaskInfo* question = nullptr;
    CTaskInfo* drawing = nullptr;
    CTaskInfo* background = nullptr;
    std::unique_ptr<CSTexture> capture;
    std::array<CSaveDataInfo, kSaveSlots> entries;
    std::array<SSaveControl, kSaveControls> controls{};

    const CSaveDataInfo& EntryOfRow(int row) const { return entries[static_cast<std::size_t>(page * kSaveRows + row)]; }
    bool IsRowLoaded(int row) const { return !EntryOfRow(row).needsReload; }
    GsUIF::CItem* GetRoot() const { return root_; }

private:
    HRESULT Start();
    HRESULT BuildControls();
    HRESULT LoadOneEntry();
    HRESULT LoadEntry(int row);
    HRESULT SetRowText(int row);
    HRESULT FillRowTextures(int row);
    void ShowPage(int newPage, bool force);
    void Select(int row);
    void Unselect();
    void EnableControls(bool on);
    void RestoreFocus();
    void Activate(WORD id);
    bool CancelAndPageKeys(bool selecting);
    HRESULT Ask(const char* format, int slot, DWORD type);
    HRESULT Tell(const char* format, int slot);
    HRESULT ConfirmSave();
    HRESULT ConfirmLoad();
    HRESULT ConfirmDelete();
    HRESULT DoSave();
    void DoLoad();
    void DoDelete();
    void ReloadEntry(int slot);
    bool FadeStep(DWORD ms, bool in);
    int SlotOfRow(int row) const { return page * kSaveRows + row; }
    HRESULT DrawSprite(const struct SSaveSprite& s, LONG x, LONG y, COLORREF color, int alpha, DWORD blend);

    CVTexture* picture_ = nullptr;
    CVTexture* captureVideo_ = nullptr;
    CPolyWindow frame_;
    GsUIF::CItem* root_ = nullptr;
    std::array<SSaveRowTexture, kSaveRows> smallRows_, largeRows_;
    SSaveRowTexture blankSmall_, blankLarge_;
    std::array<std::unique_ptr<CTextFieldCharTextureBuffer>, kSaveRows> caches_;
    std::array<std::unique_ptr<CTextField>, kSaveRows> texts_;
    std::array<bool, kSaveRows> textShown_{};
    bool built_ = false;
};

// The load screen: result is set to -1 at once and, when the screen closes, to the slot to load
// (1-50), 0 for a new game or -1 for nothing chosen. A null result is E_INVALIDARG; 0x80040200
// while another interrupt waits to take over.
HRESULT StartSaveLoadScreen(CTaskInfo** ownerSlot, LONG* result, BYTE flag);
// The save screen; with capture the thumbnails' screen capture is asked for too.
HRESULT StartSaveLoadScreenEx(CTaskInfo** ownerSlot, BYTE flag, bool capture);
// The error box of a saved game that is there but does not read.
void SaveLoad_ShowReadFailure(DWORD slot);

// The memo dialog (template 163) over the main window: S_OK for OK (text back in the buffer,
// at most 64 bytes cut at a character), 0x800704C7 for Cancel, E_FAIL otherwise.
struct SSaveMemoRequest {
    DWORD slot = 0;
    char* text = nullptr;  // in and out, at least 65 bytes
};
HRESULT SaveMemoDialog_Run(HWND owner, SSaveMemoRequest* request);
INT_PTR CALLBACK SaveMemoDialog_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

StepResult SaveLoad_MoveProc(CTaskInfo* task);
StepResult SaveLoad_DrawProc(CTaskInfo* task);
int SaveLoad_ItemProc(GsUIF::CItem* item, int event, void* data, void* param);

// The longest prefix of text of at most max bytes that ends on a character (Shift-JIS).
std::size_t SaveText_CutLength(const char* text, std::size_t max);
