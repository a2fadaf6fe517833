// The dialog's own record and the lists it offers, as models the refresh cascade fills from what
// Direct3D reports; the silent validation runs the same cascade without a window.
#pragma once

#include <string>
#include <vector>

#include "bootconfig/Ondrel.h"

struct BootCfgOptionRow {
    bool disabled;
    DWORD bit;
    const char* label;
};

struct BootCfgFormatRow {
    DWORD classBit;
    D3DFORMAT screenFormat;
    D3DFORMAT textureFormat;
    const char* entryLabel;
    const char* pairLabel;
};
extern const BootCfgFormatRow kBootCfgFormats[4];

// One list of the dialog: its entries with their item data and the selected position (-1 none).
struct BootCfgList {
    struct Entry {
        std::string text;
        LONG_PTR data;
    };
    std::vector<Entry> entries;
    int selected = -1;

    void Clear() {
        entries.clear();
        selected = -1;
    }
    void Add(std::string text, LONG_PTR data) { entries.push_back({std::move(text), data}); }
    bool HasSelection() const { return selected >= 0 && selected < static_cast<int>(entries.size()); }
    LONG_PTR SelectedData() const { return entries[selected].data; }
};

struct BootCfgState {
    BootCfgErrorCallback errorCallback = nullptr;
    BootCfgSettingsCallback settingsCallback = nullptr;
    LONG_PTR userWord = 0;
    std::string caption;
    bool hasCaption = false;
    int tnlRow = -1;
    BootCfgOptionRow rows[6] = {};
    std::vector<int> optionList;  // rows offered, in list order
    HBITMAP picture = nullptr;
    bool ownDirect3D = false;
    IDirect3D9* d3d = nullptr;
    std::vector<D3DDISPLAYMODE> modes;
    DWORD capabilities = 0;
    DWORD displayModeIndex = 0;
    UINT adapter = 0;
    DWORD deviceType = 1;
    DWORD screenFormat = 0;
    DWORD textureFilter = 0;
    UINT width = 0, height = 0, refreshRate = 0;
    DWORD textureFormat = 0;
    DWORD options = 0;
    UINT fallbackWidth1 = 0, fallbackHeight1 = 0, fallbackWidth2 = 0, fallbackHeight2 = 0;

    BootCfgList displayModeList, adapterList, deviceTypeList, colourList, filterList, resolutionList;
};

// The option rows offered by the capability flags, as the dialog's initialisation lays them out.
void BootCfgInitRows(BootCfgState& s);
// The refresh cascade from a level (0 all lists ... 4 the chosen resolution); negative on failure.
int BootCfgRefresh(BootCfgState& s, int level);
// Runs the refresh and reports a failure through the error callback with the given line.
int BootCfgRefreshAndReport(BootCfgState& s, int level, int line);
// Dialog 101 over `owner`, or the silent validation when the options ask to skip it.
LONG BootCfgRunDialog(BootCfgState& s, HWND owner);
// Index of the chosen mode among the modes of that size (the exact rate, else the highest), or -1.
int FindDisplayMode(const std::vector<D3DDISPLAYMODE>& modes, UINT width, UINT height, UINT refreshRate);
