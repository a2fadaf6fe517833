// Layer-private: the lock file that makes a mutex name one per user across processes.
#pragma once

#include <string>
#include <string_view>

namespace tqwin {

// Opens the lock file of `name` (CP932) and holds a shared lock on it; `existed` tells whether
// another process held it already. Returns the descriptor, or -1 (errno set).
int OpenNamedMutexFile(std::string_view name, bool& existed);
void CloseNamedMutexFile(int fd);

// The lock file's path for `name`: in $XDG_RUNTIME_DIR when it is an absolute folder, else in /tmp
// with the user id in the file name; the name's bytes outside [A-Za-z0-9._-] are written as %XX,
// and a long name is cut and followed by its hash.
std::string NamedMutexFilePath(std::string_view name);

}  // namespace tqwin
