// The words of the scenario assembler's language and the opcodes and codes they stand for, shared
// by the assembler and the disassembler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace tq::cd3 {

// Commands without arguments.
inline const std::map<std::string, std::uint16_t> kBareCommands = {
    {"nop", 0}, {"return", 10}, {"advance", 11}, {"notimpl", 21}, {"yield", 103},
};
inline const std::map<std::string, std::uint16_t> kMathOps = {
    {"set", 33}, {"add", 34}, {"sub", 35}, {"mul", 36}, {"div", 37}, {"and", 38}, {"or", 39}, {"xor", 40},
    {"setbyrv", 41}, {"addbyrv", 42}, {"subbyrv", 43}, {"mulbyrv", 44}, {"divbyrv", 45}, {"andbyrv", 46},
    {"orbyrv", 47}, {"xorbyrv", 48},
};
inline const std::map<std::string, std::uint16_t> kCompareOps = {
    {"==", 15}, {"!=", 16}, {"<", 17}, {">", 18}, {"<=", 19}, {">=", 20},
};
inline const std::map<std::string, std::uint32_t> kConditionOps = {{"==", 0}, {"!=", 1}, {"<", 2}, {">=", 3}};
inline const std::map<std::string, std::uint16_t> kBitCommands = {
    {"setbits", 49}, {"clearbits", 50}, {"testall", 51}, {"testany", 52},
};

// The adventure's commands whose arguments are plain values: opcode and how many values it takes
// (missing trailing values up to the most are written as 0).
struct PlainCommand {
    std::uint16_t opcode;
    std::size_t least;
    std::size_t most;
};
inline const std::map<std::string, PlainCommand> kPlainCommands = {
    {"bg", {97, 2, 3}},          {"bgset", {98, 6, 6}},       {"bgcolor", {99, 4, 4}},
    {"bustupmode", {146, 2, 2}}, {"bustupclear", {152, 1, 1}}, {"bustupanchor", {153, 2, 2}},
    {"transition", {124, 5, 5}}, {"transwait", {125, 0, 0}},  {"fadeoutblack", {126, 2, 2}},
    {"fadeoutwhite", {128, 2, 2}}, {"fadeoutcolor", {130, 2, 2}},
    {"bgmplay", {85, 3, 3}},     {"bgmplayonce", {286, 3, 3}}, {"bgmstop", {86, 2, 2}},
    {"bgmchange", {87, 3, 3}},   {"bgmvolume", {88, 3, 3}},   {"se", {89, 4, 4}},
    {"sestop", {90, 2, 2}},      {"sevolume", {91, 3, 3}},    {"voicestop", {93, 0, 0}},
    {"soundpush", {94, 0, 0}},   {"soundpop", {95, 2, 2}},    {"soundclear", {96, 0, 0}},
    {"sewait", {105, 0, 0}},     {"voicewait", {106, 0, 0}},
    // Generic commands: the scene title, the click wait, settings, scenes, dialogs, saves, movies.
    {"scenetitle", {55, 1, 1}},  {"titlepush", {56, 0, 0}},   {"titlepop", {57, 0, 0}},
    {"titleclear", {58, 0, 0}},  {"scenevalue", {59, 1, 1}},  {"clickwait", {104, 1, 1}},
    {"getsetting", {107, 1, 1}}, {"clearsave", {167, 0, 0}},  {"sceneunlock", {168, 1, 1}},
    {"sceneend", {169, 0, 0}},   {"isreplay", {170, 0, 0}},
    {"movie", {172, 3, 3}},      {"savescreen", {293, 0, 0}}, {"query", {294, 3, 3}},
    {"message", {295, 1, 1}},    {"restorepoint", {313, 1, 1}}, {"clearflag", {317, 1, 1}},
    {"queryconfirm", {331, 3, 3}}, {"suspend", {334, 0, 0}},
    // The 3D object scene.
    {"o3dcreate", {154, 4, 4}},  {"o3dwait", {155, 0, 0}},    {"o3dshow", {156, 1, 1}},
    {"o3ddelete", {157, 0, 0}},  {"o3dcamera", {158, 3, 3}},  {"o3dlookat", {159, 3, 3}},
    {"o3dfov", {160, 1, 1}},     {"o3danim", {161, 2, 2}},    {"o3danimwait", {162, 1, 1}},
    {"o3danimstop", {165, 0, 0}},
    // Screen effects.
    {"vibrate", {108, 4, 4}},    {"vibrateex", {109, 9, 9}},  {"vibrateend", {110, 0, 0}},
    {"flash", {111, 1, 1}},      {"flashex", {112, 9, 9}},    {"surprise", {113, 2, 2}},
    {"shake", {115, 6, 6}},      {"shakeex", {116, 8, 8}},    {"shakeend", {117, 1, 1}},
    {"focusline", {118, 7, 7}},  {"focuslineex", {119, 16, 16}}, {"focuslineend", {120, 0, 0}},
    {"effectstop", {123, 0, 0}}, {"smooth", {268, 3, 3}},     {"smoothex", {269, 6, 6}},
    {"smoothradius", {270, 3, 3}}, {"smoothend", {271, 1, 1}},
    // The game's own commands: black fades on the effect layer and on the top layer, the scene
    // effects, the summary values, the sound instances.
    {"blackin", {336, 1, 1}},    {"blackout", {337, 1, 1}},   {"blackclear", {338, 0, 0}},
    {"topblackin", {373, 1, 1}}, {"topblackout", {374, 1, 1}}, {"topblackclear", {375, 0, 0}},
    {"fill", {339, 3, 3}},       {"pentagram", {342, 0, 0}},  {"envwait", {343, 0, 0}},
    {"envend", {344, 1, 1}},     {"envkill", {364, 0, 0}},    {"overlay", {347, 2, 2}},
    {"overlayclear", {348, 0, 0}}, {"ppaload", {349, 1, 1}},  {"ppawait", {350, 0, 0}},
    {"ppago", {351, 1, 1}},      {"ppaendwait", {352, 0, 0}}, {"ppafade", {353, 1, 1}},
    {"fullanm", {354, 3, 3}},    {"lightball", {355, 0, 0}},  {"lightball2", {356, 0, 0}},
    {"lightballend", {357, 0, 0}}, {"waveon", {358, 6, 6}},   {"waveoff", {359, 0, 0}},
    {"rasteron", {360, 0, 0}},   {"rasteroff", {361, 0, 0}},  {"windleaf", {362, 0, 0}},
    {"basin", {363, 0, 0}},      {"summaryset", {367, 2, 2}}, {"summaryget", {368, 2, 2}},
    {"scroll", {370, 4, 4}},     {"seplay", {378, 2, 2}},     {"seinstwait", {380, 3, 3}},
    {"sereleaseall", {381, 0, 0}},
    // The battle: lives, enemy, its hit points, the time limit in ms.
    {"battle", {341, 4, 4}},
};
// Commands that take at least `least` values and as many more as given.
inline const std::map<std::string, PlainCommand> kListCommands = {
    {"regcg", {369, 1, 0}}, {"seload", {376, 2, 0}}, {"serelease", {379, 1, 0}},
};
// Commands without arguments whose one number sits in header word 2: the environment effect's
// kind and the petal effect's variant.
inline const std::map<std::string, std::uint16_t> kWordCommands = {{"env", 345}, {"petal", 346}};
inline constexpr std::size_t kBustupEntryValues = 6;
inline constexpr std::size_t kBustupMaxEntries = 10;

// Value items of a text command without a parameter.
inline const std::map<std::string, std::uint32_t> kTextCodes = {
    {"nl", 10}, {"click", 0x1B01}, {"clear", 0x1B02}, {"fade", 0x1B05}, {"show", 0x1B06}, {"pause", 0x1B08},
};

}  // namespace tq::cd3
