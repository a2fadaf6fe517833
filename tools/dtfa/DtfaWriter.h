// The compiler of definition files: text form in, binary "DTFA" form out.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SDtfaToken {
    DWORD type;        // DefTokenType
    std::string text;  // CP932, at most 259 bytes
};

struct SDtfaStatement {
    DWORD kind;  // DefStatementKind; the writer adds the closing kind-3 record itself
    std::vector<SDtfaToken> tokens;
};

// The binary form of the statements; false when a text is longer than a token can hold.
bool WriteDtfa(const std::vector<SDtfaStatement>& statements, std::vector<BYTE>* out);

// Reads a text-form file (size bytes from the handle's position) into statements, with the
// reader's own grammar, so that both forms dispatch alike. Messages go to the log.
HRESULT ReadDefinitionText(HANDLE file, DWORD size, std::vector<SDtfaStatement>* statements);

// Whole files: text in, binary out. S_OK or the failure of the read or write.
HRESULT CompileDefinitionFile(const char* textPath, const char* binaryPath);
