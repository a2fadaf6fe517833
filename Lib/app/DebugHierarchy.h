// Common virtual base of works, textures, surfaces, text fields and controls: one virtual
// destructor, so any of them can be destroyed through this base, and two naming hooks.
#pragma once

class CDebugHierarchy {
public:
    CDebugHierarchy() = default;
    virtual ~CDebugHierarchy() = default;

    // Owners name themselves and tell their members who owns them; nothing reads it back.
    bool SetParent(CDebugHierarchy*) { return true; }
    bool SetName(const char*) { return true; }
};
