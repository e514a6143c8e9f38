// The pieces of the Ostrel console recoder that do not touch the files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// 1 when an argument after the source and the target begins with '/' or '-' followed by 'u' or 'U'.
int HasUtf16ToUtf8Switch(int argc, const char* const* argv);

// "Processing time: ..." for the milliseconds between two 32-bit tick counts.
std::string FormatProcessingTime(uint32_t now, uint32_t start);

// Runs the program as its main function does; output goes to out and err. Memory that runs short is said on err:
// exit code 2 with the target as it was, or 0 once the recoded file has taken the target's place.
int RunOstrel(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
