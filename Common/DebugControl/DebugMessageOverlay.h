// The debug-message overlay: a message blinks at (10, 576) for ten seconds after it is set. The
// frame function calls it every frame; nothing in the game sets a message.
#pragma once

#include <windows.h>

#include <string>

class CDebugMessageOverlay {
public:
    static constexpr DWORD kShowMs = 10000;
    static constexpr LONG kX = 10, kY = 576;
    static constexpr DWORD kColourA = 0xFFFF6464, kColourB = 0xFFFFC8C8, kSecondColour = 0xFF000000;

    void SetMessage(const char* text) {
        text_ = text ? text : "";
        elapsed_ = 0;
    }
    // One frame; false once nothing is to be shown.
    bool Frame(DWORD elapsedMs);
    // The colour of the last frame that showed the message.
    DWORD GetColour() const { return blink_ ? kColourB : kColourA; }
    const std::string& GetMessage() const { return text_; }

private:
    std::string text_;
    DWORD elapsed_ = 0;
    bool blink_ = false;
};

CDebugMessageOverlay& DebugMessageOverlay();
void DebugMessage_Frame(DWORD elapsedMs);
