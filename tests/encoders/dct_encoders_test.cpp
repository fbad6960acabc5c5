// What the H.263 and the MPEG-4 Part 2 encoder promise alike.
#include "support/dct_encoders.h"

#include <gtest/gtest.h>

#include <numeric>

#include "support/random.h"

namespace vzr::test {
namespace {

// What the tests expect in the `type` field of the status record. A left-out frame still gets a
// record, with a value of its own.
enum : uint32_t { intra = 0, inter = 1, left_out = 4 };
using words = std::vector<uint32_t>;

// Makes the parameters and controls that the typed tests share, for either encoder's API. The base
// class depends on the type parameter, so the tests reach these members through `this->`.
template <class Api>
struct dct_encoder : testing::Test {
  using ctrl = typename Api::ctrl;

  static auto fixed() { return plain_param<Api>(64, 48, 6); }
  static auto controlled(int bit_rate) {
    auto chosen = plain_param<Api>(176, 144, 10);
    chosen.bit_rate = bit_rate;
    chosen.intra_period = 15;
    return chosen;
  }

  // Every field but the chosen one stays zero, which the tests use as "no request": after a
  // control that sets qp to 20, an empty control keeps 20.
  static ctrl control(uint32_t ctrl::*field, uint32_t value = 1) {
    ctrl chosen = {};
    chosen.*field = value;
    return chosen;
  }

  // One field of the status record, frame by frame.
  static words run(driven_encoder<Api>& encoder, uint32_t kcmn_enc_stat::*field, const std::vector<ctrl>& controls) {
    words values;
    for (const ctrl& one : controls) {
      // An ASSERT cannot stand here, because it returns without a value and this function returns
      // one.
      EXPECT_EQ(encoder.encode_next(one), KCMN_OK);
      // `frame_count` starts at 0 for the first frame, while `frames` already holds that frame.
      // Left-out frames pass through here too, so they have to be counted on both sides. Several
      // runs on one encoder go on counting.
      EXPECT_EQ(encoder.last().frame_count + 1, encoder.frames.size());
      values.push_back(encoder.last().*field);
    }
    return values;
  }
};

using both_apis = testing::Types<h263_api, mpeg4_api>;
TYPED_TEST_SUITE(dct_encoder, both_apis, );

// Each row spoils or varies one field of valid parameters and sets the bit rate beside it, because
// some limits depend on the rate. A frame rate of 0 or a negative intra period passes at bit rate
// 0 but is refused at 64000. The rows with 100 and 101 pin the lowest bit rate from both sides.
TYPED_TEST(dct_encoder, create_checks_its_parameters) {
  using param = typename TypeParam::param;
  const struct {
    int32_t param::*field;
    int32_t value;
    int32_t bit_rate;
    int32_t status;
  } cases[] = {
      {&param::width, 0, 0, KCMN_ERR_PARAM},
      {&param::height, 8192, 0, KCMN_ERR_PARAM},
      {&param::input_buffers, 5, 0, KCMN_ERR_PARAM},
      {&param::input_buffers, -1, 0, KCMN_ERR_PARAM},
      {&param::platform_id, 1, 0, KCMN_ERR_UNSUPPORTED},
      {&param::qp, 0, 0, KCMN_ERR_PARAM},
      {&param::qp, 32, 64000, KCMN_ERR_PARAM},
      {&param::qp, 31, 100, KCMN_ERR_PARAM},
      {&param::qp, 31, 101, KCMN_OK},
      {&param::frame_rate, 0, 0, KCMN_OK},
      {&param::frame_rate, 0, 64000, KCMN_ERR_PARAM},
      {&param::intra_period, -3, 0, KCMN_OK},
      {&param::intra_period, -3, 64000, KCMN_ERR_PARAM},
  };
  for (const auto& one : cases) {
    param chosen = this->fixed();
    chosen.*one.field = one.value;
    chosen.bit_rate = one.bit_rate;
    const driven_encoder<TypeParam> encoder(chosen);
    // The pointer difference prints the index of the row that failed.
    EXPECT_EQ(encoder.created, one.status) << &one - cases;
    EXPECT_EQ(encoder.handle() != nullptr, one.status == KCMN_OK);
  }
  int32_t status = KCMN_OK;
  EXPECT_EQ(TypeParam::create(nullptr, &status), nullptr);
  EXPECT_EQ(status, KCMN_ERR_PARAM);
}

// One encoder takes a series of refused calls, the other none. If a refusal altered any state that
// matters to coding, their first accepted frames would differ.
TYPED_TEST(dct_encoder, refused_calls_change_nothing) {
  driven_encoder<TypeParam> encoder(this->fixed()), undisturbed(this->fixed());
  host::packed_picture samples = encoder.next_picture();
  const kcmn_picture picture = samples.view(), no_planes = {};
  uint8_t room[8];
  kcmn_enc_output output = {room, 0, sizeof room, 0, 0}, no_buffer = {};
  auto* const handle = encoder.handle();
  auto* const stat = &encoder.stat;

  // These calls spoil one argument each, in turn the handle, the picture, its planes, the output,
  // its buffer and the status record.
  EXPECT_EQ(TypeParam::encode(nullptr, &picture, nullptr, &output, stat), KCMN_ERR_PARAM);
  EXPECT_EQ(TypeParam::encode(handle, nullptr, nullptr, &output, stat), KCMN_ERR_PARAM);
  EXPECT_EQ(TypeParam::encode(handle, &no_planes, nullptr, &output, stat), KCMN_ERR_PARAM);
  EXPECT_EQ(TypeParam::encode(handle, &picture, nullptr, nullptr, stat), KCMN_ERR_PARAM);
  EXPECT_EQ(TypeParam::encode(handle, &picture, nullptr, &no_buffer, stat), KCMN_ERR_PARAM);
  EXPECT_EQ(TypeParam::encode(handle, &picture, nullptr, &output, nullptr), KCMN_ERR_PARAM);
  EXPECT_EQ(encoder.encode_next(this->control(&TypeParam::ctrl::qp, 32)), KCMN_ERR_PARAM);

  // Between deinit and init the handle exists but cannot encode, and the two APIs report that with
  // different statuses. After init, encoding has to work as if nothing had happened.
  TypeParam::platform_deinit(handle);
  EXPECT_EQ(encoder.encode_next(), TypeParam::name == "h263" ? KCMN_ERR_PARAM : KCMN_ERR_STATE);
  EXPECT_EQ(TypeParam::platform_init(handle, nullptr), KCMN_OK);

  ASSERT_EQ(encoder.encode_next(), KCMN_OK);
  ASSERT_EQ(undisturbed.encode_next(), KCMN_OK);
  // Comparing the whole lists also shows that the refused calls added no frame.
  EXPECT_EQ(encoder.frames, undisturbed.frames);
  TypeParam::platform_deinit(handle);  // delete must release it all the same
}

// The roomy encoder codes each frame first and so tells the exact size that the cramped one needs.
// Rate control and an intra period of 4 are on, so that a failed call has a budget and a picture
// type to put back, for intra and inter pictures alike.
TYPED_TEST(dct_encoder, a_call_without_room_can_be_repeated) {
  auto param = this->controlled(100000);
  param.frame_rate = 5;
  param.intra_period = 4;
  driven_encoder<TypeParam> cramped(param), roomy(param);
  for (int frame = 0; frame < 8; ++frame) {
    ASSERT_EQ(roomy.encode_next(), KCMN_OK);
    const int size = static_cast<int>(roomy.last().bytes);
    host::packed_picture picture = cramped.next_picture();
    // For a frame of 500 bytes the capacities are -1, 0, 250 and 499, all refused; then 500 has to
    // be enough.
    for (const int capacity : {-1, 0, size / 2, size - 1}) {
      // The call with capacity 0 also asks for 5000 bit/s. That request must fall with the call,
      // or the later frames would drift from those of the roomy encoder, which stays at 100000.
      const auto control = this->control(&TypeParam::ctrl::bit_rate, capacity == 0 ? 5000 : 0);
      ASSERT_EQ(cramped.encode(picture.view(), control, capacity), KCMN_ERR_INTERNAL);
      EXPECT_EQ(cramped.last().coded + cramped.last().bytes, 0u);
    }
    ASSERT_EQ(cramped.encode(picture.view(), {}, size), KCMN_OK);
  }
  EXPECT_EQ(cramped.frames, roomy.frames);
}

TYPED_TEST(dct_encoder, an_intra_picture_that_is_left_out_stays_due) {
  const typename TypeParam::ctrl none = {}, skip = this->control(&TypeParam::ctrl::skip),
                                 force = this->control(&TypeParam::ctrl::force_intra);
  auto force_and_skip = force;
  force_and_skip.skip = 1;

  for (const int bit_rate : {0, 300000}) {
    auto param = this->fixed();
    param.bit_rate = bit_rate;
    param.intra_period = 9;
    driven_encoder<TypeParam> encoder(param);
    // Frames 0 and 1 are skipped, so the first intra picture moves to frame 2. The force at frame
    // 6 comes with a skip and is made good at frame 7. Frame 9 is intra all the same: the period
    // of 9 counts frames from the start, left-out ones included, and not from the last intra
    // picture.
    EXPECT_EQ(this->run(encoder, &kcmn_enc_stat::type,
                        {skip, skip, none, skip, none, force, force_and_skip, none, none, none, none}),
              (words{left_out, left_out, intra, left_out, inter, intra, left_out, intra, inter, intra, inter}));
    EXPECT_TRUE(encoder.decodes_to_reconstruction());
  }
}

TYPED_TEST(dct_encoder, period_0_is_all_intra_and_a_new_quantiser_lasts) {
  auto param = this->fixed();
  param.intra_period = 0;
  driven_encoder<TypeParam> encoder(param);
  // The first frame uses the 6 of `fixed()`, the second the 20 of its control, and the third keeps
  // 20 without asking.
  EXPECT_EQ(this->run(encoder, &kcmn_enc_stat::qp, {{}, this->control(&TypeParam::ctrl::qp, 20), {}}),
            (words{6, 20, 20}));
  EXPECT_EQ(this->run(encoder, &kcmn_enc_stat::type, {{}, {}}), (words{intra, intra}));
  EXPECT_TRUE(encoder.decodes_to_reconstruction());
}

// Three encoders get the same samples: tightly packed, with padded rows, and through buffers that
// the encoder lends. Only the layout in memory differs, so the streams must be equal.
TYPED_TEST(dct_encoder, lent_buffers_and_any_strides_give_the_same_stream) {
  auto lending_param = this->fixed();
  lending_param.input_buffers = 2;
  driven_encoder<TypeParam> packed(this->fixed()), strided(this->fixed()), lending(lending_param);
  kcmn_picture lent;
  EXPECT_EQ(TypeParam::get_inbuf(lending.handle(), 2, &lent), KCMN_ERR_PARAM);
  EXPECT_EQ(TypeParam::get_inbuf(lending.handle(), -1, &lent), KCMN_ERR_PARAM);
  // With two lent buffers the valid indices are 0 and 1, and a picture that did not come from
  // `get_inbuf` is refused.
  EXPECT_EQ(lending.encode_next(), KCMN_ERR_PARAM);

  for (int frame = 0; frame < 4; ++frame) {
    host::packed_picture samples = packed.next_picture();
    kcmn_picture wide = samples.view();
    std::vector<uint8_t> planes[3];
    for (int c = 0; c < 3; ++c) {
      // The chroma stride is larger than the luma stride, so an encoder that derives one from the
      // other reads wrong samples.
      wide.stride[c] = c == 0 ? 67 : 101;
      // The last row ends at the picture's width, without padding. For luma that is 67 * 47 + 64 =
      // 3213 bytes, so a read beyond the last sample leaves the vector.
      planes[c].resize(wide.stride[c] * (wide.height[c] - 1) + wide.width[c]);
      wide.plane[c] = planes[c].data();
    }
    ASSERT_EQ(TypeParam::get_inbuf(lending.handle(), frame % 2, &lent), KCMN_OK);
    host::copy_padded(samples.view(), wide);
    host::copy_padded(samples.view(), lent);

    ASSERT_EQ(packed.encode(samples.view()), KCMN_OK);
    ASSERT_EQ(strided.encode(wide), KCMN_OK);
    ASSERT_EQ(lending.encode(lent), KCMN_OK);
  }
  EXPECT_EQ(strided.frames, packed.frames);
  EXPECT_EQ(lending.frames, packed.frames);
  EXPECT_TRUE(lending.decodes_to_reconstruction());
}

// Black and white noise reaches the largest levels, every escape and the limits of the DC level.
TYPED_TEST(dct_encoder, extreme_samples_decode_exactly) {
  random_source random;
  for (const int qp : {1, 2, 9, 25, 31}) {
    driven_encoder<TypeParam> encoder(plain_param<TypeParam>(48, 32, qp));
    host::packed_picture picture(48, 32);
    // Each run of samples is all black or all white. A 48x32 picture has 1536 luma and 768 chroma
    // samples, 2304 in all, so a run of 2304 makes it flat and a run of 1 makes it noise. Every
    // length must divide 2304, because `fill_n` does not stop at the end of the samples.
    for (const size_t run : {2304, 1, 4, 192, 2304, 3, 2304}) {
      const std::span<uint8_t> samples = picture.samples();
      for (size_t i = 0; i < samples.size(); i += run) std::fill_n(&samples[i], run, 255 * random.between(0, 1));
      ASSERT_EQ(encoder.encode(picture.view()), KCMN_OK);
    }
    EXPECT_TRUE(encoder.decodes_to_reconstruction()) << qp;
  }
}

TYPED_TEST(dct_encoder, rate_control_follows_its_bit_rate_and_frame_rate) {
  driven_encoder<TypeParam> encoder(this->controlled(1500000));
  // At the 30 frames per second assumed here, a batch lasts one second, so its bits compare
  // directly with the bit rate. With an intra period of 15, each batch holds two intra pictures. A
  // control goes with the first frame only and lasts from then on.
  const auto bits_of_30_frames = [&](typename TypeParam::ctrl first) {
    std::vector<typename TypeParam::ctrl> controls(30);
    controls[0] = first;
    const words bytes = this->run(encoder, &kcmn_enc_stat::bytes, controls);
    return 8.0 * std::accumulate(bytes.begin(), bytes.end(), 0u);
  };

  // The made footage is far harder than the model expects, so only the trend is close.
  const double at_first = bits_of_30_frames({});
  const double at_twice_the_bit_rate = bits_of_30_frames(this->control(&TypeParam::ctrl::bit_rate, 3000000));
  const double at_thrice_the_frame_rate = bits_of_30_frames(this->control(&TypeParam::ctrl::frame_rate, 90));
  EXPECT_NEAR(at_first / 1500000, 1, 0.35);
  EXPECT_GT(at_twice_the_bit_rate, 1.3 * at_first);
  // The doubled bit rate is still in force. At 90 frames per second a batch lasts a third of a
  // second, so its budget falls from 3000000 bits to 1000000.
  EXPECT_LT(1.2 * at_thrice_the_frame_rate, at_twice_the_bit_rate);
  EXPECT_TRUE(encoder.decodes_to_reconstruction());
}

TYPED_TEST(dct_encoder, quantiser_bounds_hold_the_first_picture) {
  // The columns are bit rate, min_qp, max_qp and the expected quantiser. A low rate asks for a
  // coarse quantiser and is held at 12; a high one would choose 3 and is raised to 7. A bound of 0
  // sets no limit, and a minimum of 99 is cut to 31.
  for (const auto& [bit_rate, min_qp, max_qp, qp] :
       {std::array{5000, 0, 12, 12}, {9000000, 7, 0, 7}, {9000000, 0, 0, 3}, {9000000, 99, 0, 31}}) {
    auto param = this->controlled(bit_rate);
    param.min_qp = min_qp;
    param.max_qp = max_qp;
    driven_encoder<TypeParam> encoder(param);
    EXPECT_EQ(this->run(encoder, &kcmn_enc_stat::qp, {{}}), words{static_cast<uint32_t>(qp)});
  }
}

// The budget is far too small for this footage, yet after three left-out frames the next one is
// coded regardless. The intra period of 100 keeps a second intra picture out of the nine frames.
TYPED_TEST(dct_encoder, a_starved_stream_leaves_out_three_frames_in_a_row_at_most) {
  auto param = this->controlled(20000);
  param.frame_skipping = 1;
  param.intra_period = 100;
  driven_encoder<TypeParam> encoder(param);
  EXPECT_EQ(this->run(encoder, &kcmn_enc_stat::type, std::vector<typename TypeParam::ctrl>(9)),
            (words{intra, left_out, left_out, left_out, inter, left_out, left_out, left_out, inter}));
  EXPECT_TRUE(encoder.decodes_to_reconstruction());
}

// A sanitizer sees any overflow.
TYPED_TEST(dct_encoder, rate_control_takes_the_largest_numbers) {
  // One frame per second at the highest rate gives the largest budget per frame. The controls then
  // go up to UINT32_MAX, beyond what the signed parameter can hold, and down to 1, the default of
  // `control`. The quantisers are not compared; each call must succeed and the stream must decode.
  auto param = this->fixed();
  param.bit_rate = INT32_MAX;
  param.frame_rate = 1;
  param.frame_skipping = 1;
  driven_encoder<TypeParam> encoder(param);
  const auto fastest = this->control(&TypeParam::ctrl::bit_rate, UINT32_MAX);
  const auto force = this->control(&TypeParam::ctrl::force_intra);
  this->run(encoder, &kcmn_enc_stat::qp,
            {{}, fastest, force, {}, this->control(&TypeParam::ctrl::bit_rate), {}, force});
  EXPECT_TRUE(encoder.decodes_to_reconstruction());
}

}  // namespace
}  // namespace vzr::test
