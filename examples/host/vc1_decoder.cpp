/*
 * Adapts the kvc1d library to the host's decoder interface. feed() and drain() send their pictures
 * through show_visible_part(), which cuts them to the size in `stat` before the sink sees them.
 * With threads, the end of a stream takes an empty unit and a different library call, so threaded_
 * has to agree with the thread mode that create() selects.
 */
#include "host/decoder.h"
#include "vazurizor/vc1.h"

namespace host {
namespace {

// The library delivers whole macroblocks.
void show_visible_part(kcmn_picture& picture, const kcmn_dec_stat& stat, const picture_sink& sink) {
  // `picture` is not initialised by the callers, so it must not be touched unless the library
  // delivered one.
  if (!stat.picture_out) return;
  for (int c = 0; c < 3; ++c) {
    // Chroma sizes are halved and round down: a width of 175 gives 87. Planes and strides stay the
    // same.
    picture.width[c] = stat.width >> (c != 0);
    picture.height[c] = stat.height >> (c != 0);
  }
  sink(picture);
}

class vc1_adapter final : public decoder {
 public:
  vc1_adapter(kvc1d_ctx* handle, bool threaded) : handle_(handle), threaded_(threaded) {}

  int32_t feed(bytes unit, const picture_sink& sink) override {
    const kcmn_dec_input input = input_of(unit);
    kcmn_picture picture;
    kcmn_dec_stat stat = {};
    const int32_t status = decode(&input, &picture, &stat);
    show_visible_part(picture, stat, sink);
    return status;
  }

  int32_t drain(const picture_sink& sink) override {
    // The empty unit may itself deliver a picture, which goes to the sink before the last one. Its
    // failure does not stop the call below, but is the status returned.
    const int32_t fed = threaded_ ? feed({}, sink) : KCMN_OK;
    kcmn_picture picture;
    kcmn_dec_stat stat = {};
    const int32_t status = (threaded_ ? kvc1d_get_last_frame_mt : kvc1d_get_last_frame)(handle_.get(), &picture, &stat);
    show_visible_part(picture, stat, sink);
    return fed < 0 ? fed : status;
  }

  void flush(bool /*forget_stream*/) override { kvc1d_dpb_flush(handle_.get(), 0); }

  int32_t decode(const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) override {
    return kvc1d_decode(handle_.get(), input, picture, stat);
  }
  void platform_init() override { kvc1d_platform_init(handle_.get(), nullptr); }
  void platform_deinit() override { kvc1d_platform_deinit(handle_.get()); }

 private:
  unique_handle<kvc1d_ctx, kvc1d_delete> handle_;
  bool threaded_;
};

std::unique_ptr<decoder> create(const decoder_options& options, int32_t& status) {
  kvc1_init();
  // Two threads are not enough for the threaded modes and fall back to one; so does any number
  // without the loop filter.
  const bool threaded = options.loop_filter && options.threads >= 3;
  kvc1d_create_params params = {options.other_framing, options.conceal, KVC1D_ONE_THREAD};
  if (!options.loop_filter) params.thread_mode = KVC1D_ONE_THREAD_NO_LOOP_FILTER;
  if (threaded) params.thread_mode = options.threads == 3 ? KVC1D_THREE_WORKERS : KVC1D_FOUR_WORKERS;
  status = KCMN_ERR_NOMEM;  // it stays when a thread does not start
  kvc1d_ctx* const handle = kvc1d_create(&params, &status);
  return handle ? std::make_unique<vc1_adapter>(handle, threaded) : nullptr;
}

}  // namespace

extern const decoder_kind vc1_decoder = {"vc1", {KCMN_MT_WMV3, KCMN_MT_VC1}, true, create};

}  // namespace host
