// Finding the font file for a LOGFONT (fontconfig) and measuring it (FreeType).
#pragma once

#include "Platform/gdi/GdiObjects.h"

namespace tqgdi {

// Null when no font at all can serve the request.
std::shared_ptr<FontObject> ResolveFont(const LOGFONTA& request);

}  // namespace tqgdi
