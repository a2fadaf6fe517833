/*
 * Compares what GetSystemInfo reports with the host's own figures, taken from sysconf and, on
 * x86-64, from /proc/cpuinfo through CpuInfoField, whose -1 for a missing field ends the test as
 * skipped.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

#include <windows.h>

namespace {

// The value after "key\t: " of the first processor in /proc/cpuinfo, or -1.
int CpuInfoField(const std::string& key) {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0) continue;
        const auto colon = line.find(':');
        // The key must fill the whole text before the colon, less trailing blanks. Without this,
        // "model" would also match a "model name" line.
        if (colon != std::string::npos && line.substr(0, colon).find_last_not_of(" \t") + 1 == key.size())
            return std::stoi(line.substr(colon + 1));
    }
    return -1;
}

TEST(SystemInfo, DescribesTheHostProcessors) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_NE(info.dwActiveProcessorMask, 0u);
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
#if defined(__x86_64__)
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(info.dwProcessorType, static_cast<DWORD>(PROCESSOR_AMD_X8664));
    // The kernel's view of CPUID leaf 1: family, model and stepping as the documented fields hold them.
    const int family = CpuInfoField("cpu family"), model = CpuInfoField("model"), stepping = CpuInfoField("stepping");
    if (family < 0 || model < 0 || stepping < 0) GTEST_SKIP() << "no x86 fields in /proc/cpuinfo";
    EXPECT_EQ(info.wProcessorLevel, family);
    // Model goes in the high byte and stepping in the low: model 158 with stepping 10 gives
    // 0x9E0A.
    EXPECT_EQ(info.wProcessorRevision, model << 8 | stepping);
#endif
}

}  // namespace
