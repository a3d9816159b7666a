#pragma once
#include "net/relay_process.h"

#include <gtest/gtest.h>

#include <memory>

namespace nettest {

// A fixture whose tests share one relay process, started once for the suite.
template <class Base = ::testing::Test>
class WithRelay : public Base {
protected:
    static void SetUpTestSuite() { relay = std::make_unique<RelayProcess>(); }
    static void TearDownTestSuite() { relay.reset(); }
    inline static std::unique_ptr<RelayProcess> relay;
};

} // namespace nettest
