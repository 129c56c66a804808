#pragma once
// Script-object semantics of managed objects: members found along the prototype chain
// through per-object hooks, property attributes, accessors, function objects, the
// arguments object of byte-code calls and error objects. Main thread only.
//
// Out values are live values owned by the caller: they are released before being written,
// except by the get-own hooks and JS_GetProperty, which copy bit for bit without references.
#include <cstdint>

#include "runtime/objects/ZQObject.h"

// Installs the function caller of the text form and the object path of JS_ToNumber.
// Run once at start-up.
void ScriptObject_Init();

// Member lookup.
void JS_GetOwnProperty(ZQObjectBase* object, RValue* out, const char* name);
uint32_t JS_GetProperty(ZQObjectBase* object, RValue* out, const char* name);  // kind found
bool JS_HasProperty(ZQObjectBase* object, const char* name);
// JS_GetProperty, with an accessor's getter run; out is a live value here.
void JS_GetValue(ZQObjectBase* object, RValue* out, const char* name);
bool JS_CanPut(ZQObjectBase* object, const char* name);
void JS_Put(ZQObjectBase* object, const RValue* value, const char* name, bool throwOnFail);

// Array-like objects: elements object in slot 1. Stores value at index, growing as needed.
void ArrayLike_PutIndex(ZQObjectBase* elements, int64_t index, const RValue* value);
// Element read by index: element, undefined beyond the used slots; other classes read the
// member named by the key's text. out is a live value.
void ArrayLike_GetIndex(ZQObjectBase* object, RValue* out, int64_t index);

// Objects and standard prototypes.
void JS_NewObject(RValue* out);
void Struct_InitPlainObject(RValue* value);
CScriptRef* JS_NewBuiltinFunction(NativeEntry entry, int argumentCount, bool isConstructor);
ZQObjectBase* CreateMethodPrototype();
// The standard Object prototype with its "toString", and the shared method prototype with its.
ZQObjectBase* ScriptObject_StandardObjectPrototype();
ZQObjectBase* ScriptObject_MethodPrototype();
ZQObjectBase* ScriptObject_PlainStructPrototype();

// Calls. Return 2 when an exception is unwinding, else 0 (1: the value is not a function).
int FunctionObject_Call(ZQObjectBase* self, ZQObjectBase* other, RValue* result, CScriptRef* function, int argc,
                        RValue* args);
int CallFunctionValue(ZQObjectBase* self, ZQObjectBase* other, RValue* result, const RValue* value, int argc,
                      RValue* args);
// FunctionObject_Call in the shape of the compiled-code layer's generic method invoker
// (method values that are neither compiled functions nor built-ins).
void ScriptObject_InvokeMethod(CScriptRef* method, CInstance* self, CInstance* other, RValue* result, int argc,
                               RValue* args);
int CallFunctionValueOnSelf(ZQObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args);
// instanceof: 1 when the function's prototype object (slot 0, else a script constructor's
// statics) is on the value's prototype chain, 0 when not or for a value that is no object,
// 2 when the function has no prototype object.
int FunctionObject_HasInstance(ZQObjectBase* function, const RValue* value);
bool JS_IsCallable(const RValue* value);

// Accessor objects (kind 2): getter in slot 0, setter in slot 1.
void Accessor_Get(ZQObjectBase* self, RValue* out, const RValue* accessor);
void Accessor_Set(ZQObjectBase* self, const RValue* value, RValue* accessor);
bool RValue_IsAccessorObject(const RValue* value);

void Arguments_Create(RValue* out, CScriptRef* function, int argc, const RValue* args, bool skipCallee);
void JS_NewError(const char* name, ZQObjectBase* prototype, RValue* out, int messageCount, const RValue* message);

// Runs a byte-code function once its arguments are padded to the declared count: locals,
// arguments object, execution, clean-up. Installed by the interpreter.
using ByteCodeCallHook = void (*)(CScriptRef* function, ZQObjectBase* self, ZQObjectBase* other, RValue* result,
                                  int argc, RValue* args);
void ScriptObject_SetByteCodeCaller(ByteCodeCallHook hook);
// Whether a script exception is unwinding; installed by the exception machinery.
void ScriptObject_SetUnwindingQuery(bool (*query)());
bool ScriptObject_IsUnwinding();
// Instance id of an instance object (kind 1); installed by the instance module.
void ScriptObject_SetInstanceIdQuery(double (*query)(ZQObjectBase* instance));
double ScriptObject_InstanceId(ZQObjectBase* instance);

// First instance or struct of a target: -1 self, -2 other; all instances (-3), object
// indices and instance ids go to the instance module's resolver. Null when none.
using TargetResolver = ZQObjectBase* (*)(int64_t target);
void ScriptObject_SetTargetResolver(TargetResolver resolver);
ZQObjectBase* Target_FirstObject(ZQObjectBase* self, ZQObjectBase* other, int64_t target);

// The members a struct's JSON form holds: the object's, then each prototype's, in member-map
// order; unset members and function objects are left out, property getters run. `visit`
// gets the name and the value (valid during the call). The JSON object itself is made by
// the library's Json_FromRValue on top of this.
using StructMemberVisitor = void (*)(void* user, const char* name, const RValue* value);
void Struct_ForEachJsonMember(ZQObjectBase* object, StructMemberVisitor visit, void* user);
