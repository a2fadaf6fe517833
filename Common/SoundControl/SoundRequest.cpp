/*
 * Turns requests for music, effects and voices into calls on the objects of the global sound
 * manager. The per-category requests meet in RequestSound, which builds an object id from category
 * and channel and then stops the sound, plays it or changes its volume, through a fade module if a
 * time is given. The type callbacks answer the manager's questions about volume and mute from the
 * system options, and the bank openers turn a content index into a file and an entry in it. Both
 * have to be registered before sounds are played. A result of 1 means there was nothing to report
 * as an error.
 */
#include "Common/SoundControl/SoundRequest.h"

#include <cstdio>
#include <string>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SoundControl/VoiceFade.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

using namespace AdvSound;

namespace {

std::string g_voiceFolder;

constexpr DWORD kFadeKey = 1;

// Requests 1 and 2 speak of mute while the options store "on", so both directions are inverted: a
// category that is on answers 0, and argument 0 switches it on. Request 0, the volume, is handled
// by the callers.
int SwitchAnswer(int request, int argument, bool on, void (CGameSystemInf::*set)(bool)) {
    if (request == 1) return on ? 0 : 1;
    if (request == 2) {
        (g_GameSystemInf.*set)(argument == 0);
        return 0;
    }
    return 0;
}

int BgmTypeCallback(int request, int argument) {
    if (request == 0) return ApplyBgmLowering(g_GameSystemInf.GetVolume(0));
    return SwitchAnswer(request, argument, g_GameSystemInf.IsBgmOn(), &CGameSystemInf::SetBgmOn);
}

int SeTypeCallback(int request, int argument) {
    if (request == 0) return g_GameSystemInf.GetVolume(1);
    return SwitchAnswer(request, argument, g_GameSystemInf.IsSeOn(), &CGameSystemInf::SetSeOn);
}

// For the volume request the argument is the character. A character volume of 255 leaves the
// category volume unchanged, and 51 turns 200 into 200 * 51 / 255 = 40. A character switched off
// answers 0, which silences the voice without muting the category.
int VoiceTypeCallback(int request, int argument) {
    if (request == 0) {
        const auto character = static_cast<DWORD>(argument);
        if (!g_GameSystemInf.IsCharacterVoiceOn(character)) return 0;
        return g_GameSystemInf.GetVolume(2) * g_GameSystemInf.GetCharacterVoiceVolume(character) / 255;
    }
    return SwitchAnswer(request, argument, g_GameSystemInf.IsVoiceOn(), &CGameSystemInf::SetVoiceOn);
}

// Shares the volume and the switch of the voice category but ignores the character, so muting
// either one mutes both.
int CgVoiceTypeCallback(int request, int argument) {
    if (request == 0) return g_GameSystemInf.GetVolume(2);
    return SwitchAnswer(request, argument, g_GameSystemInf.IsVoiceOn(), &CGameSystemInf::SetVoiceOn);
}

HRESULT OpenBankContent(const char* path, DWORD content, DWORD shown, COV* player, std::string* description) {
    if (!player) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    char text[MAX_PATH + 32];
    std::snprintf(text, sizeof text, "%s(%u)", path, static_cast<unsigned>(shown));
    // Filled in before the open, so a failure message can still name the file.
    if (description) *description = text;
    if (player->OpenFile(path, content) != 0) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

CSndManager* Live() { return &g_SoundManager; }

// The category takes the top byte, where GetType reads it, and the channel is stored counting from
// 0: category 2 and channel 5 give 0x02000004. Channel 0 would wrap to 0xFFFFFF, so callers sort
// it out first.
DWORD ObjectId(DWORD category, LONG channel) {
    return category << 24 | (static_cast<DWORD>(channel - 1) & 0xFFFFFF);
}

}  // namespace

void SetVoiceFolder(const char* folder) { g_voiceFolder = folder ? folder : ""; }
// Falls back to the data folder while no voice folder is set. The pointer may refer to
// g_voiceFolder's own text, so it must not be kept across a SetVoiceFolder call. The openers
// append the file name directly, so the folder has to end in a separator.
const char* GetVoiceFolder() { return g_voiceFolder.empty() ? g_DataFolder : g_voiceFolder.c_str(); }

HRESULT BgmBankOpen(DWORD index, COV* player, std::string* description) {
    char path[MAX_PATH + 16];
    std::snprintf(path, sizeof path, "%sBM0000.bin", g_DataFolder);
    return OpenBankContent(path, index, index, player, description);
}

// A failed open answers E_FAIL like the other banks (the category then ends muted either way).
HRESULT SeBankOpen(DWORD index, COV* player, std::string* description) {
    char path[MAX_PATH + 16];
    // The index holds the file number above the low 8 bits and the entry in them: 515 is 2 * 256 +
    // 3, so entry 3 of K0002.bin.
    std::snprintf(path, sizeof path, "%sK%04u.bin", g_DataFolder, static_cast<unsigned>(index >> 8));
    return OpenBankContent(path, index & 0xFF, index >> 8, player, description);
}

HRESULT VoiceBankOpen(DWORD index, COV* player, std::string* description) {
    char path[MAX_PATH + 16];
    // Split like the effect index, but the file name has no extension and the folder can be set
    // apart from the data folder.
    std::snprintf(path, sizeof path, "%sBV%04u", GetVoiceFolder(), static_cast<unsigned>(index >> 8));
    return OpenBankContent(path, index & 0xFF, index >> 8, player, description);
}

HRESULT CgVoiceBankOpen(DWORD index, COV* player, std::string* description) {
    char path[MAX_PATH + 16];
    std::snprintf(path, sizeof path, "%s%s", g_DataFolder, "cgv.bin");
    return OpenBankContent(path, index, index, player, description);
}

bool RegisterSoundTypes(CSndManager* manager) {
    // The chain stops at the first refusal, and the types registered before it stay registered.
    if (!manager || !manager->RegisterType(kSoundBgm, "BGM", &BgmTypeCallback) ||
        !manager->RegisterType(kSoundSe, "SE", &SeTypeCallback) ||
        !manager->RegisterType(kSoundVoice, "Voice", &VoiceTypeCallback) ||
        !manager->RegisterType(kSoundCgVoice, "CgVoice", &CgVoiceTypeCallback)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

bool RegisterSoundBanks(CSndManager* manager) {
    if (!manager || !manager->RegisterBank(kSoundBgm, "BGM", &BgmBankOpen) ||
        !manager->RegisterBank(kSoundSe, "SE", &SeBankOpen) || !manager->RegisterBank(kSoundVoice, "Voice", &VoiceBankOpen) ||
        !manager->RegisterBank(kSoundCgVoice, "CgVoice", &CgVoiceBankOpen)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

HRESULT AttachFadeModule(CSndManager* manager, CSndObject* object, DWORD fadeMs, LONG target, bool stop) {
    if (!manager || !object || fadeMs == 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // One key serves every fade, so a new fade replaces a running one; AddModule would refuse the
    // key otherwise.
    object->RemoveModuleAt(kFadeKey);
    CSndModule* module = manager->CreateModule(kModuleTypeFade);
    if (!module) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (!object->AddModule(kFadeKey, module)) {
        CSndModule::DestroyThroughCreator(module);
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    // The parameters go in through the module's loading path: start, target, duration, stop flag.
    // Starting at the current volume lets a replaced fade go on without a jump. A fade-out from
    // 256 over one second is {256, 0, 1000, 1}.
    const LONG block[4] = {object->GetVolume(), target, static_cast<LONG>(fadeMs), stop ? 1 : 0};
    const BYTE* cursor = reinterpret_cast<const BYTE*>(block);
    DWORD remaining = sizeof block;
    HRESULT hr = module->LoadParams(&cursor, &remaining, nullptr);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = module->Start();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT FadeInObject(CSndManager* manager, CSndObject* object, DWORD fadeMs) {
    return AttachFadeModule(manager, object, fadeMs, 256, false);
}

HRESULT FadeOutAndStop(CSndManager* manager, CSndObject* object, DWORD fadeMs) {
    return AttachFadeModule(manager, object, fadeMs, 0, true);
}

// Answers 1 whether the object was found or not, so stopping a silent channel is no error. Without
// a fade it does not wait for the stream thread to end.
HRESULT StopSoundObject(CSndManager* manager, DWORD id, DWORD fadeMs) {
    if (!manager) {
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    CSndObject* object = manager->FindObject(id);
    if (!object) return 1;
    if (fadeMs > 0)
        FadeOutAndStop(manager, object, fadeMs);
    else
        object->Stop(false);
    return 1;
}

HRESULT StopSoundsOfType(CSndManager* manager, DWORD type, DWORD fadeMs) {
    if (!manager) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // NextObject takes no argument, so the position of the walk lies with the manager; the loop
    // body must not start another walk.
    for (CSndObject* o = manager->FirstObject(); o; o = manager->NextObject()) {
        if (o->GetType() != type) continue;
        if (fadeMs > 0) {
            const HRESULT hr = FadeOutAndStop(manager, o, fadeMs);
            if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        } else {
            o->Stop(false);
        }
    }
    return S_OK;
}

// Reuses the object of this id or creates it, brings its settings in line, and then plays it. If
// nothing but the volume differs, a running sound goes on and only moves to the new volume.
HRESULT PlaySoundObject(CSndManager* manager, DWORD id, LONG content, LONG character, DWORD fadeMs, LONG volume,
                        bool loop) {
    if (!manager) {
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    // SetVolume clamps by itself, but a fade target does not pass through it here.
    if (volume > 256) volume = 256;
    CSndObject* object = manager->FindObject(id);
    if (object) {
        // Each of these setters stops the sound, so it is called only on a real change.
        if (object->GetContent() != content) object->SetContent(content);
        if (object->GetCharacter() != character) object->SetCharacter(character);
        if (object->IsLoop() != loop) object->SetLoop(loop);
    } else {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%u", manager->GetBankName(id >> 24), static_cast<unsigned>(id & 0xFFFFFF));
        object = manager->CreateObject(id, 0, name);
        if (!object) {
            Trace(TQ_HERE, kLogError, "error");
            return S_OK;
        }
        object->SetContent(content);
        object->SetCharacter(character);
        object->SetLoop(loop);
        // A new object starts silent, so that a fade rises from 0; without a fade the volume is
        // set below, before Play.
        object->SetVolume(0);
        object->SetPan(0);
        const HRESULT hr = object->Open();
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    if (fadeMs > 0) {
        AttachFadeModule(manager, object, fadeMs, volume, false);
    } else {
        // A fade left attached would go on changing the volume, and a fade-out would still stop
        // the sound.
        object->RemoveModuleAt(kFadeKey);
        object->SetVolume(volume);
    }
    return object->Play();
}

// Op 0 stops, 1 plays and 2 sets the volume. Channel 0 means the whole category when stopping,
// does nothing when playing, and is an error when setting a volume.
HRESULT RequestSound(int op, LONG channel, LONG character, bool loop, DWORD fadeMs, LONG volume, DWORD category) {
    CSndManager* manager = Live();
    HRESULT hr = S_OK;
    switch (op) {
        case 0:
            hr = channel > 0 ? StopSoundObject(manager, ObjectId(category, channel), fadeMs)
                             : StopSoundsOfType(manager, category, fadeMs);
            break;
        case 1: {
            if (channel < 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
            if (channel == 0) return S_OK;
            const DWORD id = ObjectId(category, channel);
            // The id doubles as the content, so a channel number picks both the object and what it
            // plays.
            hr = PlaySoundObject(manager, id, static_cast<LONG>(id), character, fadeMs, volume, loop);
            break;
        }
        case 2: {
            if (channel <= 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
            CSndObject* object = manager->FindObject(ObjectId(category, channel));
            if (!object) return 1;
            if (fadeMs > 0) {
                hr = AttachFadeModule(manager, object, fadeMs, volume, false);
            } else if (!object->SetVolume(volume)) {
                return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
            }
            break;
        }
        default: return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    }
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

HRESULT RequestBgm(int op, LONG channel, bool loop, DWORD fadeMs, LONG volume) {
    return RequestSound(op, channel, 0, loop, fadeMs, volume, kSoundBgm);
}

HRESULT RequestSe(int op, LONG channel, bool loop, DWORD fadeMs, LONG volume) {
    return RequestSound(op, channel, 0, loop, fadeMs, volume, kSoundSe);
}

// The volume is fixed at 256, so loudness of voices is left to the options of category and
// character.
HRESULT RequestVoice(int op, LONG channel, LONG character, bool loop, DWORD fadeMs) {
    return RequestSound(op, channel, character, loop, fadeMs, 256, kSoundVoice);
}

// Five decimal digits for the number, the character above them: number 123 and character 3 give
// 300123. Larger numbers lose their upper digits, and characters above 42948 can overflow the 32
// bits.
DWORD MakeSoundId(DWORD number, DWORD character) { return number % 100000 + character * 100000; }

HRESULT PlayVoiceById(DWORD voiceId) {
    const DWORD character = SoundIdHigh(voiceId);
    // Set before the switch is checked, so the flag is recorded even if this character's voice is
    // off and nothing plays.
    GlobalSave_SetCharacterFlag(character);
    if (!g_GameSystemInf.IsCharacterVoiceOn(character)) return 1;
    return RequestVoice(1, static_cast<LONG>(SoundIdLow(voiceId)), static_cast<LONG>(character), false, 0);
}

bool StopVoicesExcept(DWORD keep, DWORD fadeMs) {
    CSndManager* manager = Live();
    // Ids are gathered first and stopped after the walk, so the requests cannot disturb the
    // manager's position in it.
    std::vector<DWORD> ids;
    for (CSndObject* o = manager->FirstObject(); o; o = manager->NextObject())
        if (o->GetType() == kSoundVoice && o->GetId() + 1 != keep) ids.push_back(o->GetId());
    for (DWORD id : ids) {
        // Undoes ObjectId: the category byte is masked off and the channel counts from 1 again.
        const HRESULT hr = RequestVoice(0, static_cast<LONG>((id & 0xFFFFFF) + 1), 0, false, fadeMs);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return false;
        }
    }
    return true;
}

// Goes through channels 1 to 36; those without an object answer 1, which is no failure. A
// keepChannel outside that range spares none of them.
bool StopBgmExcept(LONG keepChannel, DWORD fadeMs) {
    for (LONG channel = 1; channel <= 36; ++channel) {
        if (channel == keepChannel) continue;
        const HRESULT hr = RequestBgm(0, channel, false, fadeMs, 256);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return false;
        }
    }
    return true;
}

// For one channel: 0 without an object, 3 with a fade attached, 2 when flagged as playing,
// otherwise 1. Channel 0 asks about the whole category and answers only 2 or 1. The flag counts,
// not the stream, so a sound in a muted category can answer 2.
int GetSoundState(LONG channel, DWORD type) {
    if (channel < 0) return 0;
    CSndManager* manager = Live();
    if (channel > 0) {
        CSndObject* object = manager->FindObject(ObjectId(type, channel));
        if (!object) return 0;
        if (object->FindModule(kFadeKey)) return 3;
        return object->IsPlaying() ? 2 : 1;
    }
    for (CSndObject* o = manager->FirstObject(); o; o = manager->NextObject())
        if (o->GetType() == type && o->IsPlaying()) return 2;
    return 1;
}

// A fading channel answers 3, so the test is for 2 or more; the category queries below never see
// 3.
bool IsBgmChannelPlaying(LONG channel) { return GetSoundState(channel, kSoundBgm) >= 2; }
bool IsSeChannelPlaying(LONG channel) { return GetSoundState(channel, kSoundSe) >= 2; }
bool IsVoiceChannelPlaying(LONG channel) { return GetSoundState(channel, kSoundVoice) >= 2; }
bool IsBgmPlaying() { return GetSoundState(0, kSoundBgm) == 2; }
bool IsVoicePlaying() { return GetSoundState(0, kSoundVoice) == 2; }

void StopScenarioSounds() { g_SoundManager.DeleteAllObjects(); }
