// The names of keys and game-pad buttons as the key settings show them.
#pragma once

#include <cstddef>

#include "Common/SystemOption/KeyAssignInfo.h"

// False for a null buffer or size 0 (the text is cut to the buffer).
bool KeyName_Format(char* buffer, std::size_t size, const SKeyRecord* key);
