#pragma once

#include <cstdint>
#include <span>

// The menu templates built into the program, by resource number: the bytes of
// src/res/art/<id>-menu.bin, compiled in. An unknown number gives an empty span.
std::span<const std::uint8_t> FindMenuResource(int id);
