// A small pool of threads that draws horizontal bands of one large primitive at once.
#pragma once

#include <functional>

namespace tqd3d {

// Threads that draw, the caller included (TQ_D3D9_THREADS, default 1: see ConfiguredThreads).
int BandThreads();
// Calls fn(band) for every band in [0, count) on the pool and the calling thread; returns when all
// bands are done. Bands must not touch the same memory.
void RunBands(int count, const std::function<void(int)>& fn);

}  // namespace tqd3d
