#pragma once
// A fresh effect from the real DLL for every test, driven through the reference host.
#include <gtest/gtest.h>

#include <memory>

#include "refhost/HostSession.h"
#include "support/TestEnvironment.h"

template <typename Base = ::testing::Test>
class EffectFixtureT : public Base {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Load()); }

  // Replaces the test's effect by a new one whose host answers with config.
  void Load(refhost::HostConfig config = {}) {
    session_.reset();
    refhost::EffectLibrary& library = testenv::Quelmar();
    ASSERT_TRUE(library.isOpen());
    session_ = std::make_unique<refhost::HostSession>(library, config);
    ASSERT_TRUE(session_->Load()) << "LoadEffect returned null";
  }

  refhost::HostSession& session() { return *session_; }
  const refhost::EffectInstance& effect() { return session_->effect(); }
  refhost::abi::Effect* raw() { return session_->effect().get(); }

  std::unique_ptr<refhost::HostSession> session_;
};

using EffectTest = EffectFixtureT<>;
template <typename Param>
using EffectTestP = EffectFixtureT<::testing::TestWithParam<Param>>;
