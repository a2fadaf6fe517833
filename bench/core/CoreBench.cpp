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
    const auto host = std::filesystem::temp_directory_path() / ("tq-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(host);
    CQarcWriter writer;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) writer.Add("scene\\s" + std::to_string(i) + ".cd3", Bytes(64, 1));
    WriteHostFile((host / "b.arc").string(), writer.BuildSingle());
    const std::string archive = tqwin::ToWindowsPath((host / "b.arc").string());
    int i = 0;
    for (auto _ : state) {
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

}  // namespace

BENCHMARK_MAIN();
