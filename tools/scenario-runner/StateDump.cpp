/*
 * Writes the state of a running scenario as one JSON text, so that two runs can be compared frame
 * by frame. DumpState calls one Append function for each section, and each adds its keys to the
 * same string. Objects, sounds, variables, the scene record and the save slots come from
 * program-wide managers and banks; transitions, effects, windows, text, choice and battle are
 * reached from the interpreter task through its parent, the adventure. Outside an adventure those
 * sections are still written, as null or as empty lists, so the top-level keys stay the same. The
 * work objects are only read here.
 */
#include "tools/scenario-runner/StateDump.h"

#include <cstdio>
#include <string_view>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Module.h"
#include "Common/AdvObject/Object.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/ScreenFlash.h"
#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/EffectControl/Transition/Transitions.h"
#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/SaveControl/LocalSave/LocalSave.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/ScenarioControl/StandardCommands.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SndObject.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/WindowControl/AdvWindow/AdvWindowTask.h"
#include "Common/WindowControl/Dest/Dest.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/AdvPart/VeskDestValues.h"
#include "Game/Battle5829/Battle5829.h"
#include "Game/Text5829/Text5829Task.h"
#include "Lib/dx/OV.h"
#include "Platform/win32/WinText.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace {

// A JSON string of CP932 text.
std::string Quote(std::string_view cp932) {
    // The text is converted before it is escaped because the second byte of a CP932 character can
    // be 0x5C, the backslash. Escaping the raw bytes would split such a character, while in UTF-8
    // every byte of a multi-byte character is 0x80 or above.
    std::string out = "\"";
    for (const char c : tqwin::Cp932ToUtf8(cp932)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The wide parameter holds both signed and unsigned 32-bit values without changing them: a LONG of
// -1 prints as -1, a DWORD of 0xFFFFFFFF as 4294967295.
std::string Num(long long v) { return std::to_string(v); }

void AppendVariables(std::string& out) {
    out += "\"variables\": [";
    bool first = true;
    // The base turns an index inside a bank into one number range over both banks. Index 5 of the
    // global bank is number 5, index 5 of the local bank is kVariableSplit + 5. The split has to
    // be the one the interpreter task was created with.
    const struct {
        CScenarioVariable* bank;
        const char* name;
        DWORD base;
    } banks[] = {{&GlobalSave_Variables(), "global", 0}, {&LocalScenarioVariables(), "local", kVariableSplit}};
    for (const auto& b : banks) {
        for (const auto& [name, index] : b.bank->Names()) {
            out += first ? "\n    " : ",\n    ";
            first = false;
            out += "{\"name\": " + Quote(name) + ", \"number\": " + Num(b.base + index) + ", \"bank\": \"" + b.name +
                   "\", \"value\": " + Num(b.bank->Values()[index]) + "}";
        }
    }
    out += "\n  ]";
}

// The type is worked out from the id ranges of types 1 to 4. The end of a range is exclusive, so
// an id equal to it belongs to another type or to none; 0 means that no range holds the id, and
// the object is then written with an empty type name.
DWORD TypeOfId(DWORD id) {
    for (DWORD type = 1; type <= 4; ++type) {
        DWORD first = 0, end = 0;
        if (AdvObject::GetObjectIdRangeOfType(type, &first, &end) && id >= first && id < end) return type;
    }
    return 0;
}

void AppendObjects(std::string& out) {
    using namespace AdvObject;
    out += "\"objects\": [";
    bool first = true;
    for (CObject* o : GlobalManager().Objects()) {
        const SObjectRecord& r = o->Record();
        const DWORD type = TypeOfId(r.id);
        out += first ? "\n    {" : ",\n    {";
        first = false;
        out += "\"id\": " + Num(r.id) + ", \"type\": " + Num(type) + ", \"typeName\": " +
               Quote(type ? GetObjectTypeName(type) : "") + ", \"name\": " + Quote(o->GetName());
        // An object without a picture carries the marker kNoImage, which is written as null so
        // that it cannot be taken for a picture number.
        out += ", \"picture\": " + (r.imageId == kNoImage ? std::string("null") : Num(r.imageId)) +
               ", \"frame\": " + Num(r.frame);
        out += ", \"x\": " + Num(r.x) + ", \"y\": " + Num(r.y) + ", \"originX\": " + Num(r.originX) +
               ", \"originY\": " + Num(r.originY) + ", \"width\": " + Num(r.width) + ", \"height\": " + Num(r.height);
        out += ", \"scaleX\": " + Num(r.scaleX) + ", \"scaleY\": " + Num(r.scaleY) + ", \"angle\": " + Num(r.angle) +
               ", \"opacity\": " + Num(r.opacity) + ", \"blend\": " + Num(r.blend) + ", \"color\": " + Num(r.color);
        // Both anchors and the band are packed into the attributes word. Each is masked out and
        // shifted down to start at bit 0: an anchorY of 2 is stored as 8 and printed as 8 >> 2 =
        // 2. A change of the masks needs the same change of these shifts. An object without a task
        // gets draw priority 0.
        out += std::string(", \"visible\": ") + (o->IsVisible() ? "true" : "false") +
               ", \"anchorX\": " + Num(r.attributes & kAttrAnchorX) +
               ", \"anchorY\": " + Num((r.attributes & kAttrAnchorY) >> 2) +
               ", \"band\": " + Num((r.attributes & kAttrBand) >> 4) + ", \"drawOrder\": " + Num(r.drawOrder) +
               ", \"drawPriority\": " + Num(o->GetTask() ? GetTaskDrawPriority(o->GetTask()) : 0);
        out += ", \"modules\": [";
        bool firstModule = true;
        for (CModule* m : o->ModulesByKey()) {
            out += firstModule ? "" : ", ";
            firstModule = false;
            out += "{\"key\": " + Num(m->GetKey()) + ", \"type\": " + Num(m->GetTypeId()) +
                   ", \"typeName\": " + Quote(m->GetTypeName()) + "}";
        }
        out += "]}";
    }
    out += "\n  ]";
}

void AppendSounds(std::string& out) {
    using namespace AdvSound;
    // Indexed by the sound's type number, so the order matters. A type of 4 or more keeps its
    // number in the output and gets an empty name.
    static const char* const kCategories[] = {"bgm", "se", "voice", "cgvoice"};
    out += "\"sounds\": [";
    bool first = true;
    // NextObject takes no argument, so the manager itself remembers the place in the list. Nothing
    // called inside this loop may begin another walk with FirstObject, or this one would lose its
    // place.
    for (CSndObject* o = g_SoundManager.FirstObject(); o; o = g_SoundManager.NextObject()) {
        const DWORD category = o->GetType();
        out += first ? "\n    {" : ",\n    {";
        first = false;
        // The channel is the low 24 bits of the id, counted from 1: id 0x02000003 is channel 4.
        // The top byte is left out. The sound counts as fading while it has module 1.
        out += "\"id\": " + Num(o->GetId()) + ", \"category\": " + Num(category) + ", \"categoryName\": " +
               Quote(category < 4 ? kCategories[category] : "") + ", \"channel\": " + Num((o->GetId() & 0xFFFFFF) + 1) +
               ", \"name\": " + Quote(o->GetName()) + ", \"content\": " + Num(o->GetContent()) +
               ", \"source\": " + Quote(o->GetDescription()) + ", \"character\": " + Num(o->GetCharacter()) +
               ", \"volume\": " + Num(o->GetVolume()) + ", \"pan\": " + Num(o->GetPan()) +
               ", \"loop\": " + (o->IsLoop() ? "true" : "false") + ", \"state\": \"" +
               (o->IsPlaying() ? "playing" : "stopped") + "\", \"fading\": " +
               (o->FindModule(1) ? "true" : "false") + "}";
    }
    out += "\n  ]";
}

// The elapsed and whole time of a transition kind's or the colour fade's work.
template <class... Kinds>
bool TimesOf(ITaskWork* work, DWORD* elapsed, DWORD* duration) {
    // The fold tries the kinds from left to right and stops at the first that fits. If none does,
    // the result is false and both outputs keep what the caller put there, so callers set them to
    // 0 first. A new transition kind has to be added to the caller's list, or its times stay 0.
    return ([&] {
        auto* w = dynamic_cast<Kinds*>(work);
        if (w) *elapsed = w->elapsed, *duration = w->duration;
        return w != nullptr;
    }() || ...);
}

// The adventure the interpreter runs under; null outside an adventure.
AdvPart::CTWork_Adventure* AdventureOf(const CScenarioHarness& harness) {
    // The parent's work is checked to be an adventure before GetAdventureWork is asked. An
    // interpreter that the harness made itself hangs under the controller's root, fails this check
    // and gives null.
    AdvPart::SAdventureWorkRecord record;
    if (harness.Task() && harness.Task()->GetParent() &&
        dynamic_cast<AdvPart::CTWork_Adventure*>(harness.Task()->GetParent()->GetWork()) &&
        SUCCEEDED(AdvPart::GetAdventureWork(harness.Task(), &record)))
        return record.adventure;
    return nullptr;
}

template <class W>
W* WorkOfTask(CTaskInfo* task) {
    // A missing task, a task without work and a work of another class all give null, so callers
    // need one test for the three cases.
    return task && task->GetWork() ? dynamic_cast<W*>(task->GetWork()) : nullptr;
}

// The adventure's transition and fade slots while their tasks run (none outside an adventure).
void AppendTransitions(std::string& out, const CScenarioHarness& harness) {
    out += "\"transitions\": [";
    if (const AdvPart::CTWork_Adventure* adventure = AdventureOf(harness)) {
        bool first = true;
        const struct {
            const char* slot;
            CTaskInfo* task;
        } slots[] = {{"transition", adventure->transitionTask}, {"fade", adventure->fadeTask}};
        for (const auto& s : slots) {
            // The slot's pointer is followed only after IsTaskAlive has accepted it; keep this
            // order.
            if (!IsTaskAlive(s.task) || !s.task->GetWork()) continue;
            ITaskWork* work = s.task->GetWork();
            DWORD elapsed = 0, duration = 0;
            TimesOf<CTWork_Trans_Zoom, CTWork_Trans_Wipe, CTWork_Trans_RollFlip, CTWork_Trans_Slide, CTWork_Trans_Scroll,
                    CTWork_Trans_Mosaic, CTWork_Trans_Dissolve, CTWork_Trans_CrossFade, CTWrok_Fade>(work, &elapsed,
                                                                                                       &duration);
            // A work based on CTWork_TransitionBase tells its kind by kindName_; another work, as
            // in the fade slot, is named by its class.
            auto* base = dynamic_cast<CTWork_TransitionBase*>(work);
            out += first ? "\n    {" : ",\n    {";
            first = false;
            out += "\"slot\": \"" + std::string(s.slot) + "\", \"kind\": " +
                   Quote(base ? base->kindName_ : work->GetClassName()) + ", \"elapsed\": " + Num(elapsed) +
                   ", \"duration\": " + Num(duration) + ", \"drawPriority\": " + Num(GetTaskDrawPriority(s.task)) + "}";
        }
        if (!first) out += "\n  ";
    }
    out += "]";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

// The band of a draw priority, from its base (Part of every effect start: band base | order).
int BandOf(DWORD priority) {
    // Only the top byte decides, the order in the lower 24 bits is ignored: 0x06000010 is band 3
    // and 0x00000010 is band 1. A top byte not listed here gives -1.
    switch (priority >> 24) {
    case 0xFE: return 4;
    case 0x06: return 3;
    case 0x04: return 2;
    default: return priority >> 24 == 0 ? 1 : -1;
    }
}

// Milliseconds an effect still runs; negative when it runs until it is ended.
long long RemainingMs(ITaskWork* work) {
    // A hold time of 0 means endless. The value is widened before the subtraction because an
    // unsigned difference would wrap: a hold of 500 with 516 elapsed gives -16, not a huge number.
    // The caller writes any negative result as null.
    if (auto* v = dynamic_cast<CTaskWork_VibrateB*>(work))
        return v->param.holdTime == 0 ? -1 : static_cast<long long>(v->param.holdTime) - v->elapsed;
    if (auto* f = dynamic_cast<CTaskWork_Flash*>(work)) {
        // The time left is that of all cycles not yet finished, less what has passed of the
        // current one. With phases of 100 and 50 ms, 3 repetitions of which 1 is done, and 20 ms
        // into the second phase, that is 150 * 2 - (20 + 100) = 180.
        long long cycle = 0, done = f->phaseElapsed;
        for (DWORD i = 0; i < f->phaseCount; ++i) cycle += f->durations[i];
        for (DWORD i = 0; i < f->phaseIndex && i < f->phaseCount; ++i) done += f->durations[i];
        return cycle * (f->repetitions - f->repetitionsDone) - done;
    }
    if (auto* s = dynamic_cast<CTaskWork_Surprise*>(work)) return s->remaining;
    // No half swings means endless. Otherwise the swings left are multiplied by their length, less
    // the time already spent in the current one: 6 half swings of 40 ms with 2 done and 10 ms into
    // the third leave 4 * 40 - 10 = 150.
    if (auto* s = dynamic_cast<CTaskWork_Shake*>(work))
        return s->halfSwings == 0 ? -1
                                  : (static_cast<long long>(s->halfSwings) - s->counter) * s->halfPeriod - s->time;
    if (auto* l = dynamic_cast<CTWork_FocusLine*>(work)) return l->timed ? static_cast<long long>(l->remaining) : -1;
    if (auto* c = dynamic_cast<CTWrok_Fade*>(work)) return static_cast<long long>(c->duration) - c->elapsed;
    // The environment effects run until their ending, counted in frames of 60 a second.
    if (auto* p = dynamic_cast<TWork_IEffectPolygon*>(work))
        return p->fade.length == 0 ? -1 : static_cast<long long>(p->fade.counter) * 1000 / 60;
    // A work of none of these kinds has no end that could be read here, so it counts as endless.
    return -1;
}

// The adventure's effect slots while their tasks run, with the kept endless effects and the
// environment kind, and its sound instances with the variables that hold them.
void AppendEffects(std::string& out, const CScenarioHarness& harness) {
    out += "\"effects\": [";
    AdvPart::CTWork_Adventure* adv = AdventureOf(harness);
    if (adv) {
        bool first = true;
        // The third value is the running flag of the record the adventure keeps for that effect.
        // Slots without such a record have -1, and the "kept" key is then left out instead of
        // being written as false.
        const struct {
            const char* slot;
            CTaskInfo* task;
            int kept;  // -1 never kept
        } slots[] = {{"vibrate", adv->vibrateTask, adv->vibrate.running},
                     {"flash", adv->flashTask, -1},
                     {"surprise", adv->surpriseTask, -1},
                     {"shake", adv->shakeTask, adv->shake.running},
                     {"focusLines", adv->focusLineTask, adv->focusLines.running},
                     {"smoothing", adv->smoothTask, adv->smoothing.running},
                     {"environment", adv->environmentTask, -1},
                     {"overlay", adv->overlayTask, -1}};
        for (const auto& s : slots) {
            if (!IsTaskAlive(s.task) || !s.task->GetWork()) continue;
            const DWORD priority = GetTaskDrawPriority(s.task);
            const long long remaining = RemainingMs(s.task->GetWork());
            out += first ? "\n    {" : ",\n    {";
            first = false;
            out += "\"slot\": \"" + std::string(s.slot) + "\", \"kind\": " + Quote(s.task->GetWork()->GetClassName()) +
                   ", \"band\": " + Num(BandOf(priority)) + ", \"drawPriority\": " + Num(priority) +
                   ", \"remaining\": " + (remaining < 0 ? std::string("null") : Num(remaining));
            if (s.kept >= 0) out += std::string(", \"kept\": ") + Bool(s.kept != 0);
            // A battle takes this same slot, so while one runs it is listed here under its class
            // name and also has its own section, written by AppendBattle.
            if (s.task == adv->environmentTask) out += ", \"environmentKind\": " + Num(adv->environmentKind);
            out += "}";
        }
        if (!first) out += "\n  ";
    }
    out += "],\n  \"soundInstances\": [";
    if (adv) {
        bool first = true;
        for (auto& [index, entry] : adv->soundInstances) {
            // The bank maps names to indexes, so finding the name for an index means going through
            // the whole list. If several names share the index the last one is taken; if there is
            // none the name stays empty.
            std::string name;
            for (const auto& [n, i] : LocalScenarioVariables().Names())
                if (i == index) name = n;
            const LONG* cell = LocalScenarioVariables().GetByIndex(index);
            // The lookup uses what the variable holds now, so an instance whose variable has since
            // been overwritten can still be listed without being held. A variable without a cell
            // counts as 0.
            const bool held = adv->FindSoundInstance(index, cell ? *cell : 0) != nullptr;
            // A wait of 0 ms only asks and does not hold up the frame. WAIT_TIMEOUT means the
            // sound has not signalled its end yet, hence playing.
            const bool playing = entry.sound && entry.sound->Wait(0) == WAIT_TIMEOUT;
            out += first ? "\n    {" : ",\n    {";
            first = false;
            out += "\"variable\": " + Quote(name) + ", \"index\": " + Num(index) + ", \"soundId\": " + Num(entry.soundId) +
                   ", \"held\": " + Bool(held) + ", \"state\": \"" + (playing ? "playing" : "stopped") +
                   "\", \"played\": " + Bool(entry.played != 0) + ", \"volume\": " +
                   (entry.sound ? Num(AttenuationToVolume(entry.sound->GetVolume())) : std::string("null")) + "}";
        }
        if (!first) out += "\n  ";
    }
    out += "]";
}

// The message window and its name window (null outside an adventure or before the window exists).
void AppendWindows(std::string& out, const CScenarioHarness& harness) {
    const AdvPart::CTWork_Adventure* adv = AdventureOf(harness);
    CTWork_AdvWindow* w = adv ? WorkOfTask<CTWork_AdvWindow>(adv->messageWindow) : nullptr;
    // This covers both cases, no adventure and a window task that is missing or of another class;
    // below it w can be used without further tests.
    if (!w) {
        out += "\"windows\": null";
        return;
    }
    out += "\"windows\": {\"message\": {\"open\": " + std::string(Bool(w->IsOpen())) +
           ", \"shown\": " + Bool(w->Flags() & kAdvWindowMessageShown) + ", \"moving\": " + Bool(w->IsMoving()) +
           ", \"opacity\": " + Num(w->MessageRender().GetOpacity()) + ", \"skin\": " + Num(w->SkinIndex()) +
           ", \"x\": " + Num(w->MessagePosition().x) + ", \"y\": " + Num(w->MessagePosition().y) +
           ", \"width\": " + Num(w->MessageSize().cx) + ", \"height\": " + Num(w->MessageSize().cy) +
           "}, \"name\": {\"shown\": " + Bool(w->Flags() & kAdvWindowNameShown) +
           ", \"opacity\": " + Num(w->NameRender().GetOpacity()) + "}}";
}

// The text task's page: its state and each block's lines (text items, broken at the new-line
// codes; the click and wait codes leave no text) with the block's ruby.
void AppendText(std::string& out, const CScenarioHarness& harness) {
    // The position in the table is the task's state number. A state of 5 or more is written as an
    // empty string.
    static const char* const kStates[] = {"idle", "more", "revealing", "atStop", "atEnd"};
    const AdvPart::CTWork_Adventure* adv = AdventureOf(harness);
    TWork_CText5829* t = adv ? WorkOfTask<TWork_CText5829>(adv->textTask) : nullptr;
    if (!t) {
        out += "\"text\": null";
        return;
    }
    out += "\"text\": {\"state\": " + Quote(t->state < 5 ? kStates[t->state] : "") +
           ", \"waiting\": " + Bool(IsText5829Waiting(adv->textTask)) + ", \"blocks\": [";
    bool firstBlock = true;
    for (const auto& b : t->blocks) {
        // Empty places in the block list are skipped and leave no trace, so a position in the
        // output need not be the index of the block in the task.
        if (!b) continue;
        out += firstBlock ? "\n    {" : ",\n    {";
        firstBlock = false;
        out += "\"nameLine\": " + std::string(Bool(b->nameFlag != 0)) + ", \"textId\": " + Num(b->textId) +
               ", \"voiceId\": " + Num(b->voiceId) + ", \"lines\": [";
        std::string line;
        bool firstLine = true;
        // A line is quoted only when it is complete, so text spread over several items comes out
        // as one string. Clearing it afterwards lets the next line start empty.
        const auto flush = [&] {
            out += (firstLine ? "" : ", ") + Quote(line);
            firstLine = false;
            line.clear();
        };
        for (const auto& item : b->items) {
            if (item.kind == k5829TextItem) line += item.text;
            else if (item.kind == k5829ValueItem && item.code == k5829NewLine) flush();
        }
        // Writes the last line, which no new-line code ends. Items "AB", new line, "C" give ["AB",
        // "C"]. Text that ends with a new line gets no extra empty line, and a block without any
        // text still gives one empty line, so the list is not empty.
        if (!line.empty() || firstLine) flush();
        out += "], \"ruby\": [";
        bool firstRuby = true;
        for (const auto& r : b->ruby) {
            out += (firstRuby ? "{" : ", {") + std::string("\"line\": ") + Num(r.line) + ", \"column\": " +
                   Num(r.column) + ", \"base\": " + Num(r.baseCount) + ", \"text\": " + Quote(r.text) + "}";
            firstRuby = false;
        }
        out += "]}";
    }
    out += firstBlock ? "]}" : "\n  ]}";
}

// The current window's text pack: what the text commands set for the window and the last page.
std::string TextPack() {
    // The result is a complete JSON value, either an object or null, which AppendScene puts behind
    // its "textPack" key.
    const CAdvTextInfoPack* p = GetCurrentTextInfoPack();
    if (!p) return "null";
    return "{\"textId\": " + Num(p->TextId()) + ", \"voiceId\": " + Num(p->VoiceId()) +
           ", \"scenario\": " + Quote(p->ScenarioName()) + ", \"skin\": " + Quote(p->SkinName()) +
           ", \"textMode\": " + Num(p->TextMode()) + ", \"revealMode\": " + Num(p->GetMode()) +
           ", \"hasText\": " + Bool(p->HasText()) + ", \"newText\": " + Bool(p->HasNewText()) +
           ", \"nameLine\": " + Bool(p->HasNameLine()) + ", \"speaker\": " + Num(p->SpeakerOverride()) +
           ", \"face\": " + Num(p->FaceOverride()) + ", \"messageX\": " + Num(p->MessagePosition().x) +
           ", \"messageY\": " + Num(p->MessagePosition().y) + ", \"nameX\": " + Num(p->NamePosition().x) +
           ", \"nameY\": " + Num(p->NamePosition().y) + ", \"endLine\": " + Num(p->EndLine()) +
           ", \"endLength\": " + Num(p->EndLength()) + "}";
}

// The choice window while it is up: every entry of the list with its condition, how many are
// shown and which one was chosen (-1 before the decision).
void AppendChoice(std::string& out, const CScenarioHarness& harness) {
    const AdvPart::CTWork_Adventure* adv = AdventureOf(harness);
    CTWork_Dest* dest = adv ? WorkOfTask<CTWork_Dest>(adv->choiceTask) : nullptr;
    CTWork_Scenario* work = harness.Work();
    // The entries do not come from the window but from the object the interpreter is waiting on.
    // Both are needed: while the interpreter waits on something else, or no window is up, the
    // choice is null.
    const auto* values = work ? dynamic_cast<const CVeskDest_Values*>(work->GetWaitObject()) : nullptr;
    if (!dest || !values) {
        out += "\"choice\": null";
        return;
    }
    out += "\"choice\": {\"entries\": [";
    // The second limit keeps the index inside the array of choices, whatever choiceCount says.
    for (DWORD i = 0; i < values->choiceCount && i < kMaxChoices; ++i)
        out += std::string(i ? ", " : "") + "{\"text\": " + Quote(values->choices[i].text) +
               ", \"condition\": " + Num(values->choices[i].condition) + "}";
    out += "], \"shown\": " + Num(dest->GetShownCount()) + ", \"chosen\": " + Num(dest->GetChosen()) + "}";
}

// The slot files of the save folder (none without one), with the title and play time of each, and
// the auto-save ring from the newest.
void AppendSlots(std::string& out) {
    out += "\"slots\": [";
    bool first = true;
    // Slots are numbered from 1, and kSlotExtras itself is still included.
    for (DWORD n = 1; n <= kSlotExtras; ++n) {
        char path[MAX_PATH];
        SLocalSaveHeader h;
        // SaveSlot_Exists answers with file attributes and not with a yes or no, so a missing file
        // is INVALID_FILE_ATTRIBUTES and not 0. The path is needed for reading the summary below.
        if (SaveSlot_Exists(n) == INVALID_FILE_ATTRIBUTES || !SaveSlot_FormatPath(path, sizeof path, n)) continue;
        // A slot whose file exists but whose summary cannot be read is still listed, with a null
        // title and play time 0. The header is not initialised, so it may be looked at only when
        // the read succeeded.
        const bool read = SUCCEEDED(LocalSave_ReadSummaryFile(path, &h, nullptr, nullptr));
        out += std::string(first ? "\n    " : ",\n    ") + "{\"slot\": " + Num(n) +
               ", \"title\": " + (read ? Quote(h.title) : "null") + ", \"playTime\": " + Num(read ? h.playTime : 0) + "}";
        first = false;
    }
    // Ends the slot list and starts the second list of this section in one go; the line break
    // before the bracket is written only when there were slots.
    out += first ? "], \"autoSaves\": [" : "\n  ], \"autoSaves\": [";
    for (DWORD i = 0; i < AutoSave_Count(); ++i) {
        SAutoSaveEntry e;
        AutoSave_GetEntry(i, &e);
        out += std::string(i ? ", " : "") + "{\"slot\": " + Num(e.slot) + ", \"situation\": " + Num(e.situation) +
               ", \"ordinal\": " + Num(e.ordinal) + "}";
    }
    out += "]";
}

void AppendScene(std::string& out) {
    out += "\"scene\": {\"name\": " + Quote(LocalSceneParam_GetName()) +
           ", \"textWindow\": " + Num(LocalSceneParam_GetTextWindow()) +
           ", \"bustupFlags\": " + Num(LocalSceneParam_GetBustupFlags()) +
           ", \"fontScale\": " + Num(LocalSceneParam_GetFontScale()) +
           ", \"fontColor\": " + Num(LocalSceneParam_GetFontColor()) +
           ", \"fontSubColor\": " + Num(LocalSceneParam_GetFontSubColor()) +
           ", \"fontSubColor2\": " + Num(LocalSceneParam_GetFontSubColor2()) + ", \"textPack\": " + TextPack() + "}";
}

void AppendPosition(std::string& out, const CScenarioHarness& harness) {
    CTWork_Scenario* work = harness.Work();
    if (!work) {
        out += "\"position\": null";
        return;
    }
    // A wait object takes precedence over the countdown callback. The string stays empty when the
    // interpreter has neither, for example while it runs commands freely.
    std::string wait;
    if (work->GetWaitObject()) wait = work->GetWaitObject()->GetClassName();
    else if (work->GetCommandCallback() == WaitCountdownCallback) wait = "countdown";
    out += "\"position\": {\"file\": " + Quote(work->GetFileName()) + ", \"offset\": " +
           Num(work->Reader().GetOffset()) + ", \"opcode\": " + Num(work->Reader().GetOpcode()) +
           ", \"callDepth\": " + Num(LocalSceneParam_HasCalls()) +
           ", \"waitsOn\": " + Quote(wait) + "}";
}

// The battle while it holds the adventure's effect slot (else null): its result word, lives and time.
void AppendBattle(std::string& out, const CScenarioHarness& harness) {
    // There is no slot just for battles: the class of the work in the environment slot tells
    // whether a battle or an ordinary environment effect is running.
    const AdvPart::CTWork_Adventure* adv = AdventureOf(harness);
    const TWork_CBattle5829* b = adv ? WorkOfTask<TWork_CBattle5829>(adv->environmentTask) : nullptr;
    if (!b) {
        out += "\"battle\": null";
        return;
    }
    // The result lies behind a pointer, which is followed only when it is set. The two flags are
    // separate bits of stateFlags, the lowest and the highest, so 0x80000001 gives true for both
    // "finished" and "done".
    out += "\"battle\": {\"result\": " + Num(b->result ? *b->result : -1) + ", \"lives\": " + Num(b->livesLeft) +
           ", \"livesAtStart\": " + Num(b->livesAtStart) + ", \"timeLeft\": " + Num(b->timeLeft) +
           ", \"timeStep\": " + Num(b->timeStep) + ", \"hitPoints\": " + Num(b->hitPoints) +
           ", \"finished\": " + Bool(b->stateFlags & 1) + ", \"done\": " + Bool(b->stateFlags & 0x80000000u) + "}";
}

}  // namespace

// The sections write neither a leading nor a trailing comma; the separators are put in here, so a
// new section needs its own between its neighbours. AppendEffects and AppendSlots each write two
// keys. The frame number is only printed, and no frame is run by the dump.
std::string DumpState(const CScenarioHarness& harness, int frame) {
    std::string out = "{\n  \"frame\": " + Num(frame) + ",\n  ";
    AppendPosition(out, harness);
    out += ",\n  ";
    AppendVariables(out);
    out += ",\n  ";
    AppendObjects(out);
    out += ",\n  ";
    AppendSounds(out);
    out += ",\n  ";
    AppendTransitions(out, harness);
    out += ",\n  ";
    AppendEffects(out, harness);
    out += ",\n  ";
    AppendWindows(out, harness);
    out += ",\n  ";
    AppendText(out, harness);
    out += ",\n  ";
    AppendScene(out);
    out += ",\n  ";
    AppendChoice(out, harness);
    out += ",\n  ";
    AppendBattle(out, harness);
    out += ",\n  ";
    AppendSlots(out);
    out += "\n}\n";
    return out;
}
