/*
 * Adapts the kmp43d library to the host's decoder interface and offers it for two media types.
 * feed() hands a whole unit to decode_once() in a single call and returns its status, without
 * looking for more data behind what was consumed.
 */
#include "host/decoder.h"
#include "vazurizor/mpeg4v3_wmv.h"

namespace host {
namespace {

class mpeg4v3 final : public decoder {
 public:
  explicit mpeg4v3(kmp43d_ctx* handle) : handle_(handle) {}

  int32_t feed(bytes unit, const picture_sink& sink) override {
    kcmn_dec_stat stat;
    return decode_once(*this, input_of(unit), stat, sink);
  }

  int32_t decode(const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) override {
    return kmp43d_decode(handle_.get(), input, picture, stat);
  }
  void platform_init() override { kmp43d_platform_init(handle_.get(), nullptr, 0); }
  void platform_deinit() override { kmp43d_platform_deinit(handle_.get()); }

 private:
  unique_handle<kmp43d_ctx, kmp43d_delete> handle_;
};

std::unique_ptr<decoder> create(const decoder_options& options, int32_t& status) {
  kmp43_init();
  // The picture size is fixed here, from the options, so it must be known before the first unit is
  // decoded.
  const kmp43d_create_params params = {options.width, options.height, 0};
  kmp43d_ctx* const handle = kmp43d_create(&params, &status);
  return handle ? std::make_unique<mpeg4v3>(handle) : nullptr;
}

}  // namespace

extern const decoder_kind mpeg4v3_decoder = {"mpeg4v3", {KCMN_MT_MP43, KCMN_MT_DIV3}, false, create};

}  // namespace host
