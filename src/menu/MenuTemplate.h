#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One item of a binary menu template: a flags word, a command id (absent in
// the template for an item that opens a submenu, 0 here) and its text.
struct TemplateItem {
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    std::u16string text;

    bool operator==(const TemplateItem&) const = default;
};

// The items of a well-formed menu template in template order: a header of
// version 0 and an offset word, then items whose levels each end with an item
// carrying MF_END, up to the end of the top level. Nothing for a template that
// is cut short or carries another version.
std::optional<std::vector<TemplateItem>> ReadMenuTemplate(std::span<const std::uint8_t> bytes);
