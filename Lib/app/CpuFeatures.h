// The processor's feature flags (CPUID leaf 1, EDX), probed once at start-up.
#pragma once

#include <windows.h>

extern DWORD g_CpuFeatures;

// Fills g_CpuFeatures and returns true; false (record untouched) without CPUID. MMX stays when
// EMMS runs; SSE, SSE2 and bits 30 and 31 are always cleared.
bool GetCpuFeatures();
