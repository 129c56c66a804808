// The back end of builds without a media framework: no file can be opened, so every
// video_open takes the failure path.
#include "audio/video/Video.h"

namespace {

class NullVideoBackend final : public VideoBackend {
 public:
  int32_t Open(const char*, VideoOpenInfo*) override { return kVideoFail; }
  int32_t Start(const int64_t*) override { return kVideoFail; }
  int32_t Pause() override { return kVideoFail; }
  void Close() override {}
  void Release() override {}
  bool HasPipeline() const override { return false; }
  bool Position(int64_t*) override { return false; }
  bool SetVolume(float) override { return false; }
  bool GetVolume(float*) override { return false; }
  void Pump() override {}
};

}  // namespace

std::unique_ptr<VideoBackend> VideoBackend_CreateNull() { return std::make_unique<NullVideoBackend>(); }
