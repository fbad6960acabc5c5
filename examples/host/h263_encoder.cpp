/*
 * Adapts the k263e library to the host's encoder interface. create() turns the host's options into
 * library parameters, and the adapter it returns owns both the handle and an output buffer.
 * encode() uses that buffer again for each picture, so a frame has to be used before the next
 * call.
 */
#include "host/dct_encoder.h"
#include "vazurizor/h263.h"

namespace host {
namespace {

constexpr codec_option mode = {"mode", 0, "0: baseline; 3: deblocking filter and four vectors"};
constexpr codec_option gob_rows = {"gob-rows", 0, "macroblock rows between GOB headers"};
constexpr codec_option slice_bytes = {"slice-bytes", 0, "in mode 3, the size at which a slice ends"};
constexpr codec_option own_options[] = {mode, gob_rows, slice_bytes, frame_skipping};

class h263 final : public encoder {
 public:
  h263(k263e_ctx* handle, const encoder_options& options) : handle_(handle), output_(output_buffer(options)) {}

  int32_t encode(const kcmn_picture& input, coded_frame& frame) override {
    kcmn_enc_output output = output_of(output_);
    kcmn_enc_stat stat = {};
    const int32_t status = k263e_encode(handle_.get(), &input, nullptr, &output, &stat);
    // The frame is set on failure too, so the caller must look at the status first. The zeroed
    // `stat` makes it empty if the library fills nothing in.
    frame = {{output.data, stat.bytes}, stat.recon};
    return status;
  }

 private:
  unique_handle<k263e_ctx, k263e_delete> handle_;
  std::vector<uint8_t> output_;
};

std::unique_ptr<encoder> create(const encoder_options& options, int32_t& status) {
  k263_init();
  // The shared fields come first; the assignments below add those that belong to this codec.
  auto param = common_param<k263e_param>(options);
  param.mode = options[mode];
  param.gob_interval = options[gob_rows];
  param.slice_bytes = options[slice_bytes];
  k263e_ctx* const handle = k263e_create(&param, &status);
  return handle ? std::make_unique<h263>(handle, options) : nullptr;
}

}  // namespace

extern const encoder_kind h263_encoder = {"h263", KCMN_FOURCC('H', '2', '6', '3'), own_options, create};

}  // namespace host
