/*
 * Builds the surroundings a scenario runs in without showing anything: a main window for message
 * boxes, a software device, the scene objects and, for a whole adventure, sound, fonts, skins and
 * saves. CreateDevice comes first and StartObjects second; UseSaveFolder, StartFromSlot and
 * StartAdventure follow in that order when they are wanted. BeginFrame then opens each frame by
 * moving one shared millisecond clock on by 16, which sets how much sound is mixed. Flags record
 * how far set-up got, so StopObjects and the destructor undo just those stages. Much of the state
 * lives in the program's globals, several of which point into this object and are cleared before
 * it goes.
 */
#include "tools/scenario-runner/RunnerWorld.h"

#include <cstdint>
#include <filesystem>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Object.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/BackLogControl/TextRecord.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/EffectControl/Transition/TransManager.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/Tasks/InitialSteps.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/UserInterface/DialogLayout.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Common/WindowControl/Dest/Dest.h"
#include "Common/WindowControl/DestLayout.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/Battle5829/Battle5829.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/Text5829/Text5829Task.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SoundControl/VoiceFade.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TextControl/FontTable.h"
#include "Lib/user/compiler/EudcDatabase.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/Datapath.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/dsound/AudioOutput.h"
#include "Platform/win32/PathMap.h"

namespace {

// The request arrives as a pointer in lParam, and the answer goes back as the message's result, so
// the sender learns which button was chosen.
LRESULT CALLBACK BoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgShowMessageBox) {
        const auto* request = reinterpret_cast<const SMsgBoxRequest*>(lParam);
        return MessageBoxA(window, request->text, request->caption, request->style);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Lets the free function RunnerWorld_WriteBody find the world. UseSaveFolder sets it, so without a
// save folder a request for the save body ends in E_INVALIDARG.
CRunnerWorld* g_world = nullptr;

}  // namespace

DWORD CRunnerWorld::s_effectNow = 0;

// Runs after main's guard has already called StopObjects; the second call finds the flags cleared
// and covers a world used without that guard. What draws with the device goes before the device,
// and the window goes last.
CRunnerWorld::~CRunnerWorld() {
    if (g_world == this) g_world = nullptr;
    StopObjects();
    // The harness has released the tasks by now: the windows' items, the skins and the
    // transitions' textures can go.
    if (m_effects) {
        // The effects hold a pointer to m_effectTimer, a member, so it is taken back before the
        // member is gone.
        SetEffectFrameTimer(nullptr);
        g_TransManager.Release();
        DeleteSharedScreenTexture(&g_Graphics);
        AdvWindow_ReleaseSkins();
        Dialog_ReleaseImages();
        g_UIControl.Clear();
    }
    if (m_workerStarted) m_worker.Stop();
    g_ThreadWorker = nullptr;
    // The Direct3D object outlives the device made from it: the render target goes first, then the
    // device, then this reference.
    if (m_d3d) {
        g_VFS.ReleaseTarget();
        g_Graphics.Destroy();
        m_d3d->Release();
    }
    if (m_window) DestroyWindow(m_window);
    g_MainWindow = nullptr;
}

// A failure returns at once and leaves what was made so far to the destructor, which tests the
// window, the worker and the Direct3D object separately.
HRESULT CRunnerWorld::CreateDevice() {
    // The error reports send their boxes to the main window.
    WNDCLASSA wc{};
    wc.lpfnWndProc = BoxWindowProc;
    wc.lpszClassName = "ScenarioRunner";
    if (!RegisterClassA(&wc)) return E_FAIL;
    m_window = CreateWindowExA(0, wc.lpszClassName, "scenario-runner", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                               nullptr, nullptr, nullptr);
    if (!m_window) return E_FAIL;
    g_MainWindow = m_window;
    // Nothing is shown: frames stay in the back buffer for the shot.
    SetPresenterEnabled(false);
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_d3d) return E_FAIL;
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
    D3DPRESENT_PARAMETERS pp{};
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    g_Graphics.SetScreenMode(0);
    HRESULT hr = g_Graphics.Create(m_d3d, 0, D3DDEVTYPE_HAL, window,
                                   D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                   D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 1920, 1080, 800, 600, false);
    if (FAILED(hr)) return hr;
    if (m_worker.Start(nullptr, 0) != kTwOk) return E_FAIL;
    // Set only after a successful start, so the destructor does not stop a worker that never ran.
    m_workerStarted = true;
    g_ThreadWorker = &m_worker;
    return S_OK;
}

// Binds the adventure's commands before anything else: main reads the opcode table after this
// call, to look for free quiz opcodes and to wrap the handlers. Each flag is set as soon as its
// stage has succeeded, so a later failure still gets the earlier stages released.
HRESULT CRunnerWorld::StartObjects() {
    AdvPart::BindAdventureCommandTable();
    HRESULT hr = m_buffer.Create(&g_Graphics, 512, 2, 6);
    if (FAILED(hr)) return hr;
    hr = AdvObject::GlobalManager().Initialize(800, 600, g_TaskController, &g_Graphics, 10);
    if (FAILED(hr)) return hr;
    m_objects = true;
    if (!AdvObject::GlobalManager().SetImageBuffer(&m_buffer)) return E_FAIL;
    hr = AdvSound::g_SoundManager.Init(g_TaskController, true);
    if (FAILED(hr)) return hr;
    m_sounds = true;
    if (!RegisterSoundTypes(&AdvSound::g_SoundManager)) return E_FAIL;
    RegisterSoundBanks(&AdvSound::g_SoundManager);
    if (FAILED(hr = CreateSharedScreenTexture(&g_Graphics)) || FAILED(hr = g_TransManager.Create(&g_Graphics)))
        return hr;
    m_effects = true;
    // The clock is zeroed before the timer's first step, so the run's first frame stands at 16 ms.
    s_effectNow = 0;
    m_effectTimer.Step();
    SetEffectFrameTimer(&m_effectTimer);
    return S_OK;
}

// Needs StartObjects first, since the sound stack is built on the sound manager initialised there.
// Virtual output is chosen before the sound system opens. A failure part way is cleaned up by
// StopSound, through StopObjects.
HRESULT CRunnerWorld::StartSound() {
    tqds::SetVirtualOutput(true);
    m_device = InitSoundSystem(m_window);
    if (!m_device || !LoadStaticSe() || FAILED(InitVoicePlaybackFade())) return E_FAIL;
    HRESULT hr = LoadApplicationConfig();
    if (FAILED(hr)) return hr;
    m_config = true;
    return AdvSound::g_SoundStack.Init(&AdvSound::g_SoundManager);
}

// The configuration has its own flag because it loads after the device and may be missing when the
// device is there. Both flags are cleared, so a second call does nothing.
void CRunnerWorld::StopSound() {
    if (m_config) FreeApplicationConfig();
    m_config = false;
    if (!m_device) return;
    StopScenarioSounds();
    AdvSound::g_SoundStack.Clear();
    ReleaseVoicePlaybackFade();
    ReleaseStaticSe();
    ShutdownSoundSystem();
    tqds::SetVirtualOutput(false);
    m_device = false;
}

void CRunnerWorld::MixFrame() {
    if (!m_device) return;
    // 16 ms of 44100 Hz is 705.6 output frames: the steps keep the sum exact.
    const unsigned next = static_cast<unsigned>((s_effectNow * static_cast<unsigned long long>(tqds::kOutputRate)) / 1000);
    // Only the difference from the last total is rendered: the totals 705, 1411, 2116, 2822 and
    // 3528 give steps of 705, 706, 705, 706 and 706, exact again after five frames. The product is
    // taken in 64 bits because 32 would overflow from frame 6087, within the default 10000.
    if (next > m_mixed) tqds::RenderVirtual(next - m_mixed);
    m_mixed = next;
}

// Expects StartObjects done and, for a saved game, StartFromSlot. *interpreter is written only on
// success.
HRESULT CRunnerWorld::StartAdventure(const char* file, const char* label, DWORD offset, CTaskInfo** interpreter) {
    if (HRESULT hr = StartSound(); FAILED(hr)) return hr;
    // The settings the program starts with when it has no settings file (effects on), over the
    // configuration's characters (every voice on).
    ResetToDefaults(&g_GameSystemInf);
    AdvWindow_ReleaseSkins();
    CThreadJob_WindowSkinInit skins;
    // The job is executed directly instead of being queued, so the skins are loaded before the
    // interface's root item is built.
    if (skins.Execute(nullptr) != kJobSucceeded) return E_FAIL;
    if (!g_UIControl.BuildRootItem()) return E_FAIL;
    // The text as the program shows it: the font table of the data folder (a folder without its
    // private fonts keeps the system faces, as the program goes on without them), the text task's
    // timer on the 16 ms clock, the text history.
    LoadEudcDefinition(g_DataFolder);
    RegisterFonts(g_DataFolder);
    m_fonts = true;
    SetText5829FrameTimer(&m_effectTimer);
    HRESULT hr = TextHistory().SetMaxLines(kTextHistoryLines);
    if (FAILED(hr)) return hr;
    hr = SetApplicationMode(1);
    if (FAILED(hr)) return hr;
    // With a slot open, the given file and offset are not applied here; the new task receives the
    // open save instead.
    if (!m_slot.IsOpen()) {
        if (FAILED(hr = LocalSceneParam_SetName(file))) return hr;
        LocalSceneParam_SetCommandOffset(offset);
    }
    // The choice window's layout, and the dialogs' layout and frames, when the data folder has them.
    Dest_LoadLayout();
    // The images are uploaded only if both layouts load. A data folder without them is no error.
    if (SUCCEEDED(QueryDialog_LoadLayout(nullptr)) && SUCCEEDED(MessageDialog_LoadLayout(nullptr))) Dialog_UploadImages();
    const AdvPart::SSceneEntry entry{file, label};
    // An entry is passed only for a non-empty label; without one the start is the name and offset
    // set above, or the slot.
    hr = AdvPart::CreateAdventureTask(&m_adventure, g_TaskController->GetRoot(), 100,
                                      m_slot.IsOpen() ? m_slot.Handle() : nullptr, label && *label ? &entry : nullptr);
    // Closed whether or not the task was made, so the handle is good only during the creation
    // call.
    m_slot.Close();
    if (FAILED(hr)) return hr;
    auto* work = dynamic_cast<AdvPart::CTWork_Adventure*>(m_adventure->GetWork());
    if (!work || !work->interpreterTask) return E_FAIL;
    *interpreter = work->interpreterTask;
    return S_OK;
}

namespace {

}  // namespace

// Reached from main's root message hook when a result block has no sender and code 0. The block's
// argument carries the open save file as an IRWFile; the dynamic_cast gets to the class that gives
// out the raw handle.
HRESULT RunnerWorld_WriteBody(LPARAM parameter) {
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    auto* file = block ? dynamic_cast<CRWFile*>(reinterpret_cast<IRWFile*>(block->argument)) : nullptr;
    return file && g_world ? g_world->WriteBody(file->Handle()) : E_INVALIDARG;
}

HRESULT CRunnerWorld::WriteBody(HANDLE file) { return AdvPart::CTWork_Adventure::OnSaveRequest(m_adventure, file); }

// Call it before StartFromSlot, which reads from this folder. The path is made absolute and ends
// in a backslash, as file names are appended to it.
HRESULT CRunnerWorld::UseSaveFolder(const std::string& hostFolder) {
    std::error_code ec;
    std::filesystem::create_directories(hostFolder, ec);
    SetSaveFolder((tqwin::ToWindowsPath(std::filesystem::absolute(hostFolder).string()) + "\\").c_str());
    char adventure[MAX_PATH], quiz[MAX_PATH];
    BuildSaveSlotPatterns("tq5830", adventure, quiz);
    SaveSlot_SetNamePatterns(adventure, quiz);
    StartupServices().autoSave = AutoSave;
    g_world = this;
    return S_OK;
}

// Leaves the slot file open in m_slot for StartAdventure to hand over and close. The summary is
// read first, and its failure ends the load before any companion is restored.
HRESULT CRunnerWorld::StartFromSlot(DWORD slot) {
    g_RestartSlot = slot;
    HRESULT hr = SaveSlot_ReadSummary(slot);
    if (FAILED(hr)) return hr;
    // Slots 1 to 53 have three companions and kSlotExtra has one; other numbers go straight to the
    // slot itself.
    if (slot >= 1 && slot <= 53) {
        SaveSlot_RestoreCompanion200(slot);
        SaveSlot_RestoreCompanion54(slot);
        SaveSlot_RestoreCompanion201(CompanionB(slot));
    } else if (slot == kSlotExtra) {
        SaveSlot_RestoreCompanion200(slot);
    }
    return SaveSlot_Read(slot, &m_slot);
}

// The companions are stored only once the slot itself is saved, so a failed save leaves them as
// they were.
HRESULT CRunnerWorld::SaveGame(DWORD slot) {
    const HRESULT hr = SaveSlot_Save(slot);
    if (SUCCEEDED(hr)) SaveSlot_StoreCompanions(slot);
    return hr;
}

// S_FALSE means the window is missing or not ready: main keeps the choice pending and tries again
// next frame. A number outside the shown choices is an error and makes the run fail. Counting
// starts from 1, so choice 2 takes slot 1.
HRESULT CRunnerWorld::Choose(int shown) {
    auto* work = m_adventure ? dynamic_cast<AdvPart::CTWork_Adventure*>(m_adventure->GetWork()) : nullptr;
    CTWork_Dest* dest = nullptr;
    if (!work || !work->choiceTask || FAILED(GetTaskWork(work->choiceTask, &dest)) || Dest_IsBusy(work->choiceTask))
        return S_FALSE;
    if (shown < 1 || shown > dest->GetShownCount()) return E_INVALIDARG;
    // As the window's button reports the player's decision.
    GsUIF::SNotify n{GsUIF::kNotifyConfirmed, dest->GetSlot(shown - 1).button, nullptr, 0, 0};
    dest->OnItemEvent(dest->GetParentItem(), GsUIF::kEventNotify, &n);
    return S_OK;
}

// Tells the runner to keep going although the interpreter may look idle. Text waiting for a click
// does not count as busy, so a run without further input can stop there.
bool CRunnerWorld::AdventureBusy() {
    auto* work = m_adventure ? dynamic_cast<AdvPart::CTWork_Adventure*>(m_adventure->GetWork()) : nullptr;
    if (!work) return false;
    // A command waiting for an effect sees it end only in the frame after.
    const bool effects =
        IsTaskAlive(work->transitionTask) || IsTaskAlive(work->fadeTask) || IsFadeRunning(work->overlayTask);
    // Nor do the message window's motions, the text task's start (its indicator's load) and its
    // reveal up to a click wait.
    CTaskInfo* text = work->textTask;
    const bool texting = text && (!IsText5829Ready(text) || (IsText5829Busy(text, false) && !IsText5829Waiting(text)));
    // A battle runs until it is decided and its closing fade is over.
    CTaskInfo* effect = work->environmentTask;
    const bool battle = effect && dynamic_cast<TWork_CBattle5829*>(effect->GetWork());
    const bool busy = work->IsBusy() || work->IsWindowMoving() || texting || effects || battle || m_effectsLastFrame;
    // Remembered for the next call: if an effect is last seen alive in one call, the next still
    // answers busy and only the one after can answer idle.
    m_effectsLastFrame = effects;
    return busy;
}

// Safe to repeat, as main's guard and the destructor both call it. Sounds are cleared while the
// sound system still exists, and the object manager is released before m_buffer, which it was
// given a pointer to.
void CRunnerWorld::StopObjects() {
    SetText5829FrameTimer(nullptr);
    if (m_fonts) UnregisterFonts();
    m_fonts = false;
    if (m_sounds) AdvSound::g_SoundManager.Clear();
    m_sounds = false;
    StopSound();
    if (m_objects) AdvObject::GlobalManager().Release();
    m_objects = false;
    m_buffer.Release();
}

// Main's frame hook calls this before the scripted input and the commands. The clock moves first,
// so sound and effects both work with the new frame's time.
HRESULT CRunnerWorld::BeginFrame() {
    s_effectNow += 16;
    MixFrame();
    m_effectTimer.MarkFrameEnd();
    m_effectTimer.Step();
    // Waiting for pending images keeps a frame's picture independent of how fast the host loads
    // them.
    for (AdvObject::CObject* o : AdvObject::GlobalManager().Objects())
        if (o->IsLoading()) o->WaitImageLoad(true);
    // The text task loads its indicator on the worker: the frame in which it polls finds it loaded.
    auto* work = m_adventure ? dynamic_cast<AdvPart::CTWork_Adventure*>(m_adventure->GetWork()) : nullptr;
    // Only a text task in its polling step is waited for. The wait ends after 10000 tries of at
    // least about 1 ms each, roughly ten seconds, and the frame then goes on without the
    // indicator.
    if (work && work->textTask && work->textTask->GetMoveProc() == Text5829PollStep)
        if (auto* text = dynamic_cast<TWork_CText5829*>(work->textTask->GetWork()))
            for (int i = 0; i < 10000 && text->loader.Poll() != 1; ++i) Sleep(1);
    // Depth too, as the game clears after every frame: the 3D object scene tests against it.
    return g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
}

// Must run before the next BeginFrame, whose Clear wipes the back buffer. GetBackBuffer adds a
// reference, released here whether or not the PNG was written.
HRESULT CRunnerWorld::SaveShot(const std::string& hostPath) const {
    IDirect3DSurface9* back = nullptr;
    HRESULT hr = g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    if (FAILED(hr)) return hr;
    const std::string path = tqwin::ToWindowsPath(std::filesystem::absolute(hostPath).string());
    hr = SaveRenderTargetAsPng(path.c_str(), back);
    back->Release();
    return hr;
}
