// The program's entry on this platform: the arguments become the command line of WinMain.
#include <string>

#include "Common/main/AppMain.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), 10 /* SW_SHOWDEFAULT */);
}
