/*
 * Adapts the kwmv8d C interface to the host's decoder interface and offers it as the decoder_kind
 * for KCMN_MT_WMV2. create makes the handle, and a wmv8 object then owns it until its own end.
 * feed and drain pass what the library puts out to the caller's sink.
 */
#include "host/decoder.h"
#include "vazurizor/mpeg4v3_wmv.h"

namespace host {
namespace {

class wmv8 final : public decoder {
 public:
  explicit wmv8(kwmv8d_ctx* handle) : handle_(handle) {}

  // The first unit is the sequence header.
  int32_t feed(bytes unit, const picture_sink& sink) override {
    kcmn_dec_stat stat;
    return decode_once(*this, input_of(unit), stat, sink);
  }

  int32_t drain(const picture_sink& sink) override {
    kcmn_picture picture;
    // Zeroed so that picture_out reads as 0 if the call returns without setting it; `picture` has
    // no initial value and may be read only when picture_out is set.
    kcmn_dec_stat stat = {};
    const int32_t status = kwmv8d_decode_last(handle_.get(), nullptr, &picture, &stat);
    if (stat.picture_out) sink(picture);
    return status;
  }

  void flush(bool forget_stream) override { kwmv8d_flush(handle_.get(), nullptr, nullptr, forget_stream); }

  int32_t decode(const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) override {
    return kwmv8d_decode(handle_.get(), input, picture, stat);
  }
  void platform_init() override { kwmv8d_platform_init(handle_.get()); }
  void platform_deinit() override { kwmv8d_platform_deinit(handle_.get()); }

 private:
  unique_handle<kwmv8d_ctx, kwmv8d_delete> handle_;
};

std::unique_ptr<decoder> create(const decoder_options& options, int32_t& status) {
  kwmv8_init();
  const kwmv8d_create_params params = {options.width, options.height, 0, options.threads};
  kwmv8d_ctx* const handle = kwmv8d_create(&params, &status);
  // Without a handle there is no decoder, and `status` is all that the caller has to tell why.
  return handle ? std::make_unique<wmv8>(handle) : nullptr;
}

}  // namespace

extern const decoder_kind wmv8_decoder = {"wmv8", {KCMN_MT_WMV2}, true, create};

}  // namespace host
