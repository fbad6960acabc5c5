/* Decodes an H.264 Annex B stream and prints the size of each picture, in output order.
 *
 *   cc -std=c99 decode_h264.c $(pkg-config --cflags --libs vazurizor) -o decode_h264 && ./decode_h264 clip.264
 *
 * The decoder takes one NAL unit a call and says how many bytes it used, so a host hands it the rest of the buffer
 * each time. A unit that fails consumes nothing: the host steps to the next start code and goes on. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vazurizor/h264.h>

static void show(const kcmn_picture* picture, unsigned long* count) {
  /* The planes are lent until the next call on the decoder. */
  printf("%ux%u\n", (unsigned)picture->width[0], (unsigned)picture->height[0]);
  ++*count;
}

/* Where the start code after the one at `data` begins, or `size`. */
static long next_start_code(const uint8_t* data, long size) {
  for (long i = 1; i + 2 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  }
  return size;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.264\n", argv[0]);
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (!file) {
    perror(argv[1]);
    return 2;
  }
  fseek(file, 0, SEEK_END);
  const long size = ftell(file);
  rewind(file);
  uint8_t* stream = malloc(size > 0 ? (size_t)size : 1);
  const int read = stream && size > 0 && fread(stream, 1, (size_t)size, file) == (size_t)size;
  fclose(file);
  if (!read || size > INT32_MAX) {
    fprintf(stderr, "%s: cannot read it\n", argv[1]);
    free(stream);
    return 2;
  }

  k264_init();
  k264d_create_params params = {1, 0, K264D_MODE_ONE_THREAD, {0, 0}};
  int32_t status = KCMN_OK;
  k264d_ctx* decoder = k264d_create(&params, &status);
  if (!decoder) {
    fprintf(stderr, "no decoder: status %d\n", (int)status);
    free(stream);
    return 1;
  }

  kcmn_picture picture;
  kcmn_dec_stat stat;
  unsigned long pictures = 0, failures = 0;
  for (long at = 0; at < size;) {
    const kcmn_dec_input input = {stream + at, 0, (int32_t)(size - at), 0};
    memset(&stat, 0, sizeof stat);
    status = k264d_decode(decoder, &input, &picture, &stat);
    if (status >= 0 && stat.picture_out) show(&picture, &pictures);
    if (status < 0) ++failures;
    at += status < 0 || stat.bytes_consumed == 0 ? next_start_code(stream + at, size - at) : (long)stat.bytes_consumed;
  }
  /* The pictures that the decoder held back for reordering. */
  while (k264d_dpb_flush(decoder, &picture, &stat) == KCMN_OK) show(&picture, &pictures);
  k264d_delete(decoder);
  free(stream);

  fprintf(stderr, "%lu pictures, %lu units refused\n", pictures, failures);
  return failures ? 1 : 0;
}
