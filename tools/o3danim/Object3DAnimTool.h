// The 3D scene's parameter animations as files: read with the program's own reader (text ".def"
// or compiled ".dta"), and a text compiled into the binary form after both forms were checked.
#pragma once

#include <windows.h>

#include "Game/AdvPart/AdvPartObject3DSubAnimation.h"

// A whole file into the animation (Windows path).
HRESULT LoadObject3DAnimationFile(const char* path, bool compiled, AdvPart::CObject3DSubAnimation* out);
// Reads the text, writes the compiled form and reads that back; S_OK only when both read alike.
HRESULT CompileObject3DAnimation(const char* textPath, const char* compiledPath);
