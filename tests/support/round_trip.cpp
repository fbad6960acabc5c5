/*
 * Runs made footage through an encoder and coded frames through a decoder, keeping checksums so
 * that a test can compare the encoder's reconstruction with the decoder's pictures. A failed
 * picture is noted and encoding goes on.
 */
#include "support/round_trip.h"

#include "host/md5.h"
#include "support/footage.h"

namespace vzr::test {

encode_result encode_footage(const host::encoder_kind& kind, const host::encoder_options& options, int count) {
  encode_result result;
  int32_t status = KCMN_OK;
  const auto encoder = kind.create(options, status);
  if (!encoder) result.failures.push_back(status);
  for (int i = 0; encoder && i < count; ++i) {
    host::packed_picture picture = footage(options.width, options.height, i);
    host::coded_frame frame = {};
    if (status = encoder->encode(picture.view(), frame); status < 0) {
      result.failures.push_back(status);
      continue;
    }
    // The divisor is the full count: a dropped picture still adds its PSNR, while a failed one
    // adds nothing and pulls the mean down.
    result.mean_psnr += host::luma_psnr(picture.view(), frame.recon) / count;
    if (frame.data.empty()) continue;
    result.frames.emplace_back(frame.data.begin(), frame.data.end());
    result.recon.push_back(host::checksum_line(frame.recon));
    result.bytes += frame.data.size();
  }
  return result;
}

decode_result decode_frames(std::string_view decoder_name, std::span<const std::vector<uint8_t>> frames) {
  decode_result result;
  int32_t status = KCMN_OK;
  const auto decoder = host::find_decoder(decoder_name)->create({}, status);
  if (!decoder) return {{}, {status}};
  feed(*decoder, std::vector<host::bytes>(frames.begin(), frames.end()), result);
  drain(*decoder, result);
  return result;
}

}  // namespace vzr::test
