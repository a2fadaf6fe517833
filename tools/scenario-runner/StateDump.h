// The runner's state dump: one JSON object of what a run left behind (the fields are listed in
// the README).
#pragma once

#include <string>

class CScenarioHarness;

std::string DumpState(const CScenarioHarness& harness, int frame);
