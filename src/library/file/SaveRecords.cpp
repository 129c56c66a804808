/*
 * Writes and reads the typed fields of a save through a buffer, and whole values on top of them. A
 * value is a 32-bit kind word followed by a payload that depends on the kind; arrays hold a length
 * and then their elements as further values. Both directions must agree on that layout and on the
 * depth limit. Errors collect in an m_ok flag on each side, so callers can handle a run of fields
 * and check once.
 */
#include "library/file/SaveRecords.h"

#include <cstring>

#include "library/buffer/IBuffer.h"
#include "library/values/ValueRecord.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "script/RuntimeError.h"

namespace {

// Arrays inside this many arrays are written as undefined, and a record holding one is refused
// on reading: a hostile file could otherwise run the reader out of stack with a chain of
// one-element arrays.
constexpr int kMaxValueDepth = 64;

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

}  // namespace

// A failure is only remembered; later writes still go ahead.
void SaveWriter::Put(int32_t type, const RValue* v) {
  if (m_buffer->Write(type, v) != 0) m_ok = false;
}
void SaveWriter::Number(int32_t type, double v) {
  const RValue r = Real(v);
  Put(type, &r);
}
void SaveWriter::S32(int32_t v) { Number(eBuffer_S32, v); }
void SaveWriter::U16(uint16_t v) { Number(eBuffer_U16, v); }
void SaveWriter::U32(uint32_t v) { Number(eBuffer_U32, v); }
void SaveWriter::F32(float v) { Number(eBuffer_F32, v); }
void SaveWriter::F64(double v) { Number(eBuffer_F64, v); }
// Bypasses Number because a double is exact only up to 2^53: 9007199254740993 would turn into
// 9007199254740992.
void SaveWriter::U64(uint64_t v) {
  RValue r;
  r.m_i64 = static_cast<int64_t>(v);
  r.m_flags = 0;
  r.m_kind = VALUE_INT64;
  Put(eBuffer_U64, &r);
}
void SaveWriter::Str(const char* text) {
  RValueHolder r;
  RValue_SetString(r.Get(), text ? text : "\x04");
  Put(eBuffer_String, r.Get());
}

// A position past the end counts as nothing left, not as a negative amount.
int64_t SaveReader::Remaining() const {
  const int64_t left = static_cast<int64_t>(m_buffer->m_size) - m_buffer->m_position;
  return left < 0 ? 0 : left;
}

// After the first failure it returns 0 without touching the buffer, so later fields are not read
// from a wrong place.
double SaveReader::Number(int32_t type) {
  if (!m_ok) return 0;
  RValueHolder v;
  if (m_buffer->Read(type, v.Get()) != 0) {
    m_ok = false;
    return 0;
  }
  // The buffer may hand back an integer kind, and reading m_real then would misread its bits.
  if (RValue_GetKind(v.Get()) == VALUE_INT64) return static_cast<double>(v->m_i64);
  if (RValue_GetKind(v.Get()) == VALUE_INT32) return v->m_i32;
  return v->m_real;
}

int32_t SaveReader::S32() { return static_cast<int32_t>(Number(eBuffer_S32)); }
uint16_t SaveReader::U16() { return static_cast<uint16_t>(Number(eBuffer_U16)); }
uint32_t SaveReader::U32() { return static_cast<uint32_t>(Number(eBuffer_U32)); }
float SaveReader::F32() { return static_cast<float>(Number(eBuffer_F32)); }
double SaveReader::F64() { return Number(eBuffer_F64); }

// Takes the 64 bits straight from the value, without the trip through a double that Number makes.
uint64_t SaveReader::U64() {
  if (!m_ok) return 0;
  RValueHolder v;
  if (m_buffer->Read(eBuffer_U64, v.Get()) != 0) {
    m_ok = false;
    return 0;
  }
  return static_cast<uint64_t>(v->m_i64);
}

std::string SaveReader::Str() {
  if (!m_ok) return {};
  // A text needs its zero byte inside the buffer; one that runs into the end is cut short.
  const uint8_t* start = m_buffer->Data();
  const int32_t at = m_buffer->m_position;
  if (!start || at < 0 || at >= m_buffer->m_size ||
      !std::memchr(start + at, 0, static_cast<size_t>(m_buffer->m_size - at))) {
    m_ok = false;
    return {};
  }
  RValueHolder v;
  if (m_buffer->Read(eBuffer_String, v.Get()) != 0) {
    m_ok = false;
    return {};
  }
  return RValue_GetKind(v.Get()) == VALUE_STRING && v->m_pString ? std::string(v->m_pString->Text()) : std::string();
}

// Refuses a count the rest of the buffer cannot hold, before a caller loops over it. With 40 bytes
// left and minBytes 4, a count of 10 passes and 11 fails, as 44 is more than 40. The product is
// 64-bit so that a large count cannot wrap; a minBytes of 0 rejects only negative counts.
int32_t SaveReader::Count(int32_t minBytes) {
  const int32_t n = S32();
  if (!m_ok) return 0;
  if (n < 0 || (minBytes > 0 && static_cast<int64_t>(n) * minBytes > Remaining())) {
    m_ok = false;
    return 0;
  }
  return n;
}

// An array that cannot be written (inside itself, or nested too deep) is written as undefined
// and reported, so that the save still reads.
void RValue_WriteToBuffer(const RValue* value, SaveWriter& out) {
  WalkValueRecord(
      value, kMaxValueDepth,
      [&out](const RValue* v) {
        const uint32_t kind = RValue_GetKind(v);
        out.U32(kind);
        switch (kind) {
          case VALUE_REAL:
          case VALUE_BOOL:
            out.F64(v->m_real);
            break;
          case VALUE_STRING:
            out.Str(v->m_pString ? v->m_pString->Text() : nullptr);
            break;
          case VALUE_PTR:
          case VALUE_INT64:
          case VALUE_REF:
            out.U64(static_cast<uint64_t>(v->m_i64));
            break;
          case VALUE_INT32:
            out.S32(v->m_i32);
            break;
          // Other kinds have no payload, which is how ReadValue takes them too.
          default:
            break;
        }
      },
      [&out](int32_t length) {
        out.U32(VALUE_ARRAY);
        out.S32(length);
      },
      [&out](const char* why) {
        // Undefined is a complete record in one word, so the fields after it stay in step.
        out.U32(VALUE_UNDEFINED);
        ReportRuntimeError("game_save :: %s, written as undefined", why);
      });
}

namespace {

// Destroys what `out` holds first, so it must already be a valid value. On failure `out` is left
// undefined and the reader stays failed.
bool ReadValue(SaveReader& in, RValue* out, int depth) {
  RValue_Destroy(out);
  RValue_SetUndefined(out);
  const uint32_t kind = in.U32();
  if (!in.Ok()) return false;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      RValue_SetReal(out, in.F64());
      // RValue_SetReal marks the value as real; putting the kind back lets a bool return as a
      // bool.
      out->m_kind = kind;
      break;
    case VALUE_STRING: {
      const std::string text = in.Str();
      if (in.Ok()) RValue_SetString(out, text.c_str());
      break;
    }
    case VALUE_ARRAY: {
      // The outermost array is at depth 0, so 64 nested arrays are read and a 65th fails the whole
      // record.
      if (depth >= kMaxValueDepth) {
        in.Fail();
        return false;
      }
      const int32_t n = in.Count(4);  // every element holds at least its kind word
      if (!in.Ok()) return false;
      // The array stays out of `out` until every element is read.
      RValue array;
      array.m_pArray = RefArray_Create();
      array.m_flags = 0;
      array.m_kind = VALUE_ARRAY;
      for (int32_t i = 0; i < n && in.Ok(); ++i) {
        RValueHolder element;
        // A false result means the reader has failed, so the check after the loop also catches
        // this break.
        if (!ReadValue(in, element.Get(), depth + 1)) break;
        RefArray_SetElement(&array, element.Get(), nullptr, i);
      }
      if (!in.Ok()) {
        // Frees the elements read so far, which `out` does not own yet.
        RValue_Destroy(&array);
        return false;
      }
      *out = array;
      break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: {
      const uint64_t bits = in.U64();
      // A pointer means nothing in another run; it comes back as a plain 64-bit number.
      out->m_i64 = static_cast<int64_t>(bits);
      out->m_flags = 0;
      out->m_kind = kind == VALUE_PTR ? VALUE_INT64 : kind;
      break;
    }
    case VALUE_INT32:
      out->m_i32 = in.S32();
      out->m_flags = 0;
      out->m_kind = VALUE_INT32;
      break;
    // A kind not listed above leaves `out` undefined and is no error.
    default:
      break;
  }
  if (!in.Ok()) {
    RValue_Destroy(out);
    RValue_SetUndefined(out);
  }
  return in.Ok();
}

}  // namespace

bool RValue_ReadFromBuffer(SaveReader& in, RValue* out) { return ReadValue(in, out, 0); }
