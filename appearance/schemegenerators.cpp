#include "appearance/schemegenerators.h"

#include <memory>
#include <random>

namespace {

// The largest value rnd is asked for when a colour is drawn: every RGB
// colour but white.
constexpr int ColourRange = 16777215;

} // namespace

TSchemeRandomSource DefaultSchemeRandomSource() {
    // One generator for the whole process, seeded the first time a scheme is
    // drawn; shared so that two editors opened in a row do not repeat.
    static const auto generator = [] {
        std::random_device seed;
        return std::make_shared<std::mt19937>(seed());
    }();
    return [g = generator] { return std::uint32_t((*g)() >> 1); };
}

int Rnd(const TSchemeRandomSource& source, int n) {
    if (n <= 0)
        return 0;
    return int(source() % std::uint32_t(n));
}

void GenerateFullRandomScheme(const TSchemeRandomSource& source,
                              const TSetRoleColour& setRoleColour) {
    for (int role = 0; role < SchemeRoleCount; ++role)
        setRoleColour(role, TColor(Rnd(source, ColourRange)));
}

TGuidedDraw DrawGuided(const TSchemeRandomSource& source) {
    // Drawn one after the other in this order: the sequence decides the
    // scheme, so the order is part of the behaviour.
    TGuidedDraw draw;
    draw.base = TColor(Rnd(source, ColourRange));
    draw.d1 = Rnd(source, 30) + 10;
    draw.d2 = Rnd(source, 30) + draw.d1 + 10;
    draw.d3 = Rnd(source, 20) + 20;
    draw.darker = Rnd(source, 2) == 0;
    draw.focusDarker = Rnd(source, 2) == 0;
    return draw;
}

TColorScheme GuidedScheme(const TGuidedDraw& d) {
    const TColor base = d.base;
    const TColor away = DarkenColor(base, d.d2);
    TColorScheme s{};
    // Face and text move the same way from the base, the text further.
    s[srFace] = d.darker ? DarkenColor(base, d.d1) : LightenColor(base, d.d1);
    s[srBorder] = away;
    s[srButtonFace] = base;
    s[srButtonFocus] = d.focusDarker ? DarkenColor(base, d.d3) : LightenColor(base, d.d3);
    s[srButtonBorder] = away;
    s[srScroll] = base;
    s[srThumb] = away;
    s[srTitle] = away;
    s[srTextFont] = d.darker ? away : LightenColor(base, d.d2);
    s[srTitleFont] = LightenColor(base, d.d2);
    s[srTextBox] = base;
    return s;
}

void GenerateGuidedScheme(const TSchemeRandomSource& source, const TSetRoleColour& setRoleColour) {
    const TColorScheme scheme = GuidedScheme(DrawGuided(source));
    for (int role = 0; role < SchemeRoleCount; ++role)
        setRoleColour(role, scheme[role]);
}
