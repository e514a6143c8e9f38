// Library-wide settings and the library's start-up.
//
// Each program's main calls LibraryStartup() first. Nothing in the library does work in a global constructor:
// settings that code may read before start-up are constants-initialised (EscapeStyle 2, DefaultGrowBy 16,
// LibraryLineEndStyle 5), objects built on first use are function-local statics.
#pragma once

#include <cstdint>

#include "text/encoding.h" // EscapeStyle

// Milliseconds of CLOCK_MONOTONIC (as a 32-bit value) when LibraryStartup ran; 0 before.
extern uint32_t LibraryStartTick;

// The tick count: milliseconds of CLOCK_MONOTONIC as a 32-bit value (it wraps after about 49 days).
uint32_t GetTickCount32();

// The library's start-up, run once however often it is called: seeds the random generator with its fixed seed,
// records LibraryStartTick, then runs InitLibraryGlobals.
void LibraryStartup();

// Seeds the C generator and the library generator from the clock, sets LibraryCodePage (code page 1252 and its
// character table), LibraryLineEndStyle 5, MaxLoadUnits 0, KeepByteOrder 0, EscapeStyle 2 and DefaultGrowBy 16.
void InitLibraryGlobals();
