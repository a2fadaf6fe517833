/*
 * Reads the processor's flags through CPUID and publishes a masked copy, written only after both
 * queries succeed, so a failed probe leaves the earlier value.
 */
#include "Lib/app/CpuFeatures.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

DWORD g_CpuFeatures = 0;

bool GetCpuFeatures() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return false;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    DWORD flags = edx;
    if (flags & (1u << 23)) __asm__ volatile("emms");  // a processor that reports MMX runs it
    // Cleared whatever the processor reports, so readers of g_CpuFeatures see these features as
    // absent.
    flags &= ~((1u << 25) | (1u << 26) | (1u << 30) | (1u << 31));
    g_CpuFeatures = flags;
    return true;
#else
    return false;
#endif
}
