// The scenario assembler: a small line language of ours (README.md) turned into ".cd3" table files
// and the variable-definition file.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cd3/VariableDefsWriter.h"

namespace tq::cd3 {

// An error in a source, naming its line: "<source>:<line>: <message>".
class AsmError : public std::runtime_error {
public:
    AsmError(const std::string& source, int line, const std::string& message)
        : std::runtime_error(source + ":" + std::to_string(line) + ": " + message), m_line(line) {}
    int Line() const { return m_line; }

private:
    int m_line;
};

// Characters of Shift-JIS text (a lead byte and its trail count once).
int CountSjisChars(std::string_view s);

// A UTF-8 source turned into the CP932 the assembler reads; a character CP932 has no code for, or
// bytes that are not UTF-8, are an error naming the line and the character.
std::string SourceToCp932(std::string_view utf8, const std::string& sourceName);

class ScenarioAssembler {
public:
    // Assembles one scenario source; variables it declares join the shared symbol table.
    std::vector<std::uint8_t> Assemble(std::string_view source, const std::string& sourceName);
    // Declares a variable; index -1 takes the next free one of its bank.
    void DeclareVariable(const std::string& name, bool local, int index = -1);
    std::vector<VariableDef> Variables() const;
    std::vector<std::uint8_t> BuildVariableFile() const { return BuildVariableDefs(Variables()); }
    // Characters a line of the message window holds (0: no check); a text line longer than that
    // is a warning ("<source>:<line>: warning: ..."): the page does not break lines by itself.
    void SetLineWidth(int characters) { m_lineWidth = characters; }
    const std::vector<std::string>& Warnings() const { return m_warnings; }

private:
    std::map<std::string, std::uint16_t> m_vars;
    int m_nextGlobal = 0;
    int m_nextLocal = 0;
    std::uint32_t m_nextTextId = 0;  // of the text commands without an id
    int m_lineWidth = 0;
    std::vector<std::string> m_warnings;
};

}  // namespace tq::cd3
