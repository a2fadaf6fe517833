// Definition files: a small statement language (keyword, arguments, ';' or a block in braces)
// in text form or in the compiled binary "DTFA" form. The caller gives a keyword table; each
// statement's arguments are checked against the row's format and handed to the row's handler.
// Problems are reported in Japanese, with the line number, through the caller's sink.
#pragma once

#include <windows.h>

#include "Lib/app/SrcPos.h"
#include "Lib/user/DefinitionFormat.h"

#include <span>

struct DefToken {
    char text[kDtfaMaxText + 1];
    DWORD type;  // DefTokenType
};

// Token 0 is the keyword, arguments follow; a closing brace gets the tokens written before it.
using DefTokens = std::span<const DefToken>;
using DefHandler = HRESULT (*)(DefTokens tokens, DWORD kind, void* user);

// Format characters: 'i' identifier, 'n' number, 's' string, '?' any one token, '*' any further
// tokens. A table ends with a row whose name is null; every sub-table needs a "$EndBlock" row.
struct DefKeywordRow {
    const char* name;
    const char* format;
    DefHandler handler;
    const DefKeywordRow* subTable;  // the table inside the block this keyword opens, or null
};

struct DefMessage {
    char text[1025];
};
using DefMessageSink = void (*)(const CSrcPos* pos, const DefMessage* message, void* user);

// Reads at most size bytes from the handle's position. S_OK when the data ends outside any block.
HRESULT ReadDefinitionFile(HANDLE file, DWORD size, BOOL binary, const DefKeywordRow* table, DefMessageSink sink,
                           void* user);

// The statements alone, in order, without a keyword table (the compiler of the binary form reads
// text files with it). The last statement passed has kind kDefEndOfData; a failed callback stops.
using DefStatementSink = HRESULT (*)(DWORD kind, DefTokens tokens, void* user);
HRESULT ReadDefinitionStatements(HANDLE file, DWORD size, BOOL binary, DefStatementSink onStatement,
                                 DefMessageSink sink, void* user);

// Number tokens: decimal (atoi), 0b binary, 0o octal, 0x hexadecimal, 0r byte-reversed hexadecimal.
LONG ParseNumber(const char* text);

// The text form's number syntax (0r is not part of it).
bool IsDefNumberToken(const char* text);
