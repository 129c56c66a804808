#pragma once
// Box2D's assertions as runtime errors that let play go on. The library's own build asserts by
// ending the process, so our calls refuse what it would assert on first (in the words of its
// assertion), and the assertions of its inline code compiled into our sources come here. Include
// this before any Box2D header: the first inclusion of its common header fixes b2Assert.
#include <box2d/b2_common.h>

// Installs the hook and clears its context text (start-up, with the physics built-ins).
void Physics_InitAssertHandler();
// A false condition is reported "%ls %s" with the expression and the context text (always
// empty); the caller then goes on. Does nothing before the hook is installed.
void Physics_AssertCallback(bool condition, const wchar_t* expression);
// A call refused before the library could assert, reported as the hook would report it.
void Physics_ReportAssert(const wchar_t* expression);

#undef b2Assert
#define KF_B2_WIDE(text) L##text
#define b2Assert(A) Physics_AssertCallback(static_cast<bool>(A), KF_B2_WIDE(#A))
