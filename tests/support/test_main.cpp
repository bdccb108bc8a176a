// Shared entry of every test program: a QApplication on the offscreen platform, fresh program-wide objects
// for every test, then GoogleTest.
#include "support/program_state.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Installs a fresh set before each test (before its fixture is made) and drops it after (once the fixture
// is gone).
class FreshStatePerTest final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        state_ = std::make_unique<quarvel::testing::ProgramState>();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { state_.reset(); }

private:
    std::unique_ptr<quarvel::testing::ProgramState> state_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const quarvel::testing::ProgramState betweenTests;
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStatePerTest);
    return RUN_ALL_TESTS();
}
