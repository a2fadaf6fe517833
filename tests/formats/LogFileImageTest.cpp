// The log file the engine writes, against a byte image made by hand: the 26-byte header and one
// DATA record, strings stored XOR 0xA7, each record closed by its CRC. Only the two local times
// come from the file (they are the moment of writing), checked for plausibility.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Lib/app/TraceLog.h"
#include "tests/formats/ByteImage.h"

namespace {

constexpr std::uint8_t kLogKey = 0xA7;

// Eight u16 of a SYSTEMTIME at `at` of the file, appended to the image as they stand.
void TimeFrom(const fmt::Bytes& file, std::size_t at, fmt::Image& image) {
    ASSERT_GE(file.size(), at + 16);
    const auto u16 = [&](std::size_t i) { return static_cast<unsigned>(file[at + 2 * i] | file[at + 2 * i + 1] << 8); };
    EXPECT_GE(u16(0), 2020u) << "year";
    EXPECT_TRUE(u16(1) >= 1 && u16(1) <= 12) << "month";
    EXPECT_LE(u16(2), 6u) << "day of week";
    EXPECT_TRUE(u16(3) >= 1 && u16(3) <= 31) << "day";
    EXPECT_LE(u16(4), 23u) << "hour";
    EXPECT_LE(u16(7), 999u) << "milliseconds";
    for (std::size_t i = 0; i < 8; ++i) image.U16(static_cast<std::uint16_t>(u16(i)));
}

TEST(LogFileImage, TheWriterWritesTheHeaderAndRecordsByteForByte) {
    const auto path = std::filesystem::temp_directory_path() / ("tq-log-image-" + std::to_string(getpid()) + ".log");
    InitLog();
    ASSERT_TRUE(SetLogFile(path.c_str()));
    const CSrcPos where{"Dir\\File.cpp", 42};
    Trace(&where, kLogInfo, "hello %u", 5u);
    const fmt::Bytes file = fmt::ReadFile(path);
    SetLogFile("");
    std::filesystem::remove(path);

    fmt::Image image;
    image.Tag("LOG ").U32(0);                                    //  0 magic, reserved
    TimeFrom(file, 8, image);                                     //  8 creation time
    image.Crc();                                                  // 24 CRC
    image.Tag("DATA").U32(1u << 16);                              // 26 magic, level 1 in the high word
    TimeFrom(file, 34, image);                                    // 34 time of the write
    image.U32(12).Scrambled("Dir\\File.cpp", kLogKey);            // 50 call site
    image.U32(42).U32(static_cast<std::uint32_t>(GetCurrentThreadId()));  // line, thread
    image.U32(7).Scrambled("hello 5", kLogKey);                   //    the message alone
    image.Crc();
    EXPECT_EQ(file, image.Data()) << fmt::FirstDifference(file, image.Data());
}

}  // namespace
