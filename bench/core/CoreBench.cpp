/*
 * Times the checksum, digest and archive code on generated data. The two hash benchmarks run over
 * a buffer built before timing starts and report bytes per second. The lookup benchmark first
 * writes an archive to a temporary directory, then opens entries from it by name, while the write
 * benchmark stays in memory and builds the whole archive again in each iteration.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "Lib/app/Crc16.h"
#include "Lib/app/MD5.h"
#include "Lib/app/QarcReader.h"
#include "Platform/win32/PathMap.h"
#include "tools/qarc/QarcWriter.h"

namespace {

// The pattern is the same on each run: byte 0 is 7, byte 8 is 255 and byte 9 wraps to 30 (286 -
// 256).
std::vector<BYTE> Block(size_t n) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 31 + 7);
    return v;
}

void BM_Crc16(benchmark::State& state) {
    const auto data = Block(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Crc16Update(data.data(), static_cast<DWORD>(data.size()), nullptr));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc16)->Arg(4096)->Arg(1 << 20);

void BM_MD5(benchmark::State& state) {
    const auto data = Block(static_cast<size_t>(state.range(0)));
    BYTE digest[16];
    for (auto _ : state) {
        CMD5 md5;
        md5.Update(data.data(), static_cast<DWORD>(data.size()));
        md5.Final(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5)->Arg(4096)->Arg(1 << 20);

void BM_ArchiveLookupByName(benchmark::State& state) {
    // The process id in the directory name keeps two runs at the same time from deleting each
    // other's archive.
    const auto host = std::filesystem::temp_directory_path() / ("tq-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(host);
    CQarcWriter writer;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) writer.Add("scene\\s" + std::to_string(i) + ".cd3", Bytes(64, 1));
    WriteHostFile((host / "b.arc").string(), writer.BuildSingle());
    const std::string archive = tqwin::ToWindowsPath((host / "b.arc").string());
    int i = 0;
    for (auto _ : state) {
        // The names were added in lower case and are asked for in upper case, so a hit depends on
        // matching without regard to case. Building the name is part of the measured time.
        const std::string name = "SCENE\\S" + std::to_string(i++ % count) + ".CD3";
        HANDLE h = INVALID_HANDLE_VALUE;
        if (QarcOpenContentByName(&h, archive.c_str(), name.c_str(), nullptr, nullptr) != 0) {
            state.SkipWithError("lookup failed");
            break;
        }
        CloseHandle(h);
    }
    std::filesystem::remove_all(host);
}
BENCHMARK(BM_ArchiveLookupByName)->Arg(1000);

// Adding every content and building the single file; 65 535 is the most one archive holds (its CADR
// index is 16 bits), so the last case also offers 100 000 names and has the rest refused.
void BM_ArchiveWrite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Names are made before the loop so that formatting them is not timed.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("scene\\s" + std::to_string(i) + ".cd3");
    const Bytes data(16, 1);
    for (auto _ : state) {
        CQarcWriter writer;
        for (const auto& name : names) writer.Add(name, data);
        benchmark::DoNotOptimize(writer.BuildSingle());
    }
}
BENCHMARK(BM_ArchiveWrite)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
