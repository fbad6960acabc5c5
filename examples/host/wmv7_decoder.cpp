/*
 * Adapts the kwmv7d library to the host's decoder interface. feed() passes one unit to one
 * decode_once() call, and drain() asks the library for a last picture once the units have ended.
 */
#include "host/decoder.h"
#include "vazurizor/mpeg4v3_wmv.h"

namespace host {
namespace {

class wmv7 final : public decoder {
 public:
  explicit wmv7(kwmv7d_ctx* handle) : handle_(handle) {}

  int32_t feed(bytes unit, const picture_sink& sink) override {
    kcmn_dec_stat stat;
    return decode_once(*this, input_of(unit), stat, sink);
  }

  int32_t drain(const picture_sink& sink) override {
    kcmn_picture picture;
    // Zeroed, so that no picture is shown if the library leaves it unfilled; `picture` itself
    // holds nothing usable until then.
    kcmn_dec_stat stat = {};
    const int32_t status = kwmv7d_decode_last(handle_.get(), nullptr, &picture, &stat);
    // A picture is shown even when the status reports a failure.
    if (stat.picture_out) sink(picture);
    return status;
  }

  void flush(bool /*forget_stream*/) override { kwmv7d_flush(handle_.get()); }

  int32_t decode(const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) override {
    return kwmv7d_decode(handle_.get(), input, picture, stat);
  }
  void platform_init() override { kwmv7d_platform_init(handle_.get(), nullptr); }
  void platform_deinit() override { kwmv7d_platform_deinit(handle_.get()); }

 private:
  unique_handle<kwmv7d_ctx, kwmv7d_delete> handle_;
};

std::unique_ptr<decoder> create(const decoder_options& options, int32_t& status) {
  kwmv7_init();
  // The thread count is handed over unchanged, together with the picture size.
  const kwmv7d_create_params params = {options.width, options.height, options.threads};
  kwmv7d_ctx* const handle = kwmv7d_create(&params, &status);
  return handle ? std::make_unique<wmv7>(handle) : nullptr;
}

}  // namespace

extern const decoder_kind wmv7_decoder = {"wmv7", {KCMN_MT_WMV1}, true, create};

}  // namespace host
