/*
 * Keeps one process-wide folder string and builds save paths by plain joining, adding no separator
 * of its own.
 */
#include "Common/SaveControl/SaveFolder.h"

namespace {

std::string& Folder() {
    static std::string folder;
    return folder;
}

}  // namespace

const char* GetSaveFolder() { return Folder().c_str(); }

void SetSaveFolder(const char* folder) { Folder() = folder ? folder : ""; }

std::string SaveFilePath(const char* fileName) { return Folder() + (fileName ? fileName : ""); }
