// The scenario disassembler: a ".cd3" scenario printed back in the assembler's own language
// (README.md), so that its output assembles to the same bytes.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace tq::cd3 {

// Variable names by number (bit 15 set: local), as the variable-definition file gives them;
// variables without a name are printed as g<N> and l<N>.
using VariableNames = std::map<std::uint16_t, std::string>;

// The source (CP932 text) of one scenario file. A command the language cannot write is kept as a
// comment naming its units; a file the reader refuses throws std::runtime_error.
std::string DisassembleScenario(std::span<const std::uint8_t> file, const VariableNames& names = {});

}  // namespace tq::cd3
