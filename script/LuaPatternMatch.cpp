#include "script/LuaPatternMatch.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/ScriptGuard.h"

namespace {
namespace pattern {

constexpr char kEscape = '%';
// A pattern with none of these is searched for as plain text by find.
constexpr const char *kSpecials = "^$*+?.([%-";
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;

struct Capture {
    const char *init;
    ptrdiff_t length;
};

struct MatchState {
    const char *sourceStart;
    const char *sourceEnd;
    lua_State *L;
    int level;     // captures opened so far
    int depthLeft; // recursion left before "pattern too complex"
    int stepsLeft; // steps left before the guard's next check
    Capture capture[LUA_MAXCAPTURES];
};

int Byte(char c) {
    return static_cast<unsigned char>(c);
}

// A decimal digit, in every locale.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void Begin(MatchState &ms, lua_State *L, const char *source, size_t length) {
    ms.L = L;
    ms.sourceStart = source;
    ms.sourceEnd = source + length;
    ms.level = 0;
    ms.depthLeft = LuaPatternMatch::kMaxDepth;
    ms.stepsLeft = LuaPatternMatch::kStepsPerCheck;
}

[[gnu::noinline]] void LetGuardLook(MatchState *ms) {
    ms->stepsLeft = LuaPatternMatch::kStepsPerCheck;
    ScriptGuard::Check(ms->L);
}

// Counts steps; a long stretch of text scanned at once counts one step for each 16 bytes.
inline void CountSteps(MatchState *ms, ptrdiff_t steps) {
    const int counted = steps < LuaPatternMatch::kStepsPerCheck ? static_cast<int>(steps) : LuaPatternMatch::kStepsPerCheck;
    if ((ms->stepsLeft -= counted) <= 0) [[unlikely]]
        LetGuardLook(ms);
}

int CheckCapture(MatchState *ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].length == kCaptureUnfinished)
        return luaL_error(ms->L, "invalid capture index");
    return l;
}

int CaptureToClose(MatchState *ms) {
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].length == kCaptureUnfinished)
            return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

// The end of the single-character class at p.
const char *ClassEnd(MatchState *ms, const char *p) {
    switch (*p++) {
    case kEscape:
        if (*p == '\0')
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        do {
            if (*p == '\0')
                luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && *p != '\0')
                p++;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// The classes of each byte as the C library's character functions answer them, read once (the
// engine never changes the locale): a table look-up in place of a library call for each character.
enum ClassBit : uint16_t {
    kAlpha = 1 << 0, kControl = 1 << 1, kDigit = 1 << 2, kLower = 1 << 3, kPunctuation = 1 << 4,
    kSpace = 1 << 5, kUpper = 1 << 6, kAlphanumeric = 1 << 7, kHexDigit = 1 << 8, kZero = 1 << 9,
};
constinit uint16_t gByteClasses[256] = {};

void ReadByteClasses() {
    for (int c = 0; c < 256; ++c) {
        uint16_t bits = 0;
        bits |= std::isalpha(c) ? kAlpha : 0;
        bits |= std::iscntrl(c) ? kControl : 0;
        bits |= std::isdigit(c) ? kDigit : 0;
        bits |= std::islower(c) ? kLower : 0;
        bits |= std::ispunct(c) ? kPunctuation : 0;
        bits |= std::isspace(c) ? kSpace : 0;
        bits |= std::isupper(c) ? kUpper : 0;
        bits |= std::isalnum(c) ? kAlphanumeric : 0;
        bits |= std::isxdigit(c) ? kHexDigit : 0;
        bits |= c == 0 ? kZero : 0;
        gByteClasses[c] = bits;
    }
}

// Whether c is in the class the letter cl names (its upper case: the complement), or is cl itself.
bool MatchClass(int c, int cl) {
    uint16_t bit;
    // Setting bit 5 lowers exactly the letters A to Z among the bytes that can give a class's letter.
    switch (cl | 0x20) {
    case 'a': bit = kAlpha; break;
    case 'c': bit = kControl; break;
    case 'd': bit = kDigit; break;
    case 'l': bit = kLower; break;
    case 'p': bit = kPunctuation; break;
    case 's': bit = kSpace; break;
    case 'u': bit = kUpper; break;
    case 'w': bit = kAlphanumeric; break;
    case 'x': bit = kHexDigit; break;
    case 'z': bit = kZero; break;
    default: return cl == c;
    }
    const bool result = (gByteClasses[c] & bit) != 0;
    return (cl & 0x20) != 0 ? result : !result;
}

// p is the '[' of the set, end its ']'.
bool MatchBracketClass(int c, const char *p, const char *end) {
    bool matched = true;
    if (*(p + 1) == '^') {
        matched = false;
        p++;
    }
    while (++p < end) {
        if (*p == kEscape) {
            p++;
            if (MatchClass(c, Byte(*p)))
                return matched;
        } else if (*(p + 1) == '-' && p + 2 < end) {
            p += 2;
            if (Byte(*(p - 2)) <= c && c <= Byte(*p))
                return matched;
        } else if (Byte(*p) == c) {
            return matched;
        }
    }
    return !matched;
}

bool SingleMatch(int c, const char *p, const char *ep) {
    switch (*p) {
    case '.': return true;
    case kEscape: return MatchClass(c, Byte(*(p + 1)));
    case '[': return MatchBracketClass(c, p, ep - 1);
    default: return Byte(*p) == c;
    }
}

const char *Match(MatchState *ms, const char *s, const char *p);

const char *MatchBalance(MatchState *ms, const char *s, const char *p) {
    if (*p == '\0' || *(p + 1) == '\0')
        luaL_error(ms->L, "unbalanced pattern");
    if (s >= ms->sourceEnd || *s != *p)
        return nullptr;
    const char *start = s;
    const int open = *p, close = *(p + 1);
    int depth = 1;
    while (++s < ms->sourceEnd) {
        if (*s == close) {
            if (--depth == 0) {
                CountSteps(ms, (s - start) >> 4);
                return s + 1;
            }
        } else if (*s == open) {
            depth++;
        }
    }
    CountSteps(ms, (s - start) >> 4);
    return nullptr;
}

// Matching a byte against a class costs at most the class's length in the pattern: a scan counts a
// step for each 16 bytes of text times that length, and lets the guard look within a long scan.
constexpr ptrdiff_t kScanWorkPerCheck = ptrdiff_t{16} * LuaPatternMatch::kStepsPerCheck;

// Counts the work of matching one byte against a long class (a short one costs nothing extra).
inline void CountClass(MatchState *ms, const char *p, const char *ep) {
    if (ep - p > 16) [[unlikely]]
        CountSteps(ms, (ep - p) >> 4);
}

const char *MaxExpand(MatchState *ms, const char *s, const char *p, const char *ep) {
    const ptrdiff_t cost = ep - p;
    const ptrdiff_t chunk = cost < kScanWorkPerCheck ? kScanWorkPerCheck / cost : 1;
    const ptrdiff_t available = ms->sourceEnd - s;
    ptrdiff_t i = 0;
    for (;;) {
        const ptrdiff_t from = i;
        const ptrdiff_t to = available - i > chunk ? i + chunk : available;
        while (i < to && SingleMatch(Byte(s[i]), p, ep))
            i++;
        CountSteps(ms, ((i - from) * cost) >> 4);
        if (i < to || to == available)
            break;
    }
    // The most repetitions first, one fewer at each try.
    while (i >= 0) {
        if (const char *result = Match(ms, s + i, ep + 1))
            return result;
        i--;
    }
    return nullptr;
}

const char *MinExpand(MatchState *ms, const char *s, const char *p, const char *ep) {
    for (;;) {
        if (const char *result = Match(ms, s, ep + 1))
            return result;
        CountClass(ms, p, ep);
        if (s < ms->sourceEnd && SingleMatch(Byte(*s), p, ep))
            s++;
        else
            return nullptr;
    }
}

const char *StartCapture(MatchState *ms, const char *s, const char *p, ptrdiff_t what) {
    const int level = ms->level;
    if (level >= LUA_MAXCAPTURES)
        luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].length = what;
    ms->level = level + 1;
    const char *result = Match(ms, s, p);
    if (!result)
        ms->level--;
    return result;
}

const char *EndCapture(MatchState *ms, const char *s, const char *p) {
    const int l = CaptureToClose(ms);
    ms->capture[l].length = s - ms->capture[l].init;
    const char *result = Match(ms, s, p);
    if (!result)
        ms->capture[l].length = kCaptureUnfinished;
    return result;
}

const char *MatchCapture(MatchState *ms, const char *s, int l) {
    l = CheckCapture(ms, l);
    const size_t length = static_cast<size_t>(ms->capture[l].length);
    CountSteps(ms, static_cast<ptrdiff_t>(length >> 4));
    if (static_cast<size_t>(ms->sourceEnd - s) >= length && std::memcmp(ms->capture[l].init, s, length) == 0)
        return s + length;
    return nullptr;
}

// The items from p on, tried at s. The plain items that follow one another are tried in this loop
// (as many as the pattern has, at most); every other item recurses, and each recursion is a step.
[[gnu::always_inline]] inline const char *DoMatch(MatchState *ms, const char *s, const char *p) {
next:
    switch (*p) {
    case '(':
        if (*(p + 1) == ')')
            return StartCapture(ms, s, p + 2, kCapturePosition);
        return StartCapture(ms, s, p + 1, kCaptureUnfinished);
    case ')':
        return EndCapture(ms, s, p + 1);
    case '\0':
        return s;
    case '$':
        if (*(p + 1) == '\0')
            return s == ms->sourceEnd ? s : nullptr;
        goto item;
    case kEscape:
        switch (*(p + 1)) {
        case 'b':
            s = MatchBalance(ms, s, p + 2);
            if (!s)
                return nullptr;
            p += 4;
            goto next;
        case 'f': {
            p += 2;
            if (*p != '[')
                luaL_error(ms->L, "missing '[' after '%%f' in pattern");
            const char *ep = ClassEnd(ms, p);
            CountClass(ms, p, ep);
            const char previous = s == ms->sourceStart ? '\0' : *(s - 1);
            if (MatchBracketClass(Byte(previous), p, ep - 1) || !MatchBracketClass(Byte(*s), p, ep - 1))
                return nullptr;
            p = ep;
            goto next;
        }
        default:
            if (IsDigit(*(p + 1))) {
                s = MatchCapture(ms, s, Byte(*(p + 1)));
                if (!s)
                    return nullptr;
                p += 2;
                goto next;
            }
            goto item;
        }
    default:
    item: {
        const char *ep = ClassEnd(ms, p);
        CountClass(ms, p, ep);
        const bool matched = s < ms->sourceEnd && SingleMatch(Byte(*s), p, ep);
        switch (*ep) {
        case '?':
            if (matched)
                if (const char *result = Match(ms, s + 1, ep + 1))
                    return result;
            p = ep + 1;
            goto next;
        case '*':
            return MaxExpand(ms, s, p, ep);
        case '+':
            return matched ? MaxExpand(ms, s + 1, p, ep) : nullptr;
        case '-':
            return MinExpand(ms, s, p, ep);
        default:
            if (!matched)
                return nullptr;
            s++;
            p = ep;
            goto next;
        }
    }
    }
}

// The matcher's recursion: each entry a step, its depth bounded so that the native stack holds it.
const char *Match(MatchState *ms, const char *s, const char *p) {
    CountSteps(ms, 1);
    if (ms->depthLeft-- == 0) [[unlikely]]
        luaL_error(ms->L, "pattern too complex");
    const char *result = DoMatch(ms, s, p);
    ms->depthLeft++;
    return result;
}

// Where the text p (of length l2) first lies in s1 (of length l1), or null.
const char *FindPlain(MatchState *ms, const char *s1, size_t l1, const char *s2, size_t l2) {
    if (l2 == 0)
        return s1;
    if (l2 > l1)
        return nullptr;
    l2--;
    l1 -= l2;
    const ptrdiff_t stepsPerTry = 1 + static_cast<ptrdiff_t>(l2 >> 4);
    const char *init;
    while (l1 > 0 && (init = static_cast<const char *>(std::memchr(s1, *s2, l1))) != nullptr) {
        CountSteps(ms, stepsPerTry);
        init++;
        if (std::memcmp(init, s2 + 1, l2) == 0)
            return init - 1;
        l1 -= static_cast<size_t>(init - s1);
        s1 = init;
    }
    return nullptr;
}

void PushOneCapture(MatchState *ms, int i, const char *s, const char *e) {
    if (i >= ms->level) {
        if (i == 0)
            lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));
        else
            luaL_error(ms->L, "invalid capture index");
        return;
    }
    const ptrdiff_t length = ms->capture[i].length;
    if (length == kCaptureUnfinished)
        luaL_error(ms->L, "unfinished capture");
    if (length == kCapturePosition)
        lua_pushinteger(ms->L, ms->capture[i].init - ms->sourceStart + 1);
    else
        lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(length));
}

int PushCaptures(MatchState *ms, const char *s, const char *e) {
    const int count = ms->level == 0 && s ? 1 : ms->level;
    luaL_checkstack(ms->L, count, "too many captures");
    for (int i = 0; i < count; i++)
        PushOneCapture(ms, i, s, e);
    return count;
}

// A relative position in a text of that length: a negative one counts back from its end.
ptrdiff_t RelativePosition(ptrdiff_t position, size_t length) {
    if (position < 0)
        position += static_cast<ptrdiff_t>(length) + 1;
    return position >= 0 ? position : 0;
}

int FindOrMatch(lua_State *L, bool find) {
    size_t l1 = 0, l2 = 0;
    const char *s = luaL_checklstring(L, 1, &l1);
    const char *p = luaL_checklstring(L, 2, &l2);
    ptrdiff_t init = RelativePosition(luaL_optinteger(L, 3, 1), l1) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > l1)
        init = static_cast<ptrdiff_t>(l1);
    MatchState ms;
    Begin(ms, L, s, l1);
    if (find && (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr)) {
        if (const char *found = FindPlain(&ms, s + init, l1 - static_cast<size_t>(init), p, l2)) {
            lua_pushinteger(L, found - s + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(found - s + static_cast<ptrdiff_t>(l2)));
            return 2;
        }
    } else {
        const bool anchor = *p == '^';
        if (anchor)
            p++;
        const char *s1 = s + init;
        do {
            ms.level = 0;
            if (const char *end = Match(&ms, s1, p)) {
                if (find) {
                    lua_pushinteger(L, s1 - s + 1);
                    lua_pushinteger(L, end - s);
                    return PushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PushCaptures(&ms, s1, end);
            }
        } while (s1++ < ms.sourceEnd && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

// The iterator of gmatch: the text, the pattern and where to go on are its upvalues.
int GMatchNext(lua_State *L) {
    size_t length = 0;
    const char *s = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char *p = lua_tostring(L, lua_upvalueindex(2));
    MatchState ms;
    Begin(ms, L, s, length);
    for (const char *source = s + static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(3))); source <= ms.sourceEnd;
         source++) {
        ms.level = 0;
        if (const char *end = Match(&ms, source, p)) {
            lua_Integer next = end - s;
            // An empty match goes on one character later.
            if (end == source)
                next++;
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, source, end);
        }
    }
    return 0;
}

// gsub's replacement text: "%0" to "%9" stand for the captures, "%" before any other character for it.
void AddReplacementText(MatchState *ms, luaL_Buffer *b, const char *s, const char *e) {
    size_t length = 0;
    const char *text = lua_tolstring(ms->L, 3, &length);
    for (size_t i = 0; i < length; i++) {
        if (text[i] != kEscape) {
            luaL_addchar(b, text[i]);
            continue;
        }
        // A '%' at the end stands before the text's terminating NUL, which is added.
        i++;
        if (!IsDigit(text[i])) {
            luaL_addchar(b, text[i]);
        } else if (text[i] == '0') {
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        } else {
            PushOneCapture(ms, text[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void AddReplacement(MatchState *ms, luaL_Buffer *b, const char *s, const char *e) {
    lua_State *L = ms->L;
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        AddReplacementText(ms, b, s, e);
        return;
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int count = PushCaptures(ms, s, e);
        lua_call(L, count, 1);
        break;
    }
    case LUA_TTABLE:
        PushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    }
    if (!lua_toboolean(L, -1)) {
        // nil or false keeps the text matched.
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<size_t>(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

} // namespace pattern
} // namespace

void LuaPatternMatch::OpenLibrary(lua_State *L) {
    static const bool classesRead = (pattern::ReadByteClasses(), true);
    (void)classesRead;
    lua_pushstring(L, LUA_STRLIBNAME);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        static const luaL_Reg kFunctions[] = {{"find", &Find}, {"match", &Match}, {"gmatch", &GMatch}, {"gsub", &GSub}};
        for (const luaL_Reg &function : kFunctions) {
            lua_pushcfunction(L, function.func);
            lua_setfield(L, -2, function.name);
        }
        // The old name of gmatch, where the library has it.
        lua_getfield(L, -1, "gfind");
        const bool oldName = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (oldName) {
            lua_pushcfunction(L, &GMatch);
            lua_setfield(L, -2, "gfind");
        }
    }
    lua_pop(L, 1);
}

int LuaPatternMatch::Find(lua_State *L) {
    return pattern::FindOrMatch(L, true);
}

int LuaPatternMatch::Match(lua_State *L) {
    return pattern::FindOrMatch(L, false);
}

int LuaPatternMatch::GMatch(lua_State *L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &pattern::GMatchNext, 3);
    return 1;
}

int LuaPatternMatch::GSub(lua_State *L) {
    size_t sourceLength = 0;
    const char *source = luaL_checklstring(L, 1, &sourceLength);
    const char *p = luaL_checkstring(L, 2);
    const int replacementType = lua_type(L, 3);
    const int most = luaL_optint(L, 4, static_cast<int>(sourceLength + 1));
    const bool anchor = *p == '^';
    if (anchor)
        p++;
    luaL_argcheck(L,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    pattern::MatchState ms;
    pattern::Begin(ms, L, source, sourceLength);
    int count = 0;
    while (count < most) {
        ms.level = 0;
        const char *end = pattern::Match(&ms, source, p);
        if (end) {
            count++;
            pattern::AddReplacement(&ms, &b, source, end);
        }
        if (end && end > source)
            source = end;
        else if (source < ms.sourceEnd)
            luaL_addchar(&b, *source++);
        else
            break;
        if (anchor)
            break;
    }
    luaL_addlstring(&b, source, static_cast<size_t>(ms.sourceEnd - source));
    luaL_pushresult(&b);
    lua_pushinteger(L, count);
    return 2;
}
