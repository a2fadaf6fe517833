/*
 * Swaps in a process-wide Xlib I/O error handler for a scope's lifetime and chains to the previous
 * one, kept in a single slot, so scopes must not nest.
 */
#include "Platform/x11/X11LossScope.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

namespace tqx11 {
namespace {

XIOErrorHandler g_next = nullptr;

int EndOnConnectionLost(Display* display) {
    if (g_next) g_next(display);
    std::fprintf(stderr, "[boot] the display went away during the boot dialog: the start ends\n");
    // _exit skips the usual stdio flush, so buffered output is written here.
    std::fflush(nullptr);
    ::_exit(1);
}

}  // namespace

CX11LossScope::CX11LossScope() { g_next = XSetIOErrorHandler(&EndOnConnectionLost); }

CX11LossScope::~CX11LossScope() {
    // Xlib has no getter for the handler; swapping reveals it.
    const XIOErrorHandler current = XSetIOErrorHandler(g_next);
    // Another handler set meanwhile stays.
    if (current != &EndOnConnectionLost) XSetIOErrorHandler(current);
    g_next = nullptr;
}

}  // namespace tqx11
