// The scene scripts: a channel runs a looping list of 40-byte command records (move, rotate, scale
// by, step, wait, reset) on its owner (an object, an element's subset or the camera), with the time
// a finished command leaves over carried into the next one in the same step.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Common/Utilitys/Tween.h"

// One command record; read field by field from the file (the reserved words are kept as zero).
struct SSceneCommand {
    DWORD number = 0;
    float duration = 0;  // milliseconds
    std::int32_t mode = 0;      // speed mode of a timed command, or step interval in milliseconds
    float x = 0, y = 0, z = 0, w = 0;
};

class CScriptChannel;

// (owner, time step in seconds, channel): 0 still running, 3 finished with the carry set.
using SceneCommandFunc = int (*)(void* owner, float step, CScriptChannel& channel);

struct SSceneCommandEntry {
    const char* name;
    SceneCommandFunc func;
};
using SceneCommandTable = std::span<const SSceneCommandEntry>;

extern const SceneCommandTable SceneUvCommandTable;
extern const SceneCommandTable SceneObjectCommandTable;
extern const SceneCommandTable SceneCameraCommandTable;

inline constexpr int kCommandRunning = 0;
inline constexpr int kCommandIdle = 1;
inline constexpr int kCommandFinished = 3;

class CScriptChannel {
public:
    // An empty list of commands (count 0 or none) empties the channel; index 0, nothing running.
    void SetCommands(std::vector<SSceneCommand> commands);
    // With commands: the current command's function on the owner; 1.
    int Start(void* owner, SceneCommandTable table);
    // 1 when nothing runs, else the command's answer; an answer of 1 or 3 ends the command.
    int Step(float seconds);
    // The next command (after the last, the first) on the owner: 1 when it wrapped (or without
    // commands), else 0.
    int Next(void* owner, SceneCommandTable table);
    void Clear();
    // Steps the channel by t with the carry loop: a finished command hands its left-over time to the
    // next, for at most one pass through the list in one call.
    void Run(void* owner, SceneCommandTable table, float seconds);

    float GetCarry() const { return m_carry; }
    void SetCarry(float seconds) { m_carry = seconds; }
    const SSceneCommand* GetCommand() const;
    void SetHandler(SceneCommandFunc handler) { m_handler = handler; }
    bool IsRunning() const { return m_handler && m_owner; }
    std::size_t Count() const { return m_commands.size(); }
    std::size_t Index() const { return m_index; }

    // The command's clock (0 to 1 over its duration), its value curves and a stepping command's
    // step clock.
    CTween time;
    CTween value[3];
    CTween stepTime;

private:
    void Begin(void* owner, SceneCommandTable table);

    std::vector<SSceneCommand> m_commands;
    std::size_t m_index = 0;
    float m_carry = 0;
    SceneCommandFunc m_handler = nullptr;
    void* m_owner = nullptr;
};

// Reads count 40-byte records; false when they do not fit in size bytes.
bool ReadSceneCommands(const BYTE* data, std::size_t size, DWORD count, std::vector<SSceneCommand>* out);
