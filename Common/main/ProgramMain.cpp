// The program's entry on this platform: the display session makes the windows real, and the
// arguments become the command line of WinMain.
#include <string>

#include "Common/main/AppMain.h"
#include "Platform/gtk/GtkDialogView.h"
#include "Platform/sdl/SdlDisplay.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    tqsdl::CDisplaySession display;
    // Dialogs show as GTK widgets wherever the windows show; GTK starts with the first of them.
    // Message boxes too, so that their Japanese texts show.
    if (!display.IsHeadless()) {
        tqgtk::InstallDialogViewOnFirstUse();
        tqgtk::ShowMessageBoxesInTheView();
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), 10 /* SW_SHOWDEFAULT */);
}
