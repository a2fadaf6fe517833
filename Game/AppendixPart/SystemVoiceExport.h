// The system voices of the characters (14 each, in "wsv.bin" of the data folder) written as WAV
// files and registered as the desktop's event sounds in the per-user registry.
#pragma once

#include <windows.h>

inline constexpr int kSystemVoiceCount = 14;
inline constexpr int kSystemVoiceEventCount = 10;

// Content of the archive for a character of the current application mode (mode 2 follows the
// three characters of mode 1).
int SystemVoiceContent(int character, int voice);

// character or voice negative: the archive path; otherwise the default destination in the install
// folder ("システムボイス\NAME-LABEL.wav").
bool MakeSystemVoicePath(char* buffer, size_t size, int character, int voice);
// Writes voice `voice` of archive character `archiveCharacter` (character + the mode's base).
bool ExportSystemVoice(const char* path, int archiveCharacter, int voice);
// Creates the missing folders of a file path, outermost first.
void CreateFolderPath(const char* path);
// Sets the event's sound under "AppEvents\Schemes\Apps\...\.current"; the key must exist.
bool RegisterEventSound(int event, const char* path);
// Lets the player pick a folder for the file named by `path` (in: a path or a file name; out: the
// chosen folder with that name, empty on cancel). True when a folder was chosen.
bool ChooseExportFolder(char* path, size_t size);
// The save-as action: the voice "NAME-LABEL.wav" into a folder the player picks; a failed export
// is shown in an error box, a cancelled choice does nothing.
void SaveSystemVoiceAs(int character, int voice);
// Writes the voice (to its default destination, or into a folder the player picks) and registers
// it for the event; only a complete file is registered.
bool ExportAndRegisterSystemVoice(int character, int voice, int event, bool useDefaultPath);
