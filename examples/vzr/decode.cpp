/*
 * Runs the decode command. The options are checked first, then the whole file is read and parsed,
 * and its FourCC picks the decoder. Each repeat creates a decoder, feeds it the units in order and
 * drains it, while one shared sink writes, checksums and counts the pictures. A failed unit is
 * logged and decoding goes on, so the exit code comes from the report at the end.
 */
#include <climits>
#include <filesystem>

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
  // The range given to take_number lets 2 through, so it is refused separately.
  if (chosen.threads == 2) throw usage_error("--threads is 1, 3 or 4");
  if (chosen.pictures_path && chosen.checksums_path && host::is_standard_output(*chosen.pictures_path) &&
      host::is_standard_output(*chosen.checksums_path)) {
    throw usage_error("-o and --md5 cannot both write to standard output");
  }
  args.expect_no_more();
  return chosen;
}

// A Y4M file holds pictures of one size, so each change of size begins a new file: OUT.y4m, then OUT-2.y4m,
// OUT-3.y4m... Standard output, or any output that is not a regular file, can take the first size only.
class picture_files {
 public:
  picture_files(std::string path, uint32_t rate_numerator, uint32_t rate_denominator)
      : path_(std::move(path)),
        rate_numerator_(rate_numerator),
        rate_denominator_(rate_denominator),
        file_(std::in_place, path_, rate_numerator, rate_denominator) {}

  void write(const kcmn_picture& picture, report& log) {
    // Without a file, an earlier change of size has already been reported as a failure, and the
    // remaining pictures are dropped silently.
    if (!file_ || file_->write(picture)) return;
    // log.pictures() does not include this picture yet, because the sink counts a picture only
    // after writing it; the message depends on that order.
    const std::string change = "the pictures change size to " + std::to_string(picture.width[0]) + 'x' +
                               std::to_string(picture.height[0]) + " after " + std::to_string(log.pictures()) +
                               " pictures";
    file_->finish();
    if (!file_->output().regular()) {
      // Logged as a failure and not as a note, so that the exit status becomes 1.
      log.failure(change + ", and " + file_->output().name() + " takes one size: the rest are not written");
      file_.reset();
      return;
    }
    std::filesystem::path next = path_;
    // The name is built from the first path and not from the latest one, so OUT.y4m is followed by
    // OUT-2.y4m and OUT-3.y4m, not by OUT-2-3.y4m. A size that comes back gets a new file too.
    next.replace_filename(next.stem().string() + '-' + std::to_string(++files_) + next.extension().string());
    file_.emplace(next.string(), rate_numerator_, rate_denominator_);
    log.note(change + ": writing them to " + next.string());
    file_->write(picture);
  }

  void finish() {
    if (file_) file_->finish();
  }

 private:
  std::string path_;
  uint32_t rate_numerator_, rate_denominator_;
  int files_ = 1;
  std::optional<host::y4m_writer> file_;
};

// The life of one handle.
void decode_stream(const host::decoder_kind& kind, const host::coded_stream& stream, const settings& chosen,
                   const host::picture_sink& sink, report& log) {
  int32_t status = KCMN_OK;
  const auto decoder = kind.create({.width = stream.width, .height = stream.height, .threads = chosen.threads}, status);
  if (!decoder) return log.failure("creating the decoder", status);
  // A refused --config is a mistake in the command and not in the stream, so it is thrown: the run
  // ends here with main's exit status for bad usage.
  if (chosen.config && decoder->configure(*chosen.config) < 0) throw usage_error("the decoder refuses this --config");

  for (size_t i = 0; i < stream.units.size(); ++i) {
    status = decoder->feed(stream.units[i], sink);
    if (status < 0) log.failure("unit " + std::to_string(i), status);
  }
  // Asks for what the decoder still holds back, even when units have failed before.
  status = decoder->drain(sink);
  if (status < 0) log.failure("end of the stream", status);
}

}  // namespace

exit_code decode_command(arguments args) {
  const settings chosen = take_settings(args);
  const std::vector<uint8_t> content = host::read_file(args.file());
  const std::string name = args.file() == "-" ? "standard input" : args.file();

  report log;
  const std::optional<host::coded_stream> stream = host::parse_container(content);
  const host::decoder_kind* const kind = stream ? host::find_decoder(kcmn_fcc2mt(stream->fourcc)) : nullptr;
  // `kind` is null both for an unknown container and for a FourCC without a decoder; `stream`
  // tells the two apart in the message.
  if (!kind) {
    log.failure(name + (stream ? ": no decoder for this FourCC" : ": neither H.264 Annex B nor IVF"));
    return exit_bad_stream;
  }

  // The outputs are made only once a decoder is known, so an input that is turned down above
  // creates none.
  std::optional<picture_files> pictures;
  std::optional<host::file> checksums;
  if (chosen.pictures_path) pictures.emplace(*chosen.pictures_path, stream->rate_numerator, stream->rate_denominator);
  if (chosen.checksums_path) checksums.emplace(*chosen.checksums_path, host::file::mode::write);
  const host::picture_sink sink = [&](const kcmn_picture& picture) {
    if (pictures) pictures->write(picture, log);
    if (checksums) checksums->write(host::checksum_line(picture) + '\n');
    log.count(picture);
  };

  // All repeats share the outputs and the report: with --repeat 3, a stream of 10 good pictures
  // gives 30 checksum lines and a count of 30.
  for (int i = 0; i < chosen.repeat; ++i) decode_stream(*kind, *stream, chosen, sink, log);
  // Reported once, after the repeats, because it concerns the file and not a single pass.
  if (stream->truncated) log.failure(name + " ends inside a frame");
  if (pictures) pictures->finish();
  if (checksums) checksums->flush();
  return log.finish();
}
