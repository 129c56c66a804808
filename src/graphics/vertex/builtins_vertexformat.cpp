// The vertex_format_* built-ins: argument reading only; the work is in VertexFormat.cpp.
#include "graphics/vertex/VertexFormat.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// The result is -1 after a successful begin as well; the id comes from vertex_format_end.
void F_VertexFormatBegin(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  RValue_SetReal(&result, -1.0);
  if (argc != 0) {
    ReportRuntimeError("vertex_format_begin(): Illegal argument count");
    return;
  }
  VertexFormat_Begin();
}

void F_VertexFormatEnd(RValue& result, CInstance*, CInstance*, int, RValue*) {
  const int id = VertexFormat_End();
  // A negative id leaves the result value as the caller set it, so no failure code is written
  // here.
  if (id >= 0) RValue_SetReal(&result, id);
}

void F_VertexFormatDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  VertexFormat_Delete(ArgGetUint32(args, 0));
}

// The numbers are the element type, then its usage. They must match what the vertex writers look
// up: vertex_position asks for usage 1 and type 2.
void F_AddPosition(RValue&, CInstance*, CInstance*, int, RValue*) {
  VertexFormat_Add("vertex_format_add_position", 2, 1);
}
void F_AddPosition3D(RValue&, CInstance*, CInstance*, int, RValue*) {
  VertexFormat_Add("vertex_format_add_position_3d", 3, 1);
}
// Type 5 with usage 2 is the slot that both vertex_colour and vertex_argb fill.
void F_AddColour(RValue&, CInstance*, CInstance*, int, RValue*) { VertexFormat_Add("vertex_format_add_colour", 5, 2); }
void F_AddNormal(RValue&, CInstance*, CInstance*, int, RValue*) { VertexFormat_Add("vertex_format_add_normal", 3, 3); }
void F_AddTexCoord(RValue&, CInstance*, CInstance*, int, RValue*) {
  VertexFormat_Add("vertex_format_add_textcoord", 2, 4);
}
// The script's two numbers are passed on as they are, so any range check is up to
// VertexFormat_AddCustom.
void F_AddCustom(RValue&, CInstance*, CInstance*, int, RValue* args) {
  VertexFormat_AddCustom(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
}

}  // namespace

// Alternative spellings, including textcoord and texcoord, share one function and so build
// identical formats.
void InitVertexFormatFunctions() {
  Function_Add("vertex_format_begin", F_VertexFormatBegin, 0);
  Function_Add("vertex_format_end", F_VertexFormatEnd, 0);
  Function_Add("vertex_format_delete", F_VertexFormatDelete, 1);
  Function_Add("vertex_format_add_position", F_AddPosition, 0);
  Function_Add("vertex_format_add_position_3d", F_AddPosition3D, 0);
  Function_Add("vertex_format_add_colour", F_AddColour, 0);
  Function_Add("vertex_format_add_color", F_AddColour, 0);
  Function_Add("vertex_format_add_normal", F_AddNormal, 0);
  Function_Add("vertex_format_add_textcoord", F_AddTexCoord, 0);
  Function_Add("vertex_format_add_texcoord", F_AddTexCoord, 0);
  Function_Add("vertex_format_add_custom", F_AddCustom, 2);
}
