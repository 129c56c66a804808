// The buffer built-ins: each reads its arguments, checks the buffer index and calls into
// the buffer, the table or the asynchronous save and load.
#include <cstring>

#include "library/LibraryBuiltins.h"
#include "library/LibraryConsole.h"
#include "library/buffer/BufferAsync.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// The buffer of argument i, or null after "Illegal Buffer Index %d".
IBuffer* BufferArg(const RValue* args, int i) {
  const int32_t index = ArgGetInt32(args, i);
  // The index goes through ArgGetInt32, so unlike QuietBuffer this follows that function's
  // conversion rules. Callers return at once on null, because the message has already been given.
  IBuffer* b = Buffer_Get(index);
  if (!b) ReportRuntimeError("Illegal Buffer Index %d", index);
  return b;
}

// The buffer named by a value of a number-like kind, without a message.
IBuffer* QuietBuffer(const RValue* v) {
  int64_t index = -1;
  switch (RValue_GetKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // The range is tested before the cast, since converting a double that does not fit is
      // undefined; NaN fails both comparisons and keeps -1. A fraction is cut, so 3.9 names buffer
      // 3.
      if (v->m_real >= 0 && v->m_real < 2147483648.0) index = static_cast<int64_t>(v->m_real);
      break;
    case VALUE_STRING:
      // A text that is no number puts the index back to -1, whatever the parse left in it.
      if (!v->m_pString || !String_ParseInt64(v->m_pString->Text(), &index)) index = -1;
      break;
    case VALUE_INT32:
    case VALUE_REF:
      index = v->m_i32;
      break;
    case VALUE_INT64:
      index = v->m_i64;
      break;
    default:
      break;
  }
  // Tested in 64 bits before narrowing; otherwise 4294967297 would wrap round to buffer 1.
  return index >= 0 && index <= 0x7FFFFFFF ? Buffer_Get(static_cast<int32_t>(index)) : nullptr;
}

void F_BufferCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Failure value first: the early returns below then leave -1 in the result. Many functions here
  // start the same way.
  RValue_ResultReal(result, -1);
  const int32_t size = ArgGetInt32(args, 0);
  const int32_t kind = ArgGetInt32(args, 1);
  const int32_t alignment = ArgGetInt32(args, 2);
  // A size of 0 passes.
  if (size < 0) {
    ReportRuntimeError("buffer_create: Illegal size %d", size);
    return;
  }
  // 1 and 1024 are both accepted, and so is a value between them that is no power of two.
  if (alignment < 1 || alignment > 1024) {
    ReportRuntimeError("buffer_create: Illegal alignment size %d", alignment);
    return;
  }
  RValue_ResultReal(result, Buffer_Create(size, kind, alignment));
}

void F_BufferDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = ArgGetInt32(args, 0);
  IBuffer* b = Buffer_Get(index);
  // An index without a buffer is ignored silently, unlike in the functions that use BufferArg.
  if (!b) return;
  // Pending loads still refer to this buffer, so freeing it now would leave them with a dead
  // block.
  if (b->m_pendingLoads > 0) {
    ReportRuntimeError("Cannot delete buffer, it's in use by %d others", b->m_pendingLoads);
    return;
  }
  Buffer_Free(index);
}

void F_BufferWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t type = ArgGetInt32(args, 1);
  // The value goes in as an RValue pointer, unconverted, so the buffer sees its original kind. The
  // script gets back whatever status Write returns.
  RValue_ResultReal(result, b->Write(type, &args[2]));
}

void F_BufferRead(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, 0);
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t type = ArgGetInt32(args, 1);
  // Read puts the value straight into the result, over the 0 set above.
  const int32_t status = b->Read(type, &result);
  // The pair of a nonzero status and a real -3 marks a read outside the buffer. The status has to
  // be part of the test, because -3 can also be a genuine value; with status 0 it passes through
  // unchanged.
  if (status != 0 && RValue_GetKind(&result) == VALUE_REAL && result.m_real == -3.0) {
    // The marker is replaced before the error is reported, so the script never sees -3 for this
    // case.
    RValue_ResultReal(result, 0);
    ReportRuntimeError("Attempting to read from outside the buffer, returning 0");
  }
}

void F_BufferPoke(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t offset = ArgGetInt32(args, 1);
  const int32_t type = ArgGetInt32(args, 2);
  // Takes the offset before the type, while buffer_write has the type right after the index. The
  // offset is passed in explicitly instead of using the buffer's position.
  b->Poke(offset, type, &args[3]);
}

void F_BufferPeek(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // No default is stored here: with an illegal index the result stays as the caller set it.
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t offset = ArgGetInt32(args, 1);
  const int32_t type = ArgGetInt32(args, 2);
  b->Peek(offset, type, &result);
}

void F_BufferSeek(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t base = ArgGetInt32(args, 1);
  const int32_t offset = ArgGetInt32(args, 2);
  // The script receives what Seek returns, or -1 when there is no such buffer.
  RValue_ResultReal(result, b->Seek(base, offset));
}

void F_BufferSave(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, 0);
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  // Passes offset 0 and size -1, where buffer_save_ext hands on the script's own range.
  b->SaveToFile(ArgGetString(args, 1), 0, -1);
}

void F_BufferSaveExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const char* name = ArgGetString(args, 1);
  const int32_t offset = ArgGetInt32(args, 2);
  const int32_t size = ArgGetInt32(args, 3);
  b->SaveToFile(name, offset, size);
}

void F_BufferLoad(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  const char* name = ArgGetString(args, 0);
  // The buffer is loaded before it gets a slot, so a failed load uses none and deleting the object
  // is the whole cleanup.
  IBuffer* b = new Buffer_Standard();
  if (!b->LoadFromFile(name, 0, -1, 0)) {
    delete b;
    // Written to the console only: no runtime error is raised, and the script recognises the
    // failure by the -1.
    LibraryConsole_Print("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name ? name : "");
    return;
  }
  const int32_t index = Buffer_AllocSlot();
  // From here on the table holds the object, and the script knows it by index alone.
  Buffer_StoreSlot(index, b);
  RValue_ResultReal(result, index);
}

void F_BufferLoadExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const char* name = ArgGetString(args, 1);
  const int32_t offset = ArgGetInt32(args, 2);
  // The script's offset is the place in the buffer; the file side is fixed at offset 0 and size
  // -1.
  b->LoadFromFile(name, 0, -1, offset);
}

void F_BufferLoadPartial(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const char* name = ArgGetString(args, 1);
  const int32_t fileOffset = ArgGetInt32(args, 2);
  const int32_t size = ArgGetInt32(args, 3);
  const int32_t offset = ArgGetInt32(args, 4);
  // Two offsets are in play: the one in the file comes before the size and the one in the buffer
  // after it, both in the script's call and here.
  b->LoadFromFile(name, fileOffset, size, offset);
}

void F_BufferSaveAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  const int32_t index = ArgGetInt32(args, 0);
  const char* name = ArgGetString(args, 1);
  const int32_t offset = ArgGetInt32(args, 2);
  const int32_t size = ArgGetInt32(args, 3);
  // The index is not looked up here, so no "Illegal Buffer Index" message comes from this
  // function; the async code receives the raw number.
  RValue_ResultReal(result, BufferAsync_SaveBuiltin(index, name, offset, size));
}

void F_BufferLoadAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  const int32_t index = ArgGetInt32(args, 0);
  const char* name = ArgGetString(args, 1);
  const int32_t offset = ArgGetInt32(args, 2);
  const int32_t size = ArgGetInt32(args, 3);
  RValue_ResultReal(result, BufferAsync_LoadBuiltin(index, name, offset, size));
}

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Begin, options and end share no value in this file: the open group is kept by the async code.
  BufferAsync_GroupBegin(ArgGetString(args, 0));
}

void F_BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultReal(result, -1);
  RValue_ResultReal(result, BufferAsync_GroupEnd());
}

void F_BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, 0);
  // The option's value is passed as an RValue, unconverted, because its kind depends on the option
  // named.
  RValue_ResultReal(result, BufferAsync_GroupOption(ArgGetString(args, 0), &args[1]));
}

void F_BufferCopy(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, 0);
  const int32_t src = ArgGetInt32(args, 0);
  const int32_t srcOffset = ArgGetInt32(args, 1);
  const int32_t size = ArgGetInt32(args, 2);
  const int32_t dst = ArgGetInt32(args, 3);
  const int32_t dstOffset = ArgGetInt32(args, 4);
  // Both buffers are looked up before anything is copied, and each has its own message so a script
  // can tell which index was wrong.
  IBuffer* s = Buffer_Get(src);
  if (!s) {
    ReportRuntimeError("Illegal Source Buffer Index %d", src);
    return;
  }
  IBuffer* d = Buffer_Get(dst);
  if (!d) {
    ReportRuntimeError("Illegal Destination Buffer Index %d", dst);
    return;
  }
  // Compares the objects rather than the numbers, and refuses even ranges that would not overlap.
  if (s == d) {
    ReportRuntimeError("Source and Destination buffers can't be the same");
    return;
  }
  s->CopyTo(srcOffset, size, d, dstOffset);
}

void F_BufferExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The old value is released first, because the lines below overwrite the fields directly and
  // would lose a reference held there.
  RValue_Destroy(&result);
  result.m_i64 = 0;
  // QuietBuffer is used so that asking about a missing buffer, or passing an unsuitable value,
  // gives false and no error.
  result.m_real = QuietBuffer(&args[0]) ? 1.0 : 0.0;
  result.m_flags = 0;
  result.m_kind = VALUE_BOOL;
}

void F_BufferGetType(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = QuietBuffer(&args[0]);
  // -1 stands for no buffer; no message is given, as this may be asked of any value.
  RValue_ResultReal(result, b ? b->m_kind : -1);
}

void F_BufferGetAlignment(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = QuietBuffer(&args[0]);
  RValue_ResultReal(result, b ? b->m_alignment : -1);
}

void F_BufferFill(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t offset = ArgGetInt32(args, 1);
  const int32_t type = ArgGetInt32(args, 2);
  const int32_t size = ArgGetInt32(args, 4);
  // The script's order is offset, type, value, size, while Fill wants the size second; hence
  // args[4] is read as the size and args[3] is passed as the value.
  b->Fill(offset, size, type, &args[3], -1, true);
}

void F_BufferGetSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  // The -1 stays when the index is illegal, so a script can tell that from an empty buffer's 0.
  if (IBuffer* b = BufferArg(args, 0)) RValue_ResultReal(result, b->m_size);
}

void F_BufferTell(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  if (IBuffer* b = BufferArg(args, 0)) RValue_ResultReal(result, b->m_position);
}

void F_BufferResize(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  // Sounds and loads read or write the block where it lies: moving it would pull it away.
  if (b->m_pendingLoads > 0) {
    ReportRuntimeError("Cannot resize buffer, it's in use by %d others", b->m_pendingLoads);
    return;
  }
  b->Resize(ArgGetInt32(args, 1));  // a negative size is refused by the buffer
}

// The digest and text built-ins: the buffer's (offset, size) range into the result.
template <void (IBuffer::*Op)(RValue*, int32_t, int32_t)>
void F_BufferRangeToResult(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Op is fixed at compile time, so each digest becomes a plain function of its own, which is what
  // Function_Add takes. Nothing is stored for an illegal index; otherwise Op fills the result.
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t offset = ArgGetInt32(args, 1);
  const int32_t size = ArgGetInt32(args, 2);
  (b->*Op)(&result, offset, size);
}

void F_BufferBase64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  const char* text = ArgGetString(args, 0);
  IBuffer* b = new Buffer_Standard();
  // Decodes into a buffer that has no slot yet, as buffer_load does, so bad text costs no index.
  if (!b->Base64Decode(text, 0, -1)) {
    delete b;
    return;
  }
  const int32_t index = Buffer_AllocSlot();
  Buffer_StoreSlot(index, b);
  RValue_ResultReal(result, index);
}

void F_BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const char* text = ArgGetString(args, 1);
  const int32_t offset = ArgGetInt32(args, 2);
  // Decodes into an existing buffer from the given offset and makes no new index.
  b->Base64Decode(text, offset, -1);
}

void F_BufferSizeof(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, Buffer_TypeSize(ArgGetInt32(args, 0)));
}

void F_BufferGetAddress(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  // Needed before the raw field writes, which do not release an old value.
  RValue_Destroy(&result);
  // The bare address of the block: it does not keep the buffer alive, so a script must not use it
  // after the buffer has been deleted or resized.
  result.m_ptr = b->Data();
  result.m_flags = 0;
  result.m_kind = VALUE_PTR;
}

void F_BufferGetSurface(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t surface = ArgGetInt32(args, 1);
  const int32_t offset = ArgGetInt32(args, 2);
  // Checked before the seek, so a missing surface leaves the buffer's position where it was.
  if (!Buffer_SurfaceExists(surface)) {
    ReportRuntimeError("surface does not exist %d", surface);
    return;
  }
  // GetSurface takes no offset and works from the position, so this call moves the position as a
  // side effect. SetSurface takes the offset itself and needs no seek.
  b->Seek(eSeek_Start, offset);
  b->GetSurface(surface);
}

void F_BufferSetSurface(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t surface = ArgGetInt32(args, 1);
  const int32_t offset = ArgGetInt32(args, 2);
  if (!Buffer_SurfaceExists(surface)) {
    ReportRuntimeError("surface does not exist %d", surface);
    return;
  }
  b->SetSurface(surface, offset);
}

void F_BufferSetUsedSize(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* b = BufferArg(args, 0);
  if (!b) return;
  const int32_t size = ArgGetInt32(args, 1);
  if (size < 0) {
    ReportRuntimeError("Illegal size passed to buffer_set_used_size %d", size);
    return;
  }
  // Takes the larger of the request and the present used size, then caps it at the buffer's size.
  // With size 100 and 40 used, asking for 60 gives 60, asking for 20 leaves 40, and asking for 500
  // gives 100.
  const int32_t raised = size > b->m_usedSize ? size : b->m_usedSize;
  b->m_usedSize = raised < b->m_size ? raised : b->m_size;
}

// A new buffer over a compressed or inflated block, of the source's kind and alignment.
int32_t BufferFromBlock(const IBuffer* source, uint8_t* block, int32_t size) {
  // Must run before the free below, since a fast buffer copies out of the block. For the other
  // kinds the block is not freed here: it now belongs to the new buffer.
  const int32_t index = Buffer_CreateFromData(block, size, true, source->m_kind, source->m_alignment);
  if (source->m_kind == eBuffer_Fast) MemFree(block);  // the fast buffer copied it
  return index;
}

void F_BufferCompress(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  const int32_t index = ArgGetInt32(args, 0);
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    ReportRuntimeError("Error in buffer_compress(): Illegal Buffer Index");
    return;
  }
  const int32_t offset = ArgGetInt32(args, 1);
  const int32_t size = ArgGetInt32(args, 2);
  int32_t n = 0;
  // A null block means compression failed, and the -1 set at the start stays. The new buffer is a
  // separate one; the source keeps its own index.
  if (uint8_t* block = b->Compress(offset, size, &n)) RValue_ResultReal(result, BufferFromBlock(b, block, n));
}

void F_BufferDecompress(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  const int32_t index = ArgGetInt32(args, 0);
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    ReportRuntimeError("Error in buffer_decompress(): Illegal Buffer Index");
    return;
  }
  int32_t n = 0;
  // Takes no range, unlike Compress: the whole buffer is treated as one compressed block.
  if (uint8_t* block = b->Decompress(&n)) RValue_ResultReal(result, BufferFromBlock(b, block, n));
}

}  // namespace

void Builtins_Register_Buffers() {
  // The table has to be ready before a script can reach any function registered below.
  BufferTable_Init();
  // The last number is the argument count. These functions ignore the count they are passed, so it
  // must cover the highest args index read: buffer_fill reads args[4] and is registered with 5.
  Function_Add("buffer_create", F_BufferCreate, 3);
  Function_Add("buffer_delete", F_BufferDelete, 1);
  Function_Add("buffer_write", F_BufferWrite, 3);
  Function_Add("buffer_read", F_BufferRead, 2);
  Function_Add("buffer_poke", F_BufferPoke, 4);
  Function_Add("buffer_peek", F_BufferPeek, 3);
  Function_Add("buffer_seek", F_BufferSeek, 3);
  Function_Add("buffer_save", F_BufferSave, 2);
  Function_Add("buffer_save_ext", F_BufferSaveExt, 4);
  Function_Add("buffer_load", F_BufferLoad, 1);
  Function_Add("buffer_load_ext", F_BufferLoadExt, 3);
  Function_Add("buffer_load_partial", F_BufferLoadPartial, 5);
  Function_Add("buffer_save_async", F_BufferSaveAsync, 4);
  Function_Add("buffer_load_async", F_BufferLoadAsync, 4);
  Function_Add("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1);
  Function_Add("buffer_async_group_end", F_BufferAsyncGroupEnd, 0);
  Function_Add("buffer_async_group_option", F_BufferAsyncGroupOption, 2);
  Function_Add("buffer_copy", F_BufferCopy, 5);
  Function_Add("buffer_exists", F_BufferExists, 1);
  Function_Add("buffer_get_type", F_BufferGetType, 1);
  Function_Add("buffer_get_alignment", F_BufferGetAlignment, 1);
  Function_Add("buffer_fill", F_BufferFill, 5);
  Function_Add("buffer_get_size", F_BufferGetSize, 1);
  Function_Add("buffer_tell", F_BufferTell, 1);
  Function_Add("buffer_resize", F_BufferResize, 2);
  Function_Add("buffer_md5", F_BufferRangeToResult<&IBuffer::GetMD5>, 3);
  Function_Add("buffer_sha1", F_BufferRangeToResult<&IBuffer::GetSHA1>, 3);
  Function_Add("buffer_crc32", F_BufferRangeToResult<&IBuffer::GetCRC32>, 3);
  Function_Add("buffer_base64_encode", F_BufferRangeToResult<&IBuffer::Base64Encode>, 3);
  Function_Add("buffer_base64_decode", F_BufferBase64Decode, 1);
  Function_Add("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3);
  Function_Add("buffer_sizeof", F_BufferSizeof, 1);
  Function_Add("buffer_get_address", F_BufferGetAddress, 1);
  Function_Add("buffer_get_surface", F_BufferGetSurface, 3);
  Function_Add("buffer_set_surface", F_BufferSetSurface, 3);
  Function_Add("buffer_set_used_size", F_BufferSetUsedSize, 2);
  // The three vertex-buffer conversions belong between these; the vertex-buffer code adds them.
  Function_Add("buffer_compress", F_BufferCompress, 3);
  Function_Add("buffer_decompress", F_BufferDecompress, 1);
}
