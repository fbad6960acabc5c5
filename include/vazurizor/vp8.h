/*
 * vazurizor: the VP8 decoder (RFC 6386), for pictures of up to 4080 x 4080 samples.
 *
 *   kvp8_init();
 *   kvp8d_create_params params = {0};
 *   kvp8d_ctx* decoder = kvp8d_create(&params, &status);
 *   for (each frame of the container) {
 *     kcmn_dec_input input = {frame, 0, frame_size, 0};
 *     if (kvp8d_decode(decoder, &input, &picture, &stat) == KCMN_OK && stat.picture_out) show(&picture);
 *   }
 *   kvp8d_delete(decoder);
 *
 * No picture is held back, so there is nothing to drain. To seek, go on with a key frame.
 *
 * Threads. The first frame decides how many threads decode: the least of the processors, 8 and that frame's token
 * partitions (most streams have one). The caller's thread is one of them, and the others work only during
 * kvp8d_decode. If a thread cannot be started the decoder does without it. The pictures never depend on the count.
 */
#ifndef VAZURIZOR_VP8_H
#define VAZURIZOR_VP8_H

#include "vazurizor/common.h"

/* ---- Family ---- */

/* Makes the family ready, for good, and returns KCMN_OK. Until then kvp8d_create answers KCMN_ERR_STATE. */
VAZURIZOR_API int32_t kvp8_init(void);
/* These three have nothing to do. kvp8_platform_init returns KCMN_OK and writes it to `status`, which may be null. */
VAZURIZOR_API void kvp8_deinit(void);
VAZURIZOR_API int32_t kvp8_platform_init(int32_t* status);
VAZURIZOR_API void kvp8_platform_deinit(void);

/* ---- Decoder ---- */

typedef struct kvp8d_ctx kvp8d_ctx;

typedef struct kvp8d_create_params {
  uint32_t reserved0[3]; /* ignored */
  uint32_t platform_id;  /* must be 0 */
  uint32_t reserved1;    /* ignored */
} kvp8d_create_params;

VAZURIZOR_ASSERT_SIZE(kvp8d_create_params, 20);
VAZURIZOR_ASSERT_OFFSET(kvp8d_create_params, platform_id, 12);

/* Returns a decoder, or null. `status`, which may be null, receives KCMN_OK, or KCMN_ERR_STATE before kvp8_init,
 * KCMN_ERR_NOMEM, KCMN_ERR_PARAM for null `params`, or KCMN_ERR_UNSUPPORTED for another platform id. Buffers and
 * threads are made at the first frame. */
VAZURIZOR_API kvp8d_ctx* kvp8d_create(const kvp8d_create_params* params, int32_t* status);

/* Stops the threads and frees everything. Ignores null and the handle of another codec. */
VAZURIZOR_API void kvp8d_delete(kvp8d_ctx* decoder);

/* After kvp8d_platform_deinit, kvp8d_decode answers KCMN_ERR_PARAM until kvp8d_platform_init, which create has already
 * done; the stream's state is kept. Init returns KCMN_OK and writes it to `status`, which may be null. Both need a
 * valid handle. */
VAZURIZOR_API int32_t kvp8d_platform_init(kvp8d_ctx* decoder, int32_t* status);
VAZURIZOR_API void kvp8d_platform_deinit(kvp8d_ctx* decoder);

enum { KVP8D_CONFIG_SET_CPU_SOURCE = 100, KVP8D_CONFIG_GET_CPU_SOURCE = 2100 };

/* Where the first frame takes the number of processors from. */
enum {
  KVP8D_CPUS_ONLINE = 0,  /* those that are running (the default) */
  KVP8D_CPUS_POSSIBLE = 1 /* /sys/devices/system/cpu/possible, which includes sleeping ones; 1 if it is unreadable */
};

/* Sets the processor-count source from `*value`, or reads it into `*value`; `*size` must be 4. Returns KCMN_OK,
 * KCMN_ERR_INVALID for another id, or KCMN_ERR_PARAM for a bad handle, pointer, size or value. */
VAZURIZOR_API int32_t kvp8d_config(kvp8d_ctx* decoder, int32_t id, uint32_t* value, const uint32_t* size);

/* kcmn_dec_stat.pic_type */
enum { KVP8D_KEY_FRAME = 0, KVP8D_INTER_FRAME = 1 };

/* kcmn_dec_stat.unit when no frame has been decoded yet and the input is no key frame of a supported size. */
#define KVP8D_UNIT_NO_FIRST_FRAME 0xFFFFFFFFu

/* Decodes one whole frame. The first one prints the processor count on standard output.
 *
 * KCMN_OK: `stat` has `bytes_consumed` (the whole input) and `pic_type`. For a frame that is to be shown it also has
 *   `picture_out` 1, `width`, `height` and `counter` (the frames shown before), and `picture` is filled; the size can
 *   change with any key frame. A hidden frame leaves `picture` alone. Damaged modes or tokens go unnoticed.
 * KCMN_ERR_BITSTREAM: the frame is refused: a bad start code, a width or height of 0 or above 4080, a partition that
 *   does not fit the input, an inter frame without references, or no memory for a new size. Such a frame changes
 *   nothing, except that a key frame of a new size whose first partition fits ends the references, so that the inter
 *   frames after it are refused too. Decoding is exact again from the next key frame.
 * KCMN_ERR_PARAM: a bad handle, a null pointer or a size below 1. Nothing is written.
 *
 * Otherwise the fields of `stat` that are not named here are 0, and `aux0` and `aux1` are not written. */
VAZURIZOR_API int32_t kvp8d_decode(kvp8d_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                   kcmn_dec_stat* stat);

/* ---- Building blocks ---- */

/* Predicts 16 x 16 samples from the 16 at `above`, the corner at above[-1] and the 16 at `left`. `mode` is 0 (DC),
 * 1 (vertical), 2 (horizontal) or 3 (TrueMotion); any other writes nothing. Only DC heeds the two flags. */
VAZURIZOR_API void kvp8_mt_ipred_16x16_l(const uint8_t* above, const uint8_t* left, uint8_t* dst, int32_t stride,
                                         int32_t mode, int32_t up_avail, int32_t left_avail);

/* The loop filter (RFC 6386 section 15) on one line of samples p3 p2 p1 p0 | q0 q1 q2 q3, which lie `pitch` bytes
 * apart. A mask is -1 or 0. The edge limit is 2 * edge_level + interior_limit. */

/* Whether the line is filtered, and whether it has high edge variance. */
VAZURIZOR_API int8_t kvp8_normal_filter_mask(int8_t interior_limit, int8_t edge_level, const uint8_t* q0,
                                             int32_t pitch);
VAZURIZOR_API int8_t kvp8_simple_filter_mask(int8_t interior_limit, int8_t edge_level, const uint8_t* q0,
                                             int32_t pitch);
VAZURIZOR_API int8_t kvp8_normal_filter_hevmask(int8_t threshold, const uint8_t* q0, int32_t pitch);
/* The filters of macroblock edges (changes p2 to q2) and sub-block edges (p1 to q1), and the simple one (p0, q0). */
VAZURIZOR_API void kvp8_normal_filter_mb(int8_t mask, int8_t hev, uint8_t* q0, int32_t pitch);
VAZURIZOR_API void kvp8_normal_filter_sb(int8_t mask, int8_t hev, uint8_t* q0, int32_t pitch);
VAZURIZOR_API void kvp8_simple_filter(int8_t mask, uint8_t* q0, int32_t pitch);

/* The same on a whole horizontal or vertical edge: 16 lines of luma, or 8 each of U and V. `y`, `u` and `v` point at q0
 * of the first line. The edge level, interior limit and variance threshold are the first byte at their pointers; the
 * edge limit must not exceed 193. */

/* Macroblock edges. */
VAZURIZOR_API void kvp8_mbloop_filt_hor_edge_luma(uint8_t* y, int32_t stride, const uint8_t* level,
                                                  const uint8_t* limit, const uint8_t* threshold);
VAZURIZOR_API void kvp8_mbloop_filt_hor_edge_chroma(uint8_t* u, int32_t stride, const uint8_t* level,
                                                    const uint8_t* limit, const uint8_t* threshold, uint8_t* v);
VAZURIZOR_API void kvp8_mbloop_filt_ver_edge_luma(uint8_t* y, int32_t stride, const uint8_t* level,
                                                  const uint8_t* limit, const uint8_t* threshold);
VAZURIZOR_API void kvp8_mbloop_filt_ver_edge_chroma(uint8_t* u, int32_t stride, const uint8_t* level,
                                                    const uint8_t* limit, const uint8_t* threshold, uint8_t* v);
/* Sub-block edges. */
VAZURIZOR_API void kvp8_loop_filt_hor_edge_luma(uint8_t* y, int32_t stride, const uint8_t* level, const uint8_t* limit,
                                                const uint8_t* threshold);
VAZURIZOR_API void kvp8_loop_filt_hor_edge_chroma(uint8_t* u, int32_t stride, const uint8_t* level,
                                                  const uint8_t* limit, const uint8_t* threshold, uint8_t* v);
VAZURIZOR_API void kvp8_loop_filt_ver_edge_luma(uint8_t* y, int32_t stride, const uint8_t* level, const uint8_t* limit,
                                                const uint8_t* threshold);
VAZURIZOR_API void kvp8_loop_filt_ver_edge_chroma(uint8_t* u, int32_t stride, const uint8_t* level,
                                                  const uint8_t* limit, const uint8_t* threshold, uint8_t* v);
/* The simple filter, which ignores `threshold`. */
VAZURIZOR_API void kvp8_loop_filt_simple_hor_edge(uint8_t* y, int32_t stride, const uint8_t* level,
                                                  const uint8_t* limit, const uint8_t* threshold);
VAZURIZOR_API void kvp8_loop_filt_simple_ver_edge(uint8_t* y, int32_t stride, const uint8_t* level,
                                                  const uint8_t* limit, const uint8_t* threshold);

#endif /* VAZURIZOR_VP8_H */
