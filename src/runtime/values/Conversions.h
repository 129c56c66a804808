#pragma once
// General value conversions and the text form of values. Every conversion reports type
// and parse problems through the runtime error reporter and then goes on with its
// fallback (0, false, the empty text). Main thread only.
#include <cstddef>
#include <cstdint>

struct RValue;
class ZQObjectBase;

double RValueToReal(const RValue* value);
int32_t RValueToInt32(const RValue* value);
int64_t RValueToInt64(const RValue* value);
bool RValueToBool(const RValue* value);
int64_t RValueToPtr(const RValue* value);
uint32_t RValueToHash(const RValue* value);

// Text parsing; true when something was consumed. Trailing characters are ignored.
bool String_ParseNumber(const char* text, double* out);
bool String_ParseBool(const char* text, bool* out);
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);

// CRC-32 (reflected 0xEDB88320, initial 0xFFFFFFFF, no final inversion) up to the terminator.
uint32_t Text_Crc32(const char* text);

// Appends the text form of value at offset *cursor of *buffer (capacity *capacity bytes,
// may start null and 0). The buffer grows through the memory manager; the text stays
// NUL-terminated and *cursor ends on the terminator.
void RValueToString(size_t* cursor, char** buffer, size_t* capacity, const RValue* value);
// Appends a member value of container as the container's own text form shows it (strings
// quoted, container counted as being printed): for toString methods called directly.
void RValueToString_Member(size_t* cursor, char** buffer, size_t* capacity, const RValue* value,
                           const void* container);
// How many times the text form has grown a buffer, since the process started.
int64_t RValueToString_Growths();

// Owns a text-form buffer and frees it on every exit.
class CTextForm {
 public:
  CTextForm() = default;
  explicit CTextForm(size_t initialCapacity);
  ~CTextForm();
  CTextForm(const CTextForm&) = delete;
  CTextForm& operator=(const CTextForm&) = delete;

  void Append(const RValue* value) { RValueToString(&m_length, &m_data, &m_capacity, value); }
  void AppendMember(const RValue* value, const void* container) {
    RValueToString_Member(&m_length, &m_data, &m_capacity, value, container);
  }
  const char* Text() const;
  size_t Length() const { return m_length; }

 private:
  char* m_data = nullptr;
  size_t m_length = 0;
  size_t m_capacity = 0;
};

// Calls a function object with self and no arguments into *result (preset undefined);
// returns 2 when an exception is unwinding. The script-object model installs the full
// call; until then compiled function objects are called directly.
using TextFormFunctionCaller = int (*)(ZQObjectBase* self, RValue* result, const RValue* function);
void RValueToString_SetFunctionCaller(TextFormFunctionCaller caller);

// The target (a number) becomes its count of repetitions of the text value's text.
void String_Repeat(RValue* target, const RValue* text);

// Integer to text in radix 2 to 36, as the standard itoa: a minus sign only in radix 10,
// other radices show the two's-complement bits. Returns out (room for 34 bytes).
char* Itoa(int32_t number, char* out, int radix);
