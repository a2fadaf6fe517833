/*
 * Runs a looping list of commands on an owner, one at a time. Begin picks the current command's
 * function from the table, Step calls it, and Next moves on. Run ties them together, so that time
 * a finished command leaves in m_carry is spent by its successor within the same call. The handler
 * and owner are both set only while a command is active.
 */
#include "Game/tashenUtility/ScriptChannel.h"

#include "Game/tashenUtility/SceneDataCursor.h"
#include "Game/tashenUtility/SceneFileFormat.h"

namespace {

// A command number beyond its table: passes the whole step on and takes no time.
int SkipUnknown(void*, float step, CScriptChannel& channel) {
    channel.SetCarry(step);
    return kCommandFinished;
}

}  // namespace

void CScriptChannel::SetCommands(std::vector<SSceneCommand> commands) {
    m_commands = std::move(commands);
    m_index = 0;
    m_handler = nullptr;
    m_owner = nullptr;
}

void CScriptChannel::Begin(void* owner, SceneCommandTable table) {
    const DWORD number = m_commands[m_index].number;
    m_handler = number < table.size() ? table[number].func : SkipUnknown;
    m_owner = owner;
}

int CScriptChannel::Start(void* owner, SceneCommandTable table) {
    if (!m_commands.empty()) Begin(owner, table);
    return 1;
}

int CScriptChannel::Step(float seconds) {
    if (!m_handler || !m_owner) return kCommandIdle;
    const int r = m_handler(m_owner, seconds, *this);
    // The handler is dropped once its command ends, so another Step before Begin answers
    // kCommandIdle instead of running it twice.
    if (r == kCommandIdle || r == kCommandFinished) {
        m_handler = nullptr;
        m_owner = nullptr;
    }
    return r;
}

int CScriptChannel::Next(void* owner, SceneCommandTable table) {
    if (m_commands.empty() || table.empty()) return 1;
    // A one-command list wraps on every call, so that command restarts and the answer is 1.
    const bool wrapped = ++m_index >= m_commands.size();
    if (wrapped) m_index = 0;
    Begin(owner, table);
    return wrapped ? 1 : 0;
}

void CScriptChannel::Clear() {
    m_commands.clear();
    m_index = 0;
    m_carry = 0;
    m_handler = nullptr;
    m_owner = nullptr;
}

void CScriptChannel::Run(void* owner, SceneCommandTable table, float seconds) {
    const int r = Step(seconds);
    if (r & 1) Next(owner, table);
    if (r < 1 || r > 3) return;
    // A list whose commands all take no time would loop for ever: one pass per call at most.
    for (std::size_t ran = 0; ran < m_commands.size(); ++ran) {
        // With a step of 0.05 s and a command that ends after 0.02 s, the carry is 0.03 and the
        // next command gets exactly that.
        const int r2 = Step(m_carry);
        if (!(r2 & 1)) break;
        Next(owner, table);
        if (r2 != kCommandFinished) break;
    }
}

const SSceneCommand* CScriptChannel::GetCommand() const {
    return m_commands.empty() ? nullptr : &m_commands[m_index];
}

bool ReadSceneCommands(const BYTE* data, std::size_t size, DWORD count, std::vector<SSceneCommand>* out) {
    out->clear();
    // The product is taken in 64 bits: 0x20000000 records of 40 bytes would wrap to 0 in 32 bits
    // and pass.
    if (static_cast<unsigned long long>(count) * wed::kCommandBytes > size) return false;
    out->resize(count);
    CSceneDataCursor cursor(data, size);
    for (SSceneCommand& c : *out) {
        c.number = cursor.U32();
        c.duration = cursor.Float();
        c.mode = static_cast<std::int32_t>(cursor.U32());
        cursor.Skip(4);
        c.x = cursor.Float();
        c.y = cursor.Float();
        c.z = cursor.Float();
        c.w = cursor.Float();
        cursor.Skip(8);
    }
    return cursor.Ok();
}
