// Message boxes of a windowed session, shown by SDL.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <string>

struct SDL_Window;

namespace tqsdl {

// Text and caption in CP932, type as MessageBoxA takes it (buttons, icon, default button). Returns
// the IDOK... answer; a box that cannot be shown answers with its default button.
int ShowSdlMessageBox(SDL_Window* parent, const std::string& text, const std::string& caption, UINT type);

}  // namespace tqsdl
