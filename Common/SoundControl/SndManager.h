// The owner of the sound objects: the registries of sound types (volume and mute from the
// settings), sound banks (content number -> archive content), module factories, the presets, and
// the memory image through which the sound state is saved ("AdvM"), restored and copied. One
// manager is live (its objects play and have tasks); others are snapshots holding an image.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Common/SoundControl/SndObject.h"
#include "Lib/app/LinkList.h"

class CTaskController;

namespace AdvSound {

// request 0: volume 0..255 for the argument (character); 1: nonzero when muted; 2: mute (argument
// nonzero) or unmute.
using SysStateCallback = int (*)(int request, int argument);
// Opens content `index` of the bank on the player and describes it (description may be null).
using ImageBankCallback = HRESULT (*)(DWORD index, COV* player, std::string* description);

struct SSysStateInterfaceInfo {
    char name[16];
    SysStateCallback callback;
};

struct SImageBankInfo {
    char name[16];
    ImageBankCallback callback;
};

// Survivor choice while an image is merged: kind 0 presets, 1 objects; old (live) or new (loaded)
// may be null. Answer one of them, or anything else to drop both.
using SndMergeFilter = CSndObject* (*)(class CSndManager* manager, int kind, CSndObject* old, CSndObject* loaded,
                                       void* user);

inline constexpr DWORD kCreateRenameExisting = 0x200;

class CSndManager {
public:
    CSndManager() = default;
    virtual ~CSndManager() { Clear(); }
    CSndManager(const CSndManager&) = delete;
    CSndManager& operator=(const CSndManager&) = delete;

    HRESULT Init(CTaskController* owner, bool live);
    HRESULT InitSnapshot();
    void Reset();
    void Clear();
    bool IsLive() const { return m_owner != nullptr; }

    bool RegisterType(DWORD type, const char* name, SysStateCallback callback);
    bool RegisterBank(DWORD bank, const char* name, ImageBankCallback callback);
    const char* GetTypeName(DWORD type);
    const char* GetBankName(DWORD bank);
    LONG GetTypeVolume(DWORD type, LONG argument);
    bool SetTypeMute(DWORD type, bool mute);
    bool IsTypeMuted(DWORD type);
    HRESULT OpenContent(LONG contentId, COV* player, bool loop, std::string* description);
    bool RegisterModuleFactory(DWORD type, SndModuleFactory factory);
    CSndModule* CreateModule(DWORD type);

    CSndObject* CreateObject(DWORD id, DWORD flags, const char* name);
    HRESULT AddObject(CSndObject* object);
    CSndObject* FindObject(DWORD id);
    CSndObject* FirstObject();
    CSndObject* NextObject();
    void DeleteObject(CSndObject* object);
    bool RemoveObject(CSndObject* object);
    void DeleteAllObjects();
    // The task's release: takes the object out of the list and deletes it; false when not held.
    bool ReleaseFromTask(CSndObject* object);
    DWORD ObjectCount();

    void ReleasePresets();
    CSndObject* FindPreset(DWORD id);
    bool DeletePreset(DWORD id);
    HRESULT AddPreset(CSndObject* preset);
    DWORD PresetCount();

    bool UpdateVolumes();
    bool UpdateObjects();
    HRESULT ReopenAll();

    HRESULT BuildStateImage(std::vector<BYTE>* image);
    HRESULT LoadImage(const std::vector<BYTE>* image, SndMergeFilter filter, void* user);
    HRESULT CopyFrom(CSndManager* source, SndMergeFilter filter, void* user);
    HRESULT SaveChunk(HANDLE file);
    HRESULT LoadChunk(HANDLE file, SndMergeFilter filter, void* user);
    const std::vector<BYTE>& Image() const { return m_image; }

private:
    bool Holds(CSndObject* object);
    HRESULT WriteImage(std::vector<BYTE>* image);
    HRESULT MergeBlock(const BYTE** cursor, DWORD* remaining, int kind, SndMergeFilter filter, void* user);

    CTaskController* m_owner = nullptr;
    CLinkListNode<unsigned long, CSndObject*> m_objects;  // head of the ring; objects are the nodes
    CLinkList<unsigned long, SndModuleFactory> m_factories;
    CLinkList<unsigned long, SImageBankInfo> m_banks;
    CLinkList<unsigned long, SSysStateInterfaceInfo> m_types;
    std::vector<BYTE> m_image;
    CLinkListNode<unsigned long, CSndObject*> m_presets;
    CLinkListNode<unsigned long, CSndObject*>* m_cursor = nullptr;
};

// The live manager.
extern CSndManager g_SoundManager;

// Pop of the sound stack: BGM and SE kept, faded or dropped by the flags, everything else dropped.
struct SPopParams {
    DWORD flags;
    DWORD fadeMs;
};
CSndObject* SoundPopFilter(CSndManager* manager, int kind, CSndObject* old, CSndObject* loaded, void* user);

}  // namespace AdvSound
