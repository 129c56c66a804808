#pragma once
// The pixel tests of sequence drawing: the OpenGL device on a black target, one ten-frame
// sequence, one instance of it and the room element that shows the instance.
#include <gtest/gtest.h>

#include "animation/Sequence.h"
#include "graphics/display/Display.h"
#include "graphics/state/RenderState.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "layers/Layers.h"
#include "testing/ScriptTestSupport.h"

class SequenceDrawTest : public BatchTest {
 protected:
  static constexpr uint32_t kBlack = 0xFF000000u;
  void SetUp() override {
    BatchTest::SetUp();
    ASSERT_TRUE(h.Prepare());
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);  // other suites may leave the null device
    Start(kBlack);
    Graphics_SetInterpolation(false);
    seq = CSequenceManager::CreateSequence();
    seq->m_length = 10;
    inst = CSequenceManager::CreateInstance();
    inst->m_sequence = seq->m_index;
    element.m_instance = inst->m_id;
  }
  // Callers free their own assets first.
  void TearDown() override {
    Sequence_FreeAll();
    Texture_FreeEverything();
    BatchTest::TearDown();
  }

  CScriptHarness h;
  CSequence* seq = nullptr;
  CSequenceInstance* inst = nullptr;
  LayerSequenceElement element;
};
