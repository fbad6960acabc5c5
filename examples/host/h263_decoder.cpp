/*
 * Adapts the k263d library to the host's decoder interface and offers it for two media types.
 * feed() walks through a unit by the number of bytes consumed and passes this object to
 * decode_once() for each step. The adapter owns the library handle, which create() makes after
 * initialising the library.
 */
#include "host/decoder.h"
#include "vazurizor/h263.h"

namespace host {
namespace {

class h263 final : public decoder {
 public:
  explicit h263(k263d_ctx* handle) : handle_(handle) {}

  // A unit of the container may hold several slices, and the library takes one at a time.
  int32_t feed(bytes unit, const picture_sink& sink) override {
    // A rest of fewer than four bytes is dropped without an error, so an empty unit gives KCMN_OK.
    constexpr size_t smallest_unit = 4;
    for (kcmn_dec_stat stat; unit.size() >= smallest_unit; unit = unit.subspan(stat.bytes_consumed)) {
      // The first failure ends the unit: what follows it is not tried.
      if (const int32_t status = decode_once(*this, input_of(unit), stat, sink); status < 0) return status;
    }
    return KCMN_OK;
  }

  int32_t decode(const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) override {
    return k263d_decode(handle_.get(), input, picture, stat);
  }
  void platform_init() override { k263d_platform_init(handle_.get(), nullptr); }
  void platform_deinit() override { k263d_platform_deinit(handle_.get()); }

 private:
  unique_handle<k263d_ctx, k263d_delete> handle_;
};

std::unique_ptr<decoder> create(const decoder_options& options, int32_t& status) {
  k263_init();
  const k263d_create_params params = {options.conceal, 0};
  k263d_ctx* const handle = k263d_create(&params, &status);
  return handle ? std::make_unique<h263>(handle) : nullptr;
}

}  // namespace

extern const decoder_kind h263_decoder = {"h263", {KCMN_MT_H263, KCMN_MT_FLV1}, false, create};

}  // namespace host
