// The application configuration read from "Application.Config.cd3" (start scenario, default
// volumes, title music, the character table and the settings screen's records), the key-function
// names, and the application mode with its parameter objects.
#pragma once

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One record of the settings screen's two tables: seven 32-bit fields.
using SConfigRecord = std::array<DWORD, 7>;

struct SCharacterEntry {
    char name[32] = {};
    bool flag0 = false;
    bool flag1 = false;
    bool flag2 = false;
    DWORD colour = 0;
};

HRESULT LoadApplicationConfig();
void FreeApplicationConfig();

const char* GetConfigStartScenario();
// Default volume i (0..4) as 0..255.
DWORD GetConfigDefaultVolume(DWORD i);
DWORD GetConfigTitleMusic();
DWORD GetConfigCharacterCount();
DWORD GetConfigSettingsLimit();
// table 0 from the first value group, 1 from the second; index -1 is the default record.
const SConfigRecord* GetConfigRecord(int table, LONG index);

bool GetCharacterFlag(DWORD index);
DWORD GetCharacterColour(DWORD index);
int FindCharacterByName(const char* name);

const char* GetKeyFunctionName(DWORD bit);
const char* GetKeyFunctionDescription(DWORD bit);

// The parameters of the current application mode, by id.
class IApplicationParam {
public:
    virtual ~IApplicationParam() = default;
    virtual DWORD GetParamId() const = 0;
};
// The quiz's result (application mode 2).
class CQuizResultParam final : public IApplicationParam {
public:
    DWORD GetParamId() const override { return 1; }

    DWORD cleared = 0;
    DWORD clearRate = 0;  // percent
    DWORD failures = 0;
    DWORD clears = 0;
    DWORD questions = 0;
    DWORD correct = 0;
    DWORD totalTime = 0;    // ms of answer time
    DWORD fastestTime = 0;  // ms, 0 none
};

// The start scenario of the current application mode.
const char* StartScenarioName();
HRESULT SetApplicationMode(DWORD mode);
// Registers the quiz's result record (id 1) when it is missing, whatever the mode.
HRESULT EnsureQuizResultParam();
DWORD GetApplicationMode();
IApplicationParam* FindApplicationParam(DWORD id);

// Allocate count bytes (or count 12-byte entries) into destination, or throw the table number.
void AllocOrThrow(int table, std::vector<BYTE>& destination, std::size_t count);
void AllocEntriesOrThrow(int table, std::vector<std::array<BYTE, 12>>& destination, std::size_t count);
