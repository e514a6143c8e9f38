// The programs' handler of failed wxWidgets assertions: the assertion goes to standard error, with where it failed,
// and the caller goes on (no box waits for an answer).
#include <gtest/gtest.h>

#include "tools/wx_assert_report.h"

namespace {

TEST(WxAssertReportTest, AFailedAssertionIsWrittenToStandardErrorAndTheProgramGoesOn) {
    const wxAssertHandler_t previous = ReportWxAssertsOnStderr();
    testing::internal::CaptureStderr();
    const int line = __LINE__ + 1;
    wxASSERT_MSG(1 + 1 == 3, "the sum is wrong");
    const std::string written = testing::internal::GetCapturedStderr();
    wxSetAssertHandler(previous);

    EXPECT_NE(written.find("assert_report_test.cpp(" + std::to_string(line) + ")"), std::string::npos) << written;
    EXPECT_NE(written.find("\"1 + 1 == 3\" failed"), std::string::npos) << written;
    EXPECT_NE(written.find(": the sum is wrong\n"), std::string::npos) << written;
}

} // namespace
