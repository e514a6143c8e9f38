// Pattern compiler: options and body, tokens, node tree, class bitmaps, first-node hint, and the matching program
// generated from the tree.
// Included by regengine.cpp only.

namespace {

constexpr bool IsOperatorKind(RegexNodeKind k) { return k >= RegexNodeKind::GreedyUnbounded; }

// The units below the bitmap size that \d, \w, \s, \u or \l stand for, built once per width.
template <typename Traits> const std::vector<uint64_t>& TypeBits(RegexTokenKind kind) {
    struct Table {
        std::vector<uint64_t> digit, word, space, upper, lower;
        Table() {
            for (auto* b : {&digit, &word, &space, &upper, &lower})
                b->assign(Traits::kUnitCount / 64, 0);
            auto set = [](std::vector<uint64_t>& b, uint32_t u) { b[u >> 6] |= uint64_t(1) << (u & 63); };
            for (uint32_t u = 0; u < Traits::kUnitCount; ++u) {
                if (u >= '0' && u <= '9')
                    set(digit, u);
                if (u == ' ' || u == '\t' || u == '\n' || u == '\r')
                    set(space, u);
                if (Traits::IsWord(u))
                    set(word, u);
                if (Traits::IsUpper(u))
                    set(upper, u);
                if (Traits::IsLower(u))
                    set(lower, u);
            }
        }
    };
    static const Table table;
    switch (kind) {
    case RegexTokenKind::Digit: case RegexTokenKind::NotDigit: return table.digit;
    case RegexTokenKind::Word: case RegexTokenKind::NotWord: return table.word;
    case RegexTokenKind::Space: case RegexTokenKind::NotSpace: return table.space;
    case RegexTokenKind::Upper: return table.upper;
    default: return table.lower;
    }
}

// The units below the bitmap size grouped by their lower-case form: for a lower-case form l, head[l] starts the
// list of the units that fold to it, each linked to the next by next[]; kEnd ends a list. Built once per width.
template <typename Traits> struct FoldLists {
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    std::vector<uint32_t> head, next;
    FoldLists() : head(Traits::kUnitCount, kEnd), next(Traits::kUnitCount, kEnd) {
        for (uint32_t u = Traits::kUnitCount; u-- > 0;) {
            uint32_t l = Traits::ToLower(u);
            if (l < Traits::kUnitCount) {
                next[u] = head[l];
                head[l] = u;
            }
        }
    }
    static const FoldLists& Get() {
        static const FoldLists lists;
        return lists;
    }
    // Calls f for every unit below the bitmap size whose lower-case form is l.
    template <typename F> void ForEach(uint32_t l, F f) const {
        if (l < Traits::kUnitCount)
            for (uint32_t u = head[l]; u != kEnd; u = next[u])
                f(u);
    }
};

// Adds the units of a class escape (its complement for \D, \W, \S) to a bitmap.
template <typename Traits> void AddTypeBits(std::vector<uint64_t>& bits, RegexTokenKind kind) {
    const std::vector<uint64_t>& t = TypeBits<Traits>(kind);
    const bool invert = kind == RegexTokenKind::NotDigit || kind == RegexTokenKind::NotWord ||
                        kind == RegexTokenKind::NotSpace;
    for (size_t w = 0; w < bits.size(); ++w)
        bits[w] |= invert ? ~t[w] : t[w];
}

} // namespace

template <typename Unit> int CRegEngineT<Unit>::HexDigitValue(Unit u) {
    uint32_t v = U(u);
    if (v >= '0' && v <= '9')
        return static_cast<int>(v - '0');
    uint32_t l = Traits::ToLower(v);
    if (l >= 'a' && l <= 'f')
        return static_cast<int>(l - 'a' + 10);
    return -1;
}

template <typename Unit> void CRegEngineT<Unit>::Reset() {
    tokens_.clear();
    nodes_.clear();
    classes_.clear();
    program_.clear();
    literals_.clear();
    repCount_ = 0;
    firstSet_.clear();
    firstUnits_.clear();
    requiredUnits_.clear();
    prefix_.clear();
    leadRun_ = -1;
    caps_.clear();
    regs_.clear();
    hint = RegexToken{};
    groupCount = 0;
    anchored = ignoreCase = ignoreBlanks = dotAll = firstStartOnly = false;
}

template <typename Unit> int CRegEngineT<Unit>::Compile(const Unit* pattern) {
    int n = 0;
    if (pattern)
        while (pattern[n] != 0 && n <= kRegexMaxPatternLength)
            ++n;
    return Compile(pattern, n);
}

template <typename Unit> int CRegEngineT<Unit>::Compile(const Unit* p, int length) {
    Reset();
    status = [&]() -> int {
        if (!p || length <= 0 || p[0] == 0)
            return kCompileEmpty;
        if (length > kRegexMaxPatternLength)
            return kCompileTooComplex;
        if (U(p[0]) != '/')
            return kCompileSyntax;
        int close = length - 1;
        while (close >= 1 && U(p[close]) != '/')
            --close;
        if (close < 1)
            return kCompileSyntax;
        for (int i = close + 1; i < length; ++i) {
            uint32_t o = U(p[i]);
            if (o == 'i')
                ignoreCase = true;
            else if (o == 'x')
                ignoreBlanks = true;
            else if (o == 's')
                dotAll = true;
        }
        auto at = [&](int i) -> uint32_t { return i < length ? U(p[i]) : 0; };
        auto isRep = [](uint32_t u) { return u == '*' || u == '+'; };
        firstStartOnly = (at(1) == '.' && isRep(at(2))) || (at(1) == '(' && at(2) == '.' && isRep(at(3)));
        anchored = close > 1 && at(1) == '^';

        std::vector<Unit> body;
        body.reserve(static_cast<size_t>(close));
        for (int i = 1; i < close; ++i) {
            uint32_t u = U(p[i]);
            if (u == '\\' && i + 1 < close) { // an escaped blank stays
                body.push_back(p[i]);
                body.push_back(p[++i]);
                continue;
            }
            if (ignoreBlanks && (u == ' ' || u == '\n' || u == '\r'))
                continue;
            body.push_back(p[i]);
        }
        if (int st = Tokenize(body))
            return st;

        nodes_.push_back(RegexNode{});
        nodes_[0].kind = RegexNodeKind::Group;
        nodes_[0].number = groupCount++;
        int first = -1;
        if (int st = BuildTree(0, static_cast<int>(tokens_.size()), 0, first))
            return st;
        nodes_[0].operand = first;
        FirstNodeHint();

        Emit(Inst{Op::GroupOpen, 0, {}, 0});
        EmitList(first);
        Emit(Inst{Op::GroupClose, 0, {}, 0});
        Emit(Inst{Op::Match});
        PrepareScans();
        caps_.assign(static_cast<size_t>(2 * groupCount), -1);
        regs_.assign(static_cast<size_t>(3 * groupCount + 2 * repCount_), -1);
        return kCompileOk;
    }();
    tokens_.clear();
    tokens_.shrink_to_fit();
    return status;
}

template <typename Unit> int CRegEngineT<Unit>::Tokenize(const std::vector<Unit>& body) {
    using K = RegexTokenKind;
    constexpr int kHexDigits = sizeof(Unit) == 1 ? 2 : sizeof(Unit) == 2 ? 4 : 8;
    const int n = static_cast<int>(body.size());
    auto at = [&](int i) -> uint32_t { return i < n ? U(body[i]) : 0xFFFFFFFFu; };
    int depth = 0;
    bool inBracket = false, inBrace = false;
    tokens_.reserve(body.size());
    auto push = [&](K k, uint32_t v = 0) { tokens_.push_back(RegexToken{k, v}); };

    for (int i = 0; i < n; ++i) {
        uint32_t u = at(i);
        if (u == '\\') {
            if (i + 1 >= n)
                return kCompileSyntax;
            uint32_t v = at(++i);
            switch (v) {
            case 'B': push(K::WordEnded); break;
            case 'D': push(K::NotDigit); break;
            case 'S': push(K::NotSpace); break;
            case 'W': push(K::NotWord); break;
            case 'b': push(K::WordStart); break;
            case 'c': push(K::AfterNonWord); break;
            case 'd': push(K::Digit); break;
            case 'l': push(K::Lower); break;
            case 's': push(K::Space); break;
            case 'u': push(K::Upper); break;
            case 'w': push(K::Word); break;
            case 'n': push(K::Literal, 10); break;
            case 'r': push(K::Literal, 13); break;
            case 't': push(K::Literal, 9); break;
            case 'x': {
                uint32_t value = 0;
                for (int d = 1; d <= kHexDigits; ++d) {
                    int h = i + d < n ? HexDigitValue(body[i + d]) : -1;
                    if (h < 0)
                        return kCompileSyntax;
                    value = value * 16 + static_cast<uint32_t>(h);
                }
                i += kHexDigits;
                push(K::Literal, value);
                break;
            }
            case 'a': case 'e': case 'f': case 'A': case 'C': case 'E': case 'F':
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                push(K::GroupRef, static_cast<uint32_t>(HexDigitValue(body[i])));
                break;
            default: push(K::Literal, v); break;
            }
            continue;
        }
        if (inBracket) {
            if (u == ']') {
                push(K::CloseBracket);
                inBracket = false;
            } else if (u == '-') {
                push(K::Range);
            } else {
                push(K::Literal, u);
            }
            continue;
        }
        switch (u) {
        case '(':
            if (inBrace)
                return kCompileUnbalanced;
            if (++depth > kRegexMaxNesting)
                return kCompileTooComplex;
            push(K::OpenParen);
            break;
        case ')':
            if (depth == 0 || inBrace)
                return kCompileUnbalanced;
            --depth;
            push(K::CloseParen);
            break;
        case '[':
            if (inBrace)
                return kCompileUnbalanced;
            if (at(i + 1) == '^') {
                ++i;
                push(K::OpenNegBracket);
            } else {
                push(K::OpenBracket);
            }
            inBracket = true;
            break;
        case ']': return kCompileUnbalanced; // no bracket open
        case '{':
            if (inBrace)
                return kCompileUnbalanced;
            inBrace = true;
            push(K::OpenBrace);
            break;
        case '}':
            if (!inBrace)
                return kCompileUnbalanced;
            inBrace = false;
            if (at(i + 1) == '?') {
                ++i;
                push(K::CloseLazyBrace);
            } else {
                push(K::CloseBrace);
            }
            break;
        case '^': push(K::Begin); break;
        case '$': push(K::End); break;
        case '.': push(K::Any); break;
        case '|': push(K::Alternation); break;
        case '*':
        case '+': {
            bool lazy = at(i + 1) == '?';
            i += lazy;
            push(u == '*' ? (lazy ? K::LazyStar : K::Star) : (lazy ? K::LazyPlus : K::Plus));
            break;
        }
        case '?': {
            uint32_t v = at(i + 1), d = at(i + 2);
            if (v == '?') {
                ++i;
                push(K::LazyQuestion);
            } else if (v == '=') {
                ++i;
                push(K::LookAhead);
            } else if (v == '!') {
                ++i;
                push(K::NegLookAhead);
            } else if ((v == '#' || v == '~') && d >= '0' && d <= '9') {
                i += 2;
                push(v == '#' ? K::LookBehind : K::NegLookBehind, d - '0');
            } else {
                push(K::Question);
            }
            break;
        }
        default: push(K::Literal, u); break;
        }
    }
    if (inBracket || inBrace || depth != 0)
        return kCompileUnbalanced;
    return kCompileOk;
}

// Reads a count "{min,max}" from the tokens between the braces. Anything but digits and one splitting comma, a
// number beyond the 32-bit range, or a maximum below the minimum is malformed.
template <typename Unit>
int CRegEngineT<Unit>::ParseCount(int begin, int end, int32_t& minimum, int32_t& maximum) const {
    int comma = -1;
    for (int i = begin; i < end; ++i)
        if (tokens_[i].kind == RegexTokenKind::Literal && tokens_[i].value == ',')
            comma = i;
    auto number = [&](int b, int e, int64_t& out) -> bool {
        out = -1;
        for (int i = b; i < e; ++i) {
            const RegexToken& t = tokens_[i];
            if (t.kind != RegexTokenKind::Literal || t.value < '0' || t.value > '9')
                return false;
            out = (out < 0 ? 0 : out) * 10 + (t.value - '0');
            if (out > std::numeric_limits<int32_t>::max())
                return false;
        }
        return true;
    };
    int64_t lo, hi;
    if (!number(begin, comma < 0 ? end : comma, lo))
        return kCompileUnbalanced;
    if (lo < 0)
        lo = 0;
    if (comma < 0) {
        hi = lo;
    } else if (!number(comma + 1, end, hi)) {
        return kCompileUnbalanced;
    }
    if (hi >= 0 && hi < lo)
        return kCompileUnbalanced;
    minimum = static_cast<int32_t>(lo);
    maximum = static_cast<int32_t>(hi); // -1: no digits after the comma, unbounded
    return kCompileOk;
}

template <typename Unit> int CRegEngineT<Unit>::BuildClass(int begin, int end, bool negated) {
    if (static_cast<int>(classes_.size()) >= kRegexMaxClasses)
        return -1;
    RegexClass c;
    c.negated = negated;
    c.bits.assign(Traits::kUnitCount / 64, 0);
    auto set = [&](uint32_t u) { c.bits[u >> 6] |= uint64_t(1) << (u & 63); };
    auto addRange = [&](uint32_t lo, uint32_t hi) {
        for (uint32_t u = lo; u <= hi && u < Traits::kUnitCount; ++u)
            set(u);
        if (hi >= Traits::kUnitCount)
            c.high.emplace_back(std::max<uint32_t>(lo, Traits::kUnitCount), hi);
    };
    using K = RegexTokenKind;
    for (int j = begin; j < end; ++j) {
        const RegexToken& t = tokens_[j];
        if (t.kind == K::Literal && j + 1 < end && tokens_[j + 1].kind == K::Range) {
            if (j + 2 < end && tokens_[j + 2].kind == K::Literal) {
                uint32_t lo = t.value, hi = tokens_[j + 2].value;
                addRange(lo < hi ? lo : hi, hi);
                j += 2;
            } else { // a "-" that closes the class or precedes a class escape is a literal "-"
                addRange(t.value, t.value);
                addRange('-', '-');
                j += 1;
            }
            continue;
        }
        switch (t.kind) {
        case K::Literal: addRange(t.value, t.value); break;
        case K::Digit: case K::Word: case K::Space: AddTypeBits<Traits>(c.bits, t.kind); break;
        case K::NotDigit: case K::NotWord: case K::NotSpace:
            AddTypeBits<Traits>(c.bits, t.kind);
            c.highAll = true; // code points above the bitmap are no digits, word characters or blanks
            break;
        default: break; // a lone "-", \u, \l, assertions and references add nothing
        }
    }
    if constexpr (sizeof(Unit) < 4) { // every unit lies inside the bitmap
        c.high.clear();
        c.highAll = false;
    }
    classes_.push_back(std::move(c));
    return static_cast<int>(classes_.size()) - 1;
}

// Builds the node list of tokens [begin, end) under parent; first receives the list's first node.
template <typename Unit> int CRegEngineT<Unit>::BuildTree(int begin, int end, int parent, int& first) {
    using K = RegexTokenKind;
    using N = RegexNodeKind;
    std::vector<int> list;
    auto make = [&](N kind) {
        nodes_.push_back(RegexNode{});
        nodes_.back().kind = kind;
        nodes_.back().nesting = 1;
        return static_cast<int>(nodes_.size()) - 1;
    };
    // Operators wait for their operand: operand -1 marks them until the list is resolved.
    for (int i = begin; i < end; ++i) {
        const RegexToken t = tokens_[i];
        int n = -1;
        switch (t.kind) {
        case K::Literal:
            if (sizeof(Unit) != 1 && t.value == 0xFFFF)
                continue;
            [[fallthrough]];
        case K::Any: case K::Begin: case K::End: case K::Digit: case K::NotDigit: case K::Word: case K::NotWord:
        case K::Space: case K::NotSpace: case K::Upper: case K::Lower: case K::WordStart: case K::WordEnded:
        case K::AfterNonWord:
            n = make(N::Single);
            nodes_[n].token = t;
            break;
        case K::GroupRef:
            n = make(N::GroupRef);
            nodes_[n].number = static_cast<int32_t>(t.value);
            break;
        case K::Star: case K::Plus: case K::LazyStar: case K::LazyPlus:
            n = make(t.kind == K::Star || t.kind == K::Plus ? N::GreedyUnbounded : N::LazyUnbounded);
            nodes_[n].number = (t.kind == K::Plus || t.kind == K::LazyPlus) ? 1 : 0;
            nodes_[n].maximum = -1;
            break;
        case K::Question: case K::LazyQuestion:
            n = make(t.kind == K::Question ? N::GreedyBounded : N::LazyBounded);
            nodes_[n].number = 0;
            nodes_[n].maximum = 1;
            break;
        case K::Alternation: n = make(N::Alternation); break;
        case K::LookAhead: n = make(N::LookAhead); break;
        case K::NegLookAhead: n = make(N::NegLookAhead); break;
        case K::LookBehind: case K::NegLookBehind:
            n = make(t.kind == K::LookBehind ? N::LookBehind : N::NegLookBehind);
            nodes_[n].number = static_cast<int32_t>(t.value);
            break;
        case K::OpenParen: {
            int k = i + 1, level = 1;
            for (; k < end; ++k) {
                if (tokens_[k].kind == K::OpenParen)
                    ++level;
                else if (tokens_[k].kind == K::CloseParen && --level == 0)
                    break;
            }
            if (k >= end)
                return kCompileUnbalanced;
            n = make(N::Group);
            nodes_[n].number = groupCount++;
            int child = -1;
            if (int st = BuildTree(i + 1, k, n, child))
                return st;
            nodes_[n].operand = child;
            int h = 0;
            for (int c = child; c >= 0; c = nodes_[c].next)
                h = std::max(h, nodes_[c].nesting);
            nodes_[n].nesting = h + 1;
            if (nodes_[n].nesting > kRegexMaxNesting)
                return kCompileTooComplex;
            i = k;
            break;
        }
        case K::OpenBrace: {
            int k = i + 1;
            while (k < end && tokens_[k].kind != K::CloseBrace && tokens_[k].kind != K::CloseLazyBrace)
                ++k;
            if (k >= end)
                return kCompileUnbalanced;
            int32_t lo, hi;
            if (int st = ParseCount(i + 1, k, lo, hi))
                return st;
            bool lazy = tokens_[k].kind == K::CloseLazyBrace;
            n = make(hi < 0 ? (lazy ? N::LazyUnbounded : N::GreedyUnbounded) : (lazy ? N::LazyBounded : N::GreedyBounded));
            nodes_[n].number = lo;
            nodes_[n].maximum = hi;
            i = k;
            break;
        }
        case K::OpenBracket: case K::OpenNegBracket: {
            int k = i + 1;
            while (k < end && tokens_[k].kind != K::CloseBracket)
                ++k;
            if (k >= end)
                return kCompileUnbalanced;
            int c = BuildClass(i + 1, k, t.kind == K::OpenNegBracket);
            if (c < 0)
                return kCompileTooComplex;
            n = make(t.kind == K::OpenNegBracket ? N::NegClass : N::Class);
            nodes_[n].operand = c;
            i = k;
            break;
        }
        default: return kCompileUnbalanced; // a closing token without its opener
        }
        if (IsOperatorKind(nodes_[n].kind))
            nodes_[n].operand = -1;
        list.push_back(n);
    }

    // Empty items around alternations: before one that stands first, after one that ends the list or is
    // followed by another alternation or an operator.
    auto pendingOperator = [&](int n) { return IsOperatorKind(nodes_[n].kind) && nodes_[n].operand < 0; };
    for (size_t k = 0; k < list.size(); ++k) {
        if (nodes_[list[k]].kind != N::Alternation)
            continue;
        if (k == 0) {
            list.insert(list.begin(), make(N::Empty));
            ++k;
        }
        if (k + 1 == list.size() || pendingOperator(list[k + 1]))
            list.insert(list.begin() + static_cast<long>(k) + 1, make(N::Empty));
    }
    // Each operator takes the item before it as its operand.
    std::vector<int> resolved;
    resolved.reserve(list.size());
    for (int n : list) {
        if (pendingOperator(n)) {
            if (resolved.empty())
                return kCompileNoOperand;
            int operand = resolved.back();
            resolved.pop_back();
            nodes_[n].operand = operand;
            nodes_[n].nesting = nodes_[operand].nesting + 1;
            if (nodes_[n].nesting > kRegexMaxNesting)
                return kCompileTooComplex;
            nodes_[operand].parent = n;
            nodes_[operand].next = nodes_[operand].previous = -1;
        }
        resolved.push_back(n);
    }
    if (resolved.empty())
        resolved.push_back(make(N::Empty));
    for (size_t k = 0; k < resolved.size(); ++k) {
        RegexNode& x = nodes_[resolved[k]];
        x.parent = parent;
        x.previous = k > 0 ? resolved[k - 1] : -1;
        x.next = k + 1 < resolved.size() ? resolved[k + 1] : -1;
    }
    first = resolved.front();
    return kCompileOk;
}

// From the root, down the first children of groups, to the first node that is not a group: a literal, "^" or \b
// there is the hint.
template <typename Unit> void CRegEngineT<Unit>::FirstNodeHint() {
    int n = 0;
    while (n >= 0 && nodes_[n].kind == RegexNodeKind::Group)
        n = nodes_[n].operand;
    hint = RegexToken{};
    if (n >= 0 && nodes_[n].kind == RegexNodeKind::Single) {
        RegexTokenKind k = nodes_[n].token.kind;
        if (k == RegexTokenKind::Literal || k == RegexTokenKind::Begin || k == RegexTokenKind::WordStart)
            hint = nodes_[n].token;
    }
}

// ---- Program generation ----

template <typename Unit> int CRegEngineT<Unit>::Emit(const Inst& in) {
    program_.push_back(in);
    return static_cast<int>(program_.size()) - 1;
}

template <typename Unit> bool CRegEngineT<Unit>::IsSingleUnitNode(int n) const {
    const RegexNode& x = nodes_[n];
    if (x.kind == RegexNodeKind::Class || x.kind == RegexNodeKind::NegClass)
        return true;
    if (x.kind != RegexNodeKind::Single)
        return false;
    switch (x.token.kind) {
    case RegexTokenKind::Literal: case RegexTokenKind::Any: case RegexTokenKind::Digit: case RegexTokenKind::NotDigit:
    case RegexTokenKind::Word: case RegexTokenKind::NotWord: case RegexTokenKind::Space: case RegexTokenKind::NotSpace:
    case RegexTokenKind::Upper: case RegexTokenKind::Lower:
        return true;
    default: return false;
    }
}

// Whether every match of the node takes one unit at least.
template <typename Unit> bool CRegEngineT<Unit>::AlwaysConsumes(int n) const {
    using N = RegexNodeKind;
    const RegexNode& x = nodes_[n];
    switch (x.kind) {
    case N::Single: return IsSingleUnitNode(n);
    case N::Class:
    case N::NegClass: return true;
    case N::GreedyUnbounded:
    case N::GreedyBounded:
    case N::LazyUnbounded:
    case N::LazyBounded: return x.number >= 1 && AlwaysConsumes(x.operand);
    case N::Group:
        for (int m = x.operand; m >= 0; m = nodes_[m].next) {
            if (nodes_[m].kind != N::Alternation) {
                if (AlwaysConsumes(m))
                    return true;
                continue;
            }
            bool all = true; // a|b|c: every alternative, the last one included
            for (; m >= 0 && nodes_[m].kind == N::Alternation; m = nodes_[m].next)
                all = all && AlwaysConsumes(nodes_[m].operand);
            if (m < 0)
                break;
            if (all && AlwaysConsumes(m))
                return true;
        }
        return false;
    default: return false; // empty, references (which may be empty), look-arounds
    }
}

template <typename Unit> void CRegEngineT<Unit>::EmitSingleUnitTest(int n) {
    const RegexNode& x = nodes_[n];
    if (x.kind == RegexNodeKind::Class || x.kind == RegexNodeKind::NegClass) {
        Emit(Inst{Op::Class, 0, {}, x.operand});
        return;
    }
    switch (x.token.kind) {
    case RegexTokenKind::Literal:
        if (ignoreCase)
            Emit(Inst{Op::CharI, 0, {}, static_cast<int32_t>(Traits::ToLower(x.token.value))});
        else
            Emit(Inst{Op::Char, 0, {}, static_cast<int32_t>(x.token.value)});
        break;
    case RegexTokenKind::Any: Emit(Inst{dotAll ? Op::AnyAll : Op::Any}); break;
    default: Emit(Inst{Op::Type, 0, x.token.kind}); break;
    }
}

template <typename Unit> void CRegEngineT<Unit>::EmitList(int first) {
    for (int n = first; n >= 0;) {
        const RegexNode& x = nodes_[n];
        if (x.kind == RegexNodeKind::Alternation) {
            // a|b|c: each alternative is tried in turn, the last one being the node after the chain
            std::vector<int> jumps;
            int m = n;
            while (m >= 0 && nodes_[m].kind == RegexNodeKind::Alternation) {
                int split = Emit(Inst{Op::Split});
                program_[split].a = split + 1;
                EmitNode(nodes_[m].operand);
                jumps.push_back(Emit(Inst{Op::Jmp}));
                program_[split].b = static_cast<int32_t>(program_.size());
                m = nodes_[m].next;
            }
            if (m >= 0)
                EmitNode(m);
            for (int j : jumps)
                program_[j].a = static_cast<int32_t>(program_.size());
            n = m >= 0 ? nodes_[m].next : -1;
            continue;
        }
        auto isLiteral = [&](int k) {
            return k >= 0 && nodes_[k].kind == RegexNodeKind::Single && nodes_[k].token.kind == RegexTokenKind::Literal;
        };
        if (isLiteral(n) && isLiteral(x.next)) { // a run of literals becomes one string test
            int start = static_cast<int>(literals_.size()), k = n;
            for (; isLiteral(k); k = nodes_[k].next) {
                uint32_t v = nodes_[k].token.value;
                literals_.push_back(static_cast<Unit>(ignoreCase ? Traits::ToLower(v) : v));
            }
            Emit(Inst{ignoreCase ? Op::StrI : Op::Str, 0, {}, start, static_cast<int32_t>(literals_.size()) - start});
            n = k;
            continue;
        }
        EmitNode(n);
        n = x.next;
    }
}

// A group that holds one single-unit test, or an alternation of single-unit tests, takes one unit per
// repetition: returns its test as a node (unitNode) or as a class index, -1 when the group is of another shape.
template <typename Unit> int CRegEngineT<Unit>::UnitGroupClass(int group, int& unitNode) {
    using N = RegexNodeKind;
    unitNode = -1;
    if (nodes_[group].kind != N::Group)
        return -1;
    const int first = nodes_[group].operand;
    if (first < 0)
        return -1;
    if (nodes_[first].next < 0 && IsSingleUnitNode(first)) {
        unitNode = first;
        return -1;
    }
    // a|b|c: the alternatives are tried in order, each on the same unit, so the group takes the units of any
    // of them; which one matched leaves no trace but the unit.
    std::vector<int> alternatives;
    int m = first;
    for (; m >= 0 && nodes_[m].kind == N::Alternation; m = nodes_[m].next)
        alternatives.push_back(nodes_[m].operand);
    if (alternatives.empty() || m < 0 || nodes_[m].next >= 0)
        return -1;
    alternatives.push_back(m);
    if (sizeof(Unit) > 2 || static_cast<int>(classes_.size()) >= kRegexMaxClasses) // code points need no merge
        return -1;
    for (int a : alternatives)
        if (!IsSingleUnitNode(a))
            return -1;
    RegexClass c;
    c.bits.assign(Traits::kUnitCount / 64, 0);
    for (int a : alternatives) {
        const size_t pc = program_.size();
        EmitSingleUnitTest(a); // the test as the matcher runs it, read back as a set of units
        bool high = false;
        std::vector<uint64_t> bits(Traits::kUnitCount / 64, 0);
        TestBits(program_[pc], bits, high);
        program_.pop_back();
        for (size_t w = 0; w < bits.size(); ++w)
            c.bits[w] |= bits[w];
    }
    classes_.push_back(std::move(c));
    return static_cast<int>(classes_.size()) - 1;
}

// A repetition of a group that takes one unit per repetition runs as a Run that records its last unit as the
// group: a backtracking frame for the whole run instead of one per repetition. The repetitions are tried in the
// same order with the same group spans. A minimum of 0 becomes a Split beside a Run of at least one, so that no
// repetition leaves the group as it was.
template <typename Unit> bool CRegEngineT<Unit>::EmitGroupRun(const RegexNode& loop) {
    using N = RegexNodeKind;
    const bool greedy = loop.kind == N::GreedyUnbounded || loop.kind == N::GreedyBounded;
    const int32_t maximum = (loop.kind == N::GreedyBounded || loop.kind == N::LazyBounded) ? loop.maximum : -1;
    if (maximum == 0)
        return false;
    int unitNode;
    const int cls = UnitGroupClass(loop.operand, unitNode);
    if (cls < 0 && unitNode < 0)
        return false;
    const int split = loop.number == 0 ? Emit(Inst{Op::Split, kSplitRunWrap}) : -1;
    const int run = Emit(Inst{Op::Run, static_cast<uint8_t>(greedy ? kRunGreedy : 0), {}, nodes_[loop.operand].number,
                              std::max(1, loop.number), maximum});
    if (cls >= 0)
        Emit(Inst{Op::Class, 0, {}, cls});
    else
        EmitSingleUnitTest(unitNode);
    if (split >= 0) {
        const int after = static_cast<int>(program_.size());
        program_[split].a = greedy ? run : after;
        program_[split].b = greedy ? after : run;
    }
    return true;
}

template <typename Unit> void CRegEngineT<Unit>::EmitNode(int n) {
    using N = RegexNodeKind;
    const RegexNode x = nodes_[n];
    switch (x.kind) {
    case N::Empty: break;
    case N::Single:
        if (IsSingleUnitNode(n))
            EmitSingleUnitTest(n);
        else
            Emit(Inst{Op::Assert, 0, x.token.kind});
        break;
    case N::Class:
    case N::NegClass: EmitSingleUnitTest(n); break;
    case N::Group:
        Emit(Inst{Op::GroupOpen, 0, {}, x.number});
        EmitList(x.operand);
        Emit(Inst{Op::GroupClose, 0, {}, x.number});
        break;
    case N::GroupRef: Emit(Inst{Op::BackRef, 0, {}, x.number}); break;
    case N::GreedyUnbounded:
    case N::GreedyBounded:
    case N::LazyUnbounded:
    case N::LazyBounded: {
        bool greedy = x.kind == N::GreedyUnbounded || x.kind == N::GreedyBounded;
        int32_t maximum = (x.kind == N::GreedyBounded || x.kind == N::LazyBounded) ? x.maximum : -1;
        if (EmitGroupRun(x))
            break;
        if (IsSingleUnitNode(x.operand)) {
            Emit(Inst{Op::Run, static_cast<uint8_t>(greedy ? kRunGreedy : 0), {}, 0, x.number, maximum});
            EmitSingleUnitTest(x.operand);
            break;
        }
        int r = repCount_++;
        Emit(Inst{Op::RepInit, 0, {}, r});
        const uint8_t flag = (greedy ? kRunGreedy : 0) | (AlwaysConsumes(x.operand) ? kRepConsumes : 0);
        int head = Emit(Inst{Op::RepHead, flag, {}, r, x.number, maximum});
        Emit(Inst{Op::RepInc, 0, {}, r});
        EmitNode(x.operand);
        Emit(Inst{Op::Jmp, 0, {}, head});
        program_[head].d = static_cast<int32_t>(program_.size());
        break;
    }
    case N::Alternation: { // only reached defensively: the operand or nothing
        int split = Emit(Inst{Op::Split});
        program_[split].a = split + 1;
        EmitNode(x.operand);
        program_[split].b = static_cast<int32_t>(program_.size());
        break;
    }
    case N::LookAhead:
    case N::NegLookAhead:
    case N::LookBehind:
    case N::NegLookBehind: {
        int32_t kind = x.kind == N::LookAhead ? 0 : x.kind == N::NegLookAhead ? 1 : x.kind == N::LookBehind ? 2 : 3;
        int start = Emit(Inst{Op::LookStart, 0, {}, kind, x.number});
        EmitNode(x.operand);
        Emit(Inst{Op::LookEnd});
        program_[start].c = static_cast<int32_t>(program_.size());
        break;
    }
    }
}

// ---- Search aids: the units that can begin a match, and a unit that every match must contain ----

// Adds to set the units that can be the first one consumed by the node. Returns 0 when the node always consumes,
// 1 when it may consume nothing (the next node's units count too), -1 when any unit may come first.
template <typename Unit>
int CRegEngineT<Unit>::FirstOfNode(int n, std::vector<uint64_t>& set, std::vector<uint32_t>& folded) const {
    using N = RegexNodeKind;
    using K = RegexTokenKind;
    const RegexNode& x = nodes_[n];
    auto add = [&](uint32_t u) {
        if (u >= Traits::kUnitCount)
            return false;
        set[u >> 6] |= uint64_t(1) << (u & 63);
        return true;
    };
    switch (x.kind) {
    case N::Empty:
    case N::LookAhead:
    case N::NegLookAhead:
    case N::LookBehind:
    case N::NegLookBehind: return 1;
    case N::GroupRef: return -1;
    case N::Class:
    case N::NegClass: {
        const RegexClass& c = classes_[static_cast<size_t>(x.operand)];
        if (!c.high.empty() || c.highAll || (c.negated && sizeof(Unit) == 4))
            return -1;
        for (size_t w = 0; w < set.size(); ++w)
            set[w] |= c.negated ? ~c.bits[w] : c.bits[w];
        return 0;
    }
    case N::Single:
        switch (x.token.kind) {
        case K::Literal:
            if (!add(x.token.value))
                return -1;
            if (ignoreCase)
                folded.push_back(Traits::ToLower(x.token.value));
            return 0;
        case K::Any: return -1;
        case K::Digit: case K::Space: case K::Word: case K::Upper: case K::Lower:
            AddTypeBits<Traits>(set, x.token.kind);
            return 0;
        case K::NotDigit:
        case K::NotWord:
        case K::NotSpace: return -1;
        default: return 1; // assertions consume nothing
        }
    case N::Group: return FirstOfList(x.operand, set, folded);
    case N::GreedyUnbounded:
    case N::GreedyBounded:
    case N::LazyUnbounded:
    case N::LazyBounded: {
        int r = FirstOfNode(x.operand, set, folded);
        if (r < 0)
            return -1;
        return (x.number == 0 || r == 1) ? 1 : 0;
    }
    case N::Alternation: return -1; // handled by FirstOfList
    }
    return -1;
}

template <typename Unit>
int CRegEngineT<Unit>::FirstOfList(int first, std::vector<uint64_t>& set, std::vector<uint32_t>& folded) const {
    for (int n = first; n >= 0;) {
        int r;
        if (nodes_[n].kind == RegexNodeKind::Alternation) {
            r = 0;
            int m = n;
            for (; m >= 0 && nodes_[m].kind == RegexNodeKind::Alternation; m = nodes_[m].next) {
                int a = FirstOfNode(nodes_[m].operand, set, folded);
                if (a < 0)
                    return -1;
                r |= a;
            }
            if (m < 0)
                return -1;
            int a = FirstOfNode(m, set, folded);
            if (a < 0)
                return -1;
            r |= a;
            n = nodes_[m].next;
        } else {
            r = FirstOfNode(n, set, folded);
            n = nodes_[n].next;
        }
        if (r != 1)
            return r;
    }
    return 1;
}

// The last literal that every match consumes outside alternations, optional parts and look-arounds.
template <typename Unit> void CRegEngineT<Unit>::FindRequiredUnit(int first, int& found) const {
    using N = RegexNodeKind;
    for (int n = first; n >= 0; n = nodes_[n].next) {
        const RegexNode& x = nodes_[n];
        if (x.kind == N::Alternation) { // skip the whole chain, its last alternative included
            while (n >= 0 && nodes_[n].kind == N::Alternation)
                n = nodes_[n].next;
            if (n < 0)
                return;
            continue;
        }
        int m = n;
        if ((x.kind == N::GreedyUnbounded || x.kind == N::GreedyBounded || x.kind == N::LazyUnbounded ||
             x.kind == N::LazyBounded) && x.number >= 1)
            m = x.operand;
        if (nodes_[m].kind == N::Single && nodes_[m].token.kind == RegexTokenKind::Literal)
            found = m;
        else if (nodes_[m].kind == N::Group)
            FindRequiredUnit(nodes_[m].operand, found);
    }
}

// The units below the bitmap size that a single-unit test accepts are added to bits; high is set when it may
// accept a code point above them. False for an instruction that is no single-unit test.
template <typename Unit>
bool CRegEngineT<Unit>::TestBits(const Inst& test, std::vector<uint64_t>& bits, bool& high) const {
    auto set = [&](uint32_t u) {
        if (u < Traits::kUnitCount)
            bits[u >> 6] |= uint64_t(1) << (u & 63);
        else
            high = true;
    };
    constexpr bool kCodePoints = sizeof(Unit) == 4;
    switch (test.op) {
    case Op::Char: set(static_cast<uint32_t>(test.a)); return true;
    case Op::CharI:
        FoldLists<Traits>::Get().ForEach(static_cast<uint32_t>(test.a), set);
        high = high || kCodePoints;
        return true;
    case Op::Any:
    case Op::AnyAll:
        for (uint64_t& w : bits)
            w = ~uint64_t(0);
        if (test.op == Op::Any)
            bits[0] &= ~(uint64_t(1) << '\n' | uint64_t(1) << '\r');
        high = high || kCodePoints;
        return true;
    case Op::Class: {
        const RegexClass& c = classes_[static_cast<size_t>(test.a)];
        for (size_t w = 0; w < bits.size(); ++w)
            bits[w] |= c.negated ? ~c.bits[w] : c.bits[w];
        high = high || (kCodePoints && (c.negated || c.highAll || !c.high.empty()));
        return true;
    }
    case Op::Type:
        AddTypeBits<Traits>(bits, test.kind);
        high = high || kCodePoints;
        return true;
    default: return false;
    }
}

// The first instruction at or after pc that is no group mark (group marks consume nothing and never fail).
template <typename Unit> int CRegEngineT<Unit>::NextConsumer(size_t pc) const {
    while (pc < program_.size() && (program_[pc].op == Op::GroupOpen || program_[pc].op == Op::GroupClose))
        ++pc;
    return static_cast<int>(pc);
}

template <typename Unit> void CRegEngineT<Unit>::PrepareScans() {
    // Runs and what follows them. Where the next test is a literal, backtracking needs to stop only where that
    // literal stands. A run never gives units back (it is possessive) when nothing it gives back could let the
    // rest match: the next test takes none of the run's units, or the next item is "$" (which holds only where
    // the text ends, and a run that stopped before the end gives back only units before it).
    std::vector<uint64_t> runBits, nextBits;
    for (size_t pc = 0; pc + 2 < program_.size(); ++pc) {
        Inst& run = program_[pc];
        if (run.op != Op::Run)
            continue;
        const int at = NextConsumer(pc + 2);
        const Inst& next = program_[static_cast<size_t>(at)];
        if (next.op == Op::Assert && next.kind == RegexTokenKind::End) {
            run.flag |= kRunPossessive;
            continue;
        }
        Inst first = next; // the next single-unit test
        if (next.op == Op::Str || next.op == Op::StrI) {
            first.op = next.op == Op::Str ? Op::Char : Op::CharI;
            first.a = static_cast<int32_t>(U(literals_[static_cast<size_t>(next.a)]));
        } else if (next.op == Op::Run && next.b >= 1) {
            first = program_[static_cast<size_t>(at) + 1];
        }
        if (next.op == Op::Char || next.op == Op::CharI || next.op == Op::Str || next.op == Op::StrI) {
            run.flag |= first.op == Op::CharI ? kRunNextCharI : kRunNextChar;
            run.d = first.a;
        }
        runBits.assign(Traits::kUnitCount / 64, 0);
        nextBits.assign(Traits::kUnitCount / 64, 0);
        bool runHigh = false, nextHigh = false;
        if (!TestBits(program_[pc + 1], runBits, runHigh) || !TestBits(first, nextBits, nextHigh) ||
            (runHigh && nextHigh))
            continue;
        bool disjoint = true;
        for (size_t w = 0; w < runBits.size() && disjoint; ++w)
            disjoint = (runBits[w] & nextBits[w]) == 0;
        if (disjoint)
            run.flag |= kRunPossessive;
    }

    std::vector<uint64_t> set(Traits::kUnitCount / 64, 0);
    std::vector<uint32_t> folded;
    if (FirstOfNode(0, set, folded) == 0) {
        for (uint32_t l : folded) // an ignore-case literal may begin with any unit of its lower-case form
            FoldLists<Traits>::Get().ForEach(l, [&](uint32_t u) { set[u >> 6] |= uint64_t(1) << (u & 63); });
        firstSet_ = std::move(set);
        size_t count = 0;
        for (uint64_t w : firstSet_)
            count += static_cast<size_t>(__builtin_popcountll(w));
        if (count <= 2)
            for (size_t w = 0; w < firstSet_.size(); ++w)
                for (uint64_t bits = firstSet_[w]; bits; bits &= bits - 1)
                    firstUnits_.push_back(static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
    }

    int req = -1;
    FindRequiredUnit(nodes_[0].operand, req);
    if (req >= 0) {
        uint32_t v = nodes_[req].token.value;
        requiredUnits_.push_back(v);
        if (ignoreCase) {
            FoldLists<Traits>::Get().ForEach(Traits::ToLower(v), [&](uint32_t u) {
                if (u != v)
                    requiredUnits_.push_back(u);
            });
            if (requiredUnits_.size() > 2)
                requiredUnits_.clear();
        }
        if (requiredUnits_ == firstUnits_)
            requiredUnits_.clear(); // the first-unit scan finds it already
    }

    // A group inside which no instruction leaves a backtracking frame is always entered again before it closes
    // on any path that backtracks to before it, so the start it keeps needs no undo record.
    for (size_t open = 1; open < program_.size(); ++open) {
        if (program_[open].op != Op::GroupOpen)
            continue;
        bool frames = false;
        size_t k = open + 1;
        for (; k < program_.size() && !(program_[k].op == Op::GroupClose && program_[k].a == program_[open].a); ++k) {
            const Inst& in = program_[k];
            frames = frames || in.op == Op::Split || in.op == Op::RepHead || in.op == Op::LookStart ||
                     (in.op == Op::Run && !(in.flag & kRunPossessive));
        }
        if (!frames && k < program_.size())
            program_[open].flag |= kGroupNoResume;
    }

    // An attempt that begins with an unbounded run tries the rest of the pattern after each end of that run;
    // when the rest cannot see where the attempt began (no back-reference to a group opened before the run or
    // recording it), an attempt from a later start inside the run tries a part of the same ends and fails too.
    size_t pc = 1;
    std::vector<int32_t> leadGroups;
    while (pc < program_.size() && program_[pc].op == Op::GroupOpen)
        leadGroups.push_back(program_[pc++].a);
    if (pc < program_.size() && program_[pc].op == Op::Split && (program_[pc].flag & kSplitRunWrap))
        ++pc;
    if (pc < program_.size() && program_[pc].op == Op::Run && program_[pc].c < 0) {
        if (program_[pc].a > 0)
            leadGroups.push_back(program_[pc].a);
        bool seen = false;
        for (const Inst& in : program_)
            seen = seen || (in.op == Op::BackRef &&
                            std::find(leadGroups.begin(), leadGroups.end(), in.a) != leadGroups.end());
        if (!seen)
            leadRun_ = static_cast<int>(pc);
    }

    // A match that begins with a string of literals is sought by that string.
    if (program_.size() > 1 && program_[1].op == Op::Str) {
        const Inst& str = program_[1];
        prefix_.assign(literals_.begin() + str.a, literals_.begin() + str.a + str.b);
        if (requiredUnits_.size() == 1 &&
            std::find(prefix_.begin(), prefix_.end(), static_cast<Unit>(requiredUnits_[0])) != prefix_.end())
            requiredUnits_.clear();
    }
}

