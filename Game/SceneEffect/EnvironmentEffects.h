// The rows of the environment-effect table whose effects live here (kinds 3 cherry petals,
// 5 candles, 10 image animation): filled once at start-up, before any scenario runs.
#pragma once

void InstallEnvironmentEffects();
