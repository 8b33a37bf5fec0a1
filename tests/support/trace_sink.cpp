// Under Wine every test process shares one desktop, and a library that
// finds no trace window in its own process sends its trace lines to the
// first one of any other: a failing command in one test would then show up
// in the trace window of another test running beside it, or on a
// pellorin-host's standard error. Each test process that runs commands
// therefore keeps a trace window of its own from the start; a test's own
// trace window, made later, comes before it in Z order. (Natively the
// stand-in's windows never leave their process.)
#include <gtest/gtest.h>

#include <memory>

#include "pellorin.h"
#include "client/test_window.h"

namespace {

#ifdef _WIN32
class TraceSink : public ::testing::Environment {
 public:
  void SetUp() override {
    form_ = std::make_unique<pellorin_client::TestWindow>(
        PELLORIN_TRACE_FORM_CLASS, "Trace sink of a test process");
    box_ = std::make_unique<pellorin_client::TestWindow>(
        PELLORIN_TRACE_PICTURE_BOX_CLASS, PELLORIN_TRACE_WINDOW_MARKER,
        form_->handle());
  }
  void TearDown() override {
    box_.reset();
    form_.reset();
  }

 private:
  std::unique_ptr<pellorin_client::TestWindow> form_;
  std::unique_ptr<pellorin_client::TestWindow> box_;
};

::testing::Environment* const kTraceSink =
    ::testing::AddGlobalTestEnvironment(new TraceSink);
#endif

}  // namespace
