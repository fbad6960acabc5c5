// vzr: the smallest host that runs every codec of the library.
#include <algorithm>
#include <cstdio>

#include "host/encoder.h"
#include "host/file.h"
#include "vzr/commands.h"

namespace {

// The limits named here are set elsewhere and have to be changed together with this text: the
// thread counts in decode's take_settings, and the highest frame rate in encode_command.
constexpr char help[] = R"(usage: vzr decode FILE [options]
       vzr encode IN.y4m -o OUT --codec h264|h263|mpeg4 (--qp Q | --bitrate KBIT) [options]

A file named - is standard input or output; only one output may be standard output. Nothing else goes there:
the messages of vzr and of the library go to standard error.

decode reads an H.264 Annex B stream or an IVF file.
  -o OUT.y4m         write the pictures. A Y4M file holds one size, so each change of size starts a new file,
                     OUT-2.y4m, OUT-3.y4m..., and says so. Standard output, or any OUT that is not a regular
                     file, takes the pictures of the first size only: vzr says so and exits with 1.
  --md5 OUT.txt      write a line "WxH md5" for each picture
  --threads 1|3|4    for H.264, WMV7, WMV8 and VC-1
  --config N         set the decoder's configuration id 100
  --repeat N         decode the file N times, each with a new handle

encode reads a Y4M file of 8-bit 4:2:0 pictures, with a frame rate F N:D of at most 1000000 pictures a second,
and writes Annex B for H.264 and IVF for the others.
  --qp Q             fixed quantiser
  --bitrate KBIT     rate control, in kbit/s
  --period N         pictures from one intra picture to the next (default: only the first is intra)
  --recon R.y4m      write the reconstruction, and measure its PSNR
)";

// Kept apart from `help` so that print_help can put the options of each codec between the two.
constexpr char statuses[] = R"(
The exit status is 0, 1 for a damaged or unsupported stream or for pictures left unwritten, or 2 for bad usage
or a file error (a Y4M file without pictures, or with a frame rate out of range, is one).
)";

void print_help() {
  std::fputs(help, stdout);
  // These are the option tables from which the encode command takes its options, so an option
  // added to a codec's table appears here without further work.
  for (const host::encoder_kind* kind : host::encoder_kinds()) {
    std::printf("with --codec %s:\n", std::string(kind->name).c_str());
    for (const host::codec_option& option : kind->options) {
      // The names are copied into strings because %s needs a terminating zero. "%-16s" pads the
      // name and its " N" to 16 characters, which lines up the descriptions.
      std::printf("  --%-16s %s (default %d)\n", (std::string(option.name) + " N").c_str(),
                  std::string(option.help).c_str(), option.default_value);
    }
  }
  std::fputs(statuses, stdout);
}

exit_code run(std::span<char* const> words) {
  // Help is looked for among all the words, so it wins over a command and over mistakes in the
  // other options. It must come before standard output is reserved, because the help text itself
  // goes there.
  if (std::ranges::any_of(words, [](std::string_view word) { return word == "--help" || word == "-h"; })) {
    print_help();
    return exit_success;
  }
  // Standard output carries only the files that vzr writes there.
  host::reserve_standard_output();
  // front() may not be called on an empty span, so a call without words becomes an empty command
  // and gets its own message below.
  const std::string_view command = words.empty() ? "" : words.front();
  // subspan(1) drops the command's name; otherwise it would be taken as the input file.
  if (command == "decode") return decode_command(arguments(words.subspan(1)));
  if (command == "encode") return encode_command(arguments(words.subspan(1)));
  throw usage_error(command.empty() ? "say decode or encode"
                                    : "unknown command " + std::string(command) + ": say decode or encode");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run({argv + 1, argv + argc});
  } catch (const usage_error& error) {
    std::fprintf(stderr, "vzr: %s; see vzr --help\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vzr: %s\n", error.what());
  }
  // Reached only after an exception, so usage errors and file errors share the exit status 2.
  return exit_bad_usage;
}
