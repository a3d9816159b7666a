#pragma once
// What a test that draws does on a machine without a GL context: it skips. Where GL must be there
// (CI sets TIDEFALL_REQUIRE_GL=1), a missing context fails the test instead of hiding every picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

inline bool gl_required() {
    const char* v = std::getenv("TIDEFALL_REQUIRE_GL");
    return v && *v && std::string_view(v) != "0";
}

// Use in SetUp or a test body: returns from it when there is no context.
#define TIDEFALL_SKIP_WITHOUT_GL(have_gl)                                                       \
    do {                                                                                        \
        if (!(have_gl)) {                                                                       \
            if (gl_required()) GTEST_FAIL() << "no GL context, and TIDEFALL_REQUIRE_GL is set"; \
            GTEST_SKIP() << "no GL context";                                                    \
        }                                                                                       \
    } while (0)
