// Writer of the variable-definition file ("VAR").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tq::cd3 {

struct VariableDef {
    std::string name;
    std::uint16_t number;  // bit 15 set: local
};

std::vector<std::uint8_t> BuildVariableDefs(const std::vector<VariableDef>& defs);

}  // namespace tq::cd3
