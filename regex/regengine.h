// The pattern engine: a compiler from "/body/options" patterns to a node tree and a matching program, and a
// backtracking matcher that runs on an explicit heap stack with a step budget. One template over the unit width:
// CRegEngineW (UTF-16 units), CRegEngineA (bytes), CRegEngine32 (code points).
//
// An engine object owns its compiled pattern and its scratch stack; it serves one search at a time and keeps no
// state outside itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "regex/unitclass.h"

// Results of Compile.
enum CompileStatus : int32_t {
    kCompileOk = 0,
    kCompileEmpty = 1,       // the pattern text is empty
    kCompileSyntax = 2,      // no leading or closing "/", a bad "\x" escape, a trailing backslash
    kCompileUnbalanced = 3,  // brackets, parentheses or braces unbalanced or misplaced; a malformed count
    kCompileNoOperand = 4,   // an operator with no item before it
    kCompileTooComplex = 5,  // the pattern is longer, deeper or holds more classes than the engine accepts
};

// Results of Search and SearchFrom.
inline constexpr int kRegexNoMatch = 0;
inline constexpr int kRegexMatch = 1;
inline constexpr int kRegexTooComplex = -1; // the step budget or the stack cap ran out: treat as a failed search

// Limits that keep hostile patterns and texts from exhausting time or memory.
inline constexpr int kRegexMaxPatternLength = 1 << 16;
inline constexpr int kRegexMaxNesting = 256;       // parentheses, and operators applied to operators
inline constexpr int kRegexMaxClasses = 1024;
inline constexpr int64_t kRegexStepBudget = 10'000'000; // per search, plus kRegexStepsPerUnit per unit searched
inline constexpr int64_t kRegexStepsPerUnit = 64;
// The backtracking stack may hold this many bytes per unit the search can reach, within the two bounds below.
inline constexpr size_t kRegexStackBytesPerUnit = 128;
inline constexpr size_t kRegexMinStackBytes = size_t(64) << 20;
inline constexpr size_t kRegexMaxStackBytes = size_t(512) << 20;
// A walk that searches one text again and again (find-all, segmentation) shares this many times the budget of a
// single search over the whole text among all its searches.
inline constexpr int64_t kRegexWalkBudgetFactor = 10;

// The fixed part of a search's step budget (kRegexStepBudget unless set). A fuzz target lowers it: in an instrumented
// build a step costs many times more, and an input whose searches run out would take seconds.
int64_t RegexStepBudget();
void SetRegexStepBudget(int64_t steps);

enum class RegexTokenKind : uint16_t {
    None,
    Literal,
    // single-unit tests
    Any, Begin, End, Digit, NotDigit, Word, NotWord, Space, NotSpace, Upper, Lower, WordStart, WordEnded, AfterNonWord,
    // operators
    Star, Plus, Question, LazyStar, LazyPlus, LazyQuestion, Alternation, LookBehind, NegLookBehind, LookAhead, NegLookAhead,
    GroupRef,
    // structure
    OpenParen, CloseParen, OpenBracket, OpenNegBracket, CloseBracket, OpenBrace, CloseBrace, CloseLazyBrace, Range,
};

// One token of a pattern body: a literal unit, or a kind with its sub-value (look-behind distance, group number).
struct RegexToken {
    RegexTokenKind kind = RegexTokenKind::None;
    uint32_t value = 0;
    bool operator==(const RegexToken&) const = default;
};

enum class RegexNodeKind : uint8_t {
    Empty, Single, Class, NegClass, Group, GroupRef,
    GreedyUnbounded, GreedyBounded, LazyUnbounded, LazyBounded, Alternation,
    LookBehind, NegLookBehind, LookAhead, NegLookAhead,
};

// One node of the compiled tree. Lists are linked through next/previous; operand is the first child of a group,
// the single operand node of an operator, or the index of a class. Matching state lives in the matcher, never here.
struct RegexNode {
    int32_t number = 0;   // repetition minimum; group number; look-behind distance; referenced group
    int32_t maximum = 0;  // repetition maximum, -1 = unbounded
    RegexNodeKind kind = RegexNodeKind::Empty;
    int32_t operand = -1;
    int32_t parent = -1, next = -1, previous = -1;
    RegexToken token;     // single-token nodes
    int32_t nesting = 0;  // height of the subtree (bounded by kRegexMaxNesting)
};

// A bracket class: a bitmap over the units below kUnitCount; the code-point engine keeps members above it as ranges.
struct RegexClass {
    std::vector<uint64_t> bits;
    std::vector<std::pair<uint32_t, uint32_t>> high;
    bool highAll = false; // every code point above the bitmap (from \D, \W, \S)
    bool negated = false;
};

namespace regex_detail {

// Instructions of the matching program.
enum class Op : uint8_t {
    Char,       // a: the unit
    CharI,      // a: the lower-case form
    Str,        // a: offset into the literal pool, b: length
    StrI,       // the same, lower-case forms
    Any,        // any unit but LF and CR
    AnyAll,     // any unit
    Class,      // a: class index
    Type,       // kind: \d \D \w \W \s \S \u \l
    Assert,     // kind: ^ $ \b \B \c
    BackRef,    // a: group
    GroupOpen,  // a: group
    GroupClose, // a: group
    Split,      // try a, then b; flag kSplitRunWrap: the optional form of the Run at the other target
    Jmp,        // a: target
    RepInit,    // a: repetition register pair
    RepHead,    // a: register pair, b: minimum, c: maximum (-1 unbounded), d: exit; flag kRunGreedy
    RepInc,     // a: register pair; the body follows
    Run,        // repetition of the single-unit test at pc+1: a the group holding its last unit (0: none),
                // b minimum, c maximum, d the literal after it
    LookStart,  // a: 0 ahead, 1 negative ahead, 2 behind, 3 negative behind; b: distance; c: after LookEnd
    LookEnd,
    Match,
};

inline constexpr uint8_t kRunGreedy = 1;
inline constexpr uint8_t kRunPossessive = 2; // what follows cannot take a unit the run would give back
inline constexpr uint8_t kRunNextChar = 4;   // d holds the literal that must follow the run
inline constexpr uint8_t kRunNextCharI = 8;  // the same, compared in lower case
inline constexpr uint8_t kSplitRunWrap = 1;  // a Split that skips the Run beside it (a group loop that may not run)
inline constexpr uint8_t kRepConsumes = 16;  // RepHead: every repetition takes a unit at least
inline constexpr uint8_t kGroupNoResume = 1; // GroupOpen: no backtracking resumes inside the group, so its start
                                             // needs no undo record

// Entries of the backtracking stack.
enum FrameKind : int32_t {
    kFrameUndo,      // pc: register, pos: its earlier value
    kFrameChoice,    // resume at pc, pos
    kFrameRunGreedy, // pc: continuation, pos: current end of the run, aux: its shortest end
    kFrameRunLazy,   // pc: the Run instruction, pos: current end, aux: units taken
    kFrameBarrier,   // pc: the LookStart instruction, pos: where it stood, aux: the enclosing barrier
};

struct Inst {
    Op op = Op::Match;
    uint8_t flag = 0;
    RegexTokenKind kind = RegexTokenKind::None; // of Type and Assert
    int32_t a = 0, b = 0, c = 0, d = 0;
};

struct Frame {
    int32_t kind, pc, pos, aux;
};

} // namespace regex_detail

struct CRegexGroups;

template <typename Unit> class CRegEngineT {
  public:
    using Traits = RegexUnitTraits<Unit>;

    CRegEngineT() = default;

    // Compiles a zero-terminated pattern "/body/options" (or a pattern of the given length). Returns and keeps the
    // CompileStatus; only status 0 allows a search. A pattern whose body begins with "^" marks the engine anchored.
    int Compile(const Unit* pattern);
    int Compile(const Unit* pattern, int length);

    // Searches text[0, length) from the start offset onwards; "^", \b, \B, \c and look-behind see the units before
    // the start offset. A negative length means "up to the first zero unit". Returns kRegexMatch, kRegexNoMatch or
    // kRegexTooComplex; after a match GroupStart/GroupEnd give the spans, as indices of the whole text. A budget of
    // 0 or more lowers the search's step budget to that many steps (a walk that runs many searches shares one).
    int Search(const Unit* text, int length, int start = 0, int64_t budget = -1);
    // The same from the text's first unit, appending every group's start and end (-1 for a group that took no
    // part, or for all of them when nothing matched) to groups and setting its count.
    int Search(const Unit* text, int length, CRegexGroups* groups);
    // The start-position loop over the text of the last Search, from the given offset.
    int SearchFrom(int start) { return SearchWithin(start, -1); }
    // Steps the last search took.
    int64_t StepsTaken() const { return steps_; }

    int GroupStart(int k) const { return k >= 0 && k < groupCount ? caps_[2 * k] : -1; }
    int GroupEnd(int k) const { return k >= 0 && k < groupCount ? caps_[2 * k + 1] : -1; }

    // Tests the first-node hint at a position of the current text.
    bool QuickCheck(int pos) const;
    // Tests one single-unit token at pos of the current text; a consuming test advances pos.
    bool MatchToken(RegexToken token, int& pos) const;
    // Runs the compiled program from the instruction that starts a node at a text position.
    int MatchNode(int pc, int pos);

    static int HexDigitValue(Unit u);

    const std::vector<RegexNode>& Tree() const { return nodes_; }
    const std::vector<RegexClass>& Classes() const { return classes_; }

    // Options and state, as the searching operations see them.
    bool ignoreCase = false;
    bool ignoreBlanks = false;
    bool anchored = false;
    bool dotAll = false;
    RegexToken hint;          // first-node hint: a literal, "^" or \b; kind None = no hint
    int32_t status = 1;       // 1 until a pattern compiled, then the CompileStatus of the last compilation
    int32_t groupCount = 0;   // groups of the compiled pattern, group 0 included
    bool firstStartOnly = false;

  private:
    using Inst = regex_detail::Inst;
    using Frame = regex_detail::Frame;
    using Op = regex_detail::Op;

    static uint32_t U(Unit u) { return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(u)); }

    // Compiler steps.
    int Tokenize(const std::vector<Unit>& body);
    int BuildTree(int begin, int end, int parent, int& first);
    int ParseCount(int begin, int end, int32_t& minimum, int32_t& maximum) const;
    int BuildClass(int begin, int end, bool negated);
    void FirstNodeHint();
    void Reset();

    // Program generation and search aids.
    void EmitList(int first);
    void EmitNode(int n);
    int Emit(const Inst& in);
    bool IsSingleUnitNode(int n) const;
    bool AlwaysConsumes(int n) const;
    void EmitSingleUnitTest(int n);
    bool EmitGroupRun(const RegexNode& loop);
    int UnitGroupClass(int group, int& unitNode);
    bool TestBits(const Inst& test, std::vector<uint64_t>& bits, bool& high) const;
    int NextConsumer(size_t pc) const;
    int FirstOfList(int first, std::vector<uint64_t>& set, std::vector<uint32_t>& folded) const;
    int FirstOfNode(int n, std::vector<uint64_t>& set, std::vector<uint32_t>& folded) const;
    void FindRequiredUnit(int first, int& found) const;
    void PrepareScans();

    bool TestUnit(const Inst& in, uint32_t u) const;
    bool ClassHas(const RegexClass& c, uint32_t u) const;
    bool TypeHolds(RegexTokenKind kind, uint32_t u) const;
    int ScanType(RegexTokenKind kind, int p, int limit) const;
    bool AssertHolds(RegexTokenKind kind, int pos) const;
    int SearchWithin(int start, int64_t budget);
    int NextCandidate(int pos) const;
    int FindUnits(int pos, const std::vector<uint32_t>& units) const;
    int FindPrefix(int pos) const;
    int RunEnd(int run, int pos) const;

    void SetReg(int r, int32_t v);
    void SetGroupUnit(int g, int end);
    void SetGroupUnitAgain(int g, int end);

    // Compiled pattern.
    std::vector<RegexToken> tokens_; // only while compiling
    std::vector<RegexNode> nodes_;
    std::vector<RegexClass> classes_;
    std::vector<Inst> program_;
    std::vector<Unit> literals_;
    int repCount_ = 0;
    std::vector<uint64_t> firstSet_;          // units that can begin a match; empty = any
    std::vector<uint32_t> firstUnits_;        // the same, when it holds one or two units
    std::vector<uint32_t> requiredUnits_;     // one of these must occur in every match; empty = none
    std::vector<Unit> prefix_;                // literal units every match begins with (two or more); empty = none
    int leadRun_ = -1;                        // the unbounded Run every attempt begins with, when the rest of the
                                              // pattern cannot see where the attempt began; -1 = none

    // Search state.
    const Unit* text_ = nullptr;
    int end_ = 0;
    int64_t steps_ = 0;
    int64_t budget_ = 0;
    size_t stackLimit_ = kRegexMinStackBytes / sizeof(Frame); // frames the stack may hold in this search
    int leadRunEnd_ = -1;         // where the leading greedy Run of the current attempt stopped
    std::vector<int32_t> caps_;   // the reported groups: start, end per group
    std::vector<int32_t> regs_;   // working registers: captures, open group starts, repetition counters
    std::vector<Frame> stack_;
    int barrierTop_ = -1;
};

using CRegEngineW = CRegEngineT<char16_t>;
using CRegEngineA = CRegEngineT<char>;
using CRegEngine32 = CRegEngineT<char32_t>;

extern template class CRegEngineT<char16_t>;
extern template class CRegEngineT<char>;
extern template class CRegEngineT<char32_t>;
