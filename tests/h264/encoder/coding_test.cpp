// The coded pictures, through the decoder.
#include <gtest/gtest.h>

#include "rig.h"
#include "support/random.h"

namespace vzr::test {
namespace {

// Cuts the picture at each four-byte start code, so a size includes the code that opens its slice.
// The search starts one byte past the current code, or it would find the same one again. An empty
// picture gives no sizes.
std::vector<usize> slice_sizes(const h264_rig::unit& picture) {
  constexpr u8 start_code[] = {0, 0, 0, 1};
  std::vector<usize> sizes;
  for (auto at = picture.begin(); at != picture.end();) {
    const auto next = std::search(at + 1, picture.end(), start_code, start_code + 4);
    sizes.push_back(next - std::exchange(at, next));
  }
  return sizes;
}

// The function is asked in luma coordinates for all three planes: chroma sample (3, 2) takes the
// value at (6, 4). Rows are indexed without a stride, which relies on the planes being packed.
template <class Luma>
host::packed_picture painted(int width, int height, Luma luma) {
  host::packed_picture picture(width, height);
  const kcmn_picture view = picture.view();
  for (int c = 0; c < 3; ++c) {
    for (u32 i = 0; i < view.width[c] * view.height[c]; ++i) {
      view.plane[c][i] = luma(i % view.width[c] << (c != 0), i / view.width[c] << (c != 0));
    }
  }
  return picture;
}

TEST(h264_encoder, every_setting_decodes_to_the_reconstruction) {
  const struct {
    int width, height, slice_mode, slice_size, deblocking, input_buffers;
  } cases[] = {
      {96, 64, K264E_ONE_SLICE, 0, 0, 0},
      {96, 64, K264E_SLICES_BY_MACROBLOCKS, 7, 1, 3},
      {96, 64, K264E_SLICES_BY_BYTES, 60, 0, 0},
      {96, 64, K264E_SLICES_BY_BYTES, 200, 1, 0},
      {1024, 32, K264E_SLICES_BY_MACROBLOCKS, 0, 1, 0},  // the macroblock above is 64 slices back
      {90, 50, K264E_ONE_SLICE, 0, 1, 1},
      {15, 71, K264E_ONE_SLICE, 0, 1, 0},
      {1, 1, K264E_ONE_SLICE, 0, 1, 0},
  };
  for (int n = 0; const auto& c : cases) {
    // The first QP moves on with the case: 0, 3, ... 51, then 1, 4, ... 49, then 2, 5, ... 50, so
    // three cases in a row cover the whole range. In the failure message n is already advanced and
    // counts from 1.
    for (int qp = n++ % 3; qp <= 51; qp += 3) {
      k264e_param param = h264_param(c.width, c.height, qp);
      param.slice_mode = c.slice_mode;
      param.slice_size = c.slice_size;
      param.deblocking = c.deblocking;
      param.input_buffers = c.input_buffers;
      h264_rig rig(param);
      for (int i = 0; i < 4; ++i) rig.encode_footage(i * i);
      // A failed call adds to neither the stream nor the checksums, so the comparison alone would
      // not notice a picture that was dropped.
      ASSERT_EQ(rig.recon.size(), 4u);
      ASSERT_TRUE(rig.decodes_to_its_reconstruction()) << "case " << n << ", QP " << qp;
    }
  }
}

TEST(h264_encoder, extreme_pictures_stay_within_the_codes) {
  random_source random;
  for (const int qp : {0, 3, 9, 30, 51}) {
    h264_rig rig(h264_param(64, 48, qp));
    for (const int square : {16, 4, 1}) {
      for (const u32 phase : {0, 1}) {
        // Phase 1 inverts each sample of the picture before it. With squares of 1 the doubled
        // chroma coordinates are even, so chroma becomes flat 0 or flat 255.
        rig.encode(painted(64, 48, [&](int x, int y) { return (x / square + y / square + phase) % 2 * 255; }),
                   {1 - phase, 0, 0, 0});
      }
    }
    rig.encode(painted(64, 48, [&](int, int) { return random.edgy(0, 255); }));
    ASSERT_EQ(rig.recon.size(), 7u);
    EXPECT_TRUE(rig.decodes_to_its_reconstruction()) << qp;
  }
}

TEST(h264_encoder, slices_end_where_they_are_told) {
  k264e_param param = h264_param(176, 144, 20);
  param.slice_mode = K264E_SLICES_BY_MACROBLOCKS;
  param.slice_size = 10;
  // 176x144 is 11 * 9 = 99 macroblocks: nine slices of 10 and a last one of 9.
  EXPECT_EQ(slice_sizes(h264_rig(param).encode_footage(0)).size(), 10u);

  param.slice_mode = K264E_SLICES_BY_BYTES;
  param.slice_size = 500;
  std::vector<usize> sizes = slice_sizes(h264_rig(param).encode_footage(0));
  ASSERT_GT(sizes.size(), 3u);
  // The last slice holds whatever is left and may be shorter than the limit.
  sizes.pop_back();
  for (const usize size : sizes) EXPECT_TRUE(size >= 500 && size < 900) << size;
}

// A change of these figures is a change of what hosts get. They are the same on every architecture.
TEST(h264_encoder, decisions_do_not_drift) {
  const std::pair<int, usize> cases[] = {{12, 57789}, {27, 22466}, {40, 9986}};
  for (const auto& [qp, expected] : cases) {
    h264_rig rig(h264_param(176, 144, qp));
    usize bytes = 0;
    for (int i = 0; i < 8; ++i) bytes += rig.encode_footage(i).size();
    EXPECT_EQ(bytes, expected);
  }
}

}  // namespace
}  // namespace vzr::test
