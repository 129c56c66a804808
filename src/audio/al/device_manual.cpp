#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"
#include "audio/al/Mixer.h"

ALCdevice_manual::ALCdevice_manual(int32_t formatCode, int32_t rate) {
  format = formatCode;
  frequency = rate;
  channelCount = FormatChannels(formatCode);
}

void ALCdevice_manual::Pull(void* out, int32_t frames) {
  if (frames <= 0) return;
  MixSources(this, out, frames, true);
  AdvanceSources(this, frames);
}
