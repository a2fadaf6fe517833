// The save folder (with its trailing backslash) that the start-up sets up, and paths inside it.
#pragma once

#include <string>

#include <windows.h>

const char* GetSaveFolder();
void SetSaveFolder(const char* folder);
// The save folder followed by the file name.
std::string SaveFilePath(const char* fileName);
