// The H.263 and the MPEG-4 Part 2 encoder behind one face, which keeps what they write and can decode it again.
#pragma once

#include "host/md5.h"
#include "support/footage.h"
#include "support/round_trip.h"
#include "vazurizor/h263.h"
#include "vazurizor/mpeg4.h"

namespace vzr::test {

struct h263_api {
  static constexpr std::string_view name = "h263";
  using ctx = k263e_ctx;
  using param = k263e_param;
  using ctrl = k263e_ctrl;
  using stat = kcmn_enc_stat;
  static constexpr auto init = k263_init;
  static constexpr auto create = k263e_create;
  static constexpr auto get_inbuf = k263e_get_inbuf;
  static constexpr auto encode = k263e_encode;
  static constexpr auto platform_init = k263e_platform_init;
  static constexpr auto platform_deinit = k263e_platform_deinit;
  static constexpr auto destroy = k263e_delete;

  static const kcmn_enc_stat& common(const stat& whole) { return whole; }
  static std::vector<uint8_t> headers(ctx* /*encoder*/) { return {}; }
};

struct mpeg4_api {
  static constexpr std::string_view name = "mpeg4";
  using ctx = kmp4ve_ctx;
  using param = kmp4ve_param;
  using ctrl = kmp4ve_ctrl;
  using stat = kmp4ve_stat;
  static constexpr auto init = kmp4v_init;
  static constexpr auto create = kmp4ve_create;
  static constexpr auto get_inbuf = kmp4ve_get_inbuf;
  static constexpr auto encode = kmp4ve_encode;
  static constexpr auto platform_init = kmp4ve_platform_init;
  static constexpr auto platform_deinit = kmp4ve_platform_deinit;
  static constexpr auto destroy = kmp4ve_delete;

  static const kcmn_enc_stat& common(const stat& whole) { return whole.common; }
  static std::vector<uint8_t> headers(ctx* encoder) {
    uint8_t bytes[64];
    kcmn_enc_output output = {bytes, 0, sizeof bytes, 0, 0};
    stat written = {};
    kmp4ve_encode_header(encoder, &output, &written);
    return {bytes, bytes + written.common.bytes};
  }
};

// A fixed quantiser, and one intra picture.
template <class Api>
typename Api::param plain_param(int width, int height, int qp) {
  typename Api::param param = {};
  param.width = width;
  param.height = height;
  param.qp = qp;
  param.frame_rate = 30;
  param.intra_period = INT32_MAX;
  return param;
}

// The settings under which tests pin coded bytes: an intra picture every twelve, and frames left out as the rate asks.
template <class Api>
typename Api::param pinned_param(typename Api::param param, int bit_rate) {
  param.bit_rate = bit_rate;
  param.intra_period = 12;
  param.frame_skipping = 1;
  return param;
}

template <class Api>
class driven_encoder {
 public:
  int32_t created = KCMN_OK;
  typename Api::stat stat = {};              // of the last call
  std::vector<std::vector<uint8_t>> frames;  // of each call that succeeded

  explicit driven_encoder(typename Api::param param) : param_(param) {
    Api::init();
    handle_.reset(Api::create(&param, &created));
  }

  typename Api::ctx* handle() const { return handle_.get(); }
  const kcmn_enc_stat& last() const { return Api::common(stat); }

  int coded_width() const { return (param_.width + 15) / 16 * 16; }
  int coded_height() const { return (param_.height + 15) / 16 * 16; }
  int ample_room() const { return 6 * coded_width() * coded_height(); }

  // The output is a heap block of exactly `capacity` bytes, so that a sanitizer sees any write beyond it.
  int32_t encode(const kcmn_picture& picture, const typename Api::ctrl& control, int capacity) {
    const auto room = std::make_unique_for_overwrite<uint8_t[]>(std::max(capacity, 0));
    kcmn_enc_output output = {room.get(), 0, capacity, 0, 0};
    const int32_t status = Api::encode(handle(), &picture, &control, &output, &stat);
    if (status < 0) return status;

    frames.emplace_back(room.get(), room.get() + last().bytes);
    if (last().bytes != 0) recon_.push_back(visible_checksum(last().recon));
    return status;
  }

  int32_t encode(const kcmn_picture& picture, const typename Api::ctrl& control = {}) {
    return encode(picture, control, ample_room());
  }

  // The next picture of the made footage.
  host::packed_picture next_picture() const {
    return footage(coded_width(), coded_height(), static_cast<int>(frames.size()));
  }
  int32_t encode_next(const typename Api::ctrl& control = {}) { return encode(next_picture().view(), control); }

  // The next `count` pictures of the made footage, up to the first failure, whose status it returns.
  int32_t encode_footage(int count) {
    for (int frame = 0; frame < count; ++frame) {
      const int32_t status = encode_next();
      if (status != KCMN_OK) return status;
    }
    return KCMN_OK;
  }

  // Repeats do not count: a decoder that holds pictures back shows one more often around a frame that was left out.
  bool decodes_to_reconstruction() const {
    std::vector<std::vector<uint8_t>> units = frames;
    units.insert(units.begin(), Api::headers(handle()));
    std::erase_if(units, [](const auto& unit) { return unit.empty(); });
    decode_result decoded = decode_frames(Api::name, units);
    return decoded.failures.empty() && without_repeats(decoded.pictures) == without_repeats(recon_);
  }

  // FNV-1a of all coded bytes.
  uint64_t digest() const {
    uint64_t hash = 0xCBF29CE484222325;
    for (const std::vector<uint8_t>& frame : frames) {
      for (const uint8_t byte : frame) hash = (hash ^ byte) * 0x100000001B3;
    }
    return hash;
  }

 private:
  std::string visible_checksum(kcmn_picture picture) const {
    for (int c = 0; c < 3; ++c) {
      picture.width[c] = param_.width >> (c != 0);
      picture.height[c] = param_.height >> (c != 0);
    }
    return host::checksum_line(picture);
  }

  static checksums without_repeats(checksums pictures) {
    pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
    return pictures;
  }

  typename Api::param param_;
  host::unique_handle<typename Api::ctx, Api::destroy> handle_;
  checksums recon_;
};

}  // namespace vzr::test
