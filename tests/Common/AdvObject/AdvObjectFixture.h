// A live scene-object manager over a task controller that draws nothing, the log lines of the run,
// and an independent CRC-16 (polynomial 0x1021, initial 0) for the hand-written byte images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"

namespace advtest {

inline std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline int Capture(DWORD, const char* line) {
    LogLines().emplace_back(line);
    return 0;
}
inline int CountLog(const std::string& text) {
    int n = 0;
    for (const auto& l : LogLines()) n += l.find(text) != std::string::npos;
    return n;
}

inline std::uint16_t Crc(const std::vector<std::uint8_t>& bytes, std::uint16_t crc = 0) {
    for (std::uint8_t b : bytes) {
        crc ^= static_cast<std::uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Appends a little-endian value or text to a byte image.
struct Image {
    std::vector<std::uint8_t> b;
    Image& Tag(const char* t) {
        b.insert(b.end(), t, t + 4);
        return *this;
    }
    Image& U8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Image& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Image& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    // The CRC of the bytes from `from`, high byte first.
    Image& CrcFrom(std::size_t from) {
        const std::uint16_t c = Crc(std::vector<std::uint8_t>(b.begin() + static_cast<long>(from), b.end()));
        return U8(c >> 8).U8(c & 0xFF);
    }
};

class LiveManager : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainThread();
        LogLines().clear();
        SetTraceOutputHook(Capture);
        previous_ = g_TaskController;
        g_TaskController = &tasks_;
        ASSERT_TRUE(tasks_.Initialize(&host_));
        SetTaskProc(tasks_.GetRoot(), EmptyTaskStep, nullptr);
        ASSERT_EQ(manager_.Initialize(800, 600, &tasks_, &g_Graphics, 10), S_OK);
    }
    void TearDown() override {
        manager_.Release();
        tasks_.ReleaseAll();
        g_TaskController = previous_;
        SetTraceOutputHook(nullptr);
    }

    CNullTaskFrameHost host_;
    CTaskController tasks_;
    AdvObject::CManager manager_;
    CTaskController* previous_ = nullptr;
};

}  // namespace advtest
