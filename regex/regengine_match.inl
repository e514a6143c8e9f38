// The backtracking matcher (included by regengine.cpp only). It runs the program on one explicit stack whose
// entries are choice points (with the state of their activation) and undo records of registers, so captures and
// repetition counters are restored on backtracking and the call stack never grows with the text.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

namespace {

// First position in [p, e) holding unit a or unit b.
template <typename Unit> const Unit* ScanUnits(const Unit* p, const Unit* e, Unit a, Unit b) {
    if constexpr (sizeof(Unit) == 1) {
        if (a == b) {
            const void* r = std::memchr(p, static_cast<unsigned char>(a), static_cast<size_t>(e - p));
            return r ? static_cast<const Unit*>(r) : e;
        }
    }
#if defined(__SSE2__)
    if constexpr (sizeof(Unit) == 2) {
        const __m128i va = _mm_set1_epi16(static_cast<short>(a)), vb = _mm_set1_epi16(static_cast<short>(b));
        for (; e - p >= 8; p += 8) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(x, vb)));
            if (m)
                return p + (__builtin_ctz(static_cast<unsigned>(m)) >> 1);
        }
    }
#endif
    for (; p < e; ++p)
        if (*p == a || *p == b)
            return p;
    return e;
}

// First position in [p, e) where the n units of s (n >= 2) stand. Candidates are the positions holding both the
// first and the last unit of s, eight at a time for UTF-16 units.
template <typename Unit> const Unit* ScanString(const Unit* p, const Unit* e, const Unit* s, size_t n) {
    if (static_cast<size_t>(e - p) < n)
        return e;
    const Unit* last = e - n; // the last possible start
#if defined(__SSE2__)
    if constexpr (sizeof(Unit) == 2) {
        const __m128i vf = _mm_set1_epi16(static_cast<short>(s[0])), vl = _mm_set1_epi16(static_cast<short>(s[n - 1]));
        for (; last - p >= 7; p += 8) {
            __m128i f = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), vf);
            __m128i l = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1)), vl);
            unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(f, l)));
            while (m) {
                const Unit* c = p + (__builtin_ctz(m) >> 1);
                if (std::memcmp(c + 1, s + 1, sizeof(Unit) * (n - 2)) == 0)
                    return c;
                m &= m - 1;
                m &= m - 1; // both bytes of the unit
            }
        }
    }
#endif
    for (; p <= last; ++p) {
        p = ScanUnits(p, last + 1, s[0], s[0]);
        if (p > last)
            break;
        if (p[n - 1] == s[n - 1] && std::memcmp(p + 1, s + 1, sizeof(Unit) * (n - 2)) == 0)
            return p;
    }
    return e;
}

} // namespace

template <typename Unit> int CRegEngineT<Unit>::FindPrefix(int pos) const {
    return static_cast<int>(ScanString(text_ + pos, text_ + end_, prefix_.data(), prefix_.size()) - text_);
}

// Where the Run instruction at run, started at pos, stops taking units (its maximum aside).
template <typename Unit> int CRegEngineT<Unit>::RunEnd(int run, int pos) const {
    const Inst& test = program_[static_cast<size_t>(run) + 1];
    while (pos < end_ && TestUnit(test, U(text_[pos])))
        ++pos;
    return pos;
}

template <typename Unit> bool CRegEngineT<Unit>::ClassHas(const RegexClass& c, uint32_t u) const {
    bool in;
    if (u < Traits::kUnitCount) {
        in = c.bits[u >> 6] >> (u & 63) & 1;
    } else {
        in = c.highAll;
        for (const auto& r : c.high)
            in = in || (u >= r.first && u <= r.second);
    }
    return in != c.negated;
}

template <typename Unit> bool CRegEngineT<Unit>::TypeHolds(RegexTokenKind kind, uint32_t u) const {
    using K = RegexTokenKind;
    switch (kind) {
    case K::Digit: return u >= '0' && u <= '9';
    case K::NotDigit: return !(u >= '0' && u <= '9');
    case K::Word: return Traits::IsWord(u);
    case K::NotWord: return !Traits::IsWord(u);
    case K::Space: return u == ' ' || u == '\t' || u == '\r' || u == '\n';
    case K::NotSpace: return !(u == ' ' || u == '\t' || u == '\r' || u == '\n');
    case K::Upper: return Traits::IsUpper(u);
    case K::Lower: return Traits::IsLower(u);
    default: return false;
    }
}

// The end of the run of units from p, below limit, that a class escape accepts: one loop per escape.
template <typename Unit> int CRegEngineT<Unit>::ScanType(RegexTokenKind kind, int p, int limit) const {
    using K = RegexTokenKind;
    const Unit* t = text_;
    auto scan = [&](auto holds) {
        while (p < limit && holds(U(t[p])))
            ++p;
        return p;
    };
    switch (kind) {
    case K::Digit: return scan([](uint32_t u) { return u >= '0' && u <= '9'; });
    case K::Word: return scan([](uint32_t u) { return Traits::IsWord(u); });
    case K::NotWord: return scan([](uint32_t u) { return !Traits::IsWord(u); });
    case K::Space: return scan([](uint32_t u) { return u == ' ' || u == '\t' || u == '\r' || u == '\n'; });
    default: return scan([&](uint32_t u) { return TypeHolds(kind, u); });
    }
}

template <typename Unit> bool CRegEngineT<Unit>::AssertHolds(RegexTokenKind kind, int pos) const {
    using K = RegexTokenKind;
    const Unit* t = text_;
    switch (kind) {
    case K::Begin: return pos == 0;
    case K::End: return pos == end_;
    case K::WordStart: // a word begins here
        return pos == end_ || (Traits::IsWord(U(t[pos])) && (pos == 0 || !Traits::IsWord(U(t[pos - 1]))));
    case K::WordEnded: // a word ended here
        return pos == end_ || (pos > 0 && !Traits::IsWord(U(t[pos])) && Traits::IsWord(U(t[pos - 1])));
    case K::AfterNonWord: return pos == end_ || pos == 0 || !Traits::IsWord(U(t[pos - 1]));
    default: return false;
    }
}

template <typename Unit> bool CRegEngineT<Unit>::TestUnit(const Inst& in, uint32_t u) const {
    switch (in.op) {
    case Op::Char: return u == static_cast<uint32_t>(in.a);
    case Op::CharI: return Traits::ToLower(u) == static_cast<uint32_t>(in.a);
    case Op::Any: return u != '\n' && u != '\r';
    case Op::AnyAll: return true;
    case Op::Class: return ClassHas(classes_[static_cast<size_t>(in.a)], u);
    case Op::Type: return TypeHolds(in.kind, u);
    default: return false;
    }
}

template <typename Unit> bool CRegEngineT<Unit>::MatchToken(RegexToken token, int& pos) const {
    using K = RegexTokenKind;
    switch (token.kind) {
    case K::Literal:
        if (pos < end_ && (ignoreCase ? Traits::ToLower(U(text_[pos])) == Traits::ToLower(token.value)
                                      : U(text_[pos]) == token.value)) {
            ++pos;
            return true;
        }
        return false;
    case K::Any:
        if (pos < end_ && (dotAll || (text_[pos] != '\n' && text_[pos] != '\r'))) {
            ++pos;
            return true;
        }
        return false;
    case K::Begin: case K::End: case K::WordStart: case K::WordEnded: case K::AfterNonWord:
        return AssertHolds(token.kind, pos);
    default:
        if (pos < end_ && TypeHolds(token.kind, U(text_[pos]))) {
            ++pos;
            return true;
        }
        return false;
    }
}

template <typename Unit> bool CRegEngineT<Unit>::QuickCheck(int pos) const {
    using K = RegexTokenKind;
    switch (hint.kind) {
    case K::Begin: return pos == 0;
    case K::WordStart:
        return pos < end_ && Traits::IsWord(U(text_[pos])) && (pos == 0 || !Traits::IsWord(U(text_[pos - 1])));
    case K::Literal: {
        int p = pos;
        return MatchToken(hint, p);
    }
    default: return true;
    }
}

template <typename Unit> int CRegEngineT<Unit>::FindUnits(int pos, const std::vector<uint32_t>& units) const {
    Unit a = static_cast<Unit>(units[0]);
    Unit b = static_cast<Unit>(units.size() > 1 ? units[1] : units[0]);
    return static_cast<int>(ScanUnits(text_ + pos, text_ + end_, a, b) - text_);
}

// The next position at or after pos whose unit can begin a match; end_ when there is none.
template <typename Unit> int CRegEngineT<Unit>::NextCandidate(int pos) const {
    if (!firstUnits_.empty())
        return FindUnits(pos, firstUnits_);
    const uint64_t* set = firstSet_.data();
    for (; pos < end_; ++pos) {
        uint32_t u = U(text_[pos]);
        if (u < Traits::kUnitCount && (set[u >> 6] >> (u & 63) & 1))
            break;
    }
    return pos;
}

template <typename Unit> inline void CRegEngineT<Unit>::SetReg(int r, int32_t v) {
    if (!stack_.empty()) // with nothing to backtrack to, no undo record is needed
        stack_.push_back(Frame{kFrameUndo, r, regs_[static_cast<size_t>(r)], 0});
    regs_[static_cast<size_t>(r)] = v;
}

// Group g spans the unit before end: with undo records, when a Run sets it first, and without, when the Run's
// frame moves it (its records lie below that frame and restore the group when the frame goes).
template <typename Unit> inline void CRegEngineT<Unit>::SetGroupUnit(int g, int end) {
    SetReg(2 * g, end - 1);
    SetReg(2 * g + 1, end);
}
template <typename Unit> inline void CRegEngineT<Unit>::SetGroupUnitAgain(int g, int end) {
    regs_[static_cast<size_t>(2 * g)] = end - 1;
    regs_[static_cast<size_t>(2 * g + 1)] = end;
}

template <typename Unit> int CRegEngineT<Unit>::Search(const Unit* text, int length, int start, int64_t budget) {
    text_ = text;
    if (length < 0) {
        length = 0;
        if (text)
            while (text[length] != 0)
                ++length;
    }
    end_ = text ? length : 0;
    int r = SearchWithin(start, budget);
    if (stack_.capacity() > (size_t(1) << 16)) // an engine kept for later searches gives back a large stack
        std::vector<Frame>().swap(stack_);
    return r;
}

template <typename Unit> int CRegEngineT<Unit>::SearchWithin(int start, int64_t budget) {
    std::fill(caps_.begin(), caps_.end(), -1);
    steps_ = 0;
    if (status != kCompileOk || start < 0 || start > end_)
        return kRegexNoMatch;
    budget_ = RegexStepBudget() + kRegexStepsPerUnit * (end_ - start);
    if (budget >= 0)
        budget_ = std::min(budget_, budget);
    stackLimit_ = std::clamp(kRegexStackBytesPerUnit * static_cast<size_t>(end_ - start), kRegexMinStackBytes,
                             kRegexMaxStackBytes) / sizeof(Frame);
    if (anchored && hint.kind != RegexTokenKind::None && !QuickCheck(start))
        return kRegexNoMatch;
    const bool once = anchored || firstStartOnly;
    int required = -1; // next position of a required unit
    for (int p = start; p <= end_; ++p) {
        if (!once && !firstSet_.empty()) {
            p = prefix_.empty() ? NextCandidate(p) : FindPrefix(p);
            if (p >= end_)
                break; // the pattern cannot match the empty text
        }
        if (!requiredUnits_.empty() && required < p) {
            required = FindUnits(p, requiredUnits_);
            if (required >= end_)
                break;
        }
        int r = MatchNode(0, p);
        if (r == kRegexMatch) {
            std::copy(regs_.begin(), regs_.begin() + 2 * groupCount, caps_.begin());
            return kRegexMatch;
        }
        if (r != kRegexNoMatch)
            return r;
        if (leadRun_ >= 0 && !once) { // the starts inside the leading run fail as this one did
            const int q = leadRunEnd_ >= 0 ? leadRunEnd_ : RunEnd(leadRun_, p);
            steps_ += q - p;
            p = std::max(p, q);
        }
        if (once || ++steps_ > budget_)
            return once ? kRegexNoMatch : kRegexTooComplex;
    }
    return kRegexNoMatch;
}

template <typename Unit> int CRegEngineT<Unit>::MatchNode(int pc, int pos) {
    if (status != kCompileOk || pc < 0 || pc >= static_cast<int>(program_.size()) || pos < 0 || pos > end_)
        return kRegexNoMatch;
    const Inst* prog = program_.data();
    const Unit* t = text_;
    const int end = end_;
    const int G = groupCount;
    stack_.clear();
    barrierTop_ = -1;
    leadRunEnd_ = -1;
    std::fill(regs_.begin(), regs_.begin() + 2 * G, -1);

    for (;;) {
        if (++steps_ > budget_ || stack_.size() > stackLimit_)
            return kRegexTooComplex;
        const Inst& in = prog[pc];
        switch (in.op) {
        case Op::Char:
        case Op::CharI:
        case Op::Any:
        case Op::AnyAll:
        case Op::Class:
        case Op::Type:
            if (pos < end && TestUnit(in, U(t[pos]))) {
                ++pos;
                ++pc;
                continue;
            }
            goto fail;
        case Op::Str:
        case Op::StrI: {
            const int n = in.b;
            if (end - pos < n)
                goto fail;
            const Unit* l = literals_.data() + in.a;
            if (in.op == Op::Str) {
                if (std::memcmp(t + pos, l, sizeof(Unit) * static_cast<size_t>(n)) != 0)
                    goto fail;
            } else {
                for (int i = 0; i < n; ++i)
                    if (Traits::ToLower(U(t[pos + i])) != U(l[i]))
                        goto fail;
            }
            pos += n;
            ++pc;
            continue;
        }
        case Op::Assert:
            if (!AssertHolds(in.kind, pos))
                goto fail;
            ++pc;
            continue;
        case Op::BackRef: {
            // A group beyond the pattern's groups reads as the empty span at 0.
            int s = in.a < G ? regs_[static_cast<size_t>(2 * in.a)] : 0;
            int e = in.a < G ? regs_[static_cast<size_t>(2 * in.a + 1)] : 0;
            if (s < 0 || e < 0 || end - pos < e - s)
                goto fail;
            if (std::memcmp(t + s, t + pos, sizeof(Unit) * static_cast<size_t>(e - s)) != 0)
                goto fail;
            steps_ += e - s;
            pos += e - s;
            ++pc;
            continue;
        }
        case Op::GroupOpen:
            if (in.flag & kGroupNoResume)
                regs_[static_cast<size_t>(2 * G + in.a)] = pos;
            else
                SetReg(2 * G + in.a, pos);
            ++pc;
            continue;
        case Op::GroupClose:
            SetReg(2 * in.a, regs_[static_cast<size_t>(2 * G + in.a)]);
            SetReg(2 * in.a + 1, pos);
            ++pc;
            continue;
        case Op::Split:
            stack_.push_back(Frame{kFrameChoice, in.b, pos, 0});
            pc = in.a;
            continue;
        case Op::Jmp: pc = in.a; continue;
        case Op::RepInit:
            SetReg(3 * G + 2 * in.a, 0);
            SetReg(3 * G + 2 * in.a + 1, -1);
            ++pc;
            continue;
        case Op::RepHead: {
            const int countReg = 3 * G + 2 * in.a, lastReg = countReg + 1;
            const int count = regs_[static_cast<size_t>(countReg)];
            if (!(in.flag & kRepConsumes)) { // an unbounded loop whose last repetition matched nothing ends
                if (in.c < 0 && count >= in.b && count > 0 && regs_[static_cast<size_t>(lastReg)] == pos) {
                    pc = in.d;
                    continue;
                }
                SetReg(lastReg, pos);
            }
            if (count < in.b) { // a mandatory repetition: no choice point
                ++pc;
                continue;
            }
            if (in.c >= 0 && count >= in.c) {
                pc = in.d;
                continue;
            }
            if (in.flag & kRunGreedy) {
                stack_.push_back(Frame{kFrameChoice, in.d, pos, 0});
                ++pc;
            } else {
                stack_.push_back(Frame{kFrameChoice, pc + 1, pos, 0});
                pc = in.d;
            }
            continue;
        }
        case Op::RepInc: {
            // An unbounded loop whose repetitions always take a unit reads its count only against the minimum.
            const Inst& head = prog[pc - 1];
            const int countReg = 3 * G + 2 * in.a;
            if (!(head.c < 0 && (head.flag & kRepConsumes) && regs_[static_cast<size_t>(countReg)] >= head.b))
                SetReg(countReg, regs_[static_cast<size_t>(countReg)] + 1);
            ++pc;
            continue;
        }
        case Op::Run: {
            const Inst& test = prog[pc + 1];
            const int limit = (in.c < 0 || end - pos < in.c) ? end : pos + in.c;
            if (in.flag & kRunGreedy) {
                int p = pos;
                switch (test.op) { // the common operands without the per-unit dispatch
                case Op::Class: {
                    const RegexClass& c = classes_[static_cast<size_t>(test.a)];
                    while (p < limit && ClassHas(c, U(t[p])))
                        ++p;
                    break;
                }
                case Op::Type: p = ScanType(test.kind, p, limit); break;
                case Op::AnyAll: p = limit; break;
                default:
                    while (p < limit && TestUnit(test, U(t[p])))
                        ++p;
                    break;
                }
                steps_ += p - pos;
                if (pc == leadRun_)
                    leadRunEnd_ = p;
                if (p - pos < in.b)
                    goto fail;
                const int shortest = pos + in.b;
                if (in.a > 0) // the group of the last unit (the frame's ends all take one at least)
                    SetGroupUnit(in.a, p);
                if (p > shortest && !(in.flag & kRunPossessive))
                    stack_.push_back(Frame{kFrameRunGreedy, pc + 2, p, shortest});
                pos = p;
            } else {
                if (limit - pos < in.b)
                    goto fail;
                const int shortest = pos + in.b;
                for (int p = pos; p < shortest; ++p)
                    if (!TestUnit(test, U(t[p])))
                        goto fail;
                steps_ += in.b;
                if (in.a > 0)
                    SetGroupUnit(in.a, shortest);
                if (in.c < 0 || in.c > in.b)
                    stack_.push_back(Frame{kFrameRunLazy, pc, shortest, in.b});
                pos = shortest;
            }
            pc += 2;
            continue;
        }
        case Op::LookStart: {
            const bool negative = in.a & 1;
            int from = pos;
            if (in.a >= 2) { // look-behind: the operand is tried from b units back
                if (pos < in.b) {
                    if (!negative)
                        goto fail;
                    pc = in.c;
                    continue;
                }
                from = pos - in.b;
            }
            stack_.push_back(Frame{kFrameBarrier, pc, pos, barrierTop_});
            barrierTop_ = static_cast<int>(stack_.size()) - 1;
            pos = from;
            ++pc;
            continue;
        }
        case Op::LookEnd: {
            const size_t bi = static_cast<size_t>(barrierTop_);
            const Frame barrier = stack_[bi];
            barrierTop_ = barrier.aux;
            const Inst& look = prog[barrier.pc];
            if (!(look.a & 1)) {
                // The operand matched: its choice points go, its register changes stay (with their undo records).
                size_t w = bi;
                for (size_t i = bi + 1; i < stack_.size(); ++i)
                    if (stack_[i].kind == kFrameUndo)
                        stack_[w++] = stack_[i];
                stack_.resize(w);
                pos = barrier.pos;
                pc = look.c;
                continue;
            }
            // A negative look-around whose operand matched fails: undo the operand's work first.
            while (stack_.size() > bi + 1) {
                const Frame& f = stack_.back();
                if (f.kind == kFrameUndo)
                    regs_[static_cast<size_t>(f.pc)] = f.pos;
                stack_.pop_back();
            }
            stack_.pop_back();
            goto fail;
        }
        case Op::Match: return kRegexMatch;
        }

    fail:
        // Backtrack: undo register changes down to the latest choice point and resume there.
        for (;;) {
            if (stack_.empty())
                return kRegexNoMatch;
            if (++steps_ > budget_)
                return kRegexTooComplex;
            Frame& f = stack_.back();
            switch (f.kind) {
            case kFrameUndo:
                regs_[static_cast<size_t>(f.pc)] = f.pos;
                stack_.pop_back();
                continue;
            case kFrameChoice:
                pc = f.pc;
                pos = f.pos;
                stack_.pop_back();
                break;
            case kFrameRunGreedy: {
                const Inst& run = prog[f.pc - 2];
                int p = f.pos - 1;
                if (run.flag & (kRunNextChar | kRunNextCharI)) {
                    const uint32_t c = static_cast<uint32_t>(run.d);
                    const bool folded = run.flag & kRunNextCharI;
                    const int from = p;
                    while (p >= f.aux && (folded ? Traits::ToLower(U(t[p])) : U(t[p])) != c)
                        --p;
                    steps_ += from - p;
                    if (p < f.aux) {
                        stack_.pop_back();
                        continue;
                    }
                }
                pc = f.pc;
                pos = p;
                if (run.a > 0) // registers set after the frame are undone; the frame's own ones are not
                    SetGroupUnitAgain(run.a, p);
                if (p <= f.aux)
                    stack_.pop_back();
                else
                    f.pos = p;
                break;
            }
            case kFrameRunLazy: {
                const Inst& run = prog[f.pc];
                const Inst& test = prog[f.pc + 1];
                const bool nextChar = run.flag & (kRunNextChar | kRunNextCharI);
                const bool folded = run.flag & kRunNextCharI;
                int p = f.pos, taken = f.aux;
                bool ok = false;
                for (;;) { // take one more unit; with a known next literal, go on to where it stands
                    if ((run.c >= 0 && taken >= run.c) || p >= end || !TestUnit(test, U(t[p])))
                        break;
                    ++p;
                    ++taken;
                    ++steps_;
                    if (!nextChar || (p < end && (folded ? Traits::ToLower(U(t[p])) : U(t[p])) ==
                                                     static_cast<uint32_t>(run.d))) {
                        ok = true;
                        break;
                    }
                }
                if (!ok) {
                    stack_.pop_back();
                    continue;
                }
                f.pos = p;
                f.aux = taken;
                pos = p;
                pc = f.pc + 2;
                if (run.a > 0)
                    SetGroupUnitAgain(run.a, p);
                break;
            }
            case kFrameBarrier: {
                // The look-around's operand failed.
                barrierTop_ = f.aux;
                const Inst& look = prog[f.pc];
                const int at = f.pos;
                stack_.pop_back();
                if (look.a & 1) {
                    pos = at;
                    pc = look.c;
                    break;
                }
                continue;
            }
            }
            break;
        }
    }
}
