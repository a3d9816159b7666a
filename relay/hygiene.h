#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace relay {

// Drops invalid UTF-8 and control characters, trims spaces and keeps at most max_chars code points.
std::string clean_text(std::string_view in, std::size_t max_chars);

// A look is a list of at most three integers; anything else becomes [].
nlohmann::json clean_look(const nlohmann::json* look);

} // namespace relay
