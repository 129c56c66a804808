// A wrapper installed around the display's device sees the calls the drawing makes, passes them
// on unchanged, and wraps the device made again after a loss; installed late, it leaves the
// device in use as it is.
#include "graphics/GraphicsDeviceForwarding.h"
#include "graphics/gl/GLDevice.h"
#include "graphics/vertex/BatchTestSupport.h"

namespace {

struct Counts {
  int wrappers = 0, draws = 0, presents = 0;
};
Counts g_counts;

class CountingDevice final : public ForwardingGraphicsDevice {
 public:
  using ForwardingGraphicsDevice::ForwardingGraphicsDevice;
  bool DrawVertices(int topology, int vertexKind, const GpuVertexElement* elements, int elementCount, int stride,
                    const void* vertices, int count, GpuBuiltinShader shader, const GpuDrawState& state) override {
    ++g_counts.draws;
    return ForwardingGraphicsDevice::DrawVertices(topology, vertexKind, elements, elementCount, stride, vertices,
                                                  count, shader, state);
  }
  bool Present(int interval) override {
    ++g_counts.presents;
    return ForwardingGraphicsDevice::Present(interval);
  }
};

IGraphicsDevice* Wrap(IGraphicsDevice* device) {
  ++g_counts.wrappers;
  return new CountingDevice(device);
}

class DisplayDeviceWrapperTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    g_counts = {};
  }
  void TearDown() override {
    BatchTest::TearDown();
    Display_SetDeviceWrapper(nullptr);
  }
  void Rect(uint32_t colour) {
    auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 6));
    const float xs[6] = {0, 16, 0, 0, 16, 16}, ys[6] = {0, 0, 16, 16, 0, 16};
    for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], 0, colour};
  }
};

TEST_F(DisplayDeviceWrapperTest, SeesTheDrawsAndPassesThemOnAcrossALoss) {
  Display_SetDeviceWrapper(Wrap);
  Start(0xFF000000u);
  auto* wrapper = dynamic_cast<CountingDevice*>(device_);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->Kind(), GpuDeviceKind::kOpenGLHeadless);
  Rect(0xFF0000FFu);
  EXPECT_EQ(At(Read(), 8, 8), 0xFF0000FFu);
  EXPECT_EQ(At(Read(), 20, 8), 0xFF000000u);
  EXPECT_GE(g_counts.draws, 1);

  // The loss is reported by the wrapped device; the one made again is wrapped too.
  GLDevice_SimulateLoss(wrapper->Inner());
  ASSERT_TRUE(End_Frame(true));
  inFrame_ = false;
  EXPECT_EQ(g_counts.presents, 1);
  EXPECT_EQ(g_counts.wrappers, 2);
  device_ = Display_GetDevice();
  ASSERT_NE(dynamic_cast<CountingDevice*>(device_), nullptr);
  ASSERT_TRUE(Start_Frame());
  inFrame_ = true;
  Graphics_Clear(0xFF000000u, 1.0f, 0);
  Rect(0xFF00FF00u);
  EXPECT_EQ(At(Read(), 8, 8), 0xFF00FF00u);
}

// The device in use keeps what was made on it: it stays bare, the next one is wrapped.
TEST_F(DisplayDeviceWrapperTest, InstalledLateItLeavesTheDeviceInUseAndWrapsTheNext) {
  Start(0xFF000000u);
  IGraphicsDevice* bare = device_;
  Display_SetDeviceWrapper(Wrap);
  EXPECT_EQ(Display_GetDevice(), bare);
  Rect(0xFFFF0000u);
  EXPECT_EQ(At(Read(), 8, 8), 0xFFFF0000u);
  EXPECT_EQ(g_counts.draws, 0);
  EXPECT_EQ(g_counts.wrappers, 0);
  GLDevice_SimulateLoss(bare);
  ASSERT_TRUE(End_Frame(true));
  inFrame_ = false;
  EXPECT_EQ(g_counts.wrappers, 1);
  device_ = Display_GetDevice();
  ASSERT_NE(dynamic_cast<CountingDevice*>(device_), nullptr);
}

}  // namespace
