// What every encoder promises.
#include <gtest/gtest.h>

#include "support/faults.h"
#include "support/round_trip.h"

namespace vzr::test {
namespace {

using encoder = testing::TestWithParam<const host::encoder_kind*>;

host::encoder_options qcif(int qp) {
  host::encoder_options options;
  options.width = 176;
  options.height = 144;
  options.qp = qp;
  return options;
}

// H.264 runs through quantisers 0 to 51 and the other formats through 1 to 31. Comparing with an
// empty vector makes a failing run print its statuses, and exactly four frames means that no
// picture was dropped.
TEST_P(encoder, decodes_to_its_reconstruction_at_every_quantiser) {
  const bool h264 = GetParam()->name == "h264";
  for (int qp = h264 ? 0 : 1; qp <= (h264 ? 51 : 31); ++qp) {
    SCOPED_TRACE(qp);
    const encode_result coded = encode_footage(*GetParam(), qcif(qp), 4);
    ASSERT_EQ(coded.failures, std::vector<int32_t>{});
    ASSERT_EQ(coded.frames.size(), 4u);
    EXPECT_GT(coded.mean_psnr, 20);
    const decode_result decoded = decode_frames(GetParam()->name, coded.frames);
    EXPECT_EQ(decoded.failures, std::vector<int32_t>{});
    EXPECT_EQ(decoded.pictures, coded.recon);
  }
}

TEST_P(encoder, reports_each_failed_allocation) {
  // Fails the first allocation, then the second, and so on. Once a run finishes with the fault not
  // struck, it made fewer than `nth` allocations and the sweep is complete. Each struck run must
  // report one failure, no more.
  for (int nth = 1;; ++nth) {
    const faults injected({.failing_allocation = nth});
    const encode_result coded = encode_footage(*GetParam(), qcif(20), 2);
    if (!injected.struck()) break;
    EXPECT_EQ(coded.failures, std::vector<int32_t>{KCMN_ERR_NOMEM}) << "allocation " << nth;
  }
}

TEST_P(encoder, allocates_nothing_per_picture) {
  const auto allocations_for = [](int pictures) {
    const faults counter;
    encode_footage(*GetParam(), qcif(20), pictures);
    return counter.allocations();
  };
  // Set-up may allocate, and does so in both runs; the ten further pictures must add nothing.
  EXPECT_EQ(allocations_for(12), allocations_for(2));
}

INSTANTIATE_TEST_SUITE_P(, encoder, testing::ValuesIn(host::encoder_kinds().begin(), host::encoder_kinds().end()),
                         [](const auto& test) { return std::string(test.param->name); });

}  // namespace
}  // namespace vzr::test
