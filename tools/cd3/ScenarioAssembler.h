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

class ScenarioAssembler {
public:
    // Assembles one scenario source; variables it declares join the shared symbol table.
    std::vector<std::uint8_t> Assemble(std::string_view source, const std::string& sourceName);
    // Declares a variable; index -1 takes the next free one of its bank.
    void DeclareVariable(const std::string& name, bool local, int index = -1);
    std::vector<VariableDef> Variables() const;
    std::vector<std::uint8_t> BuildVariableFile() const { return BuildVariableDefs(Variables()); }

private:
    std::map<std::string, std::uint16_t> m_vars;
    int m_nextGlobal = 0;
    int m_nextLocal = 0;
    std::uint32_t m_nextTextId = 0;  // of the text commands without an id
};

}  // namespace tq::cd3
