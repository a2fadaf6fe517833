/*
 * Turns a key record into display text. KeyName_Format splits the code into a device byte and a
 * control byte, takes the name from the pad or the keyboard helper, and copies the result into the
 * caller's buffer. Codes without a name still give a visible hex form.
 */
#include "Common/SystemOption/KeyName.h"

#include <cstdio>
#include <string>

namespace {

struct SKeyName {
    DWORD code;
    const char* name;
};
// Keys that are not a digit or a letter.
constexpr SKeyName kKeyNames[] = {
    {0x08, "BackSpace"},  {0x09, "Tab"},        {0x0C, "Clear"},      {0x0D, "Enter"},      {0x10, "Shift"},
    {0x11, "Ctrl"},       {0x12, "Alt"},        {0x13, "Pause"},      {0x1B, "Esc"},        {0x1C, "Convert"},
    {0x1D, "NonConvert"}, {0x20, "Space"},      {0x21, "PageUp"},     {0x22, "PageDown"},   {0x23, "End"},
    {0x24, "Home"},       {0x25, "Left"},       {0x26, "Up"},         {0x27, "Right"},      {0x28, "Down"},
    {0x2D, "Insert"},     {0x2E, "Delete"},     {0x2F, "Help"},       {0x5D, "Apps"},       {0x60, "NumPad 0"},
    {0x61, "NumPad 1"},   {0x62, "NumPad 2"},   {0x63, "NumPad 3"},   {0x64, "NumPad 4"},   {0x65, "NumPad 5"},
    {0x66, "NumPad 6"},   {0x67, "NumPad 7"},   {0x68, "NumPad 8"},   {0x69, "NumPad 9"},   {0x6A, "NumPad *"},
    {0x6B, "NumPad +"},   {0x6D, "NumPad -"},   {0x6E, "NumPad ."},   {0x6F, "NumPad /"},   {0x70, "F1"},
    {0x71, "F2"},         {0x72, "F3"},         {0x73, "F4"},         {0x74, "F5"},         {0x75, "F6"},
    {0x76, "F7"},         {0x77, "F8"},         {0x78, "F9"},         {0x79, "F10"},        {0x7A, "F11"},
    {0x7B, "F12"},        {0x7C, "F13"},        {0x7D, "F14"},        {0x7E, "F15"},        {0x7F, "F16"},
    {0x80, "F17"},        {0x81, "F18"},        {0x82, "F19"},        {0x83, "F20"},        {0x84, "F21"},
    {0x85, "F22"},        {0x86, "F23"},        {0x87, "F24"},        {0x90, "NumLock"},    {0x91, "ScrollLock"},
    {0xBA, ":"},          {0xBB, ";"},          {0xBC, ","},          {0xBD, "-"},          {0xBE, "."},
    {0xBF, "/"},          {0xC0, "@"},          {0xDB, "["},          {0xDC, "\\"},         {0xDD, "]"},
    {0xDE, "^"},          {0xE2, "BackSlash"},
};

// Pad controls 0x00-0x1F: axis and slider directions, then the four hats' directions.
constexpr const char* kPadNames[32] = {
    "X(+)",      "X(-)",       "Y(+)",       "Y(-)",       "Z(+)",       "Z(-)",       "RX(+)",     "RX(-)",
    "RY(+)",     "RY(-)",      "RZ(+)",      "RZ(-)",      "Slider1(+)", "Slider2(+)", "Slider1(-)", "Slider2(-)",
    "Pov1 Up",   "Pov2 Up",    "Pov3 Up",    "Pov4 Up",    "Pov1 Right", "Pov2 Right", "Pov3 Right", "Pov4 Right",
    "Pov1 Down", "Pov2 Down",  "Pov3 Down",  "Pov4 Down",  "Pov1 Left",  "Pov2 Left",  "Pov3 Left",  "Pov4 Left",
};

// Code 0x07 becomes "[@07]". Even eight hex digits need only 12 bytes with the terminator, so the
// buffer is large enough.
std::string Unnamed(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "[@%02x]", static_cast<unsigned>(code));
    return text;
}

std::string PadControlName(DWORD code) {
    // The hat names run through all four hats before the direction changes: 0x10 is "Pov1 Up",
    // 0x11 "Pov2 Up" and 0x14 "Pov1 Right".
    if (code < 32) return kPadNames[code];
    // Buttons count from 1: code 32 is "Button 1" and code 63 is "Button 32".
    if (code < 64) return "Button " + std::to_string(code - 31);
    return Unnamed(code);
}

std::string KeyboardName(DWORD code) {
    // Digit and capital letter codes equal their ASCII characters, so they need no table row.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, static_cast<char>(code));
    for (const SKeyName& k : kKeyNames)
        if (k.code == code) return k.name;
    return Unnamed(code);
}

}  // namespace

bool KeyName_Format(char* buffer, std::size_t size, const SKeyRecord* key) {
    if (!buffer || size == 0 || !key) return false;
    std::string text;
    // Tested before the split, since 0xFFFFFFFF would otherwise yield pad 255 and read as "no
    // device".
    if (key->code == kNoKey) {
        text = "<未設定>";
    } else {
        // 0x121 gives pad 1 and code 0x21, shown as "GamePad 1 - Button 2".
        const DWORD code = key->code & 0xFF, pad = key->code >> 8 & 0xFF;
        if (pad > 32) {
            text = "no device";
        } else if (pad != 0) {
            text = "GamePad " + std::to_string(pad) + " - " + PadControlName(code);
        } else {
            // A modifier key shown by itself gets no prefix, which avoids texts such as
            // "Shift+Shift". Other keys take them in a fixed order, as in "Ctrl+Shift+A".
            const bool modifier = code == 0x10 || code == 0x11 || code == 0x12;
            if (!modifier) {
                if (key->ctrl) text += "Ctrl+";
                if (key->shift) text += "Shift+";
                if (key->alt) text += "Alt+";
            }
            text += KeyboardName(code);
        }
    }
    // At most size - 1 bytes are copied and the terminator is added; a shortened text still
    // answers true.
    std::snprintf(buffer, size, "%s", text.c_str());
    return true;
}
