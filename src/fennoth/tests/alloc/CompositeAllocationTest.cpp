// A composed texture whose memory cannot be had. Under AddressSanitizer this
// program lets allocations above 256 MiB fail the way an exhausted system
// fails them (null from calloc), so the failure is real and cheap; builds
// without it skip the test rather than allocate gigabytes.

#include "fennoth/document/CompositeDocument.h"

#include "../DocumentFixture.h"
#include "vandril/tests/support/LogCapture.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}
#endif

namespace {

class CompositeAllocationTest : public testing::Test, public viewer_test::DocumentFixture {};

TEST_F(CompositeAllocationTest, ATextureTooLargeToAllocateGivesNoDocumentAndNoException) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocation failure is simulated only under AddressSanitizer";
#endif
    NewFileParams params;
    params.dimension = 1;
    params.width = 16384;
    params.height = 16384;
    params.mipCount = 1;
    params.channelMask = 15;
    params.dataType = 11;
    LogCapture log;
    std::unique_ptr<CompositeDocument> document;
    EXPECT_NO_THROW(document = CompositeDocument::create(params));
    EXPECT_EQ(document, nullptr);
    EXPECT_NE(log.text().find("Not enough memory"), std::string::npos);
    EXPECT_THROW(CompositeDocument{params}, std::bad_alloc);
}

} // namespace
