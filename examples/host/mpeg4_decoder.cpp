/*
 * Adapts the kmp4vd library to the host's decoder interface, for VOPs whose video packets may
 * arrive as separate units. vop_open_ carries the state from one feed() call to the next: it is
 * set while a VOP may still be continued. The result of such a VOP comes from the following feed()
 * or from drain(), so a stream has to end with drain().
 */
#include <utility>

#include "host/decoder.h"
#include "vazurizor/mpeg4.h"

namespace host {
namespace {

bool begins_with_vop(bytes unit) {
  return unit.size() >= 4 && unit[0] == 0 && unit[1] == 0 && unit[2] == 1 && unit[3] == KMP4VD_UNIT_VOP;
}

class mpeg4 final : public decoder {
 public:
  explicit mpeg4(kmp4vd_ctx* handle) : handle_(handle) {}

  // A VOP that stays open is answered like a damaged one. It is a failure only if no video packet follows, so the
  // verdict comes one unit late.
  int32_t feed(bytes unit, const picture_sink& sink) override {
    // A third byte above 1 tells a packet from a start code, 00 00 01. This reads vop_open_ before
    // the next line clears it.
    const bool is_packet = vop_open_ && unit.size() >= 3 && unit[0] == 0 && unit[1] == 0 && unit[2] > 1;
    // Settles the previous VOP: it was open and this unit does not continue it, so it counts as
    // damaged.
    const int32_t verdict = std::exchange(vop_open_, false) && !is_packet ? KCMN_ERR_BITSTREAM : KCMN_OK;

    for (kcmn_dec_stat stat; !unit.empty(); unit = unit.subspan(stat.bytes_consumed)) {
      const int32_t status = decode_once(*this, input_of(unit), stat, sink);
      if (status >= 0) continue;
      // Only a bitstream error in a VOP or its packet leaves the VOP open. Other failures are
      // returned at once, and either way the rest of the unit is skipped.
      vop_open_ = status == KCMN_ERR_BITSTREAM && (is_packet || begins_with_vop(unit));
      return vop_open_ ? verdict : status;
    }
    return verdict;
  }

  int32_t drain(const picture_sink& sink) override {
    kcmn_dec_stat stat;
    const int32_t status = decode_once(*this, {nullptr, 0, KMP4VD_DRAIN, 0}, stat, sink);
    // No packet can follow any more, so an open VOP is a failure whatever the library answered.
    return std::exchange(vop_open_, false) ? KCMN_ERR_BITSTREAM : status;
  }

  int32_t configure(int32_t value) override {
    int32_t size = sizeof value;
    return kmp4vd_config(handle_.get(), KMP4VD_SET_MIXED_SHORT_HEADERS, &value, &size);
  }
  int32_t configuration(uint32_t& value) override {
    int32_t size = sizeof value;
    return kmp4vd_config(handle_.get(), KMP4VD_GET_MIXED_SHORT_HEADERS, &value, &size);
  }

  int32_t decode(const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) override {
    return kmp4vd_decode(handle_.get(), input, picture, stat);
  }
  void platform_init() override { kmp4vd_platform_init(handle_.get(), nullptr); }
  void platform_deinit() override { kmp4vd_platform_deinit(handle_.get()); }

 private:
  unique_handle<kmp4vd_ctx, kmp4vd_delete> handle_;
  bool vop_open_ = false;
};

std::unique_ptr<decoder> create(const decoder_options& options, int32_t& status) {
  kmp4v_init();
  const kmp4vd_create_params params = {options.conceal, 0};
  kmp4vd_ctx* const handle = kmp4vd_create(&params, &status);
  return handle ? std::make_unique<mpeg4>(handle) : nullptr;
}

}  // namespace

extern const decoder_kind mpeg4_decoder = {"mpeg4", {KCMN_MT_MPEG4}, false, create};

}  // namespace host
