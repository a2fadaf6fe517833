#include "Common/DebugControl/DebugMessageOverlay.h"

namespace {

// The text draw of the overlay is empty: the tool never had a visible form in the game.
void DrawDebugText(LONG, LONG, const char*, DWORD, DWORD) {}

}  // namespace

bool CDebugMessageOverlay::Frame(DWORD elapsedMs) {
    if (text_.empty() || elapsed_ >= kShowMs) return false;
    elapsed_ += elapsedMs;
    blink_ = !blink_;
    DrawDebugText(kX, kY, text_.c_str(), GetColour(), kSecondColour);
    return true;
}

CDebugMessageOverlay& DebugMessageOverlay() {
    static CDebugMessageOverlay overlay;
    return overlay;
}

void DebugMessage_Frame(DWORD elapsedMs) { DebugMessageOverlay().Frame(elapsedMs); }
