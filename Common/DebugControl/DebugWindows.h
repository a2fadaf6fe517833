// The debug output windows of the development tools: a list window (a report list view with an
// optional tooltip, its column layout saved as the "DBLW" chunk) and a multi-page log window (a
// sorted combo box of named pages over a list of their lines). Both are top-level windows of
// their own class that resize their children with them, post the owner's notification message
// when they go and keep their placement in an ini file the owner names. Nothing in the game
// creates them.
#pragma once

#include <commctrl.h>

#include <string>
#include <vector>

// "DBLW" layout chunk: tag, u32 column count, per column i32 width and i32 display position, then
// the CRC-16 of all of it, high byte first.
inline constexpr char kDebugListLayoutTag[4] = {'D', 'B', 'L', 'W'};
inline constexpr DWORD kDebugListMaxColumns = 64;

// What both windows share: the window of their class, the owner's notification and the placement.
class CDebugToolWindow {
public:
    CDebugToolWindow() = default;
    CDebugToolWindow(const CDebugToolWindow&) = delete;
    CDebugToolWindow& operator=(const CDebugToolWindow&) = delete;
    virtual ~CDebugToolWindow();

    HWND GetWindow() const { return window_; }
    // Posted to the owner (wParam: the window) when the window goes; 0: none. Create's owner
    // replaces the one given here.
    void SetNotify(HWND owner, UINT message) {
        owner_ = owner;
        notify_ = message;
    }
    void SetIniFile(const char* path) { ini_ = path ? path : ""; }
    // The window's normal placement into the ini file; logged as it goes.
    bool SavePlacement();
    // Placement from the ini file (false when there is none that reads).
    bool LoadPlacement();
    void Destroy();

protected:
    bool CreateFrame(HINSTANCE instance, HWND owner, const char* className, const char* title, const RECT& place);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnCreate() { return true; }
    virtual void OnSize(int, int) {}
    virtual void OnDestroy() {}

    HWND window_ = nullptr;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND owner_ = nullptr;
    UINT notify_ = 0;
    std::string ini_;
};

class CDebugListWindow : public CDebugToolWindow {
public:
    ~CDebugListWindow() override;
    bool Create(HINSTANCE instance, HWND owner, const char* title, const RECT& place, bool withToolTip);
    HWND GetList() const { return list_; }
    HWND GetToolTip() const { return tip_; }
    int AddColumn(const char* caption, int width);
    int AddRow(const std::vector<std::string>& texts);
    void Clear();

    // The column widths and order as the "DBLW" chunk, written at and read from the handle's position.
    HRESULT SaveLayout(HANDLE file) const;
    HRESULT LoadLayout(HANDLE file);

protected:
    // Hooks of the list window; the defaults do nothing.
    virtual void OnListNotify(const NMHDR*) {}
    virtual void OnListKey(UINT) {}
    virtual void OnListDoubleClick(int) {}
    virtual void OnListContextMenu(POINT) {}
    virtual void OnTimer(UINT_PTR) {}

    bool OnCreate() override;
    void OnSize(int width, int height) override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    HWND list_ = nullptr;
    HWND tip_ = nullptr;
    HFONT font_ = nullptr;
    WNDPROC previous_ = nullptr;
    bool withTip_ = false;
    HINSTANCE instance_ = nullptr;
    std::string title_;
};

// One page of the log window: a name and its lines.
struct CDebugMultiPageLogWindowPage {
    std::string name;
    std::vector<std::string> lines;
};

class CDebugMultiPageLogWindow : public CDebugToolWindow {
public:
    ~CDebugMultiPageLogWindow() override { Destroy(); }
    bool Create(HINSTANCE instance, HWND owner, const char* title, const RECT& place);
    // The page of that name (made when missing); the line goes to its end and shows when it is selected.
    void AddLine(const char* page, const char* line);
    bool SelectPage(const char* name);
    const std::vector<CDebugMultiPageLogWindowPage>& Pages() const { return pages_; }
    HWND GetCombo() const { return combo_; }
    HWND GetLines() const { return lines_; }

protected:
    bool OnCreate() override;
    void OnSize(int width, int height) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CDebugMultiPageLogWindowPage* Find(const std::string& name);
    void ShowSelected();
    std::vector<CDebugMultiPageLogWindowPage> pages_;
    HWND combo_ = nullptr;
    HWND lines_ = nullptr;
    HINSTANCE instance_ = nullptr;
};
