// The look-up the quiz screens make for a loaded picture: the loader's entry, or null with one
// "error" line naming the picture the first time it is missing (a missing picture draws nothing).
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"

class CTexture;

CLoadRequest* FindQuizPicture(CQarcMulTextureLoader* loader, const char* archive, const char* name, bool* logged);
// The entry's video texture, or null.
CTexture* QuizPictureTexture(const CLoadRequest* entry);
// The entry's picture size (0 x 0 without one).
SIZE QuizPictureSize(const CLoadRequest* entry);
