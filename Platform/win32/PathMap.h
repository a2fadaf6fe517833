// Windows-style paths of the program (CP932, '\' or '/', optional drive) to host paths and back.
#pragma once

#include <string>
#include <string_view>

namespace tqwin {

// Maps a Windows path to a host path. The text is converted to UTF-8 first, then '\' becomes '/'
// (so a trail byte 0x5C is never a separator). A drive ("C:") is dropped and the rest taken from
// the host root; "." and ".." are resolved textually. A component not found as spelt is matched
// against the folder's entries with ASCII letters folded (the exact spelling wins; among several
// case variants the first in byte order). Components that match nothing are kept as spelt, so a
// path to be created maps the same way (forCreate only says what the caller means to do).
std::string ToHostPath(std::string_view winPath, bool forCreate = false);

// A host path in the program's form: CP932, '/' turned into '\' (no drive).
std::string ToWindowsPath(std::string_view hostPath);

// The process's current folder as a host path ("/" when it cannot be read).
std::string CurrentHostFolder();

// Drops the cached entries of one host folder (the layer does this itself when it changes one).
void InvalidateFolderIndex(std::string_view hostFolder);

}  // namespace tqwin
