#pragma once

#include <cstdint>

// Colour arithmetic of the drawn menus on 0xRRGGBB values. Each channel is
// computed in floating point and truncated; a factor outside (0, 1] leaves the
// colour as it is.

// Each channel v becomes v + f * (255 - v).
std::uint32_t Lighten(std::uint32_t colour, double factor);
// Each channel v becomes v - f * v.
std::uint32_t Darken(std::uint32_t colour, double factor);
