/*
 * Runs the job that fills a loader's system textures from an archive, mostly by calling Execute
 * directly on the test's thread with a fake handler, so results and log lines can be checked
 * without timing. Requests are put straight into the loader's map and the job works through them
 * until one fails or it is cancelled. A real worker appears only where a loader is destroyed while
 * its job may be running. Trace output is caught by a hook that the fixture installs and removes.
 */
#include "Game/morviutility/TivTextureLoader.h"

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/qarc/QarcWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Gray(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[1] = p->pixel[2] = static_cast<BYTE>(p->x * 3 + p->y);
    return 0;
}

// The trace hook carries no context argument, so the caught lines need static storage. They
// outlive a test and have to be cleared before lines are looked for.
std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
int Keep(DWORD, const char* line) {
    Lines().emplace_back(line);
    return 0;
}
bool Logged(const std::string& text) {
    for (const auto& l : Lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Records what a job reports. The result starts at 0xABCD so that a reported 0 differs from no
// report at all, and the counter shows a result that was set twice.
class FakeHandler : public IThreadJobHandlerInterface {
public:
    // Cancellation is never signalled from this side, so a cancelled outcome can only come from
    // the job's own Cancel.
    bool IsCancelRequested() override { return false; }
    DWORD Lock() override { return 0; }
    void Unlock() override {}
    void SetResult(DWORD value) override {
        result = value;
        ++sets;
    }
    DWORD result = 0xABCD;
    int sets = 0;
};

class TivLoader : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        SetMainThread();
        Lines().clear();
        SetTraceOutputHook(Keep);
        host_ = fs::temp_directory_path() / ("tivloader-" + std::to_string(getpid()));
        fs::create_directories(host_);
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
        CQarcWriter pics;
        ASSERT_TRUE(pics.Add("a.png", imagetest::EncodePng(16, 8, 2, Gray)));
        ASSERT_TRUE(pics.Add("b.png", imagetest::EncodePng(50, 70, 2, Gray)));
        // Nine bytes of plain text: the archive entry opens normally, and the failure comes only
        // when it is decoded as a PNG.
        ASSERT_TRUE(pics.Add("c.png", imagetest::Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'}));
        ASSERT_TRUE(WriteHostFile((host_ / "pics.arc").string(), pics.BuildSingle()));
    }
    void TearDown() override {
        SetTraceOutputHook(nullptr);
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        fs::remove_all(host_, ec);
        imagetest::DeviceTest::TearDown();
    }
    // Fills a request by hand under the given key. An index of 0 or more picks the content by
    // number, and -1 makes the name decide. The system texture object must exist beforehand
    // because the job fills it; the video texture is left null.
    static void Add(CTivTextureLoader& loader, LONG key, LONG index, const char* name) {
        auto r = std::make_unique<CLoadRequest>();
        r->pair.system = std::make_unique<CSTexture>();
        r->index = index;
        std::snprintf(r->path, sizeof r->path, "pics.arc");
        std::snprintf(r->name, sizeof r->name, "%s", name);
        loader.Requests()[key] = std::move(r);
    }

    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
};

TEST_F(TivLoader, LoadsByNameOrByIndexInKeyOrder) {
    CTivTextureLoader loader;
    Add(loader, 7, 0, "");       // content 0: a.png
    Add(loader, 3, -1, "b.png");  // by name
    FakeHandler handler;
    EXPECT_EQ(loader.CreateJob()->Execute(&handler), kJobSucceeded);
    EXPECT_EQ(handler.result, 0u);
    const CLoadRequest& byIndex = *loader.Requests().at(7);
    const CLoadRequest& byName = *loader.Requests().at(3);
    EXPECT_EQ(byIndex.pair.size.cx, 16);
    EXPECT_EQ(byIndex.pair.size.cy, 8);
    EXPECT_EQ(byIndex.pair.system->GetWidth(), 16u);
    EXPECT_EQ(byName.pair.size.cx, 50);
    EXPECT_EQ(byName.pair.size.cy, 70);
    // The texture edge is a power of two that holds the longer side: 70 needs 128, while the 16 x
    // 8 picture fits 16 exactly.
    EXPECT_EQ(byName.pair.system->GetWidth(), 128u);
    EXPECT_FALSE(byName.loaded) << "the job fills system textures only";
    EXPECT_EQ(byName.pair.video, nullptr);
}

TEST_F(TivLoader, EmptyMapSucceedsAtOnce) {
    CTivTextureLoader loader;
    FakeHandler handler;
    EXPECT_EQ(loader.CreateJob()->Execute(&handler), kJobSucceeded);
    // Even with nothing to load the job must report a result, exactly once.
    EXPECT_EQ(handler.sets, 1);
    EXPECT_EQ(handler.result, 0u);
}

struct FailureCase {
    const char* what;
    LONG index;
    const char* name;
    const char* log;
};

// The first two cases fail while opening the content and the third while decoding it, which the
// two different log messages tell apart.
TEST_F(TivLoader, FirstFailureEndsTheJobWithItsResultSet) {
    const FailureCase cases[] = {
        {"missing content", -1, "nope.png", "オープンに失敗: -1 or \"nope.png\" in \"pics.arc\""},
        {"missing number", 9, "", "オープンに失敗: 9 or \"\" in \"pics.arc\""},
        {"not a PNG stream", -1, "c.png", "ロードに失敗: -1 or \"c.png\" in \"pics.arc\""},
    };
    for (const FailureCase& k : cases) {
        SCOPED_TRACE(k.what);
        // Lines from the previous case would otherwise satisfy the search below.
        Lines().clear();
        CTivTextureLoader loader;
        Add(loader, 1, k.index, k.name);
        Add(loader, 2, -1, "a.png");  // after the failure: never loaded
        FakeHandler handler;
        EXPECT_EQ(loader.CreateJob()->Execute(&handler), kJobFailed);
        EXPECT_TRUE(Logged(k.log));
        EXPECT_EQ(handler.sets, 1);
        EXPECT_TRUE(FAILED(static_cast<HRESULT>(handler.result))) << std::hex << handler.result;
        // A size still at 0 shows that the good request under key 2 was not reached after key 1
        // had failed.
        EXPECT_EQ(loader.Requests().at(2)->pair.size.cx, 0);
    }
}

TEST_F(TivLoader, CancelledBeforeARequestOpensNothing) {
    CTivTextureLoader loader;
    Add(loader, 1, -1, "nope.png");  // opening it would fail and log
    auto job = loader.CreateJob();
    job->Cancel();
    FakeHandler handler;
    EXPECT_EQ(job->Execute(&handler), kJobCancelled);
    // The HRESULT form of the Win32 error for a cancelled operation.
    EXPECT_EQ(handler.result, 0x800704C7u);
    EXPECT_FALSE(Logged("オープンに失敗"));
}

TEST_F(TivLoader, DestructionCancelsTheRunningJobBeforeFreeingRequests) {
    CThreadWorker worker;
    ASSERT_EQ(worker.Start(nullptr, 0), kTwOk);
    g_ThreadWorker = &worker;
    // Even rounds destroy the loader right after submitting and odd rounds about a millisecond
    // later, so the job can be caught at different points of its eight requests.
    for (int round = 0; round < 20; ++round) {
        auto loader = std::make_unique<CTivTextureLoader>();
        for (LONG k = 0; k < 8; ++k) Add(*loader, k, -1, k % 2 ? "a.png" : "b.png");
        std::unique_ptr<CThreadJob_TivTextureLoad> job = loader->CreateJob();
        DWORD id = 0;
        ASSERT_EQ(worker.Submit(&id, job, 1000), kTwOk);
        // The destructor knows which job to cancel only through this number, so it must be set
        // before the loader is reset.
        loader->SetJobId(id);
        if (round % 2) Sleep(1);
        loader.reset();  // the job must not read a freed request (the sanitiser would tell)
    }
    // Stopped before the global pointer is cleared and before the local worker goes out of scope.
    worker.Stop();
    g_ThreadWorker = nullptr;
}

TEST_F(TivLoader, DestructionWithoutAJobLeavesTheWorkerAlone) {
    g_ThreadWorker = nullptr;  // touching it would crash
    auto loader = std::make_unique<CTivTextureLoader>();
    Add(*loader, 1, -1, "a.png");
    FakeHandler handler;
    ASSERT_EQ(loader->CreateJob()->Execute(&handler), kJobSucceeded);
    // Executing a job directly gives the loader no job number, so its destructor has nothing to
    // cancel and must not use the null worker pointer.
    EXPECT_EQ(loader->GetJobId(), CTivTextureLoader::kNoJob);
    loader.reset();
}

TEST(CCWorkerThreadTest, ClosesItsHandle) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    { CCWorkerThread holder(event); }
    // The holder's scope has ended, so a second close has to fail. Success here would mean that
    // the destructor had left the handle open.
    EXPECT_FALSE(CloseHandle(event)) << "already closed";
    CCWorkerThread none;
    EXPECT_EQ(none.GetHandle(), nullptr);
}

}  // namespace
