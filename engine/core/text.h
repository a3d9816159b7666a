#pragma once
// Text utilities.
#include <string>

namespace eng {

// printf-style formatting, the format checked against its arguments by the compiler; numbers in the
// C locale, and no length limit.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace eng
