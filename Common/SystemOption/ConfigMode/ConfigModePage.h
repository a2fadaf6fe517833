// The pages of the in-game settings screen: the basic page (screen mode, window opacity, text
// speed, auto waits, the four sound switches and volumes, the optional wait) and the voice pages
// (a play switch and a volume per character). A page makes its items under the screen's UI root,
// reflects the screen's working copy of the settings, writes every edit into it and draws itself
// through the screen's sprite batch.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/SystemOption/ConfigModeLayout.h"
#include "Common/UserInterface/Toolkit/ScrollBarForm.h"
#include "Common/WindowControl/AdvWindow/PolyWindow.h"
#include "Lib/app/DebugHierarchy.h"

class CTWork_ConfigMode;
namespace GsUIF {
class CItem;
}

// Item kinds.
inline constexpr int kConfigItemButton = 1;
inline constexpr int kConfigItemSlider = 2;
inline constexpr int kConfigItemRadio = 3;

// One UI item of the screen (tab, button or page item) with what its drawing needs.
struct SConfigPageItem {
    GsUIF::CItem* item = nullptr;
    int kind = kConfigItemButton;
    int display = 0;  // 0 normal, 1 highlighted, 2 pressed, 3 disabled
    int chosen = -1;  // radio
    int hot = -1;     // the slider's hot part or the radio's hot option
    bool toggle = false;
    bool on = false;
    std::string description;
    const SConfigButtonParts* button = nullptr;
    const SConfigSliderParts* slider = nullptr;
    const std::vector<SConfigRadioOption>* radio = nullptr;
    GsUIF::SScrollRange range{0, 1, 1, 1};
    LONG value = 0;  // the slider's value as last set or reported
};

class CConfigModePgae : public virtual CDebugHierarchy {
public:
    ~CConfigModePgae() override;

    virtual HRESULT Init(GsUIF::CItem* parentItem, CTWork_ConfigMode* owner) = 0;
    virtual HRESULT Release();
    virtual HRESULT OnActivate(DWORD) { return S_OK; }
    virtual HRESULT Draw() { return S_OK; }
    virtual void SetAlpha(int a) { pageAlpha_ = a > 255 ? 255 : a < 0 ? 0 : a; }
    virtual void SetOffset(LONG x, LONG y) { offsetX_ = x, offsetY_ = y; }
    virtual HRESULT Refresh() { return S_OK; }
    virtual HRESULT Reserved() { return E_NOTIMPL; }
    virtual WORD GetFirstItem(GsUIF::CItem** out);
    virtual WORD GetLastItem(GsUIF::CItem** out);
    virtual void SetDefaultFocus() {}
    virtual void OnItemClicked(WORD) {}
    virtual void OnSliderChanged(WORD, LONG) {}
    virtual void OnRadioSelected(WORD, int) {}
    virtual HRESULT OnDeviceReset() { return S_OK; }

    int GetAlpha() const { return pageAlpha_; }
    LONG GetOffsetX() const { return offsetX_; }
    LONG GetOffsetY() const { return offsetY_; }
    // The page's record of a UI item, or null.
    SConfigPageItem* FindItem(WORD id);
    SConfigPageItem* ItemAt(std::size_t i) { return i < items_.size() ? &items_[i] : nullptr; }
    std::size_t ItemCount() const { return items_.size(); }

protected:
    // An item of `kind` from the template at (x, y) of the page: "Button", "ScrollBar" or "Radio".
    HRESULT CreateItem(SConfigPageItem* record, int kind, WORD id, LONG x, LONG y, LONG width, LONG height,
                       const std::string& description);
    HRESULT SetSliderRange(SConfigPageItem* record, LONG minimum, LONG maximum, LONG step, LONG fourth);
    HRESULT SetSliderValue(SConfigPageItem* record, LONG value);
    HRESULT SetRadioChoice(SConfigPageItem* record, int option);
    HRESULT DrawItem(const SConfigPageItem& record);
    bool Disabled(const SConfigPageItem& record) const;

    LONG offsetX_ = 0, offsetY_ = 0;
    int pageAlpha_ = 255;
    CTWork_ConfigMode* owner_ = nullptr;
    GsUIF::CItem* parentItem_ = nullptr;
    // Reserved once: the toolkit items keep pointers to these records.
    std::vector<SConfigPageItem> items_;
};

class CConfigModePgae_Basic final : public CConfigModePgae {
public:
    const char* GetClassName() const { return "CConfigModePgae_Basic"; }
    HRESULT Init(GsUIF::CItem* parentItem, CTWork_ConfigMode* owner) override;
    HRESULT Draw() override;
    HRESULT Refresh() override;
    WORD GetFirstItem(GsUIF::CItem** out) override;
    WORD GetLastItem(GsUIF::CItem** out) override;
    void SetDefaultFocus() override;
    void OnItemClicked(WORD id) override;
    void OnSliderChanged(WORD id, LONG value) override;
    void OnRadioSelected(WORD id, int option) override;
    HRESULT OnDeviceReset() override;

    const CPolyWindow& GetSelectionFrame() const { return selection_; }
    int GetSelectionOption() const { return selectionOption_; }

private:
    void MoveSelection(int option);
    CPolyWindow selection_;
    int selectionOption_ = -1;
};

// The characters of the voice pages: those with the table flag, 3..n-1 first, then 0, 1, 2.
std::vector<DWORD> ConfigMode_VoiceCharacters(const SConfigModeCharacters& characters);

class CConfigModePgae_Voice final : public CConfigModePgae {
public:
    // page 1 starts at list index 0, page 2 at the configuration's row count.
    explicit CConfigModePgae_Voice(int page) : page_(page) {}
    const char* GetClassName() const { return "CConfigModePgae_Voice"; }
    HRESULT Init(GsUIF::CItem* parentItem, CTWork_ConfigMode* owner) override;
    HRESULT Draw() override;
    HRESULT Refresh() override;
    WORD GetFirstItem(GsUIF::CItem** out) override;
    WORD GetLastItem(GsUIF::CItem** out) override;
    void SetDefaultFocus() override;
    void OnItemClicked(WORD id) override;
    void OnSliderChanged(WORD id, LONG value) override;

    DWORD GetStart() const { return start_; }
    DWORD GetRows() const { return rows_; }
    const std::vector<DWORD>& GetCharacters() const { return characters_; }

private:
    int page_;
    std::vector<DWORD> characters_;
    DWORD start_ = 0;
    DWORD rows_ = 0;
};
