#include <climits>

#include "host/container.h"
#include "host/md5.h"
#include "host/y4m.h"
#include "vzr/commands.h"

namespace {

struct settings {
  std::optional<std::string> pictures_path, checksums_path;
  int threads;
  std::optional<int> config;
  int repeat;
};

settings take_settings(arguments& args) {
  settings chosen = {
      .pictures_path = args.take_text("-o"),
      .checksums_path = args.take_text("--md5"),
      .threads = args.take_number("--threads", 1, 4).value_or(1),
      .config = args.take_number("--config", INT_MIN, INT_MAX),
      .repeat = args.take_number("--repeat", 1, INT_MAX).value_or(1),
  };
  if (chosen.threads == 2) throw usage_error("--threads is 1, 3 or 4");
  args.expect_no_more();
  return chosen;
}

// The life of one handle.
void decode_stream(const host::decoder_kind& kind, const host::coded_stream& stream, const settings& chosen,
                   const host::picture_sink& sink, report& log) {
  int32_t status = KCMN_OK;
  const auto decoder = kind.create({.width = stream.width, .height = stream.height, .threads = chosen.threads}, status);
  if (!decoder) return log.failure("creating the decoder", status);
  if (chosen.config && decoder->configure(*chosen.config) < 0) throw usage_error("the decoder refuses this --config");

  for (size_t i = 0; i < stream.units.size(); ++i) {
    status = decoder->feed(stream.units[i], sink);
    if (status < 0) log.failure("unit " + std::to_string(i), status);
  }
  status = decoder->drain(sink);
  if (status < 0) log.failure("end of the stream", status);
}

}  // namespace

exit_code decode_command(arguments args) {
  const settings chosen = take_settings(args);
  const std::vector<uint8_t> content = host::read_file(args.file());

  report log;
  const std::optional<host::coded_stream> stream = host::parse_container(content);
  const host::decoder_kind* const kind = stream ? host::find_decoder(kcmn_fcc2mt(stream->fourcc)) : nullptr;
  if (!kind) {
    log.failure(args.file() + (stream ? ": no decoder for this FourCC" : ": neither H.264 Annex B nor IVF"));
    return exit_bad_stream;
  }

  std::optional<host::y4m_writer> pictures;
  std::optional<host::file> checksums;
  if (chosen.pictures_path) pictures.emplace(*chosen.pictures_path, stream->rate_numerator, stream->rate_denominator);
  if (chosen.checksums_path) checksums.emplace(*chosen.checksums_path, host::file::mode::write);
  const host::picture_sink sink = [&](const kcmn_picture& picture) {
    if (pictures) pictures->write(picture);
    if (checksums) checksums->write(host::checksum_line(picture) + '\n');
    log.count(picture);
  };

  for (int i = 0; i < chosen.repeat; ++i) decode_stream(*kind, *stream, chosen, sink, log);
  if (stream->truncated) log.failure(args.file() + " ends inside a frame");
  if (pictures) pictures->finish();
  if (checksums) checksums->flush();
  return log.finish();
}
