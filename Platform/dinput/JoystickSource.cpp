/*
 * Keeps each controller's state behind its own mutex and passes changes on to the devices
 * listening to it. Change and LoseInput work in the same two steps: under the source's lock they
 * update the state and take strong references to the listeners, then they call those listeners
 * with the lock released, so a listener may call back into the source. A separate registry, with
 * its own lock, holds the process-wide list that enumeration and GUID lookup use. Virtual
 * joysticks are built on the same path and join the registry once their state is set up.
 */
#include "Platform/dinput/JoystickSource.h"
#include "Platform/dinput/VirtualJoystick.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace tqdi {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Source>> sources;
};

// Never destroyed: devices released by other objects' destructors at exit still reach it.
Registry& TheRegistry() {
    static Registry& r = *new Registry;
    return r;
}

std::atomic<bool> g_hostEnabled{true};

DWORD NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so the time wraps to 0 after about 49.7 days.
    return static_cast<DWORD>(static_cast<unsigned long long>(ts.tv_sec) * 1000u + static_cast<unsigned long long>(ts.tv_nsec) / 1000000u);
}

// The tag is eight characters plus the terminating zero, and only the eight are copied into Data4.
GUID MakeGuid(DWORD data1, const char (&tag)[9]) {
    GUID g{data1, 0x7430, 0x4449, {}};
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(tag[i]);
    return g;
}

}  // namespace

GUID Source::InstanceGuid() const { return MakeGuid(serial_, "tqdiinst"); }
// Two sources with the same productId share this GUID, while their serials keep the instance GUIDs
// apart.
GUID Source::ProductGuid() const { return MakeGuid(shape_.productId, "tqdiprod"); }

bool Source::Attached() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

RawState Source::State() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void Source::AddListener(const std::shared_ptr<SourceListener>& listener) {
    std::lock_guard lock(mutex_);
    // Listeners are held weakly, so entries of destroyed devices are swept out whenever a new one
    // joins.
    std::erase_if(listeners_, [](const auto& w) { return w.expired(); });
    listeners_.push_back(listener);
}

// The caller must hold mutex_. The strong references keep each listener alive through the calls
// made after unlocking.
std::vector<std::shared_ptr<SourceListener>> Source::LiveListeners() {
    std::vector<std::shared_ptr<SourceListener>> live;
    for (auto& w : listeners_)
        if (auto l = w.lock()) live.push_back(std::move(l));
    return live;
}

void Source::Change(ObjectKind kind, int index, LONG raw) {
    std::vector<std::shared_ptr<SourceListener>> live;
    {
        std::lock_guard lock(mutex_);
        LONG* slot = nullptr;
        LONG povValue = 0;
        switch (kind) {
            case ObjectKind::Axis:
                if (index < 0 || index >= kAxisSlots || !(shape_.axisMask & (1u << index))) return;
                raw = std::clamp(raw, shape_.rawMin, shape_.rawMax);
                slot = &state_.axes[index];
                break;
            case ObjectKind::Pov:
                if (index < 0 || index >= shape_.povCount) return;
                // 36000 wraps to 0. The centred value must skip the modulo, which would turn it
                // into the direction 23295.
                if (static_cast<DWORD>(raw) != kPovCentred) raw = static_cast<LONG>(static_cast<DWORD>(raw) % 36000u);
                // The copy serves only the comparison below, since hats and buttons are not stored
                // as LONG; the new value is written by kind.
                povValue = static_cast<LONG>(state_.povs[index]);
                slot = &povValue;
                break;
            case ObjectKind::Button:
                if (index < 0 || index >= shape_.buttonCount) return;
                raw = raw ? 0x80 : 0;
                povValue = state_.buttons[index];
                slot = &povValue;
                break;
        }
        if (*slot == raw) return;
        if (kind == ObjectKind::Axis) *slot = raw;
        else if (kind == ObjectKind::Pov) state_.povs[index] = static_cast<DWORD>(raw);
        else state_.buttons[index] = static_cast<BYTE>(raw);
        // A detached source still records the change but tells no one.
        if (!attached_) return;
        live = LiveListeners();
    }
    DWORD t = NowMs();
    for (auto& l : live) l->OnChange(kind, index, raw, t);
}

void Source::LoseInput(bool detach) {
    std::vector<std::shared_ptr<SourceListener>> live;
    {
        std::lock_guard lock(mutex_);
        if (detach) attached_ = false;
        live = LiveListeners();
    }
    for (auto& l : live) l->OnLost();
}

void Source::QueueResults(Call call, std::initializer_list<HRESULT> results) {
    std::lock_guard lock(mutex_);
    auto& q = call == Call::Acquire ? acquireScript_ : pollScript_;
    q.insert(q.end(), results.begin(), results.end());
}

bool Source::TakeResult(Call call, HRESULT* result) {
    std::lock_guard lock(mutex_);
    auto& q = call == Call::Acquire ? acquireScript_ : pollScript_;
    // An empty queue leaves *result untouched, and false tells the caller that nothing was
    // scripted.
    if (q.empty()) return false;
    *result = q.front();
    q.pop_front();
    return true;
}

void RegisterSource(const std::shared_ptr<Source>& source) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.sources.push_back(source);
}

void UnregisterSource(const Source* source) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.sources, [source](const auto& s) { return s.get() == source; });
}

std::vector<std::shared_ptr<Source>> ListSources() {
    // This must run before the registry lock is taken, because it registers new sources under that
    // same non-recursive mutex.
    if (g_hostEnabled) RefreshHostSources();
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.sources;
}

std::shared_ptr<Source> FindSource(const GUID& instance) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (auto& s : r.sources)
        if (s->InstanceGuid() == instance) return s;
    return nullptr;
}

DWORD NextSerial() {
    static std::atomic<DWORD> serial{1};
    return serial++;
}

void SetHostDevicesEnabled(bool enabled) {
    g_hostEnabled = enabled;
    // Enabling opens nothing by itself; the next ListSources does.
    if (!enabled) ReleaseHostSources();
}

namespace {
SourceShape VirtualShape(const VirtualJoystickSpec& spec) {
    SourceShape shape;
    shape.instanceName = spec.name;
    shape.productName = spec.name;
    shape.devType = 0x0114;
    shape.axisMask = spec.axisMask & 0xFF;
    shape.povCount = std::clamp(spec.povCount, 0, kPovSlots);
    shape.buttonCount = std::clamp(spec.buttonCount, 0, kButtonSlots);
    shape.rawMin = spec.rawMin;
    // An empty or reversed range is widened to one step: 10 to 10 becomes 10 to 11.
    shape.rawMax = spec.rawMax > spec.rawMin ? spec.rawMax : spec.rawMin + 1;
    return shape;
}
}  // namespace

VirtualJoystick::VirtualJoystick(const VirtualJoystickSpec& spec)
    : source_(std::make_shared<Source>(NextSerial(), VirtualShape(spec))) {
    // Centre the axes of a range that does not hold 0.
    if (spec.rawMin > 0 || spec.rawMax < 0)
        for (int i = 0; i < kAxisSlots; ++i) source_->Change(ObjectKind::Axis, i, spec.rawMin);
    RegisterSource(source_);
}

VirtualJoystick::~VirtualJoystick() {
    // Leaving the list first keeps new lookups from finding the source while its devices are being
    // told.
    UnregisterSource(source_.get());
    source_->LoseInput(true);
}

}  // namespace tqdi
