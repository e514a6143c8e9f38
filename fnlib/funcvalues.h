// Texts from outside the found item: special values (computer name, user name, time, date), environment
// variables and registry values, per width.
#pragma once

#include "fnlib/funcargs.h"
#include "text/system.h"

namespace fnvalues {

inline CStrW& EnvVar(CStrW& out, const CStrW& name) { return GetEnvVarW(out, name.GetBuffer()); }
inline CStrA& EnvVar(CStrA& out, const CStrA& name) { return GetEnvVarA(out, name.GetBuffer()); }
inline CStr32& EnvVar(CStr32& out, const CStr32& name) { return GetEnvVar32(out, name); }

inline CStrW& UserName(CStrW& out) { return GetUserNameStringW(out); }
inline CStrA& UserName(CStrA& out) { return GetUserNameStringA(out); }
inline CStr32& UserName(CStr32& out) { return GetUserNameString32(out); }

inline CStrW& TimeText(CStrW& out) { return GetTimeStringW(out); }
inline CStrA& TimeText(CStrA& out) { return GetTimeStringA(out); }
inline CStr32& TimeText(CStr32& out) { return GetTimeString32(out); }

inline CStrW& DateText(CStrW& out) { return GetDateStringW(out); }
inline CStrA& DateText(CStrA& out) { return GetDateStringA(out); }
inline CStr32& DateText(CStr32& out) { return GetDateString32(out); }

// The registry readers leave their result as it was when nothing can be read; two different starting texts tell
// an unreadable path from a value that happens to equal the first one.
template <typename Unit, typename Read> bool ReadRegistry(CStrT<Unit>& out, const CStrT<Unit>& path, Read read) {
    for (Unit mark : {Unit(0x7F), Unit('~')}) {
        const CStrT<Unit> marker(mark, 1);
        out = marker;
        read(out, path);
        if (out != marker)
            return true;
    }
    return false;
}

inline bool RegistryValue(CStrW& out, const CStrW& path) {
    return ReadRegistry(out, path, [](CStrW& o, const CStrW& p) { ReadRegistryStringW(o, p); });
}
inline bool RegistryValue(CStrA& out, const CStrA& path) {
    return ReadRegistry(out, path, [](CStrA& o, const CStrA& p) { ReadRegistryStringA(o, p); });
}
// The code-point reader empties its result when nothing is read: go through the UTF-16 reader instead.
inline bool RegistryValue(CStr32& out, const CStr32& path) {
    CStrW wide;
    if (!RegistryValue(wide, CStrW::FromCodePoints(path)))
        return false;
    out = wide;
    return true;
}

// The value of the environment variable the argument names, or DRELKREPVAR when it is not given.
template <typename Unit> CStrT<Unit> EnvVarArg(const FoundItemArgs<Unit>& args, int k) {
    CStrT<Unit> name;
    if (args.Given(k)) {
        name = args[k];
    } else {
        for (char c : std::string_view("DRELKREPVAR"))
            name.Append(static_cast<Unit>(c));
    }
    CStrT<Unit> value;
    EnvVar(value, name);
    return value;
}

// The special value the argument names (COMPUTERNAME, USERNAME, TIME, DATE, any case); false for another name.
template <typename Unit> bool SpecialValue(const FoundItemArgs<Unit>& args, int k, CStrT<Unit>& out) {
    if (args.NameIs(k, "COMPUTERNAME")) {
        CStrT<Unit> name;
        for (char c : std::string_view("COMPUTERNAME"))
            name.Append(static_cast<Unit>(c));
        EnvVar(out, name);
    } else if (args.NameIs(k, "USERNAME")) {
        UserName(out);
    } else if (args.NameIs(k, "TIME")) {
        TimeText(out);
    } else if (args.NameIs(k, "DATE")) {
        DateText(out);
    } else {
        return false;
    }
    return true;
}

} // namespace fnvalues
