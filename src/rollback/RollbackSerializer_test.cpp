/*
 * Pins the binary format of rollback data from both sides: golden bytes fix what the writer puts
 * out, and round trips and hand-made byte lists fix what the reader makes of them. The tests build
 * values through a World fixture, write them with a fresh writer, and then compare hex text or
 * read the bytes back and look at the resulting objects. RichValue supplies the mixed value that
 * the truncation and bit-flip test cuts up. Error texts are compared word for word, so rewording a
 * message in the writer or reader breaks tests here, as does a change of layout.
 */
#include "rollback/RollbackSerializer.h"

#include <gtest/gtest.h>

#include <random>

#include "rollback/RollbackDeserializer.h"
#include "rollback/RollbackWorldTestSupport.h"
#include "runtime/values/ValueTestSupport.h"

using rollbacktest::Bytes;
using rollbacktest::Hex;
using rollbacktest::ReadBuffer;
using valuetest::Object;
using valuetest::Real;

namespace RollbackSerializer_test {

using rollbacktest::World;

// A value reaching every kind of body: structs shared and cyclic, arrays shared and nested, a
// bound method, strings, numbers of every width, an instance.
RValue RichValue(World& w, CInstance* instance) {
  ZQObjectBase* outer = w.Struct();
  ZQObjectBase* inner = w.Struct();
  w.Set(inner, "n", Real(1.5));
  // Closes the cycle outer -> inner -> outer; the writer ends it by naming outer's RefID instead
  // of writing its body again.
  w.Set(inner, "back", Object(outer));
  RefArray* list = w.Array({1, 2, 3});
  RValue listValue = valuetest::Array(list);
  w.Set(outer, "a", Object(inner));
  w.Set(outer, "b", Object(inner));
  w.Set(outer, "list", listValue);
  // Same array under a second name, so arrays also go through the earlier-object path, not just
  // structs.
  w.Set(outer, "again", listValue);
  w.Set(outer, "name", valuetest::Text("kiln"));
  w.Set(outer, "wide", valuetest::Int64(-2));
  w.Set(outer, "small", valuetest::Int32(-7));
  w.Set(outer, "flag", valuetest::Bool(1));
  w.Set(outer, "who", Object(instance));
  RValue& method = w.Hold();
  EXPECT_TRUE(Script_MakeMethodFromIndex(&method, 100000));
  // The bound self is a struct that "a" and "b" also reach, so the method body has to take part in
  // the same RefID numbering.
  static_cast<CScriptRef*>(method.m_pObj)->m_boundSelf = Object(inner);
  w.Set(outer, "call", method);
  return Object(outer);
}

}  // namespace RollbackSerializer_test

using RollbackSerializer_test::RichValue;
using rollbacktest::World;

// Each value starts with its kind as a little-endian int32, and the payload follows. A bool is
// stored as a double, so true ends in f0 3f like the real 1. A reference loses its type code:
// 0x123 is gone and just the index 5 is written.
TEST(RollbackValues, ScalarsHaveTheirGoldenBytes) {
  World w;
  struct Case {
    const char* what;
    RValue value;
    const char* bytes;
  };
  const Case cases[] = {
      {"real 2.5", Real(2.5), "00 00 00 00 00 00 00 00 00 00 04 40"},
      {"undefined", valuetest::Undefined(), "05 00 00 00"},
      {"string", valuetest::Text("ab"), "01 00 00 00 61 62 00"},
      {"int32", valuetest::Int32(-2), "07 00 00 00 fe ff ff ff"},
      {"bool", valuetest::Bool(1), "0d 00 00 00 00 00 00 00 00 00 f0 3f"},
      {"int64", valuetest::Int64(0x0102030405060708), "0a 00 00 00 08 07 06 05 04 03 02 01"},
      {"ref, unmapped", valuetest::Ref(0x123, 5), "0f 00 00 00 05 00 00 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(World::Write(c.value)), c.bytes) << c.what;
}

// The array bytes read as kind 2, reference kind 0 (first occurrence), RefID 0, count 1, and then
// the element as a complete value: kind 0 and the double 1.
TEST(RollbackValues, ArraysAndStructsHaveTheirGoldenBytes) {
  World w;
  EXPECT_EQ(Hex(World::Write(valuetest::Array(w.Array({1})))),
            "02 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f");
  ZQObjectBase* s = w.Struct();
  w.Set(s, "a", Real(1));
  // kind, no-object flag, object kind, first occurrence with RefID 0, one member "a" = 1
  EXPECT_EQ(Hex(World::Write(Object(s))),
            "06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 61 00 "
            "00 00 00 00 00 00 00 00 00 00 f0 3f");
  // A value of kind array without an array, and one without an object.
  EXPECT_EQ(Hex(World::Write(valuetest::Array(nullptr))), "02 00 00 00 03 00 00 00 00");
  // An object value without an object stops after the flag, which is 1 here; there is no object
  // kind and no reference header. The null array above differs: it is written as reference kind 3
  // with a count of 0.
  EXPECT_EQ(Hex(World::Write(Object(nullptr))), "06 00 00 00 01 00 00 00");
}

// Compares the raw bits and not the numbers, so a conversion on the way would show up: INT64_MIN,
// for one, must not pass through anything narrower.
TEST(RollbackValues, ScalarsRoundTripBitForBit) {
  World w;
  const RValue values[] = {Real(-0.1), valuetest::Bool(0), valuetest::Int64(INT64_MIN), valuetest::Int32(INT32_MIN),
                           valuetest::Ptr(reinterpret_cast<void*>(0xdeadbeefcafe)), valuetest::Make(VALUE_NULL, 0)};
  for (const RValue& v : values) {
    RValue* back = w.RoundTrip(v);
    EXPECT_EQ(back->m_kind, v.m_kind);
    EXPECT_EQ(back->m_bits, v.m_bits) << KindName(&v);
  }
  RValue* text = w.RoundTrip(valuetest::Text("kiln forge"));
  ASSERT_EQ(RValue_GetKind(text), VALUE_STRING);
  EXPECT_STREQ(text->m_pString->Text(), "kiln forge");
  // A null array does not come back as null: its bytes say "no RefID, zero elements", which the
  // reader turns into a real array of length 0.
  RValue* empty = w.RoundTrip(valuetest::Array(nullptr));
  ASSERT_EQ(RValue_GetKind(empty), VALUE_ARRAY);
  EXPECT_EQ(empty->m_pArray->m_length, 0);
}

// RefIDs are handed out in the order objects are first reached: outer takes 0 before its members
// are written, then inner takes 1. Arrays draw from the same numbers, so the expected 1 also
// relies on "a" being written ahead of the lists.
TEST(RollbackValues, SharedAndCyclicObjectsKeepTheirSharing) {
  World w;
  ZQObjectBase* outer = w.Struct();
  ZQObjectBase* inner = w.Struct();
  w.Set(inner, "self", Object(inner));
  RValue list = valuetest::Array(w.Array({4, 5}));
  w.Set(outer, "a", Object(inner));
  w.Set(outer, "b", Object(inner));
  w.Set(outer, "l1", list);
  w.Set(outer, "l2", list);
  const Bytes bytes = World::Write(Object(outer));
  // The second mention of the struct is a reference to RefID 1 (the outer struct is 0).
  EXPECT_NE(Hex(bytes).find("06 00 00 00 00 00 00 00 00 00 00 00 01 01 00 00 00"), std::string::npos);

  RValue* back = nullptr;
  ASSERT_TRUE(w.Read(bytes, &back));
  ZQObjectBase* o = back->m_pObj;
  ASSERT_NE(o, nullptr);
  // The reader must build a new struct; handing back the original would make the sharing checks
  // below pass without proving anything.
  EXPECT_NE(o, outer);
  ZQObjectBase* a = World::Get(o, "a")->m_pObj;
  EXPECT_EQ(World::Get(o, "b")->m_pObj, a);
  EXPECT_EQ(World::Get(a, "self")->m_pObj, a);
  EXPECT_EQ(World::Get(o, "l1")->m_pArray, World::Get(o, "l2")->m_pArray);
  EXPECT_EQ(World::Get(o, "l1")->m_pArray->m_length, 2);
  EXPECT_EQ(World::Get(o, "l1")->m_pArray->At(1)->m_real, 5);
  EXPECT_STREQ(o->m_className, "___struct___");
  EXPECT_TRUE(w.Errors().empty());
}

// The same state must give the same bytes however it was built, or comparing two saved states
// would report differences that are not there. Members are therefore written in ascending id
// order, and an unset member is neither written nor counted.
TEST(RollbackValues, MemberOrderAndUnsetMembersDoNotChangeTheBytes) {
  World w;
  ZQObjectBase* first = w.Struct();
  ZQObjectBase* second = w.Struct();
  const char* names[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota"};
  for (int i = 0; i < 9; ++i) w.Set(first, names[i], Real(i));
  for (int i = 8; i >= 0; --i) w.Set(second, names[i], Real(i));
  w.Set(second, "unset", valuetest::Unset());
  EXPECT_EQ(Hex(World::Write(Object(first))), Hex(World::Write(Object(second))));
}

TEST(RollbackValues, MethodsKeepTheirFunctionAndBoundSelf) {
  World w;
  ZQObjectBase* s = w.Struct();
  RValue& bound = w.Hold();
  ASSERT_TRUE(Script_MakeMethodFromIndex(&bound, 100000));
  // Binds the method to the struct that holds it. On reading, the self is met while that struct is
  // still being filled, so its RefID must already resolve by then.
  static_cast<CScriptRef*>(bound.m_pObj)->m_boundSelf = Object(s);
  w.Set(s, "m", bound);
  RValue& unbound = w.Hold();
  ASSERT_TRUE(Script_MakeMethodFromIndex(&unbound, 100000));
  w.Set(s, "u", unbound);

  ZQObjectBase* back = w.RoundTrip(Object(s))->m_pObj;
  auto* m = static_cast<CScriptRef*>(World::Get(back, "m")->m_pObj);
  auto* u = static_cast<CScriptRef*>(World::Get(back, "u")->m_pObj);
  ASSERT_TRUE(m && u && m->m_kind == OBJECT_KIND_SCRIPTREF && u->m_kind == OBJECT_KIND_SCRIPTREF);
  EXPECT_EQ(Method_GetFunctionIndex(m), 100000);
  EXPECT_EQ(m->m_boundSelf.m_pObj, back);
  // A method without a self keeps the unset kind; it must not turn into a method bound to
  // undefined or to a null object.
  EXPECT_EQ(u->m_boundSelf.m_kind, VALUE_UNSET);
  // Both methods wrap function 100000, but they are separate objects and must stay separate:
  // sharing follows object identity, not equal content.
  EXPECT_NE(m, u);
}

// Unlike a struct, a curve that is read back also becomes an entry in the global curve table, so
// the table's count is part of the result.
TEST(RollbackValues, AnimationCurvesRoundTripIntoTheCurveTable) {
  World w;
  CAnimCurve* curve = AnimCurveTable_Create();
  curve->m_name = AnimCurve_CopyText("ease");
  auto* channel = new CAnimCurveChannel();
  channel->m_name = AnimCurve_CopyText("x");
  channel->m_type = kCurveBezier;
  auto* point = new CCurvePoint();
  point->m_x = 0.25f;
  point->m_y = 3;
  point->m_afterY = -1;
  channel->SetPoints(&point, 1);
  curve->SetChannels(&channel, 1);
  // Taken after the original curve was created, so the growth by one further down comes from the
  // reading alone.
  const int32_t before = AnimCurveTable_Count();

  auto* back = static_cast<CAnimCurve*>(w.RoundTrip(Object(curve))->m_pObj);
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, curve);
  EXPECT_EQ(AnimCurveTable_Count(), before + 1);
  EXPECT_STREQ(back->m_name, "ease");
  ASSERT_EQ(back->m_channelCount, 1);
  CAnimCurveChannel* c = back->m_pChannels[0];
  EXPECT_STREQ(c->m_name, "x");
  EXPECT_EQ(c->m_type, kCurveBezier);
  ASSERT_EQ(c->m_pointCount, 1);
  EXPECT_EQ(c->m_pPoints[0]->m_x, 0.25f);
  EXPECT_EQ(c->m_pPoints[0]->m_y, 3);
  EXPECT_EQ(c->m_pPoints[0]->m_afterY, -1);
}

// Instances are named, never embedded: the bytes after the flag are object kind 1, the id (a2 86
// 01 00 is 100002) and the object index. For the root the id is replaced by -1.
TEST(RollbackValues, InstancesAndReferencesGoByIdOrSavedPosition) {
  World w;
  CInstance* a = w.Make(0);
  CInstance* b = w.Make(1);
  CInstance* c = w.Make(1);
  CInstance* outsider = w.Make(0);
  // An instance value: id and object index, -1 for the root.
  EXPECT_EQ(Hex(World::Write(Object(b))), "06 00 00 00 00 00 00 00 01 00 00 00 a2 86 01 00 01 00 00 00");
  EXPECT_EQ(Hex(World::Write(Object(b), {}, b)), "06 00 00 00 00 00 00 00 01 00 00 00 ff ff ff ff 01 00 00 00");
  // The very same pointer comes back, because the reader looks the id up among the live instances
  // instead of making a copy.
  EXPECT_EQ(w.RoundTrip(Object(c))->m_pObj, c);

  // With the saved list, a reference names a position; one outside the list reads as undefined.
  const std::vector<CInstance*> saved = {a, b, c};
  // c stands at position 2 of the saved list, so 2 is written in place of its id. Reading with the
  // list {7, 8, 9} then turns position 2 into 9, the low half of the expected bits.
  EXPECT_EQ(Hex(World::Write(valuetest::Ref(0x04000001, c->m_id), saved)), "0f 00 00 00 02 00 00 00");
  EXPECT_EQ(Hex(World::Write(valuetest::Ref(0x04000001, outsider->m_id), saved)), "05 00 00 00");
  RValue* back = nullptr;
  ASSERT_TRUE(w.Read(World::Write(valuetest::Ref(0x04000001, c->m_id), saved), &back, {7, 8, 9}));
  EXPECT_EQ(back->m_kind, VALUE_REF);
  EXPECT_EQ(back->m_bits, 0x0400000100000009u);

  // Without mapping the index stays and the type code becomes the instance's.
  ASSERT_TRUE(w.Read(World::Write(valuetest::Ref(0x123, 5)), &back));
  // The upper half was 0x123 when written and is 0x04000001 now: the type code is not in the
  // bytes, so the reader supplies the instance one.
  EXPECT_EQ(back->m_bits, 0x0400000100000005u);
  // A mapped index outside the table is reported and used as it is.
  ASSERT_TRUE(w.Read({0x0f, 0, 0, 0, 3, 0, 0, 0}, &back, {7, 8, 9}));
  EXPECT_EQ(back->m_bits, 0x0400000100000003u);
  ASSERT_EQ(w.Errors().size(), 1u);
  EXPECT_EQ(w.Errors()[0],
            "Instance mapping is enabled but we tried to deserialise an out of range index. 3 is not in [0, 3].");
}

// A kind without a format costs one error on each side but fails neither. Just the four bytes of
// the kind are written, so there is no payload to skip and the values after it stay aligned.
TEST(RollbackValues, KindsWithoutAFormatAreReportedAndReadAsUndefined) {
  World w;
  const Bytes bytes = World::Write(valuetest::Make(VALUE_VEC3, 0));
  EXPECT_EQ(Hex(bytes), "04 00 00 00");
  ASSERT_EQ(w.Errors().size(), 1u);
  EXPECT_EQ(w.Errors()[0], "Can't serialize RValue with kind=4 (vec3).");
  RValue* back = nullptr;
  ASSERT_TRUE(w.Read(bytes, &back));
  EXPECT_EQ(back->m_kind, VALUE_UNDEFINED);
  EXPECT_EQ(w.Errors().back(), "Invalid RValue in deserialisation.");
}

// Hostile bytes: each is refused with its message, and the value read into keeps what it held.
TEST(RollbackValues, MalformedBytesAreRefusedAndChangeNothing) {
  World w;
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  // Object cases begin with kind 6, flag 0 and an object kind, followed by the one-byte reference
  // kind; array cases have the reference kind straight after the kind. With reference kind 3 there
  // is no RefID, so the count comes next. In the cut real, the kind uses bytes 0 to 3 and three of
  // the eight payload bytes remain, hence "at byte 4 of 7".
  const Case cases[] = {
      {"negative element count", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff},
       "Negative count -1 in rollback data (malformed input?)."},
      {"element count beyond the bytes", {2, 0, 0, 0, 3, 0xff, 0xff, 0xff, 0x7f},
       "Count 2147483647 in rollback data is more than the 0 bytes left hold (malformed input?)."},
      {"negative member count", {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0x80},
       "Negative count -2147483648 in rollback data (malformed input?)."},
      {"unknown reference kind", {2, 0, 0, 0, 9}, "Invalid ReferenceKind 9 (malformed input?)."},
      {"an array where an object must be", {6, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0},
       "An array stands where an object must be in rollback data (malformed input?)."},
      {"the root outside a record", {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
       "The root instance stands where it cannot be in rollback data (malformed input?)."},
      {"a text without its end", {1, 0, 0, 0, 'a', 'b'}, "Rollback data ends inside a text (malformed input?)."},
      {"a real cut short", {0, 0, 0, 0, 1, 2, 3},
       "Rollback data ends early: 8 bytes wanted at byte 4 of 7 (malformed input?)."},
      // A struct whose member "x" names RefID 0 (the struct) as an array.
      // A method of scr_nothing whose bound self is the real 0.
      {"a method bound to a number",
       {6, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 3, 0xa0, 0x86, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "A method's bound self is not an object in rollback data (malformed input?)."},
      {"an array reference to a struct",
       {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 2, 0, 0, 0, 1, 0, 0, 0, 0},
       "RefID 0 names an object of another kind (malformed input?)."},
  };
  for (const Case& c : cases) {
    w.Harness().ClearErrors();
    ReadBuffer buffer(c.bytes);
    RollbackDeserializer reader;
    RValue& v = w.Hold();
    // The 42 is a marker: a reader that wrote its result piece by piece would overwrite it before
    // finding the error.
    RValue_SetReal(&v, 42);
    EXPECT_FALSE(reader.ReadValue(buffer.Get(), nullptr, nullptr, &v)) << c.what;
    EXPECT_EQ(v.m_kind, VALUE_REAL) << c.what;
    EXPECT_EQ(v.m_real, 42) << c.what;
    // A refused read also puts the position back to where it began, so the caller sees neither a
    // half-made value nor a half-consumed buffer.
    EXPECT_EQ(buffer->m_position, 0) << c.what;
    ASSERT_FALSE(w.Errors().empty()) << c.what;
    EXPECT_EQ(w.Errors().back(), c.error) << c.what;
  }
}

// Separates errors that are survivable from malformed bytes: when the length of the bad part is
// still known, the reader reports it, puts a null object there and returns true.
TEST(RollbackValues, ReadingGoesOnPastAMissingRefIDAndAKindItCannotMake) {
  World w;
  // {x: <RefID 5>}: reported, x holds no object.
  RValue* back = nullptr;
  ASSERT_TRUE(w.Read({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 'x', 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      1, 5, 0, 0, 0},
                     &back));
  RValue* x = World::Get(back->m_pObj, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->m_kind, VALUE_OBJECT);
  EXPECT_EQ(x->m_pObj, nullptr);
  EXPECT_EQ(w.Errors().back(), "RefID 5 has no object (malformed input?).");
  // Object kind 7 with one member: reported, its member read and dropped, then the next value.
  const Bytes bytes = {6, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 3, 1, 0, 0, 0, 'y', 0, 5, 0, 0, 0};
  ReadBuffer buffer(bytes);
  RollbackDeserializer reader;
  RValue& v = w.Hold();
  ASSERT_TRUE(reader.ReadValue(buffer.Get(), nullptr, nullptr, &v));
  EXPECT_EQ(v.m_pObj, nullptr);
  // All 23 bytes are consumed, including the dropped member "y". Had the reader stopped at the
  // unknown object kind, the next value would be read from the middle of this one.
  EXPECT_EQ(buffer->m_position, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(w.Errors().back(), "No idea how to create OBJECT_KIND=7.");
}

TEST(RollbackValues, EveryTruncationAndCorruptionOfARichValueIsSafe) {
  World w;
  CInstance* instance = w.Make(1);
  CAnimCurve* curve = AnimCurveTable_Create();
  // Asks for one channel without supplying it; the slot is filled by hand on the next line.
  curve->SetChannels(nullptr, 1);
  curve->m_pChannels[0] = new CAnimCurveChannel();
  RValue rich = RichValue(w, instance);
  World::Set(rich.m_pObj, "curve", Object(curve));
  const Bytes bytes = World::Write(rich);
  // Counted after writing and before the cut reads, so a curve that a refused read had put in the
  // table and not taken out again would show as a higher number.
  const int32_t curves = AnimCurveTable_Count();
  // Tries every proper prefix, from no bytes at all to one byte short of the whole, so the data
  // ends once inside each field of the format.
  for (size_t n = 0; n < bytes.size(); ++n) {
    RValue* out = nullptr;
    EXPECT_FALSE(w.Read(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)), &out)) << n;
    EXPECT_EQ(out->m_kind, VALUE_UNDEFINED) << n;
    EXPECT_EQ(AnimCurveTable_Count(), curves) << "a refused read leaves no curve behind, at " << n;
  }
  RValue* whole = nullptr;
  ASSERT_TRUE(w.Read(bytes, &whole));
  // Writing the value that was read must give the same bytes again. This covers sharing, member
  // order and RefID numbering in one comparison, without walking the object graph.
  EXPECT_EQ(Hex(World::Write(*whole)), Hex(bytes));

  // Flipped bytes: whatever they say, reading ends without a fault.
  std::mt19937 random(23);
  // The fixed seed makes a failing round repeatable. Rounds flip one to four bits in turn, and the
  // result of the read is ignored, since a flip inside a number, for instance, still leaves a
  // readable value.
  for (int round = 0; round < 3000; ++round) {
    Bytes bad = bytes;
    for (int flips = 1 + round % 4; flips > 0; --flips)
      bad[random() % bad.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    RValue* out = nullptr;
    w.Read(bad, &out);
  }
}

// Of the 12 bytes a real needs, the kind fits into the 6 available and the 8-byte payload does
// not, so the failure comes in the middle of a value, at byte 4. The writer reports it once and
// returns false.
TEST(RollbackValues, AFullFixedBufferFailsTheWrite) {
  World w;
  Buffer_Standard buffer(6, eBuffer_Fixed, 1);
  RollbackSerializer writer;
  const RValue real = Real(1);
  EXPECT_FALSE(writer.WriteValue(&buffer, nullptr, &real));
  ASSERT_EQ(w.Errors().size(), 1u);
  EXPECT_EQ(w.Errors()[0], "Rollback buffer is full: 8 bytes could not be written at byte 4.");
}
