/*
 * Replays a scripted sequence of input for the scenario runner. Parsing sorts the script into
 * labels and timed events, each event tied to the labels read before it. Once per frame the events
 * in force are turned into latched input, a keyboard state, a pointer position and wheel notches.
 * Choices and saves are not input: the caller asks for them, and reports back when a choice is
 * taken or a label is reached, which moves the script on.
 */
#include "tools/scenario-runner/RunnerInput.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sstream>

#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SystemOption/KeyAssignInfo.h"
#include "Lib/app/AppGlobals.h"

namespace {

// Kept outside the class because the wheel source is handed over as a plain function pointer,
// which carries no object.
LONG g_wheel = 0;
LONG WheelNotches() { return g_wheel; }

// Virtual keys by name: letters and digits stand for themselves.
UINT KeyByName(std::string name) {
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Virtual key codes of letters and digits equal their upper-case ASCII codes.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return static_cast<UINT>(name[0]);
    if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        const int n = std::atoi(name.c_str() + 1);
        // "F5" gives VK_F1 + 4. A number outside 1 to 12 falls through to the table, matches
        // nothing there and ends as 0.
        if (n >= 1 && n <= 12) return static_cast<UINT>(VK_F1 + n - 1);
    }
    static const struct {
        const char* name;
        UINT key;
    } kNames[] = {
        {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},   {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE},
        {"SPACE", VK_SPACE},   {"BACK", VK_BACK},      {"TAB", VK_TAB},       {"SHIFT", VK_SHIFT},
        {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL}, {"UP", VK_UP},         {"DOWN", VK_DOWN},
        {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},    {"PRIOR", VK_PRIOR},   {"PAGEUP", VK_PRIOR},
        {"NEXT", VK_NEXT},     {"PAGEDOWN", VK_NEXT},  {"APPS", VK_APPS},     {"LBUTTON", VK_LBUTTON},
        {"RBUTTON", VK_RBUTTON}, {"MBUTTON", VK_MBUTTON},
    };
    for (const auto& k : kNames)
        if (name == k.name) return k.key;
    // Zero means an unknown name; Parse refuses the line for it.
    return 0;
}

// The pointer at game point (x, y) of the 800 x 600 client area, as the window system sees it.
void PlacePointer(LONG x, LONG y) {
    POINT p{x, y};
    // Without a main window the point is used as a screen position.
    if (g_MainWindow) ClientToScreen(g_MainWindow, &p);
    SetCursorPos(p.x, p.y);
}

// Mouse buttons are latched through their window message, other keys by key code.
void Press(CInputPlus& input, UINT key) {
    switch (key) {
        case VK_LBUTTON: input.LatchMouseButton(WM_LBUTTONDOWN); break;
        case VK_RBUTTON: input.LatchMouseButton(WM_RBUTTONDOWN); break;
        case VK_MBUTTON: input.LatchMouseButton(WM_MBUTTONDOWN); break;
        default: input.LatchKey(key); break;
    }
}

}  // namespace

CRunnerInput::CRunnerInput() : m_input(MainInput()) {
    CKeyAssignInfo keys;
    ResetKeyAssignment(&keys);
    m_input.SetRepeat(400, 33);
    // Both input objects get the same default assignment, so a key means the same in either.
    ApplyKeyAssignment(&m_input, &keys);
    ApplyKeyAssignment(&MainInput(), &keys);
    SetScenarioFrameSources(nullptr, &m_input, &WheelNotches);
}

// Clears the sources set by the constructor, which would otherwise keep pointing at the destroyed
// m_input.
CRunnerInput::~CRunnerInput() { SetScenarioFrameSources(nullptr, nullptr, nullptr); }

// Stops at the first bad line and reports its number and text, with any comment already cut off.
// Labels and events from earlier lines stay stored. Blank lines count towards the number but are
// skipped.
bool CRunnerInput::Parse(std::string_view script, std::string* error) {
    std::istringstream lines{std::string(script)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string head, what, name, extra;
        if (!(words >> head)) continue;
        if (head == "label") {
            // "label NAME [in FILE]", the file as the scenario names it ("effects" or "\"effects\"").
            SLabel label;
            bool ok = static_cast<bool>(words >> label.name);
            if (ok && words >> what) {
                ok = what == "in" && static_cast<bool>(words >> label.file);
                if (label.file.size() >= 2 && label.file.front() == '"' && label.file.back() == '"')
                    label.file = label.file.substr(1, label.file.size() - 2);
                ok = ok && !label.file.empty();
            }
            // A surplus word makes the line invalid rather than being ignored; events are held to
            // the same rule below.
            if (ok && !(words >> extra)) {
                m_labels.push_back(label);
                continue;
            }
        } else {
            SEvent e;
            // The count of labels read so far: events above the first label get 0, those after the
            // second get 2.
            e.section = static_cast<int>(m_labels.size());
            const auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), e.frame);
            // The whole word must be a number of at least 1, so "12x" is refused although
            // from_chars reads 12 from it.
            bool ok = ec == std::errc() && end == head.data() + head.size() && e.frame >= 1 && words >> what;
            if (!ok) {
            } else if (what == "click" || what == "move") {
                e.kind = what == "click" ? SEvent::kClick : SEvent::kMove;
                // Coordinates stay below 0x8000 because MAKELPARAM packs them into 16-bit halves,
                // where larger values would read as negative.
                ok = static_cast<bool>(words >> e.x >> e.y) && e.x >= 0 && e.y >= 0 && e.x < 0x8000 && e.y < 0x8000;
            } else if (what == "key" || what == "hold") {
                ok = static_cast<bool>(words >> name) && (e.key = KeyByName(name)) != 0;
                if (what == "hold") ok = ok && static_cast<bool>(words >> e.frames) && e.frames >= 1;
            } else if (what == "wheel") {
                e.kind = SEvent::kWheel;
                ok = static_cast<bool>(words >> e.notches);
            } else if (what == "choose" || what == "save") {
                e.kind = what == "choose" ? SEvent::kChoose : SEvent::kSave;
                // Values start at 1, which leaves 0 free to mean "nothing due" in ChoiceDue and
                // SaveAt.
                ok = static_cast<bool>(words >> e.value) && e.value >= 1;
            } else {
                ok = false;
            }
            if (ok && !(words >> extra)) {
                m_events.push_back(e);
                continue;
            }
        }
        *error = "line " + std::to_string(number) + ": " + line;
        return false;
    }
    return true;
}

// Wheel and key table start from zero each frame, so a key counts as down just while an event
// covers the frame; no release event is needed.
void CRunnerInput::BeginFrame(int frame, DWORD elapsedMs) {
    g_wheel = 0;
    BYTE keys[256] = {};
    for (const SEvent& e : m_events) {
        // An event covers e.frames frames from its first: a hold of 3 starting at frame 10 acts in
        // 10, 11 and 12.
        if (!Current(e) || frame < FrameOf(e) || frame >= FrameOf(e) + e.frames) continue;
        switch (e.kind) {
            case SEvent::kClick:
                keys[VK_LBUTTON] = 0x80;
                m_input.LatchMouseButton(WM_LBUTTONDOWN);
                // A click also needs its position set, so it goes on into the move case.
                [[fallthrough]];
            case SEvent::kMove:
                m_input.SetCursorPosition(MAKELPARAM(e.x, e.y));
                PlacePointer(e.x, e.y);
                break;
            case SEvent::kKey:
                keys[e.key] = 0x80;
                Press(m_input, e.key);
                break;
            // Several wheel events in the same frame add up.
            case SEvent::kWheel: g_wheel += e.notches; break;
            case SEvent::kChoose:
            case SEvent::kSave: break;
        }
    }
    // The table is passed on once, after all events are merged, so keys held together appear
    // together.
    SetKeyboardState(keys);
    m_input.UpdateKeys(false, false, elapsedMs);
}

// An unreached label counts as work to come. Otherwise an event counts until its last frame,
// FrameOf + frames - 1, and a choice counts until it is taken, even when its frame has passed.
bool CRunnerInput::HasEventsAfter(int frame) const {
    if (m_reachedAt.size() < m_labels.size()) return true;
    for (const SEvent& e : m_events)
        if (Current(e) && (FrameOf(e) + e.frames - 1 > frame || (e.kind == SEvent::kChoose && !e.done))) return true;
    return false;
}

// Looks no further than the first open choice of the current section: if that one is not due yet
// the answer is 0. A due choice is returned on each call until ChoiceTaken.
int CRunnerInput::ChoiceDue(int frame) const {
    for (const SEvent& e : m_events)
        if (Current(e) && e.kind == SEvent::kChoose && !e.done) return FrameOf(e) <= frame ? e.value : 0;
    return 0;
}

// Marks the same event that ChoiceDue finds, the first open one, so the next choice comes up
// afterwards.
void CRunnerInput::ChoiceTaken() {
    for (SEvent& e : m_events)
        if (Current(e) && e.kind == SEvent::kChoose && !e.done) {
            e.done = true;
            return;
        }
}

// Matches the exact frame and keeps no mark, so a frame the caller does not ask about loses its
// save.
int CRunnerInput::SaveAt(int frame) const {
    for (const SEvent& e : m_events)
        if (Current(e) && e.kind == SEvent::kSave && FrameOf(e) == frame) return e.value;
    return 0;
}

const std::string* CRunnerInput::AwaitedLabel() const {
    // Labels are reached in script order, so the number already reached is the index of the next.
    // The pointer leads into m_labels; null means none is left.
    return m_reachedAt.size() < m_labels.size() ? &m_labels[m_reachedAt.size()].name : nullptr;
}

const std::string& CRunnerInput::AwaitedFile() const {
    // A static string, so the returned reference stays valid when no label is awaited. Empty also
    // stands for a label given without a file.
    static const std::string none;
    return m_reachedAt.size() < m_labels.size() ? m_labels[m_reachedAt.size()].file : none;
}

void CRunnerInput::LabelReached(int frame) {
    // Storing the frame is what advances the script to the next label; calls after the last label
    // change nothing.
    if (m_reachedAt.size() < m_labels.size()) m_reachedAt.push_back(frame);
}
