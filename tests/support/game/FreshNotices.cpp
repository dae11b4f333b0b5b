// Every test of the game starts with no notices waiting: the notice queue lives for the whole
// process, and a notice one test left (a level that failed to load, say) would otherwise cover the
// screens of the next one and take its clicks.

#include <gtest/gtest.h>

#include "flow/Notices.h"

namespace {

class FreshNotices : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        flow::Notices::Clear();
        flow::Notices::SetOnShow(false);
    }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshNotices);
    return true;
}();

}  // namespace
