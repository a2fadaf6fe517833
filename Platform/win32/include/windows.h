// The Win32 subset the program uses, declared by this project (no system header exists here).
#pragma once

#include "Platform/win32/WinTypes.h"
#include "Platform/win32/WinError.h"
#include "Platform/win32/WinCom.h"
#if __has_include("Platform/win32/WinFile.h")
#include "Platform/win32/WinFile.h"
#endif
#if __has_include("Platform/win32/WinSync.h")
#include "Platform/win32/WinSync.h"
#endif
#if __has_include("Platform/win32/WinText.h")
#include "Platform/win32/WinText.h"
#endif
#if __has_include("Platform/win32/WinModule.h")
#include "Platform/win32/WinModule.h"
#endif
#if __has_include("Platform/win32/WinMessage.h")
#include "Platform/win32/WinMessage.h"
#endif
#if __has_include("Platform/win32/WinKeyboard.h")
#include "Platform/win32/WinKeyboard.h"
#endif
#if __has_include("Platform/win32/WinWindow.h")
#include "Platform/win32/WinWindow.h"
#endif
#if __has_include("Platform/win32/WinInput.h")
#include "Platform/win32/WinInput.h"
#endif
#if __has_include("Platform/win32/WinSystem.h")
#include "Platform/win32/WinSystem.h"
#endif
#if __has_include("Platform/win32/WinAccel.h")
#include "Platform/win32/WinAccel.h"
#endif
#if __has_include("Platform/win32/WinDialogItem.h")
#include "Platform/win32/WinDialogItem.h"
#endif
#if __has_include("Platform/gdi/WinGdi.h")
#include "Platform/gdi/WinGdi.h"
#endif
