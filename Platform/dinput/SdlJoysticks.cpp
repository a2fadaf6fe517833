// Host controllers through SDL2. A device SDL knows as a game controller reads in the common
// pad layout (left stick X/Y, right stick Rx/Ry, triggers Z/Rz, d-pad on hat 0); any other
// joystick reads as it is (axes in order, then hats and buttons). Changes arrive through an
// event watch, so presses between two reads still reach the event buffers.
#include <dinput.h>

#include "Platform/dinput/JoystickSource.h"
#include "Platform/win32/WinSystem.h"
#include "Platform/win32/WinText.h"

#include <SDL.h>

#include <map>

namespace tqdi {
namespace {

// Wraps one open SDL device. A game controller has both handles set; a plain joystick has a null
// controller_, and that is how the rest of the code tells them apart.
class SdlSource final : public Source {
public:
    SdlSource(DWORD serial, SourceShape shape, SDL_Joystick* joystick, SDL_GameController* controller)
        : Source(serial, std::move(shape)), joystick_(joystick), controller_(controller) {}
    ~SdlSource() override {
        // After SDL has shut its joysticks down (at exit) the handles are gone already.
        if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
        // The joystick handle of a controller belongs to the controller, so closing both would
        // release it twice.
        if (controller_) SDL_GameControllerClose(controller_);
        else if (joystick_) SDL_JoystickClose(joystick_);
    }
    // SDL polls its open joysticks here, and the events this raises go through EventWatch, which
    // updates the sources.
    void Refresh() override { SDL_JoystickUpdate(); }
    bool IsController() const { return controller_ != nullptr; }
    SDL_Joystick* Joystick() const { return joystick_; }
    SDL_GameController* Controller() const { return controller_; }

private:
    SDL_Joystick* joystick_;
    SDL_GameController* controller_;
};

// The mutex guards all the other fields. It must not be held while calling into SDL functions that
// take SDL's locks, because EventWatch takes it from inside them.
struct Host {
    std::mutex mutex;
    bool started = false;
    // Once set this stays set, so a failed SDL start is not tried again.
    bool failed = false;
    // Keyed by instance id, which stays with a device while it is connected; SDL's device indexes
    // shift as others come and go.
    std::map<SDL_JoystickID, std::shared_ptr<SdlSource>> sources;
    // Unplugged sources wait here with their handles open until the next refresh or release.
    std::vector<std::shared_ptr<SdlSource>> removed;
};

Host& TheHost() {
    static Host& h = *new Host;  // never destroyed, like the registry
    return h;
}

// Returns a strong reference, so the source outlives a removal on another thread while the caller
// uses it.
std::shared_ptr<SdlSource> SourceOf(SDL_JoystickID id) {
    Host& h = TheHost();
    std::lock_guard lock(h.mutex);
    auto it = h.sources.find(id);
    return it == h.sources.end() ? nullptr : it->second;
}

// Directions are hundredths of a degree, clockwise from up. Anything else, including opposite
// directions pressed together, counts as centred.
DWORD HatToHundredths(Uint8 hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return kPovCentred;
    }
}

// Controller axis -> axis slot (X, Y, Rx, Ry, Z, Rz).
int ControllerAxisSlot(int axis) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: return 0;
        case SDL_CONTROLLER_AXIS_LEFTY: return 1;
        case SDL_CONTROLLER_AXIS_RIGHTX: return 3;
        case SDL_CONTROLLER_AXIS_RIGHTY: return 4;
        // SDL triggers rest at 0 and run to 32767, so in the default range of -32768 to 32767 a
        // released trigger reads near the middle.
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return 2;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return 5;
        default: return -1;
    }
}

// Controller buttons in the usual pad order; the d-pad is hat 0.
int ControllerButtonIndex(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return 0;
        case SDL_CONTROLLER_BUTTON_B: return 1;
        case SDL_CONTROLLER_BUTTON_X: return 2;
        case SDL_CONTROLLER_BUTTON_Y: return 3;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 4;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 5;
        case SDL_CONTROLLER_BUTTON_BACK: return 6;
        case SDL_CONTROLLER_BUTTON_START: return 7;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 8;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 9;
        case SDL_CONTROLLER_BUTTON_GUIDE: return 10;
        // The d-pad and any extra buttons end up here, and callers skip a negative index.
        default: return -1;
    }
}

bool IsDpad(int button) {
    return button == SDL_CONTROLLER_BUTTON_DPAD_UP || button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ||
           button == SDL_CONTROLLER_BUTTON_DPAD_LEFT || button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
}

// A d-pad event names only one button, so the hat direction is rebuilt from the current state of
// all four.
DWORD DpadHundredths(SDL_GameController* c) {
    bool up = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
    bool down = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    bool left = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    bool right = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    // The SDL hat values are bits: up (1) and right (2) together give 3, which is SDL_HAT_RIGHTUP
    // and becomes 4500.
    Uint8 hat = static_cast<Uint8>((up ? SDL_HAT_UP : 0) | (down ? SDL_HAT_DOWN : 0) | (left ? SDL_HAT_LEFT : 0) |
                                   (right ? SDL_HAT_RIGHT : 0));
    return HatToHundredths(hat);
}

// Events report only changes, so a newly opened device needs its starting values read once. This
// happens before the source is registered, when it has no listeners yet.
void ReadWholeState(SdlSource& s) {
    if (SDL_GameController* c = s.Controller()) {
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
            if (int slot = ControllerAxisSlot(a); slot >= 0)
                s.Change(ObjectKind::Axis, slot, SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(a)));
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            if (int idx = ControllerButtonIndex(b); idx >= 0)
                s.Change(ObjectKind::Button, idx, SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) ? 0x80 : 0);
        s.Change(ObjectKind::Pov, 0, static_cast<LONG>(DpadHundredths(c)));
        return;
    }
    SDL_Joystick* j = s.Joystick();
    // Inputs beyond the fixed slots are ignored. SDL returns a negative count on failure, and then
    // the loop does not run.
    for (int a = 0; a < std::min(SDL_JoystickNumAxes(j), kAxisSlots); ++a)
        s.Change(ObjectKind::Axis, a, SDL_JoystickGetAxis(j, a));
    for (int h = 0; h < std::min(SDL_JoystickNumHats(j), kPovSlots); ++h)
        s.Change(ObjectKind::Pov, h, static_cast<LONG>(HatToHundredths(SDL_JoystickGetHat(j, h))));
    for (int b = 0; b < std::min(SDL_JoystickNumButtons(j), kButtonSlots); ++b)
        s.Change(ObjectKind::Button, b, SDL_JoystickGetButton(j, b) ? 0x80 : 0);
}

// SDL calls this on whichever thread adds the event, possibly with its own locks held. It
// therefore holds the host mutex only for short lookups and map changes.
int EventWatch(void*, SDL_Event* e) {
    switch (e->type) {
        // SDL reports a game controller's input as joystick events and again as controller events.
        // The IsController checks let each source take only one of the two, so raw numbering never
        // mixes with the pad layout.
        case SDL_JOYAXISMOTION:
            if (auto s = SourceOf(e->jaxis.which); s && !s->IsController())
                s->Change(ObjectKind::Axis, e->jaxis.axis, e->jaxis.value);
            break;
        case SDL_JOYHATMOTION:
            if (auto s = SourceOf(e->jhat.which); s && !s->IsController())
                s->Change(ObjectKind::Pov, e->jhat.hat, static_cast<LONG>(HatToHundredths(e->jhat.value)));
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (auto s = SourceOf(e->jbutton.which); s && !s->IsController())
                s->Change(ObjectKind::Button, e->jbutton.button, e->jbutton.state ? 0x80 : 0);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (auto s = SourceOf(e->caxis.which); s && s->IsController())
                if (int slot = ControllerAxisSlot(e->caxis.axis); slot >= 0)
                    s->Change(ObjectKind::Axis, slot, e->caxis.value);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (auto s = SourceOf(e->cbutton.which); s && s->IsController()) {
                if (IsDpad(e->cbutton.button))
                    s->Change(ObjectKind::Pov, 0, static_cast<LONG>(DpadHundredths(s->Controller())));
                else if (int idx = ControllerButtonIndex(e->cbutton.button); idx >= 0)
                    s->Change(ObjectKind::Button, idx, e->cbutton.state ? 0x80 : 0);
            }
            break;
        // The map changes under the host mutex, but unregistering and notifying wait until it is
        // released, because they take other locks and call into devices.
        case SDL_JOYDEVICEREMOVED: {
            Host& h = TheHost();
            std::shared_ptr<SdlSource> gone;
            {
                std::lock_guard lock(h.mutex);
                auto it = h.sources.find(e->jdevice.which);
                // The source may be gone already, for instance when ReleaseHostSources has emptied
                // the map.
                if (it == h.sources.end()) break;
                gone = it->second;
                h.sources.erase(it);
                h.removed.push_back(gone);  // closed later, outside SDL's event delivery
            }
            UnregisterSource(gone.get());
            gone->LoseInput(true);
            break;
        }
        default: break;
    }
    // SDL ignores the result of an event watch.
    return 1;
}

// Takes SDL's device index, not the instance id. If the controller cannot be opened, the same
// device is tried as a plain joystick; null means that neither worked.
std::shared_ptr<SdlSource> OpenDevice(int index) {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
    SourceShape shape;
    if (SDL_IsGameController(index) && (controller = SDL_GameControllerOpen(index))) {
        joystick = SDL_GameControllerGetJoystick(controller);
        shape.devType = 0x0200 | DI8DEVTYPE_GAMEPAD;
        // Bits 0 to 5 are the six slots that ControllerAxisSlot can return; the two sliders stay
        // absent.
        shape.axisMask = 0x3F;
        shape.povCount = 1;
        // Matches the indexes 0 to 10 that ControllerButtonIndex gives.
        shape.buttonCount = 11;
        const char* name = SDL_GameControllerName(controller);
        shape.productName = tqwin::Utf8ToCp932(name ? name : "Game Controller");
    } else if ((joystick = SDL_JoystickOpen(index))) {
        shape.devType = 0x0100 | DI8DEVTYPE_JOYSTICK;
        int axes = std::min(SDL_JoystickNumAxes(joystick), kAxisSlots);
        // Three axes give (1 << 3) - 1 = 7, so slots 0 to 2 are present.
        shape.axisMask = axes > 0 ? (1u << axes) - 1 : 0;
        shape.povCount = std::clamp(SDL_JoystickNumHats(joystick), 0, kPovSlots);
        shape.buttonCount = std::clamp(SDL_JoystickNumButtons(joystick), 0, kButtonSlots);
        const char* name = SDL_JoystickName(joystick);
        shape.productName = tqwin::Utf8ToCp932(name ? name : "Joystick");
    } else {
        return nullptr;
    }
    shape.instanceName = shape.productName;
    // The product number fills the high 16 bits and the vendor the low 16: product 0x0002 of
    // vendor 0x0001 gives 0x00020001.
    shape.productId = (static_cast<DWORD>(SDL_JoystickGetProduct(joystick)) << 16) | SDL_JoystickGetVendor(joystick);
    // Each opening takes a new serial, so a controller that is plugged in again gets a new
    // instance GUID.
    auto source = std::make_shared<SdlSource>(NextSerial(), std::move(shape), joystick, controller);
    ReadWholeState(*source);
    return source;
}

}  // namespace

// Starts SDL on the first call, closes what was unplugged since the last one and opens what is
// new. ListSources runs it before every host enumeration.
void RefreshHostSources() {
    Host& h = TheHost();
    std::vector<std::shared_ptr<SdlSource>> added;
    std::vector<std::shared_ptr<SdlSource>> closing;
    bool start = false;
    {
        std::lock_guard lock(h.mutex);
        if (h.failed) return;
        start = !h.started;
        h.started = true;  // one caller starts the host side
        // Swapped out so that the handles are closed after the host mutex is released.
        closing.swap(h.removed);
    }
    if (start) {
        // SDL's own locks are taken outside ours: its event watch takes ours from inside them.
        tqwin::WaitForHostStart();  // SDL's subsystems start one at a time
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        bool ok = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
        if (!ok) {
            std::lock_guard lock(h.mutex);
            h.failed = true;
            // Cleared so that ReleaseHostSources does not shut down what never started.
            h.started = false;
            return;
        }
        SDL_AddEventWatch(EventWatch, nullptr);
    }
    // Only drops this list's references; a source that a device still holds closes its handle
    // later.
    closing.clear();
    // Lets SDL notice arrivals and removals before the devices are counted.
    SDL_JoystickUpdate();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // A negative id means the index is no longer valid, and a known id is already open.
        if (id < 0 || SourceOf(id)) continue;
        if (auto s = OpenDevice(i)) {
            std::lock_guard lock(h.mutex);
            h.sources[id] = s;
            added.push_back(s);
        }
    }
    // Registered in SDL's index order, with the host mutex free.
    for (auto& s : added) RegisterSource(s);
}

void ReleaseHostSources() {
    Host& h = TheHost();
    std::map<SDL_JoystickID, std::shared_ptr<SdlSource>> sources;
    {
        std::lock_guard lock(h.mutex);
        if (!h.started) return;
        sources.swap(h.sources);
        h.removed.clear();
        // A later refresh can then start the host side again.
        h.started = false;
    }
    // Stopped before the sources are torn down, so no further events are delivered to them.
    SDL_DelEventWatch(EventWatch, nullptr);
    for (auto& [id, s] : sources) {
        UnregisterSource(s.get());
        s->LoseInput(true);
    }
    // Must come before SDL quits, since the destructor closes its handle only while the joystick
    // subsystem is running.
    sources.clear();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

}  // namespace tqdi
