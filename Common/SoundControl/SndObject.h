// A sound the scenario plays (a music track, an effect, a voice): id, content, volume, pan and
// loop flag, an Ogg Vorbis player, a task of its own that updates it every frame, and modules
// that act on it over time. Saved as an "OBJC" record followed by its "OMod"/"Modl" records.
#pragma once

#include <windows.h>

#include <string>

#include "Common/SoundControl/Module/SndModule.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/LinkList.h"
#include "Lib/dx/OV.h"

class CTaskInfo;

namespace AdvSound {

class CSndManager;
class CSndObject;

using SndMessageCallback = void (*)(const char* text, DWORD user);
// Logs the text and shows it in a box of the main window captioned "<framework> : adv sound".
void ShowSoundMessage(const char* text, DWORD user);

inline constexpr DWORD kObjectLoop = 1;
inline constexpr DWORD kObjectPlaying = 4;
inline constexpr DWORD kObjectRecordBytes = 66;

using ModuleList = CLinkList<unsigned long, CSndModule*>;

class CSndObject : public CLinkListNode<unsigned long, CSndObject*>, public ITaskWork, public ISndModuleOwner {
public:
    CSndObject();
    ~CSndObject() override;
    const char* GetClassName() const override { return "AdvSound::CSndObject"; }

    void ResetState();
    DWORD GetId() const { return m_id; }
    void SetId(DWORD id) { m_id = id; }
    DWORD GetType() const { return m_id >> 24; }
    DWORD GetFlags() const { return m_flags; }
    LONG GetContent() const { return m_content; }
    LONG GetCharacter() const { return m_character; }
    LONG GetVolume() const override { return m_volume; }
    LONG GetPan() const { return m_pan; }
    LONG GetAttenuation() const { return m_attenuation; }
    bool IsLoop() const { return (m_flags & kObjectLoop) != 0; }
    bool IsPlaying() const { return (m_flags & kObjectPlaying) != 0; }
    bool IsPlayerActive() { return m_player.IsActive(); }
    bool IsTypeMuted() const;
    const std::string& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name ? name : ""; }
    const std::string& GetDescription() const { return m_description; }
    CSndManager* GetManager() const { return m_manager; }
    void SetManager(CSndManager* manager) { m_manager = manager; }
    COV& Player() { return m_player; }
    CTaskInfo* GetTask() const { return m_task; }
    CTaskInfo** TaskSlot() { return &m_task; }
    DWORD m_survivor = 0;

    void SetContent(LONG content);
    void SetCharacter(LONG character);
    void SetLoop(bool loop);
    bool SetVolume(LONG volume) override;
    bool SetPan(LONG pan);
    void SetMessageCallback(SndMessageCallback callback, DWORD user);

    bool ApplyVolume();
    HRESULT OpenContent();
    HRESULT Play();
    HRESULT Stop(bool wait) override;
    void Release();
    HRESULT Open();
    void SyncContent() { m_playerContent = m_content; }
    void ShowMessage(const char* format, ...) TQ_PRINTF(2, 3);

    // Modules, by key and in update order.
    ModuleList::Node* AddModule(DWORD key, CSndModule* module);
    CSndModule* FindModule(DWORD key);
    bool RemoveModule(CSndModule* module);
    void RemoveModuleAt(DWORD key) { RemoveModule(FindModule(key)); }
    void RemoveAllModules();
    CSndModule* FirstModule();
    CSndModule* NextModule(CSndModule* after);
    DWORD ModuleCount() { return static_cast<DWORD>(m_byKey.Count()); }

    HRESULT CreateTask(const char* name);
    void EndTask();
    void Update(DWORD elapsedMs);

    DWORD GetImageSize();
    HRESULT SaveState(BYTE** cursor, DWORD* remaining);
    HRESULT SaveModules(BYTE** cursor, DWORD* remaining);
    HRESULT LoadState(const BYTE** cursor, DWORD* remaining, DWORD* moduleCount);
    HRESULT LoadModules(const BYTE** cursor, DWORD* remaining, DWORD count);
    bool IsKeptInImage();

private:
    std::string m_name;
    CSndManager* m_manager = nullptr;
    ModuleList m_byKey;
    ModuleList m_byOrder;
    LONG m_playerContent = -1;
    CTaskInfo* m_task = nullptr;
    DWORD m_id = 0;
    DWORD m_flags = 0;
    LONG m_content = -1;
    LONG m_character = 0;
    LONG m_volume = 0;
    LONG m_pan = 0;
    COV m_player;
    LONG m_attenuation = 0;
    SndMessageCallback m_callback = &ShowSoundMessage;
    DWORD m_user = 0;
    std::string m_description;
};

// The manager's presets: objects of their own class without behaviour of their own.
class CPresetModuleSet : public CSndObject {};

StepResult SoundObjectStep(CTaskInfo* task);
StepResult SoundObjectRelease(CTaskInfo* task);

}  // namespace AdvSound
