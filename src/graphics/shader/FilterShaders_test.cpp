// The filters' shared texts: kfdata writes them into games, so they must stay the runner's.
#include "graphics/shader/FilterShaders.h"

#include <gtest/gtest.h>

#include "graphics/shader/Shader.h"

namespace {

TEST(FilterShaders, RunOverTheRunnersTexturedVertexStageAndAreFoundByEffectName) {
  EXPECT_STREQ(filter_shaders::kVertex, kShaderTexturedVertexGLSL);
  ASSERT_NE(filter_shaders::Find("_filter_overlay"), nullptr);
  EXPECT_EQ(filter_shaders::Find("_filter_overlay")->fragment, filter_shaders::kOverlay);
  EXPECT_EQ(filter_shaders::Find("_filter_over"), nullptr);
  EXPECT_EQ(filter_shaders::Find("filter_tint"), nullptr);
}

}  // namespace
