#include "Common/SystemOption/KeyName.h"

#include <cstdio>
#include <string>

namespace {

struct SKeyName {
    DWORD code;
    const char* name;
};
constexpr SKeyName kKeyNames[] = {
    {0x08, "BackSpace"}, {0x09, "Tab"},     {0x0D, "Enter"},    {0x10, "Shift"},     {0x11, "Ctrl"},
    {0x12, "Alt"},       {0x13, "Pause"},   {0x14, "CapsLock"}, {0x1B, "Esc"},       {0x20, "Space"},
    {0x21, "PageUp"},    {0x22, "PageDown"}, {0x23, "End"},     {0x24, "Home"},      {0x25, "←"},
    {0x26, "↑"},         {0x27, "→"},       {0x28, "↓"},        {0x2D, "Insert"},    {0x2E, "Delete"},
    {0x60, "Num 0"},     {0x61, "Num 1"},   {0x62, "Num 2"},    {0x63, "Num 3"},     {0x64, "Num 4"},
    {0x65, "Num 5"},     {0x66, "Num 6"},   {0x67, "Num 7"},    {0x68, "Num 8"},     {0x69, "Num 9"},
    {0x6A, "Num *"},     {0x6B, "Num +"},   {0x6D, "Num -"},    {0x6E, "Num ."},     {0x6F, "Num /"},
    {0x70, "F1"},        {0x71, "F2"},      {0x72, "F3"},       {0x73, "F4"},        {0x74, "F5"},
    {0x75, "F6"},        {0x76, "F7"},      {0x77, "F8"},       {0x78, "F9"},        {0x79, "F10"},
    {0x7A, "F11"},       {0x7B, "F12"},     {0xBA, ":"},        {0xBB, ";"},         {0xBC, ","},
    {0xBD, "-"},         {0xBE, "."},       {0xBF, "/"},        {0xC0, "@"},         {0xDB, "["},
    {0xDC, "\\"},        {0xDD, "]"},       {0xDE, "^"},        {0xE2, "_"},
};

// Bytes 0-15 are axis and slider directions, 16-31 hat directions, 32-63 the buttons.
std::string PadButtonName(DWORD button) {
    char text[32];
    if (button < 16)
        std::snprintf(text, sizeof text, "軸 %u", static_cast<unsigned>(button + 1));
    else if (button < 32)
        std::snprintf(text, sizeof text, "POV %u", static_cast<unsigned>(button - 15));
    else
        std::snprintf(text, sizeof text, "ボタン %u", static_cast<unsigned>(button - 31));
    return text;
}

std::string KeyboardName(DWORD code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, static_cast<char>(code));
    for (const SKeyName& k : kKeyNames)
        if (k.code == code) return k.name;
    char text[16];
    std::snprintf(text, sizeof text, "[@%02x]", static_cast<unsigned>(code));
    return text;
}

}  // namespace

bool KeyName_Format(char* buffer, std::size_t size, const SKeyRecord* key) {
    if (!buffer || size == 0 || !key) return false;
    std::string text;
    if (key->code == kNoKey) {
        text = "(なし)";
    } else {
        const DWORD code = key->code & 0xFF, pad = key->code >> 8 & 0xFF;
        if (pad >= 1 && pad <= 32) {
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "GamePad %u - ", static_cast<unsigned>(pad));
            text = prefix + PadButtonName(code);
        } else if (pad > 32) {
            text = "no device";
        } else {
            const bool modifier = code == 0x10 || code == 0x11 || code == 0x12;
            if (!modifier) {
                if (key->ctrl) text += "Ctrl+";
                if (key->shift) text += "Shift+";
                if (key->alt) text += "Alt+";
            }
            text += KeyboardName(code);
        }
    }
    std::snprintf(buffer, size, "%s", text.c_str());
    return true;
}
