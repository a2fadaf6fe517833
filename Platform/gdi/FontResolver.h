// Finding the font file for a LOGFONT (fontconfig) and measuring it (FreeType).
#pragma once

#include "Platform/gdi/GdiObjects.h"

namespace tqgdi {

// Null when no font at all can serve the request.
std::shared_ptr<FontObject> ResolveFont(const LOGFONTA& request);

// Font files added for this process (host paths): the faces added, 0 when the file serves none.
int AddApplicationFontFile(const std::string& hostPath);
// False when the file was not added.
bool RemoveApplicationFontFile(const std::string& hostPath);

}  // namespace tqgdi
