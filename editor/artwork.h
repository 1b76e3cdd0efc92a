// The panel's artwork: the logo outlines and the corner badge. Both are our own design.
#pragma once

#include <string_view>
#include <vector>

namespace orvel {

// One filled polygon of the logo: points as x, y pairs in a box 65.72 units tall.
struct LogoOutline {
    std::vector<float> points;
    int kind = 0;       // 0 grey lettering, 1 accent
    bool hole = false;  // filled in the panel colour after every non-hole
};

inline constexpr double kLogoOutlineHeight = 65.72;

// Numbers read as x, y pairs until no further number can be read; an odd last number is dropped.
std::vector<float> ParseOutlinePoints(const char* text);

// The eleven logo outlines: the word "ORVEL" and a knob with a gain-reduction ladder.
std::vector<LogoOutline> ParseLogoOutlines();

// The corner badge: an SVG document of 2200 bytes with a 437.06 x 152.31 view box.
std::string_view BadgeSvg();
inline constexpr const char* kBadgeSvgName = "vstlogo.svg";

}  // namespace orvel
