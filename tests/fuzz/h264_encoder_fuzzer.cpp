// The H.264 encoder: the input chooses the parameters, then for each picture its control record, capacity and samples.
#include <cstdlib>
#include <utility>

#include "fuzz/target.h"
#include "h264/encoder/rig.h"

namespace {

using namespace vzr;

// Zeros after its end.
class choices {
 public:
  explicit choices(host::bytes input) : rest_(input) {}

  bool exhausted() const { return rest_.empty(); }

  int byte() {
    if (rest_.empty()) return 0;
    // The exchange moves `rest_` on by one byte and yields the old span, whose first byte is the
    // result.
    return std::exchange(rest_, rest_.subspan(1))[0];
  }

  // Mostly below `usual_limit`; now and then any word.
  i32 word(int usual_limit) {
    // The first byte is scaled, so a limit of 52 gives at most 249 * 52 / 250 = 51. The six values
    // from 250 up take four more bytes as a whole word, which may be negative.
    if (const int first = byte(); first < 250) return first * usual_limit / 250;
    u32 any = 0;
    for (int i = 0; i < 4; ++i) any = any << 8 | byte();
    return static_cast<i32>(any);
  }

 private:
  host::bytes rest_;
};

k264e_param choose_param(choices& next) {
  k264e_param param = test::h264_param(1, 1, next.word(52));
  param.width += next.byte() % 80;
  param.height += next.byte() % 64;
  param.bit_rate = next.byte() & 1 ? next.word(500000) : 0;
  param.frame_rate = next.word(60);
  param.input_buffers = next.word(5);
  param.idr_period = next.word(12);
  param.slice_mode = next.word(3);
  param.slice_size = next.word(100);
  param.min_qp = next.word(30);
  param.max_qp = next.word(52);
  const int flags = next.byte();
  // Off for one flag value in eight, because the decoding check at the end of a run needs Annex B.
  param.annex_b = (flags & 7) != 7;
  param.deblocking = flags & 8;
  return param;
}

// Moves the picture, then covers parts of it with patterns.
void repaint(host::packed_picture& picture, int width, choices& next) {
  const std::span<u8> samples = picture.samples();
  const isize size = std::ssize(samples), dx = next.byte() % 64 - 32, dy = next.byte() % 64 - 32;
  // The double remainder brings a negative shift into range: -32 in 1000 samples becomes 968. The
  // span turns as one ring, so nothing is lost at its ends.
  std::rotate(samples.begin(), samples.begin() + ((dy * width + dx) % size + size) % size, samples.end());
  for (int patches = next.byte() % 8; patches > 0; --patches) {
    const isize first = next.byte() * size / 256, side = 4 << next.byte() % 5;
    const int base = next.byte(), slope_x = next.byte(), slope_y = next.byte(), twist = next.byte(), mask = next.byte();
    for (isize y = 0; y < side; ++y) {
      for (isize x = 0; x < side; ++x) {
        const isize value = base + (slope_x * x + slope_y * y + twist * x * x * y) / 4;
        // An odd mask gives hard black and white, an even one clears its bits from a gradient. The
        // remainder wraps patches that run past the last sample.
        samples[(first + y * width + x) % size] = mask & 1 ? (value & mask ? 255 : 0) : value & ~mask;
      }
    }
  }
}

}  // namespace

uint64_t fuzz_one(host::bytes input) {
  constexpr int most_calls = 24;
  choices next(input);
  test::h264_rig rig(choose_param(next));
  // Refused parameters are a valid outcome, and the status serves as the digest.
  if (!rig.handle()) return static_cast<uint64_t>(rig.status);

  uint64_t digest = 0;
  host::packed_picture picture = test::footage(rig.coded_width(), rig.coded_height(), 0);
  for (int call = 0; call < most_calls && !next.exhausted(); ++call) {
    const int changes = next.byte();
    // Takes bytes from the input only if its bit is set, and otherwise gives 0. The braces below
    // evaluate in order, so an input always means the same control record.
    const auto maybe = [&](int bit, int usual_limit) -> u32 { return changes >> bit & 1 ? next.word(usual_limit) : 0; };
    const k264e_ctrl ctrl = {maybe(0, 2), maybe(1, 52), maybe(2, 500000), maybe(3, 60)};
    // The remainder is taken unsigned, so that even a wild word gives a capacity from 0 to 4095.
    const int capacity = static_cast<int>(maybe(4, 1000) % 4096);
    repaint(picture, rig.coded_width(), next);

    for (const u8 byte : rig.encode(picture, ctrl, capacity)) digest = 31 * digest + byte;
    const bool short_of_room = capacity != 0 && rig.status == KCMN_ERR_INTERNAL;
    // A quantiser above 51 must be refused and anything else accepted; an internal error is
    // excused only when a capacity was set.
    if (rig.status != (ctrl.qp > 51 ? KCMN_ERR_PARAM : KCMN_OK) && !short_of_room) std::abort();
  }
  if (rig.param.annex_b && !rig.decodes_to_its_reconstruction()) std::abort();
  return digest;
}
