#pragma once
// The PSEM and PSYS chunk loaders and what the particle systems read of the runner.
void Runner_InstallParticleChunks();
