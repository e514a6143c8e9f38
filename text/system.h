// Text services over the system: registry values read from the key store by one path text, environment
// variables, the user name, the local time and date as text, the program's own arguments, and starting
// another program.
#pragma once

#include <ctime>

#include "platform/keystore.h"
#include "text/ptrarray.h"
#include "text/str.h"

using keystore::RootKey;

// The root named by the first part of a registry path ("HKCU", "HKEY_LOCAL_MACHINE", ...), matched exactly
// and case-sensitively against the 14 known names; RootKey::None for any other name.
RootKey RootKeyFromNameW(const char16_t* name);
RootKey RootKeyFromNameA(const char* name);

// ROOT\key\...\valuename: the value's data read as UTF-16 units (whatever its type; a final zero unit
// dropped) into result. result is left unchanged when the path has fewer than two backslashes or the key
// or value cannot be read. The byte member takes and gives text in the library code page; the 32-bit
// member empties its result when nothing, or an empty text, was read.
CStrW& ReadRegistryStringW(CStrW& result, const CStrW& path);
CStrA& ReadRegistryStringA(CStrA& result, const CStrA& path);
CStr32& ReadRegistryString32(CStr32& result, const CStr32& path);

// out = the variable's value (decoded from UTF-8), empty when it is unset or empty, or when the name
// holds '=' or is empty.
CStrW& GetEnvVarW(CStrW& out, const char16_t* name);
// out = the variable's value as a path (a folder such as HOME): its bytes through PathFromNameBytes, so a value
// that is not UTF-8 keeps every byte and names its own folder; empty as for GetEnvVarW.
CStrW& GetEnvPathW(CStrW& out, const char16_t* name);
CStrA& GetEnvVarA(CStrA& out, const char* name);
CStr32& GetEnvVar32(CStr32& out, const char16_t* name);
CStr32& GetEnvVar32(CStr32& out, const CStr32& name);
CStr32& GetComputerNameString32(CStr32& out);

// The effective user's login name; empty when it cannot be found.
CStrW& GetUserNameStringW(CStrW& out);
CStrA& GetUserNameStringA(CStrA& out);
CStr32& GetUserNameString32(CStr32& out);

// The local time as "Www Mmm dd hh:mm:ss yyyy" (English names, a two-digit day); empty when the time
// cannot be converted. The forms with a time_t take the clock's reading from the caller.
CStrW& GetTimeStringW(CStrW& out);
CStrW& GetTimeStringW(CStrW& out, time_t now);
CStrA& GetTimeStringA(CStrA& out);
CStrA& GetTimeStringA(CStrA& out, time_t now);
CStr32& GetTimeString32(CStr32& out);
CStr32& GetTimeString32(CStr32& out, time_t now);

// The local date as "mm/dd/yy"; empty when the time cannot be converted.
CStrW& GetDateStringW(CStrW& out);
CStrW& GetDateStringW(CStrW& out, time_t now);
CStrA& GetDateStringA(CStrA& out);
CStrA& GetDateStringA(CStrA& out, time_t now);
CStr32& GetDateString32(CStr32& out);
CStr32& GetDateString32(CStr32& out, time_t now);

// The argument text that asks RunProgram to pass on the program's own arguments: "<>|*".
extern const CStrW OwnArgumentsToken;

// Splits a command line by the rules of the original platform's argument parser (white space separates,
// double quotes group, backslashes escape a double quote only in front of it, the first argument is read
// up to the next blank or closing quote); every argument passes through CStrW::QuoteForCommandLine.
// Empty for an empty line.
CStrArrayW SplitCommandLine(const CStrW& line);
// out = the running program's arguments (its path first), each quoted as SplitCommandLine quotes.
void GetOwnArguments(CStrArrayW& out);
// Removes every empty element, keeping the order of the others.
CStrArrayW& RemoveEmptyItems(CStrArrayW& a);

// The command line RunProgram starts: the program without double quotes (a relative path to an existing
// file made absolute) quoted for the command line, one space, then the arguments without leading and
// trailing blanks (OwnArgumentsToken, in any case, stands for the program's own arguments after its path,
// empty ones left out, each followed by CR LF); every CR, LF and zero unit then becomes a space.
CStrW MakeCommandLine(const CStrW& program, const CStrW& arguments);

// Starts program with the argument text split by SplitCommandLine's rules into an argument array
// (never through a shell); file descriptors above 2 are not passed on. 1 when it is still running 100 ms
// later (it is reaped when it ends), 0 when it has already ended, otherwise the errno of the failed start.
int RunProgram(const CStrW& program, const CStrW& arguments);
