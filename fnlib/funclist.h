// The 71 found-item functions in table order: X(handler, name, maxArgs, minArgs, help text), and the declarations
// of their handlers (one template over the unit width each, defined by topic in fnlib/funcs_*.cpp).
#pragma once

#include "fnlib/funcargs.h"

// Pasted after the first two parameters of the six truncate_at_char/str/char_type and
// shrink_at_char/str/char_type help texts, which is why those records have maxArgs 4. The literal
// closes the signature with "}", so the description after it still begins after a line feed. For
// example, u"#fname#{char sym,int incase = 0" FNLIB_OFFSET_ARGS u"\nCuts found item before sym"
// becomes "#fname#{char sym,int incase = 0,int offset = S_DEFAULT_OFFSET,enum direction =
// S_FROM_BEGIN}\nCuts found item before sym". FoundItemArgs reads such arguments through Offset
// and Backward.
#define FNLIB_OFFSET_ARGS u",int offset = S_DEFAULT_OFFSET,enum direction = S_FROM_BEGIN}"
// The shared tail of the four replace, replace_special, replace_envvar and replace_regval
// signatures: three optional integers after the source and target, giving maxArgs 5. Their minArgs
// is 2, except replace_envvar, whose target variable name has a default. As with the offset tail,
// the closing "}" is part of this literal, so the text after it must begin with the line feed.
#define FNLIB_REPLACE_ARGS u",int occur = 0,int incase = 0,int offset = 0}"

#define FNLIB_FUNCTIONS(X)                                                                                              \
    X(FnThis, u"this", 0, 0, u"#fname#{}\nInserts found item itself")                                                  \
    X(FnClear, u"clear", 0, 0, u"#fname#{}\nMakes found item empty")                                                   \
    X(FnToLower, u"tolower", 1, 0, u"#fname#{int UTF8flag = 0}\nConverts found item to lowercase\nBy default UTF8flag is 0") \
    X(FnToUpper, u"toupper", 1, 0, u"#fname#{int UTF8flag = 0}\nConverts found item to uppercase\nBy default UTF8flag is 0") \
    X(FnInvertCase, u"invertcase", 1, 0, u"#fname#{int UTF8flag = 0}\nInverts the case of every character\nBy default UTF8flag is 0") \
    X(FnChangeCase, u"change_case", 2, 1, u"#fname#{enum mode, int UTF8flag = 0}\nChanges case: CASE_MODE_SENTENCE, CASE_MODE_LOWER, CASE_MODE_UPPER, CASE_MODE_CAPITALWORD or CASE_MODE_TOGGLE") \
    X(FnHead, u"head", 1, 1, u"#fname#{int length}\nKeeps the first length characters")                                \
    X(FnTail, u"tail", 1, 1, u"#fname#{int length}\nKeeps the last length characters")                                 \
    X(FnMid, u"mid", 2, 1, u"#fname#{int pos,int length = END}\nKeeps length characters from pos")                     \
    X(FnDeleteChar, u"delete_char", 2, 1, u"#fname#{char sym,int incase = 0}\nDeletes every sym")                      \
    X(FnDeleteChars, u"delete_chars", 3, 1, u"#fname#{string symbols,int incase = 0,int exclude = 0}\nDeletes every character of symbols (with exclude: every other character)") \
    X(FnDeleteCharType, u"delete_char_type", 2, 1, u"#fname#{enum chartype,int invert = 0}\nDeletes every character of the type") \
    X(FnRemove, u"remove", 2, 1, u"#fname#{int pos,int length = END}\nDeletes length characters at pos")               \
    X(FnNoDup, u"nodup", 2, 1, u"#fname#{char sym,int incase = 0}\nReduces every run of sym to one")                   \
    X(FnNoDupChars, u"nodup_chars", 2, 1, u"#fname#{string symbols,int incase = 0}\nReduces every run of one of symbols to one") \
    X(FnNoDupStr, u"nodup_str", 2, 1, u"#fname#{string substring,int incase = 0}\nReduces repeated copies of substring to one") \
    X(FnNoRepeat, u"norepeat", 1, 0, u"#fname#{int incase = 0}\nKeeps the first occurrence of every character")        \
    X(FnNoRepeatStr, u"norepeat_str", 2, 1, u"#fname#{string substring,int incase = 0}\nKeeps the first occurrence of substring") \
    X(FnCollapse, u"collapse", 2, 1, u"#fname#{char sym,int incase = 0}\nReplaces every run of sym by one sym")        \
    X(FnCollapseStr, u"collapse_str", 2, 1, u"#fname#{string substring,int incase = 0}\nReplaces every run of substring by one copy") \
    X(FnSort, u"sort", 0, 0, u"#fname#{}\nSorts the characters by their codes")                                        \
    X(FnSortI, u"sorti", 0, 0, u"#fname#{}\nSorts the characters ignoring case")                                       \
    X(FnSortSmart, u"sort_smart", 0, 0, u"#fname#{}\nSorts the characters ignoring case, upper case first")            \
    X(FnSortLCID, u"sort_LCID", 2, 0, u"#fname#{int LCID = 0,enum incase = SORT_LCID_INVERT_CASE}\nSorts the characters by the order of a locale") \
    X(FnTruncateAt, u"truncate_at", 1, 1, u"#fname#{int pos}\nCuts found item before pos")                             \
    X(FnTruncateAtChar, u"truncate_at_char", 4, 1, u"#fname#{char sym,int incase = 0" FNLIB_OFFSET_ARGS u"\nCuts found item before sym") \
    X(FnTruncateAtStr, u"truncate_at_str", 4, 1, u"#fname#{string substring,int incase = 0" FNLIB_OFFSET_ARGS u"\nCuts found item before substring") \
    X(FnTruncateAtCharType, u"truncate_at_char_type", 4, 1, u"#fname#{enum chartype,int invert = 0" FNLIB_OFFSET_ARGS u"\nCuts found item before a character of the type") \
    X(FnShrinkAt, u"shrink_at", 1, 1, u"#fname#{int pos}\nDeletes the first pos characters")                           \
    X(FnShrinkAtChar, u"shrink_at_char", 4, 1, u"#fname#{char sym,int incase = 0" FNLIB_OFFSET_ARGS u"\nKeeps the text after sym") \
    X(FnShrinkAtStr, u"shrink_at_str", 4, 1, u"#fname#{string substring,int incase = 0" FNLIB_OFFSET_ARGS u"\nKeeps the text after substring") \
    X(FnShrinkAtCharType, u"shrink_at_char_type", 4, 1, u"#fname#{enum chartype,int invert = 0" FNLIB_OFFSET_ARGS u"\nKeeps the text after a character of the type") \
    X(FnSubstringEnclosed, u"substring_enclosed", 4, 2, u"#fname#{string begsubstring,string endsubstring,int offset = 0,string direction = S_FROM_BEGIN}\nKeeps the text between two delimiters") \
    X(FnSubstringIEnclosed, u"substringi_enclosed", 4, 2, u"#fname#{string begsubstring,string endsubstring,int offset = 0,string direction = S_FROM_BEGIN}\nKeeps the text between two delimiters, ignoring case") \
    X(FnSetAt, u"set_at", 2, 2, u"#fname#{int pos,char sym}\nSets the character at pos")                               \
    X(FnSet, u"set", 1, 1, u"#fname#{string replstr}\nReplaces found item by replstr")                                 \
    X(FnSetSpecial, u"set_special", 1, 1, u"#fname#{enum type}\nReplaces found item by COMPUTERNAME, USERNAME, TIME or DATE") \
    X(FnSetEnvVar, u"set_envvar", 1, 0, u"#fname#{string varname = DRELKREPVAR}\nReplaces found item by an environment variable") \
    X(FnSetRegVal, u"set_regval", 1, 1, u"#fname#{string regpath}\nReplaces found item by a registry value")           \
    X(FnAppend, u"append", 1, 1, u"#fname#{string appendstr}\nAppends appendstr")                                      \
    X(FnAppendSpecial, u"append_special", 1, 1, u"#fname#{enum type}\nAppends COMPUTERNAME, USERNAME, TIME or DATE")   \
    X(FnAppendEnvVar, u"append_envvar", 1, 0, u"#fname#{string varname = DRELKREPVAR}\nAppends an environment variable") \
    X(FnAppendRegVal, u"append_regval", 1, 1, u"#fname#{string regpath}\nAppends a registry value")                    \
    X(FnInsert, u"insert", 2, 1, u"#fname#{string insertstr,int position = 0}\nInserts insertstr at position")         \
    X(FnInsertSpecial, u"insert_special", 2, 1, u"#fname#{enum type,int position = 0}\nInserts COMPUTERNAME, USERNAME, TIME or DATE at position") \
    X(FnInsertEnvVar, u"insert_envvar", 2, 0, u"#fname#{string varname = DRELKREPVAR,int position = 0}\nInserts an environment variable at position") \
    X(FnInsertRegVal, u"insert_regval", 2, 1, u"#fname#{string regpath,int position = 0}\nInserts a registry value at position") \
    X(FnReplace, u"replace", 5, 2, u"#fname#{string srcstr,string tgtstr" FNLIB_REPLACE_ARGS u"\nReplaces srcstr by tgtstr") \
    X(FnReplaceSpecial, u"replace_special", 5, 2, u"#fname#{string srcstr,enum tgtstrtype" FNLIB_REPLACE_ARGS u"\nReplaces srcstr by COMPUTERNAME, USERNAME, TIME or DATE") \
    X(FnReplaceEnvVar, u"replace_envvar", 5, 1, u"#fname#{string srcstr,string tgtstrvarname = DRELKREPVAR" FNLIB_REPLACE_ARGS u"\nReplaces srcstr by an environment variable") \
    X(FnReplaceRegVal, u"replace_regval", 5, 2, u"#fname#{string srcstr,string tgtstrregpath" FNLIB_REPLACE_ARGS u"\nReplaces srcstr by a registry value") \
    X(FnReplaceRange, u"replace_range", 3, 3, u"#fname#{string tgtstr,int offset,int length}\nReplaces length characters at offset by tgtstr") \
    X(FnReplaceRangeSpecial, u"replace_range_special", 3, 3, u"#fname#{enum tgtstrtype,int offset,int length}\nReplaces length characters at offset by COMPUTERNAME, USERNAME, TIME or DATE") \
    X(FnReplaceRangeEnvVar, u"replace_range_envvar", 3, 3, u"#fname#{string tgtstrvarname,int offset,int length}\nReplaces length characters at offset by an environment variable") \
    X(FnReplaceRangeRegVal, u"replace_range_regval", 3, 3, u"#fname#{string tgtstrregpath,int offset,int length}\nReplaces length characters at offset by a registry value") \
    X(FnToEscaped, u"to_escaped", 0, 0, u"#fname#{}\nWrites backslash, NUL, CR, LF and TAB as escapes")               \
    X(FnToUnescaped, u"to_unescaped", 0, 0, u"#fname#{}\nResolves the escapes \\\\ \\0 \\r \\n \\t")                   \
    X(FnTrimBegin, u"trim_begin", 2, 0, u"#fname#{string symbols = \"\",int incase = 0}\nTrims spaces or symbols at the beginning") \
    X(FnTrimEnd, u"trim_end", 2, 0, u"#fname#{string symbols = \"\",int incase = 0}\nTrims spaces or symbols at the end") \
    X(FnTrim, u"trim", 2, 0, u"#fname#{string symbols = \"\",int incase = 0}\nTrims spaces or symbols at both ends")  \
    X(FnTrimStrBegin, u"trim_str_begin", 2, 1, u"#fname#{string trimstr,int incase = 0}\nRemoves trimstr at the beginning") \
    X(FnTrimStrEnd, u"trim_str_end", 2, 1, u"#fname#{string trimstr,int incase = 0}\nRemoves trimstr at the end")     \
    X(FnTrimStr, u"trim_str", 2, 1, u"#fname#{string trimstr,int incase = 0}\nRemoves trimstr at both ends")           \
    X(FnTrimBeginCharType, u"trim_begin_char_type", 2, 1, u"#fname#{enum chartype,int invert = 0}\nTrims characters of the type at the beginning") \
    X(FnTrimEndCharType, u"trim_end_char_type", 2, 1, u"#fname#{enum chartype,int invert = 0}\nTrims characters of the type at the end") \
    X(FnTrimCharType, u"trim_char_type", 2, 1, u"#fname#{enum chartype,int invert = 0}\nTrims characters of the type at both ends") \
    X(FnReverse, u"reverse", 0, 0, u"#fname#{}\nReverses the order of the characters")                                 \
    X(FnFill, u"fill", 2, 1, u"#fname#{char sym,int count = 1}\nReplaces found item by count copies of sym")           \
    X(FnMix, u"mix", 0, 0, u"#fname#{}\nShuffles the characters")                                                      \
    X(FnSwap, u"swap", 2, 2, u"#fname#{int pos1,int pos2}\nExchanges two characters")                                  \
    X(FnRepeat, u"repeat", 1, 1, u"#fname#{int count}\nRepeats found item count times")

// Uses only the handler name, because the variadic part swallows the name, counts and help. Each
// entry declares a function template whose signature matches FNLIB_INSTANTIATE. Because only
// declarations are visible here, a handler is usable from other files only if its defining file
// applies FNLIB_INSTANTIATE. If it does not, the char16_t, char and char32_t versions fail at link
// time, not at compile time.
#define FNLIB_DECLARE(fn, ...) template <typename Unit> void fn(CStrT<Unit>& item, const FoundItemArgs<Unit>& args);
// Expands the whole list once into the 71 template declarations. FNLIB_DECLARE is undefined right
// after, so another file can expand FNLIB_FUNCTIONS with its own X under the same name.
FNLIB_FUNCTIONS(FNLIB_DECLARE)
#undef FNLIB_DECLARE

// Instantiates a handler for the three widths (in the file that defines it).
#define FNLIB_INSTANTIATE(fn)                                                                                          \
    template void fn<char16_t>(CStrW&, const FoundItemArgs<char16_t>&);                                                \
    template void fn<char>(CStrA&, const FoundItemArgs<char>&);                                                        \
    template void fn<char32_t>(CStr32&, const FoundItemArgs<char32_t>&);
