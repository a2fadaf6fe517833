// Binding of the outside data-path library "tq5830.dll": loaded from the program's folder, its
// nine entry points bound by ordinal, its two resources (boot picture, window icon) taken from it.
// Also the two small file tests of the same unit.
#pragma once

#include <windows.h>

// The entry points, as the program calls them. Text slots are the application's string pointers;
// folder slots are MAX_PATH buffers.
using DatapathOrdinalProc = int (*)();
using DatapathInitProc = int (*)(const char** frameworkTitle, const char** productId, const char** saveSubPath,
                                 const char** saveFolder, const char** settingsFile, const char** globalFile,
                                 DWORD* out);
using DatapathPrepareProc = int (*)(int zero, DWORD* out1, DWORD* out2, DWORD* out3, int width, int height);
using DatapathGetFoldersProc = int (*)(char* installFolder, char* dataFolder, BYTE* multiUser, char* cdFolder);
using DatapathGetBaseNameProc = int (*)(const char** baseName);
using DatapathGetSaveSubPathProc = int (*)(const char** subPath, int zero);
using DatapathGetVariableContentProc = const char* (*)(int zero1, int zero2);

inline constexpr char kDatapathLibraryName[] = "tq5830.dll";
inline constexpr int kDatapathEntryCount = 9;

class CDatapath {
public:
    CDatapath();
    virtual ~CDatapath();
    CDatapath(const CDatapath&) = delete;
    CDatapath& operator=(const CDatapath&) = delete;

    // Loads the library from the program's folder (never through a search path) and binds
    // ordinals 1 to 9. Failure: index 1 with the system error code when the library does not
    // load; index 2 when an ordinal is missing (the code is left as it was, the module stays).
    bool Load(int* errorIndex, DWORD* errorCode, const char* fileName = kDatapathLibraryName);

    // Bitmap 101 and icon 1 of the library's module, or null.
    HBITMAP LoadBootBitmap() const;
    HICON LoadAppIcon() const;

    HMODULE Module() const { return module_; }
    // The address bound for ordinal n (1-9), null before binding.
    FARPROC Entry(int ordinal) const;
    // The entry as its own function type (through void(*)(), the generic function pointer).
    template <class F>
    F EntryAs(int ordinal) const {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(Entry(ordinal)));
    }

    DatapathInitProc DatapathInit() const { return EntryAs<DatapathInitProc>(2); }
    DatapathPrepareProc DatapathPrepare() const { return EntryAs<DatapathPrepareProc>(4); }
    DatapathGetFoldersProc DatapathGetFolders() const { return EntryAs<DatapathGetFoldersProc>(5); }
    DatapathGetBaseNameProc DatapathGetBaseName() const { return EntryAs<DatapathGetBaseNameProc>(7); }
    DatapathGetSaveSubPathProc DatapathGetSaveSubPath() const {
        return EntryAs<DatapathGetSaveSubPathProc>(8);
    }
    DatapathGetVariableContentProc DatapathGetVariableContent() const {
        return EntryAs<DatapathGetVariableContentProc>(9);
    }

private:
    HMODULE module_ = nullptr;
    FARPROC entries_[kDatapathEntryCount] = {};
};

// The program's one binder, alive for the whole run.
extern CDatapath g_Datapath;

// The two save-slot name patterns from a base name: "%s-a-%%04u.bin" and "%s-q-%%04u.bin",
// each cut to fit its 260-byte buffer. A '%' in the base name is doubled first, so the name
// cannot add format fields of its own.
void BuildSaveSlotPatterns(const char* baseName, char (&patternA)[MAX_PATH], char (&patternQ)[MAX_PATH]);

// -1 when the path has no attributes (no such file), 1 when (attributes & mask) == value, else 0.
int TestFileAttributes(const char* path, DWORD mask, DWORD value);
// False only when the documents folder + the save sub-path holds a plain file of that name.
bool TestSaveFolderFile(int ignored, const char* fileName);
// The initialisation hook of the unit; does nothing.
void DatapathUnitInit();
