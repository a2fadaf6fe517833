// What the runner runs a scenario with besides the interpreter: a hidden main window that shows the
// error boxes as the program's does, the software device with its 800 x 600 offscreen back buffer,
// the thread worker that loads pictures, the live scene-object manager with its atlas, the object
// commands bound into the adventure's table, and the live sound manager with its types and banks
// (in an adventure over the program's sound start-up on the mixer's virtual output).
#pragma once

#include <windows.h>

#include <d3d9.h>

#include <string>

#include "Common/AdvObject/ImageBuffer.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/ThreadWorker.h"

class CTaskInfo;

class CRunnerWorld {
public:
    CRunnerWorld() = default;
    ~CRunnerWorld();
    CRunnerWorld(const CRunnerWorld&) = delete;
    CRunnerWorld& operator=(const CRunnerWorld&) = delete;

    // Before the harness: the device and the worker; after the harness made its controller: the
    // manager over g_TaskController.
    HRESULT CreateDevice();  // and the window
    // With the objects: the adventure's command table, and the transitions' screen copy and
    // manager on an effect clock that advances 16 ms a frame.
    HRESULT StartObjects();
    // The scenario run by an adventure task as the game runs it (a label starts it as a scene
    // entry); its interpreter comes back. Needs the data folder's skins.
    HRESULT StartAdventure(const char* file, const char* label, DWORD offset, CTaskInfo** interpreter);
    // Saves go to the host folder under the program's slot names, with the auto-saves; the slot
    // writer's body request reaches the adventure through RunnerWorld_WriteBody.
    HRESULT UseSaveFolder(const std::string& hostFolder);
    // The adventure starts from the slot as a load from the title starts it: its summary, its
    // companions, then its body (before StartAdventure).
    HRESULT StartFromSlot(DWORD slot);
    // Saves the running game into the slot with its companions.
    HRESULT SaveGame(DWORD slot);
    // Decides on the shown choice (from 1) of the choice window: S_FALSE while the window does not
    // take input yet.
    HRESULT Choose(int shown);
    HRESULT WriteBody(HANDLE file);
    // The adventure's start sequence or one of its transitions still runs (or ran in the last
    // frame); asked once after each frame.
    bool AdventureBusy();
    // Before the harness ends: the objects' tasks go with the manager.
    void StopObjects();
    // Before a frame: the frame starts black and the pictures asked for are in (the worker loads
    // them; waiting keeps runs alike frame for frame).
    HRESULT BeginFrame();
    HRESULT SaveShot(const std::string& hostPath) const;

private:
    // The program's sound start-up on the mixer's virtual output (16 ms of it mixed each frame),
    // and the application configuration's characters, whose voices the sound manager checks.
    HRESULT StartSound();
    void StopSound();
    void MixFrame();

    HWND m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    CThreadWorker m_worker;
    bool m_workerStarted = false;
    bool m_objects = false;
    bool m_sounds = false;
    bool m_fonts = false;
    bool m_device = false;   // the sound system on the virtual output
    bool m_config = false;   // the application configuration
    unsigned m_mixed = 0;    // output frames mixed so far, for the 16 ms steps
    AdvObject::CImageBuffer m_buffer;
    bool m_effects = false;
    CFrameTimer m_effectTimer{EffectClock};
    CTaskInfo* m_adventure = nullptr;
    CRWFile m_slot;  // the body of the slot the adventure starts from
    bool m_effectsLastFrame = false;
    static DWORD s_effectNow;
    static DWORD EffectClock() { return s_effectNow; }
};

// Task message 13 {no sender, 0, the slot file} from the slot writer: the adventure of the world
// that took a save folder writes its body.
HRESULT RunnerWorld_WriteBody(LPARAM parameter);
