/*
 * Adapts the kvp8d library to the host's decoder interface. A unit goes through decode_once() in
 * one call, and its status is returned as it is. configure() and configuration() set and get the
 * same library setting, the CPU source.
 */
#include "host/decoder.h"
#include "vazurizor/vp8.h"

namespace host {
namespace {

class vp8_adapter final : public decoder {
 public:
  explicit vp8_adapter(kvp8d_ctx* handle) : handle_(handle) {}

  int32_t feed(bytes unit, const picture_sink& sink) override {
    kcmn_dec_stat stat;
    return decode_once(*this, input_of(unit), stat, sink);
  }

  int32_t configure(int32_t value) override {
    // The library takes the address of the value and of its size in bytes, so the signed argument
    // is copied into an unsigned variable of the size announced.
    uint32_t cpu_source = value;
    const uint32_t size = sizeof cpu_source;
    return kvp8d_config(handle_.get(), KVP8D_CONFIG_SET_CPU_SOURCE, &cpu_source, &size);
  }
  int32_t configuration(uint32_t& value) override {
    const uint32_t size = sizeof value;
    return kvp8d_config(handle_.get(), KVP8D_CONFIG_GET_CPU_SOURCE, &value, &size);
  }

  int32_t decode(const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) override {
    return kvp8d_decode(handle_.get(), input, picture, stat);
  }
  void platform_init() override { kvp8d_platform_init(handle_.get(), nullptr); }
  void platform_deinit() override { kvp8d_platform_deinit(handle_.get()); }

 private:
  unique_handle<kvp8d_ctx, kvp8d_delete> handle_;
};

// The options have no influence: the parameters are all zero.
std::unique_ptr<decoder> create(const decoder_options& /*options*/, int32_t& status) {
  kvp8_init();
  const kvp8d_create_params params = {};
  kvp8d_ctx* const handle = kvp8d_create(&params, &status);
  return handle ? std::make_unique<vp8_adapter>(handle) : nullptr;
}

}  // namespace

// The stream decides the number of threads.
extern const decoder_kind vp8_decoder = {"vp8", {KCMN_MT_VP8}, false, create};

}  // namespace host
