#pragma once

// Annotation glyphs of the notation: the move assessments ("!", "?!" ...) and
// the numeric annotation glyphs (NAGs) the client can show.
//
// In the display text each NAG the client knows is ONE character of a chess
// symbol font (the view draws it with the font the owner chose), so the text
// stays one character per glyph and the PGN writer can turn the character
// back into "$n". None of these characters can occur in move text outside
// comments: files are a..h, the capture sign is "x" (deliberately missing
// from the table) and castling is written with a capital O.

#include <array>
#include <cstdint>
#include <string_view>

namespace qv::chess {

// TZug::MoveAssessment 1..6 and its symbol and PGN number. Note that the
// codes are the client's own order: 2 is "!!" ($3) and 3 is "?" ($2).
struct Assessment {
    std::int32_t code;
    std::string_view symbol;
    int nag;
};
inline constexpr std::array<Assessment, 6> kAssessments{{
    {1, "!", 1},
    {2, "!!", 3},
    {3, "?", 2},
    {4, "??", 4},
    {5, "!?", 5},
    {6, "?!", 6},
}};

// Symbol of an assessment code; empty for 0 or an unknown code.
constexpr std::string_view AssessmentSymbol(std::int32_t code)
{
    for (const auto& a : kAssessments)
        if (a.code == code) return a.symbol;
    return {};
}

// Assessment code of a PGN number $1..$6 (or of a symbol); 0 when none.
constexpr std::int32_t AssessmentOfNag(int nag)
{
    for (const auto& a : kAssessments)
        if (a.nag == nag) return a.code;
    return 0;
}
constexpr std::int32_t AssessmentOfSymbol(std::string_view symbol)
{
    for (const auto& a : kAssessments)
        if (a.symbol == symbol) return a.code;
    return 0;
}
constexpr int NagOfAssessment(std::int32_t code)
{
    for (const auto& a : kAssessments)
        if (a.code == code) return a.nag;
    return 0;
}

struct NagGlyph {
    std::uint8_t nag;
    char glyph;
    bool prefix; // drawn before the move (TZug::PrefixNag), else after it (PositionNag)
};
inline constexpr std::array<NagGlyph, 19> kNagGlyphs{{
    {22, 'i', false}, {8, 'j', false},   {18, 'k', false}, {16, 'l', false}, {14, 'm', false},
    {11, 'n', false}, {13, 'o', false},  {15, 'p', false}, {17, 'q', false}, {19, 'r', false},
    {44, 's', false}, {132, 't', false}, {36, 'u', false}, {40, 'v', false}, {138, 'w', false},
    {32, 'y', false}, {146, 'z', false}, {140, '|', true}, {142, '~', true},
}};

// The glyph character of a NAG; 0 when the client has no glyph for it.
constexpr char GlyphOfNag(int nag)
{
    for (const auto& g : kNagGlyphs)
        if (g.nag == nag) return g.glyph;
    return 0;
}

// The NAG a glyph character stands for; 0 when c is no glyph.
constexpr int NagOfGlyph(char c)
{
    for (const auto& g : kNagGlyphs)
        if (g.glyph == c) return g.nag;
    return 0;
}

// Which TZug byte a NAG goes to when read: position glyphs and prefix glyphs.
constexpr bool IsPositionNag(int nag)
{
    for (const auto& g : kNagGlyphs)
        if (g.nag == nag) return !g.prefix;
    return false;
}
constexpr bool IsPrefixNag(int nag)
{
    for (const auto& g : kNagGlyphs)
        if (g.nag == nag) return g.prefix;
    return false;
}

// $998 and $999 are the client's own markers; they set NotationFlags bits
// 0x01 and 0x02 and show as ">" before and "<" after the move.
inline constexpr int kStartMarkerNag = 998;
inline constexpr int kEndMarkerNag = 999;

static_assert(GlyphOfNag(140) == '|' && IsPrefixNag(142) && IsPositionNag(14));
static_assert(NagOfGlyph('x') == 0, "x is the capture sign, never a glyph");
static_assert(
    [] {
        for (char f = 'a'; f <= 'h'; ++f)
            if (NagOfGlyph(f) != 0) return false;
        return NagOfGlyph('O') == 0;
    }(),
    "move text characters must not be glyphs");
static_assert(AssessmentOfNag(3) == 2 && NagOfAssessment(3) == 2);

} // namespace qv::chess
