/*
 * Turns a Win32 message box request into a modal SDL box and SDL's reply back into a Win32 answer.
 * The window layer derives the buttons, the default and the Escape answer from the type bits, and
 * these are mapped to SDL's structures. A box that ends without a choice still yields a usable
 * answer.
 */
#include "Platform/sdl/SdlMessageBox.h"

#include <windows.h>

#include "Platform/win32/WinText.h"
#include "Platform/win32/Window.h"

#include <SDL.h>

#include <array>
#include <iterator>
#include <vector>

namespace tqsdl {
namespace {

const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

Uint32 IconFlags(UINT type) {
    // MB_ICONQUESTION and a type without an icon both fall to the information icon, as SDL has no
    // question icon.
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

}  // namespace

int ShowSdlMessageBox(SDL_Window* parent, const std::string& text, const std::string& caption, UINT type) {
    const std::vector<tqwin::MessageBoxButton> buttons = tqwin::MessageBoxButtons(type);
    const std::size_t defaultIndex = tqwin::MessageBoxDefaultIndex(type);
    const int escapeAnswer = tqwin::MessageBoxEscapeAnswer(type);

    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == defaultIndex) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].answer == escapeAnswer) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The button id is the Win32 answer itself, so SDL's reply needs no mapping back: Yes
        // carries IDYES (6) and comes back as 6.
        data.push_back(SDL_MessageBoxButtonData{flags, buttons[i].answer, Utf8(buttons[i].label)});
    }
    // Named locals, because the box keeps only pointers into these strings while it is shown.
    const std::string title = tqwin::Cp932ToUtf8(caption);
    const std::string message = tqwin::Cp932ToUtf8(text);
    const SDL_MessageBoxData box{IconFlags(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                 parent,
                                 title.c_str(),
                                 message.c_str(),
                                 static_cast<int>(data.size()),
                                 data.data(),
                                 nullptr};
    // Once the session has ended a box is not shown (the watcher ends a box's child process): it
    // answers as closed.
    const int closed = escapeAnswer ? escapeAnswer : buttons[defaultIndex].answer;
    if (tqwin::SessionEnded()) return closed;
    int answer = -1;
    // The session can end while the box is up, so a failure is checked against that again.
    if (SDL_ShowMessageBox(&box, &answer) != 0) return tqwin::SessionEnded() ? closed : buttons[defaultIndex].answer;
    // SDL reports -1 when the box was closed without a button; an escapeAnswer of 0 means there is
    // none, so the default button answers.
    return answer < 0 ? (escapeAnswer ? escapeAnswer : buttons[defaultIndex].answer) : answer;
}

}  // namespace tqsdl
