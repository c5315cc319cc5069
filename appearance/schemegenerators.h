#pragma once
// Random colour schemes for the scheme editor: a fully random one and a
// "guided" one built from one random base colour. The numbers come from an
// exchangeable source so that a given sequence always makes the same scheme.
// Links Qt Core only.
#include "appearance/schemefile.h"

#include <cstdint>
#include <functional>

// A source of pseudo-random numbers with a 31-bit result (0 to 2^31 - 1).
using TSchemeRandomSource = std::function<std::uint32_t()>;

// The process's source: a Mersenne twister seeded once at start.
TSchemeRandomSource DefaultSchemeRandomSource();

// 0 when n is 0 (or less), else the next number of the source modulo n.
int Rnd(const TSchemeRandomSource& source, int n);

// Receives every generated colour, role by role in index order.
using TSetRoleColour = std::function<void(int role, TColor colour)>;

// Every role a colour of its own: rnd(16777215) for roles 0 to 10 in turn.
void GenerateFullRandomScheme(const TSchemeRandomSource& source,
                              const TSetRoleColour& setRoleColour);

// The random numbers of a guided scheme, in the order they are drawn.
struct TGuidedDraw {
    TColor base = 0;
    int d1 = 0;         // 10-39: the panels' distance from the base
    int d2 = 0;         // d1 + 10 up to 78: borders, title and text
    int d3 = 0;         // 20-39: the focused button
    bool darker = true; // panels and text darker than the base (else lighter)
    bool focusDarker = true;
};

TGuidedDraw DrawGuided(const TSchemeRandomSource& source);

// The eleven colours of a guided scheme for the given draw.
TColorScheme GuidedScheme(const TGuidedDraw& draw);

// Draws (DrawGuided) and hands the colours over in index order.
void GenerateGuidedScheme(const TSchemeRandomSource& source, const TSetRoleColour& setRoleColour);
