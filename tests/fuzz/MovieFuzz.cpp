// Movie files as the player's decoding module reads them: opened (container probed by content),
// then every video frame converted at a small size and every audio chunk resampled, with a seek
// back half-way. The seeds are small files of the formats a game ships, made by the ffmpeg tool
// at build time (MovieSeeds.cmake).
#include <windows.h>

#include <filesystem>
#include <memory>

#include "Platform/dshow/MovieSource.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" HRESULT tqdshow_OpenMovieSource(const char* hostPath, tqdshow::CMovieSource** out);

namespace {

// Bounds the work of one input: a damaged file can claim any length.
constexpr int kMaxOutputs = 400;

void Drain(tqdshow::CMovieSource& movie) {
    tqdshow::SVideoFrame video;
    tqdshow::SAudioChunk audio;
    for (int i = 0; i < kMaxOutputs; ++i)
        if (movie.Next(&video, &audio) == tqdshow::CMovieSource::EOut::End) return;
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    folder.Write("movie.bin", input);
    tqdshow::CMovieSource* raw = nullptr;
    if (tqdshow_OpenMovieSource((folder.Host() / "movie.bin").c_str(), &raw) != S_OK) return;
    const std::unique_ptr<tqdshow::CMovieSource> movie(raw);
    movie->SetOutputSize(32, 24);
    Drain(*movie);
    movie->Seek(movie->Duration() / 2);
    Drain(*movie);
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    for (const auto& e : std::filesystem::directory_iterator(TQ_MOVIE_SEEDS))
        seeds.push_back({e.path().filename().string(), FuzzReadHostFile(e.path())});
    return seeds;
}
