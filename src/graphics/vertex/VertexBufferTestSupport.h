#pragma once
// The vertex buffer tests' start: headless OpenGL as the batch tests have it, with the shader,
// vertex format and vertex built-ins registered, and every buffer, format and byte buffer freed
// after each test.
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "library/buffer/BufferTable.h"

class VertexBufferBatchTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    shader_test::RegisterOnce();
    static const bool registered = [] {
      InitVertexFormatFunctions();
      InitVertexFunctions();
      return true;
    }();
    (void)registered;
  }
  void TearDown() override {
    VertexFunctions_SetReleaseMode(true);
    VertexBuffer_DeleteAll();
    VertexFormat_FreeAll();
    Buffer_FreeAll();
    BatchTest::TearDown();
  }
};
