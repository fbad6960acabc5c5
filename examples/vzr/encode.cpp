/*
 * Runs the encode command. The options, the Y4M header and the first picture are checked, and the
 * encoder is created, before an output is opened. The loop then encodes one picture at a time,
 * writes the coded data to the container and, on request, writes the reconstruction and measures
 * it against the source. The closing line gives averages over the pictures that were encoded.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "host/container.h"
#include "host/encoder.h"
#include "host/y4m.h"
#include "vzr/commands.h"

namespace {

struct settings {
  const host::encoder_kind* kind = nullptr;
  std::string output_path;
  std::optional<std::string> recon_path;
  host::encoder_options options;
};

settings take_settings(arguments& args) {
  settings chosen;
  // The codec has to be settled first, because its own table decides which further options are
  // taken below. An option outside that table stays in `args` and is refused by expect_no_more.
  chosen.kind = host::find_encoder(args.take_text("--codec").value_or(""));
  if (!chosen.kind) throw usage_error("--codec is h264, h263 or mpeg4");
  chosen.output_path = args.take_text("-o").value_or("");
  if (chosen.output_path.empty()) throw usage_error("-o names the output file");
  chosen.recon_path = args.take_text("--recon");
  if (chosen.recon_path && host::is_standard_output(chosen.output_path) &&
      host::is_standard_output(*chosen.recon_path)) {
    throw usage_error("-o and --recon cannot both write to standard output");
  }

  const std::optional<int> qp = args.take_number("--qp", 0, 51);
  // The upper limit is 2147483, so that the rate still fits an int when it is turned into bit/s.
  const std::optional<int> bitrate = args.take_number("--bitrate", 1, INT_MAX / 1000);
  if (!qp && !bitrate) throw usage_error("give --qp or --bitrate");
  chosen.options.qp = qp.value_or(0);
  // The option itself starts at 1, so 0 here can only mean that no bit rate was given.
  chosen.options.bitrate_kbit = bitrate.value_or(0);
  chosen.options.period = args.take_number("--period", 0, INT_MAX).value_or(0);
  for (const host::codec_option& option : chosen.kind->options) {
    const std::string name(option.name);
    // Only options that were given are stored; the others stay absent from codec_values.
    if (const auto value = args.take_number("--" + name, 0, INT_MAX)) chosen.options.codec_values[name] = *value;
  }
  args.expect_no_more();
  return chosen;
}

// ", VALUE UNIT" for the closing line.
std::string detail(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, ", %.2f %s", value, unit);
  return text;
}

}  // namespace

exit_code encode_command(arguments args) {
  // The encoders take a whole number of pictures a second, and no more than this.
  constexpr int highest_frame_rate = 1'000'000;
  settings chosen = take_settings(args);
  host::y4m_reader input(args.file());
  const host::y4m_format format = input.format();
  const double frame_rate = static_cast<double>(format.rate_numerator) / format.rate_denominator;
  // This limit also guarantees that the rounded rate below fits an int.
  if (frame_rate > highest_frame_rate) {
    input.fail("bad frame rate: more than " + std::to_string(highest_frame_rate) + " pictures a second");
  }
  // The first picture is read before any output is made, so that a file without one leaves none.
  host::packed_picture picture(format.width, format.height);
  if (!input.read(picture)) input.fail("no picture to encode");
  chosen.options.width = format.width;
  chosen.options.height = format.height;
  // 30000:1001 is 29.97 and becomes 30; a rate below one picture a second, such as 1:2, becomes 1.
  chosen.options.frame_rate = static_cast<int>(std::lround(std::max(frame_rate, 1.0)));

  report log;
  int32_t status = KCMN_OK;
  const auto encoder = chosen.kind->create(chosen.options, status);
  if (!encoder) {
    log.failure("the encoder refuses this picture size or these settings", status);
    return exit_bad_usage;
  }
  // Opened after the encoder has accepted the settings, so a refusal leaves no output file. The
  // container gets the rounded rate, while the reconstruction keeps the exact fraction of the
  // input.
  host::container_writer output(chosen.output_path, chosen.kind->fourcc, format.width, format.height,
                                chosen.options.frame_rate);
  std::optional<host::y4m_writer> recon;
  if (chosen.recon_path) recon.emplace(*chosen.recon_path, format.rate_numerator, format.rate_denominator);

  double coded_bytes = 0, psnr_sum = 0;
  // The first pass uses the picture that was read above; `index == 0` keeps read from being called
  // and replacing it.
  for (long index = 0; index == 0 || input.read(picture); ++index) {
    host::coded_frame frame = {};
    status = encoder->encode(picture.view(), frame);
    if (status < 0) {
      log.failure("picture " + std::to_string(index), status);
      // A picture that fails is neither written nor counted, and the loop goes on to read the next
      // one.
      continue;
    }
    output.write(frame.data);
    coded_bytes += static_cast<double>(frame.data.size());
    if (recon) {
      recon->write(frame.recon);
      psnr_sum += host::luma_psnr(picture.view(), frame.recon);
    }
    log.count(picture.view());
  }
  output.finish();
  if (recon) recon->finish();

  // At least 1, so that the averages do not divide by zero when no picture could be encoded.
  const double pictures = static_cast<double>(std::max(log.pictures(), 1L));
  // Total kbit divided by the duration, which is pictures / frame_rate. 1250000 bytes are 10000
  // kbit; for 300 pictures at 30 a second, or 10 seconds, that gives 1000 kbit/s. The exact rate
  // is used here, not the rounded one.
  return log.finish(detail(coded_bytes * 8 / 1000 * frame_rate / pictures, "kbit/s") +
                    (recon ? detail(psnr_sum / pictures, "dB luma PSNR") : ""));
}
