// Statuses, records, and the delay of the threaded decoders.
#include <climits>

#include "calls.h"
#include "support/streams.h"

namespace vzr::test {
namespace {

using units = std::span<const host::bytes>;

std::unique_ptr<host::decoder> decoder_for(const test_stream& stream, int threads) {
  decode_result ignored;
  return stream.create_decoder({.threads = threads}, ignored);
}

TEST(wmv_api, create_checks_the_size) {
  const struct {
    const char* name;
    int width, height;
    int32_t status;
  } cases[] = {
      {"mpeg4v3", 0, 16, KCMN_ERR_INVALID},  {"mpeg4v3", 7680, 1, KCMN_OK},
      {"mpeg4v3", 16, 7681, KCMN_ERR_NOMEM}, {"mpeg4v3", INT_MAX, INT_MAX, KCMN_ERR_NOMEM},
      {"wmv7", 16, -1, KCMN_ERR_INVALID},    {"wmv7", 7648, 1, KCMN_OK},
      {"wmv7", 7649, 1, KCMN_ERR_NOMEM},     {"wmv7", 1, 7680, KCMN_OK},
      {"wmv8", 0, 0, KCMN_ERR_INVALID},      {"wmv8", 1, 4080, KCMN_OK},
      {"wmv8", 4081, 1, KCMN_ERR_INVALID},
  };
  for (const auto& [name, width, height, expected] : cases) {
    int32_t status = 1;
    const auto decoder = host::find_decoder(name)->create({.width = width, .height = height}, status);
    EXPECT_EQ(status, expected) << name << ' ' << width << 'x' << height;
    EXPECT_EQ(decoder != nullptr, expected == KCMN_OK);
  }
}

TEST(wmv_api, mpeg4v3_has_one_mode_and_handles_are_not_interchangeable) {
  kmp43_init();
  int32_t status = 0;
  kmp43d_create_params params = {0, 16, 1};
  EXPECT_EQ(kmp43d_create(&params, &status), nullptr);
  EXPECT_EQ(status, KCMN_ERR_UNSUPPORTED);

  params = {16, 16, 0};
  const host::unique_handle<kmp43d_ctx, kmp43d_delete> handle(kmp43d_create(&params, nullptr));
  status = 0;
  EXPECT_EQ(kmp43d_platform_init(handle.get(), &status, 1), KCMN_FAIL);
  EXPECT_EQ(status, KCMN_ERR_UNSUPPORTED);
  EXPECT_EQ(kwmv7d_flush(reinterpret_cast<kwmv7d_ctx*>(handle.get())), KCMN_ERR_PARAM);
  EXPECT_EQ(kwmv8d_decode_last(nullptr, nullptr, nullptr, nullptr), KCMN_ERR_PARAM);
  kwmv8d_delete(reinterpret_cast<kwmv8d_ctx*>(handle.get()));
}

TEST(wmv_api, refused_calls_change_nothing) {
  for (const char* path : {"mpeg4v3/03_inter.ivf", "wmv7/03_inter.ivf", "wmv8/05_transforms.ivf"}) {
    const test_stream stream(path);
    for (const int threads : thread_counts(*stream.kind)) {
      SCOPED_TRACE(std::string(path) + ", " + std::to_string(threads) + " threads");
      const auto decoder = decoder_for(stream, threads);
      const units all = stream.coded.units;
      decode_result result;
      EXPECT_EQ(decode(*decoder, {static_cast<const uint8_t*>(nullptr), 1}).status, KCMN_ERR_PARAM);
      feed(*decoder, all.first(2), result);

      call_result records;
      const kcmn_dec_input input = host::input_of(all[2]);
      EXPECT_EQ(decoder->decode(&input, nullptr, &records.stat), KCMN_ERR_STATE);
      EXPECT_EQ(decoder->decode(&input, &records.picture, nullptr), KCMN_ERR_STATE);
      decoder->platform_deinit();
      EXPECT_EQ(decode(*decoder, all[2]).status, KCMN_ERR_PARAM);
      decoder->platform_init();

      feed(*decoder, all.subspan(2), result);
      drain(*decoder, result);
      EXPECT_EQ(result.pictures, stream.expected);
    }
  }
}

TEST(wmv_api, a_delivering_call_fills_the_records) {
  const struct {
    const char* path;
    uint32_t border, fourth_row_count, word_after_type;
  } cases[] = {{"mpeg4v3/09_odd_size.ivf", 16, unwritten, unwritten},
               {"wmv7/10_odd_size.ivf", 16, 0, 0},
               {"wmv8/12_odd_size.ivf", 32, 0, 0}};
  for (const auto& [path, border, fourth_row_count, word_after_type] : cases) {
    SCOPED_TRACE(path);
    const test_stream stream(path);
    const auto decoder = decoder_for(stream, 1);
    units pictures = stream.coded.units;
    const bool wmv8 = stream.kind->name == "wmv8";
    if (wmv8) {
      const call_result header = decode(*decoder, pictures[0]);
      EXPECT_EQ(std::tuple(header.status, header.stat.picture_out, header.stat.bytes_consumed), std::tuple(0, 0, 4));
      pictures = pictures.subspan(1);
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
      std::vector<uint8_t> padded(pictures[i].begin(), pictures[i].end());
      padded.resize(padded.size() + 9);
      const auto [status, picture, stat] = decode(*decoder, padded);
      EXPECT_EQ(std::tuple(status, stat.picture_out, stat.width, stat.height, stat.counter),
                std::tuple(0, 1, 51, 37, i));
      EXPECT_EQ(stat.bytes_consumed, pictures[i].size());
      EXPECT_EQ(std::tuple(stat.unit, stat.pic_type, stat.aux0),
                std::tuple(padded[0] >> (wmv8 ? 7 : 6), word_after_type, unwritten));
      EXPECT_EQ(std::tuple(picture.width[1], picture.height[2], picture.stride[0], picture.stride[1]),
                std::tuple(25, 18, 64 + 2 * border, 32 + border));
      EXPECT_EQ(std::tuple(picture.alloc_rows[0], picture.alloc_rows[2], picture.alloc_rows[3]),
                std::tuple(48 + 2 * border, 24 + border, fourth_row_count));
      EXPECT_EQ(picture.reserved0[0], wmv8 ? 0 : unwritten_byte);
    }
  }
}

TEST(wmv_api, threaded_wmv7_delivers_a_call_late_and_reports_at_once) {
  const test_stream stream("wmv7/06_mb_tables.ivf");
  const units all = stream.coded.units;
  const auto decoder = decoder_for(stream, 3);
  const auto call = [&](host::bytes unit) {
    const auto [status, picture, stat] = decode(*decoder, unit);
    return std::tuple(status, stat.picture_out, stat.counter, stat.unit, stat.bytes_consumed);
  };
  const uint8_t unknown_type[] = {0x80, 0, 0, 0};
  EXPECT_EQ(call(all[0]), std::tuple(0, 0, 0, KMP43_PICTURE_NONE, all[0].size()));
  EXPECT_EQ(call(unknown_type), std::tuple(KCMN_ERR_INVALID, 0, 0, 0, 0));
  EXPECT_EQ(call(all[1]), std::tuple(0, 1, 0, KMP43_PICTURE_I, all[1].size()));
  EXPECT_EQ(call({}), std::tuple(0, 1, 1, KMP43_PICTURE_P, all[1].size()));
  EXPECT_EQ(call({}), std::tuple(0, 0, 0, 0, 0));
  EXPECT_EQ(call(all[2]), std::tuple(0, 0, 2, KMP43_PICTURE_NONE, all[2].size()));
  decoder->flush(false);
  EXPECT_EQ(call(all[3]), std::tuple(0, 0, 2, KMP43_PICTURE_NONE, all[3].size()));
}

TEST(wmv_api, threaded_wmv8_delivers_and_reports_a_call_late) {
  const test_stream stream("wmv8/02_footage_qcif.ivf");
  const units all = stream.coded.units;
  const auto decoder = decoder_for(stream, 4);
  const auto call = [&](host::bytes unit) {
    const auto [status, picture, stat] = decode(*decoder, unit);
    return std::tuple(status, stat.picture_out, stat.counter, stat.bytes_consumed);
  };
  EXPECT_EQ(call(all[0].first(3)), std::tuple(KCMN_ERR_INVALID, 0, 0, 0));
  EXPECT_EQ(call(all[0]), std::tuple(0, 0, 0, 4));
  EXPECT_EQ(call(all[1]), std::tuple(0, 0, 0, 0));
  EXPECT_EQ(call({}), std::tuple(0, 1, 0, 0));
  EXPECT_EQ(call(all[1].first(1)), std::tuple(KCMN_ERR_PARAM, 0, 0, 0));
  EXPECT_EQ(call(all[2]), std::tuple(KCMN_ERR_INVALID, 0, 0, 0));
  EXPECT_EQ(call(all[1].first(100)), std::tuple(0, 1, 1, 100));

  decode_result drained;
  drain(*decoder, drained);
  drain(*decoder, drained);
  EXPECT_EQ(drained.failures, std::vector<int32_t>{KCMN_ERR_BITSTREAM});
  EXPECT_EQ(drained.pictures, checksums{});
}

TEST(wmv_api, decoding_goes_on_after_a_drain_or_a_flush) {
  for (const char* path : {"wmv7/06_mb_tables.ivf", "wmv7/08_averaged.ivf", "wmv8/12_odd_size.ivf"}) {
    const test_stream stream(path);
    const units all = stream.coded.units;
    for (const int threads : {1, 3, 4}) {
      for (size_t fed = 2; fed < 2 * all.size(); ++fed) {
        const bool flushes = fed > all.size();
        const size_t first = flushes ? fed - all.size() + 1 : fed;
        const auto decoder = decoder_for(stream, threads);
        decode_result result;
        feed(*decoder, all.first(first), result);
        checksums expected = stream.expected;
        if (flushes && threads > 1) expected.erase(expected.begin() + std::ssize(result.pictures));
        flushes ? decoder->flush(false) : drain(*decoder, result);
        feed(*decoder, all.subspan(first), result);
        drain(*decoder, result);
        EXPECT_EQ(result.pictures, expected) << path << ", " << threads << " threads, step " << fed;
      }
    }
  }
}

TEST(wmv_api, wmv8_takes_a_new_sequence_header_after_a_forgetting_flush) {
  const test_stream next("wmv8/05_transforms.ivf");
  for (const char* path : {"wmv8/06_mpel.ivf", "wmv8/10_x8_edge_filter.ivf"}) {
    const test_stream first(path);
    for (const int threads : {1, 3, 4}) {
      for (const size_t fed : {3, 4}) {
        const auto decoder = decoder_for(first, threads);
        decode_result before, after;
        feed(*decoder, units(first.coded.units).first(fed), before);
        decoder->flush(true);
        feed(*decoder, next.coded.units, after);
        drain(*decoder, after);
        EXPECT_EQ(after.pictures, next.expected) << path << ", " << threads << " threads";

        decode(*decoder, next.coded.units[1]);
        EXPECT_EQ(decode(*decoder, next.coded.units[2]).stat.counter, next.expected.size() + (threads == 1));
      }
    }
  }
}

TEST(wmv_api, the_older_two_deliver_a_picture_whose_data_end_early) {
  for (const char* path : {"mpeg4v3/05_escapes.ivf", "wmv7/06_mb_tables.ivf", "wmv7/08_averaged.ivf"}) {
    const test_stream stream(path);
    std::vector<host::bytes> cut;
    for (const host::bytes unit : stream.coded.units) {
      for (size_t size = 5; size < unit.size(); size += 13) cut.push_back(unit.first(size));
    }
    checksums of_one_thread;
    for (const int threads : thread_counts(*stream.kind)) {
      const auto decoder = decoder_for(stream, threads);
      decode_result result;
      feed(*decoder, cut, result);
      drain(*decoder, result);
      EXPECT_EQ(result.pictures.size(), cut.size()) << path;
      if (threads == 1) of_one_thread = result.pictures;
      EXPECT_EQ(result.pictures, of_one_thread) << path << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace vzr::test
