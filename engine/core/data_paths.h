#pragma once
#include <string>

namespace eng {

// Folders read at run time. They are found from the executable (the nearest `data` folder above it:
// the build tree's holds the fonts and a link to the shaders), so no absolute path is compiled in and a
// build hits the compiler cache from any clone. TIDEFALL_DATA_DIR overrides.
std::string data_dir();
std::string shader_dir(const std::string& part = "engine");  // data_dir()/shaders/<part>

}  // namespace eng
