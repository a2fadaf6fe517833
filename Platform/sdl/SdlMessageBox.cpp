#include "Platform/sdl/SdlMessageBox.h"

#include <windows.h>

#include "Platform/win32/WinText.h"

#include <SDL.h>

#include <array>
#include <iterator>
#include <vector>

namespace tqsdl {
namespace {

const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct Button {
    int answer;
    const char8_t* label;
};

// The buttons of each box type, in order, with the labels a Japanese system shows.
std::vector<Button> ButtonsOf(UINT type) {
    const Button ok{IDOK, u8"OK"}, cancel{IDCANCEL, u8"キャンセル"}, abort{IDABORT, u8"中止(A)"},
        retry{IDRETRY, u8"再試行(R)"}, ignore{IDIGNORE, u8"無視(I)"}, yes{IDYES, u8"はい(Y)"}, no{IDNO, u8"いいえ(N)"},
        tryAgain{IDTRYAGAIN, u8"再実行(T)"}, next{IDCONTINUE, u8"続行(C)"};
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case MB_RETRYCANCEL: return {retry, cancel};
    case MB_CANCELTRYCONTINUE: return {cancel, tryAgain, next};
    default: return {ok};
    }
}

Uint32 IconFlags(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

}  // namespace

int ShowSdlMessageBox(SDL_Window* parent, const std::string& text, const std::string& caption, UINT type) {
    const std::vector<Button> buttons = ButtonsOf(type);
    std::size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    if (defaultIndex >= buttons.size()) defaultIndex = 0;
    // Escape (and closing the box) answers Cancel, else No, else the only button.
    int escapeAnswer = buttons.size() == 1 ? buttons[0].answer : 0;
    for (const Button& b : buttons)
        if (b.answer == IDCANCEL || (b.answer == IDNO && escapeAnswer != IDCANCEL)) escapeAnswer = b.answer;

    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == defaultIndex) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].answer == escapeAnswer) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{flags, buttons[i].answer, Utf8(buttons[i].label)});
    }
    const std::string title = tqwin::Cp932ToUtf8(caption);
    const std::string message = tqwin::Cp932ToUtf8(text);
    const SDL_MessageBoxData box{IconFlags(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                 parent,
                                 title.c_str(),
                                 message.c_str(),
                                 static_cast<int>(data.size()),
                                 data.data(),
                                 nullptr};
    int answer = -1;
    if (SDL_ShowMessageBox(&box, &answer) != 0) return buttons[defaultIndex].answer;
    return answer < 0 ? (escapeAnswer ? escapeAnswer : buttons[defaultIndex].answer) : answer;
}

}  // namespace tqsdl
