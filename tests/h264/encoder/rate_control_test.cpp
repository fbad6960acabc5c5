/*
 * Checks rate control at two levels. The first two tests encode footage through the rig and look
 * at the bytes and quantisers that result. The other two call rate_control directly with made-up
 * sizes and activities, beginning and ending each picture in turn.
 */
#include <gtest/gtest.h>

#include "h264/encoder/rate_control.h"
#include "rig.h"

namespace vzr::test {
namespace {

using h264::encoder::rate_control;

k264e_param rate_param(int bit_rate, int qp = 0) {
  k264e_param param = h264_param(176, 144, qp);
  param.bit_rate = bit_rate;
  param.idr_period = 30;
  param.max_qp = 51;
  return param;
}

TEST(h264_rate_control, follows_the_bit_rate_and_a_change_of_it) {
  h264_rig rig(rate_param(300000));
  for (int first = 0; const u32 bit_rate : {300000, 600000}) {
    usize bytes = 0;
    // The new rate goes in with the first picture of each run only. 90 pictures at 30 a second
    // last 3 seconds, hence the division below; at 300000 the tolerance is 21000 bits a second.
    for (int i = 0; i < 90; ++i) bytes += rig.encode_footage(first++, {0, 0, i == 0 ? bit_rate : 0, 0}).size();
    EXPECT_NEAR(8.0 * bytes / 3, bit_rate, 0.07 * bit_rate);
  }
  EXPECT_TRUE(rig.decodes_to_its_reconstruction());
}

TEST(h264_rate_control, idr_pictures_stay_near_the_estimated_quantiser) {
  k264e_param param = rate_param(64000);
  param.idr_period = 3;
  h264_rig rig(param);
  for (int i = 0; i < 12; ++i) {
    rig.encode_footage(i, {i == 7 || i == 10, 0, 0, 0});
    if (rig.stat.type != K264E_UNIT_IDR) continue;
    // The first picture must have exactly QP 35, later IDR pictures 27 to 43.
    EXPECT_NEAR(rig.stat.qp, 35, i == 0 ? 0 : 5 + 3) << i;
  }
}

TEST(h264_rate_control, only_the_picture_of_a_scene_cut_is_intra) {
  rate_control rate(rate_param(256000, 30));
  rate.begin_i_picture();
  rate.end_picture(false, 20000, 2000, 900);
  // After the cut, 220 follows an activity of 9010 and must not count as another cut.
  for (const u32 activity : {0, 0, 200, 210, 9000, 220}) {
    EXPECT_EQ(rate.begin_p_picture(activity).intra_only, activity == 9000);
    rate.end_picture(true, 8000, 2000, activity + 10);
  }
}

TEST(h264_rate_control, keeps_its_bounds_at_absurd_rates) {
  for (const int bit_rate : {1, INT32_MAX}) {
    k264e_param param = rate_param(bit_rate, 2);
    param.frame_rate = 1;
    param.idr_period = INT32_MAX;
    param.min_qp = 8;
    param.max_qp = 45;
    rate_control rate(param);
    int qp = 0;
    for (int i = 0; i < 20000; ++i) {
      const bool is_p = i % 20 != 0;
      qp = (is_p ? rate.begin_p_picture(16000000 - i) : rate.begin_i_picture()).qp;
      ASSERT_TRUE(is_p ? qp >= 8 && qp <= 45 : qp >= 0 && qp <= 51);
      rate.end_picture(is_p, 1000, 1200, 16000000 - i % 7);
    }
    EXPECT_EQ(qp, bit_rate == 1 ? 45 : 8);
  }
}

}  // namespace
}  // namespace vzr::test
