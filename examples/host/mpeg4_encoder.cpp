/*
 * Adapts the kmp4ve library to the host's encoder interface. The constructor writes the stream
 * header to the front of the output buffer, and the first successful encode() returns it together
 * with its VOP; later frames start at the front again. Pictures without whole macroblocks are
 * first copied into a buffer of the library. A frame has to be used before the next encode() call
 * overwrites it.
 */
#include <algorithm>

#include "host/dct_encoder.h"
#include "host/picture.h"
#include "vazurizor/mpeg4.h"

namespace host {
namespace {

constexpr codec_option packet_bytes = {"packet-bytes", 0, "the size at which a video packet ends"};
constexpr codec_option header_extension = {"hec", 0, "1: video packets repeat the VOP header"};
constexpr codec_option partitioning = {"partition", 0, "1: data partitioning"};
constexpr codec_option own_options[] = {packet_bytes, header_extension, partitioning, frame_skipping};

// 1920x1080 fails this test, since 1080 leaves 8 rows over. The constructor and create() both rely
// on it, so that a buffer is fetched just when one was requested.
bool has_whole_macroblocks(const encoder_options& options) {
  return options.width % 16 == 0 && options.height % 16 == 0;
}

class mpeg4 final : public encoder {
 public:
  mpeg4(kmp4ve_ctx* handle, const encoder_options& options) : handle_(handle), output_(output_buffer(options)) {
    // Otherwise the planes stay null, which encode() takes as the sign that no padding is needed.
    if (!has_whole_macroblocks(options)) kmp4ve_get_inbuf(handle, 0, &padded_);
    kcmn_enc_output output = output_of(output_);
    kmp4ve_stat stat = {};
    kmp4ve_encode_header(handle, &output, &stat);
    header_bytes_ = stat.common.bytes;
  }

  int32_t encode(const kcmn_picture& input, coded_frame& frame) override {
    const bool pad = padded_.plane[0] != nullptr;
    if (pad) copy_padded(input, padded_);
    kcmn_enc_output output = output_of(std::span(output_).subspan(header_bytes_));
    kmp4ve_stat stat = {};
    const int32_t status = kmp4ve_encode(handle_.get(), pad ? &padded_ : &input, nullptr, &output, &stat);
    // header_bytes_ is kept on failure, so the header still goes out with the next picture that
    // succeeds.
    if (status < 0) return status;

    frame = {{output_.data(), header_bytes_ + stat.common.bytes}, stat.common.recon};
    // The recon is given the visible size, without the padding.
    std::ranges::copy(input.width, frame.recon.width);
    std::ranges::copy(input.height, frame.recon.height);
    header_bytes_ = 0;
    return status;
  }

 private:
  unique_handle<kmp4ve_ctx, kmp4ve_delete> handle_;
  std::vector<uint8_t> output_;
  size_t header_bytes_ = 0;  // wait in output_ for the first VOP
  kcmn_picture padded_ = {};
};

std::unique_ptr<encoder> create(const encoder_options& options, int32_t& status) {
  kmp4v_init();
  auto param = common_param<kmp4ve_param>(options);
  param.input_buffers = has_whole_macroblocks(options) ? 0 : 1;
  param.packet_bytes = options[packet_bytes];
  param.header_extension = options[header_extension];
  param.data_partitioning = options[partitioning];
  kmp4ve_ctx* const handle = kmp4ve_create(&param, &status);
  return handle ? std::make_unique<mpeg4>(handle, options) : nullptr;
}

}  // namespace

extern const encoder_kind mpeg4_encoder = {"mpeg4", KCMN_FOURCC('M', 'P', '4', 'V'), own_options, create};

}  // namespace host
