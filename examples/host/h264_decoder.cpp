/*
 * Adapts the k264d library to the host's decoder interface, for a stream with start codes or with
 * the other framing. feed() takes units one by one from its input, goes on after a failure and
 * returns the first one. Pictures that the library still holds come out through drain(), while
 * flush() makes the same library call with nothing to receive them. The library and the adapter
 * must agree on the framing, so create() derives both settings from one option.
 */
#include <algorithm>

#include "host/decoder.h"
#include "vazurizor/h264.h"

namespace host {
namespace {

// Gives the bytes behind the first start code: 00 00 00 01 67 42 becomes 67 42. The result is
// empty without a start code and also when nothing follows it.
bytes after_start_code(bytes unit) {
  constexpr uint8_t start_code[] = {0, 0, 1};
  const auto found = std::search(unit.begin(), unit.end(), std::begin(start_code), std::end(start_code));
  return found == unit.end() ? bytes() : bytes(found + sizeof start_code, unit.end());
}

// End of sequence and end of stream, which the library answers with a failure and ignores.
bool is_end_marker(bytes unit) { return !unit.empty() && (unit[0] == 10 || unit[0] == 11); }

class h264 final : public decoder {
 public:
  h264(k264d_ctx* handle, bool annex_b) : handle_(handle), annex_b_(annex_b) {}

  // `units` is any piece of a byte stream that is cut at start codes.
  int32_t feed(bytes units, const picture_sink& sink) override {
    int32_t first_failure = KCMN_OK;
    do {
      // Both views run to the end of the piece, not of the unit. `bare` starts at the byte that
      // is_end_marker() tests, whatever the framing.
      const bytes bare = after_start_code(units), input = annex_b_ ? units : bare;
      kcmn_dec_stat stat;
      const int32_t status = decode_once(*this, input_of(input), stat, sink);
      if (status < 0 && first_failure == KCMN_OK && !is_end_marker(bare)) first_failure = status;
      // After a failure bytes_consumed is not used. Stepping just past the start code lets the
      // next search find the following unit: 00 00 01 A 00 00 01 B goes on with A 00 00 01 B.
      units = status < 0 ? bare : input.subspan(stat.bytes_consumed);
    } while (!after_start_code(units).empty());
    return first_failure;
  }

  int32_t drain(const picture_sink& sink) override {
    // The loop ends at the first status other than KCMN_OK, and that status is not passed on.
    for (kcmn_picture picture; k264d_dpb_flush(handle_.get(), &picture, nullptr) == KCMN_OK;) sink(picture);
    return KCMN_OK;
  }
  void flush(bool) override { k264d_dpb_flush(handle_.get(), nullptr, nullptr); }

  int32_t configure(int32_t value) override {
    uint32_t threads = value, size = sizeof threads;
    return k264d_config(handle_.get(), K264D_CONFIG_SET_THREADS, &threads, &size);
  }
  int32_t configuration(uint32_t& value) override {
    uint32_t size = sizeof value;
    return k264d_config(handle_.get(), K264D_CONFIG_GET_THREADS, &value, &size);
  }

  int32_t decode(const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) override {
    return k264d_decode(handle_.get(), input, picture, stat);
  }
  void platform_init() override { k264d_platform_init(handle_.get(), nullptr); }
  void platform_deinit() override { k264d_platform_deinit(handle_.get()); }

 private:
  unique_handle<k264d_ctx, k264d_delete> handle_;
  bool annex_b_;
};

// Switching the loop filter off outweighs the thread count. With the filter, 2 and 3 threads both
// select the mode for three, and 4 or more the mode for four.
uint32_t mode_for(const decoder_options& options) {
  if (!options.loop_filter) return K264D_MODE_NO_LOOP_FILTER;
  if (options.threads <= 1) return K264D_MODE_ONE_THREAD;
  return options.threads < 4 ? K264D_MODE_THREE_THREADS : K264D_MODE_FOUR_THREADS;
}

std::unique_ptr<decoder> create(const decoder_options& options, int32_t& status) {
  k264_init();
  const k264d_create_params params = {!options.other_framing, options.conceal, mode_for(options), {}};
  k264d_ctx* const handle = k264d_create(&params, &status);
  return handle ? std::make_unique<h264>(handle, !options.other_framing) : nullptr;
}

}  // namespace

extern const decoder_kind h264_decoder = {"h264", {KCMN_MT_H264}, true, create};

}  // namespace host
