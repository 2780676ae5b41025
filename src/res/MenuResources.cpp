#include "res/MenuResources.h"

#include "res/ResourceIds.h"

namespace {

// Written at configure time from the committed template file.
#include "MenuResourceBytes.inc"

} // namespace

std::span<const std::uint8_t> FindMenuResource(int id)
{
    if (id == IDR_MENU) {
        return kMenu155;
    }
    return {};
}
