#pragma once

#include <filesystem>

// Clears the immutable attribute of everything at and below `root`: first
// with the enforcement layer's own walk, then with chattr as a fallback.
// Teardowns call it so that no flag outlives a test; without the power to
// change flags it changes nothing.
void ClearImmutableTree(const std::filesystem::path& root);
