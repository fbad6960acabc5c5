/*
 * Adapts the k264e library to the host's encoder interface. create() translates the options, and
 * encode() pads the picture if necessary, then collects parameter sets and picture data in one
 * buffer. The parameter sets go in front of the first picture that succeeds. A frame points into
 * the buffer, so it has to be used before the next encode() call.
 */
#include <algorithm>

#include "host/encoder.h"
#include "host/picture.h"
#include "vazurizor/h264.h"

namespace host {
namespace {

constexpr codec_option deblocking = {"deblock", 1, "0: no loop filter"};
constexpr codec_option slice_macroblocks = {"slice-mbs", 0, "macroblocks in a slice"};
constexpr codec_option slice_bytes = {"slice-bytes", 0, "the size at which a slice ends"};
constexpr codec_option min_qp = {"min-qp", 10, "with a bit rate, the finest quantiser"};
constexpr codec_option max_qp = {"max-qp", 51, "with a bit rate, the coarsest quantiser"};
constexpr codec_option own_options[] = {deblocking, slice_macroblocks, slice_bytes, min_qp, max_qp};

class h264 final : public encoder {
 public:
  h264(k264e_ctx* handle, const k264e_param& param) : handle_(handle), pads_(param.input_buffers != 0) {
    // The buffer is sized once, in whole macroblocks: 1920x1080 gives 120 * 68 = 8160 of them and
    // 12533760 bytes.
    constexpr size_t most_per_macroblock = 1536;
    output_.resize(most_per_macroblock * ((param.width + 15) / 16) * ((param.height + 15) / 16));
  }

  int32_t encode(const kcmn_picture& input, coded_frame& frame) override {
    // A copy of the description, not of the samples: it can be pointed at the library's buffer
    // while `input` stays as it is.
    kcmn_picture picture = input;
    if (pads_) {
      k264e_get_inbuf(handle_.get(), 0, &picture);
      copy_padded(input, picture);
    }

    size_t size = 0;
    kcmn_enc_stat stat = {};
    // Runs one library call behind the bytes already written and offers it just the room that is
    // left. `arguments` go between the handle and the output. `stat` is shared, so after the last
    // call it describes the picture, whose recon is used below.
    const auto append = [&](auto write, auto... arguments) {
      kcmn_enc_output output = {output_.data() + size, 0, static_cast<int32_t>(output_.size() - size), 0, 0};
      const int32_t status = write(handle_.get(), arguments..., &output, &stat);
      size += stat.bytes;
      return status;
    };
    if (!started_) {
      append(k264e_encode_sps);
      append(k264e_encode_pps);
    }
    if (const int32_t status = append(k264e_encode, &picture, nullptr); status != KCMN_OK) return status;
    // Set only after a success: if the first picture fails, the next call writes the parameter
    // sets again.
    started_ = true;

    frame = {{output_.data(), size}, stat.recon};
    // The visible size replaces the size of the recon, so that padded columns and rows stay out of
    // whatever reads the frame.
    std::copy_n(input.width, 3, frame.recon.width);
    std::copy_n(input.height, 3, frame.recon.height);
    return KCMN_OK;
  }

 private:
  unique_handle<k264e_ctx, k264e_delete> handle_;
  bool pads_;
  bool started_ = false;
  std::vector<uint8_t> output_;
};

std::unique_ptr<encoder> create(const encoder_options& options, int32_t& status) {
  k264_init();
  k264e_param param = {};
  param.width = options.width;
  param.height = options.height;
  param.qp = options.qp;
  param.bit_rate = 1000 * options.bitrate_kbit;
  param.frame_rate = options.frame_rate;
  param.input_buffers = options.width % 16 != 0 || options.height % 16 != 0;  // the encoder reads whole macroblocks
  // Rate control plans from one IDR picture to the next.
  param.idr_period = options.period == 0 && param.bit_rate ? std::max(options.frame_rate, 2) : options.period;
  param.ref_frames = 1;
  // A size in bytes wins when both slice options are given. slice_size is then in bytes, otherwise
  // in macroblocks, so its choice below must follow the same order.
  param.slice_mode = options[slice_bytes]         ? K264E_SLICES_BY_BYTES
                     : options[slice_macroblocks] ? K264E_SLICES_BY_MACROBLOCKS
                                                  : K264E_ONE_SLICE;
  param.slice_size = options[slice_bytes] ? options[slice_bytes] : options[slice_macroblocks];
  param.min_qp = options[min_qp];
  param.max_qp = options[max_qp];
  param.annex_b = 1;
  param.deblocking = options[deblocking];
  k264e_ctx* const handle = k264e_create(&param, &status);
  return handle ? std::make_unique<h264>(handle, param) : nullptr;
}

}  // namespace

extern const encoder_kind h264_encoder = {"h264", KCMN_FOURCC('H', '2', '6', '4'), own_options, create};

}  // namespace host
