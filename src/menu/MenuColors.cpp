/*
 * Lightens and darkens 0xRRGGBB colours one channel at a time; MapChannels applies the same
 * formula to the red, green and blue bytes.
 */
#include "menu/MenuColors.h"

#include <array>

namespace {

bool IsFactor(double factor)
{
    return factor > 0.0 && factor <= 1.0;
}

template <typename ChannelFunction>
std::uint32_t MapChannels(std::uint32_t colour, ChannelFunction function)
{
    std::uint32_t result = 0;
    for (int shift : std::array{16, 8, 0}) {
        const double value = static_cast<double>((colour >> shift) & 0xFF);
        // Each result is truncated and masked back to one byte. For example, Lighten of 100 with
        // factor 0.5 gives 100 + 0.5 * 155 = 177.5, which becomes 177.
        result |= (static_cast<std::uint32_t>(function(value)) & 0xFF) << shift;
    }
    return result;
}

} // namespace

std::uint32_t Lighten(std::uint32_t colour, double factor)
{
    if (!IsFactor(factor)) {
        return colour;
    }
    return MapChannels(colour, [factor](double v) { return v + factor * (255.0 - v); });
}

std::uint32_t Darken(std::uint32_t colour, double factor)
{
    if (!IsFactor(factor)) {
        return colour;
    }
    return MapChannels(colour, [factor](double v) { return v - factor * v; });
}
