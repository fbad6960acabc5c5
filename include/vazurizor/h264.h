/*
 * vazurizor: H.264.
 *
 * The decoder takes progressive 8-bit 4:2:0 streams of profiles 66, 77, 100, 110, 122 and 144: CAVLC and CABAC, slice
 * groups and arbitrary slice order, up to 65535 macroblocks a picture. It refuses interlace, SP and SI slices, data
 * partitions, redundant slices and lossless macroblocks.
 *
 *   k264_init();
 *   k264d_create_params params = {1, 0, K264D_MODE_ONE_THREAD};
 *   k264d_ctx* decoder = k264d_create(&params, NULL);
 *   for (each NAL unit) {
 *     kcmn_dec_input input = {unit, 0, size, 0};
 *     if (k264d_decode(decoder, &input, &picture, &stat) >= 0 && stat.picture_out) show(&picture);
 *   }
 *   while (k264d_dpb_flush(decoder, &picture, &stat) == KCMN_OK) show(&picture);
 *   k264d_delete(decoder);
 *
 * common.h has the records, the statuses and the rules on ownership and threads.
 */
#ifndef VAZURIZOR_H264_H
#define VAZURIZOR_H264_H

#include "vazurizor/common.h"

/* ---- Family ---- */

/* Call once per process, before the first decoder or encoder is created. Returns KCMN_OK. */
VAZURIZOR_API int32_t k264_init(void);
/* These three have nothing to do. `status` may be null; it and the result are KCMN_OK. */
VAZURIZOR_API void k264_deinit(void);
VAZURIZOR_API int32_t k264_platform_init(int32_t* status);
VAZURIZOR_API void k264_platform_deinit(void);

/* ---- Decoder ----
 *
 * Order and delay. Pictures come in output order, at most one a call. The delay is kept short: none for profile 66 and
 * for a buffer of one picture, otherwise two pictures (one for a buffer of two), or num_reorder_frames if that is more.
 * A stream that reorders more deeply without saying so shows a few pictures out of order, after which the handle uses
 * the full buffer for good. No picture is lost. With threads every picture comes one coded picture later.
 *
 * Damage. A slice is refused from its first macroblock that is damaged or that its picture has already, and the
 * picture stays open for its other slices. A picture that lacks a macroblock when the next one begins is dropped, and
 * counts in `counter`. With threads, a picture with such a slice is not delivered even when it is complete, and counts
 * as dropped; it stays a reference, as on one thread, but none is delivered whose slices have it in their lists, or a
 * picture that has it there, and so on. Nor is one delivered that is completed after a loss (a dropped picture, or a
 * gap in frame_num that the stream does not allow) and before the next picture of I slices only. Where a slice refers
 * to a picture that the buffer does not hold, the first of its list stands in, or grey without one, and "unexpected
 * reference picture" is printed on standard output, at most once a picture. */

typedef struct k264d_ctx k264d_ctx;

/* k264d_create_params.mode. 1 is refused; any other value means one thread. Pictures and their order are the same
 * whatever the number of threads, but for what Damage above says of damaged streams. */
enum {
  K264D_MODE_ONE_THREAD = 0,
  K264D_MODE_NO_LOOP_FILTER = 2, /* one thread; faster, and the pictures drift */
  K264D_MODE_THREE_THREADS = 3,  /* the caller's thread parses while two workers reconstruct the picture before */
  K264D_MODE_FOUR_THREADS = 4    /* three workers */
};

typedef struct k264d_create_params {
  uint32_t annex_b;           /* 1: a start code stands before every unit; otherwise the input begins with its header */
  uint32_t error_concealment; /* nonzero, on one thread: an incomplete picture is patched before its buffer is reused */
  uint32_t mode;              /* K264D_MODE_... */
  uint32_t reserved[2];       /* ignored */
} k264d_create_params;

VAZURIZOR_ASSERT_SIZE(k264d_create_params, 20);
VAZURIZOR_ASSERT_OFFSET(k264d_create_params, mode, 8);

/* A new decoder, or null. `status` may be null. It receives KCMN_OK; KCMN_ERR_STATE before k264_init; KCMN_ERR_PARAM
 * for null `params`; KCMN_ERR_UNSUPPORTED for mode 1; or KCMN_ERR_NOMEM, also when the threads cannot be started. */
VAZURIZOR_API k264d_ctx* k264d_create(const k264d_create_params* params, int32_t* status);
/* Waits for the threads and frees everything, lent pictures included. A bad handle is ignored. */
VAZURIZOR_API void k264d_delete(k264d_ctx* decoder);

/* Decodes the first NAL unit of the input, which must be there whole. `stat` may be null. It is cleared, and then:
 *
 *   picture_out     1 when `picture` was filled
 *   width, height   of that picture, cropped; without one, the coded size of the current sequence
 *   bytes_consumed  up to the next unit, or all of the input when none follows
 *   counter         of the picture; outside profile 66 and one-picture buffers every IDR picture resets it
 *   unit            nal_unit_type; with a picture, bits 8 to 15 are 3 for side-by-side and 4 for top-bottom packing
 *   pic_type        nal_ref_idc
 *   aux0            the slice type of the picture's last slice: 0 P, 1 B, 2 I
 *   aux1            its picture order count, signed
 *
 * Returns KCMN_OK, KCMN_NEW_SEQUENCE for the first slice of a new coded size, or:
 *
 *   KCMN_ERR_PARAM      a bad handle, a null record, or a size below 1; `stat` is not written
 *   KCMN_ERR_INVALID    no start code, a bad NAL header, a parameter set that is damaged or not supported; with
 *                       threads also a refused slice header
 *   KCMN_ERR_BITSTREAM  a refused slice header or damaged slice data; also units of types 2 to 4, 10, 11 and 13, which
 *                       change nothing
 *   KCMN_ERR_STATE      a slice without its parameter sets, a B slice without a reference; or, with `stat` not
 *                       written, any call after platform deinit
 *   KCMN_ERR_NOMEM      the next slice tries again
 *
 * A call that fails delivers no picture and consumes nothing: go on at the next start code.
 *
 * With threads, a size below 1 waits until the workers are idle and returns KCMN_OK. A slice with an impossible intra
 * mode, or a B slice without a reference, is not refused: its picture counts as complete, and is dropped by the call
 * that completes the next picture. That call returns the failure, although its own slice was decoded and consumed. */
VAZURIZOR_API int32_t k264d_decode(k264d_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                   kcmn_dec_stat* stat);

/* Delivers the next picture that is held back and returns KCMN_OK, or returns KCMN_FAIL and writes nothing. `stat` may
 * be null; `bytes_consumed`, `unit` and `pic_type` are those of the last decode call, and of `aux0` only the low byte
 * is written. With a null `picture` it drops all pictures and references, as before a seek, and returns KCMN_OK.
 * KCMN_ERR_PARAM for a bad handle. */
VAZURIZOR_API int32_t k264d_dpb_flush(k264d_ctx* decoder, kcmn_picture* picture, kcmn_dec_stat* stat);

/* The number of threads, 1 to 4. Setting it changes only what is read back: the threads are fixed at create. */
enum { K264D_CONFIG_SET_THREADS = 100, K264D_CONFIG_GET_THREADS = 2100 };

/* `*size` must be 4. Returns KCMN_OK, KCMN_ERR_INVALID for an unknown id, or KCMN_ERR_PARAM. */
VAZURIZOR_API int32_t k264d_config(k264d_ctx* decoder, uint32_t id, uint32_t* value, uint32_t* size);

/* Deinit takes a valid decoder out of service and init, which create has done, puts it back with its state intact.
 * `status` may be null; it and the result are KCMN_OK. */
VAZURIZOR_API int32_t k264d_platform_init(k264d_ctx* decoder, int32_t* status);
VAZURIZOR_API void k264d_platform_deinit(k264d_ctx* decoder);

/* ---- Encoder ----
 *
 * It writes the Baseline profile: IDR and P pictures, one reference picture, constrained intra prediction. Every call
 * codes exactly one picture, on the caller's thread.
 *
 *   k264_init();
 *   k264e_param param = {.width = 352, .height = 288, .qp = 27, .frame_rate = 30, .ref_frames = 1, .annex_b = 1};
 *   k264e_ctx* encoder = k264e_create(&param, NULL);
 *   kcmn_enc_output output = {.data = buffer, .size = sizeof buffer};
 *   if (k264e_encode_sps(encoder, &output, &stat) == KCMN_OK) send(buffer, stat.bytes);
 *   if (k264e_encode_pps(encoder, &output, &stat) == KCMN_OK) send(buffer, stat.bytes);
 *   for (each picture) {
 *     if (k264e_encode(encoder, &picture, NULL, &output, &stat) == KCMN_OK) send(buffer, stat.bytes);
 *   }
 *   k264e_delete(encoder);
 *
 * A call that takes a handle returns KCMN_ERR_PARAM for a bad handle, then KCMN_ERR_STATE after
 * k264e_platform_deinit, then KCMN_ERR_PARAM for a null record. One that writes needs an output with data and a size
 * above 0. When that is too small it returns KCMN_ERR_INTERNAL with `coded` and `bytes` 0; noise at QP 0 takes up to
 * 830 bytes a macroblock. A call that fails leaves the encoder as it was, and can be repeated. */

typedef struct k264e_ctx k264e_ctx;

/* k264e_param.slice_mode; any other value means one slice. Several slices need `annex_b`: nothing else parts them. */
enum {
  K264E_ONE_SLICE = 0,
  K264E_SLICES_BY_MACROBLOCKS = 1, /* a slice has `slice_size` macroblocks */
  K264E_SLICES_BY_BYTES = 2        /* a slice ends with the macroblock that brings it to `slice_size` bytes */
};

/* kcmn_enc_stat.type: the nal_unit_type of what was written. */
enum { K264E_UNIT_P = 1, K264E_UNIT_IDR = 5, K264E_UNIT_SPS = 7, K264E_UNIT_PPS = 8 };

typedef struct k264e_param {
  int32_t width;         /* 1 to 8160; an odd size decodes one sample larger */
  int32_t height;        /* likewise; at most 65534 macroblocks in all */
  int32_t qp;            /* 0 to 51: the fixed quantiser; with a bit rate the first one, or 0 for an estimate */
  int32_t bit_rate;      /* bits a second; below 1 the quantiser is fixed */
  int32_t frame_rate;    /* pictures a second; at least 1 with a bit rate */
  int32_t input_buffers; /* 0 to 4 pictures that k264e_get_inbuf lends; if there are any, only those can be encoded */
  int32_t idr_period;    /* pictures from one IDR picture to the next, 0 or below for only the first; at least 2
                            with a bit rate */
  int32_t ref_frames;    /* must be 1 */
  int32_t slice_mode;    /* K264E_ONE_SLICE or K264E_SLICES_BY_... */
  int32_t slice_size;    /* macroblocks or bytes; a slice has at least one macroblock */
  int32_t min_qp;        /* rate control's bounds for P pictures, each brought into 0 to 51 */
  int32_t max_qp;        /* 0 means 51 */
  int32_t annex_b;       /* nonzero: 00 00 00 01 stands before every unit */
  int32_t deblocking;    /* nonzero: the loop filter is on */
  int32_t reserved0;     /* must be 0 */
  int32_t reserved1;     /* ignored */
} k264e_param;

/* Changes from this picture on; 0 changes nothing. */
typedef struct k264e_ctrl {
  uint32_t force_idr;  /* nonzero: this picture is an IDR picture; the period runs on regardless */
  uint32_t qp;         /* up to 51; without effect under rate control */
  uint32_t bit_rate;   /* under rate control only */
  uint32_t frame_rate; /* likewise */
} k264e_ctrl;

VAZURIZOR_ASSERT_SIZE(k264e_param, 64);
VAZURIZOR_ASSERT_OFFSET(k264e_param, bit_rate, 12);
VAZURIZOR_ASSERT_OFFSET(k264e_param, slice_mode, 32);
VAZURIZOR_ASSERT_OFFSET(k264e_param, annex_b, 48);
VAZURIZOR_ASSERT_SIZE(k264e_ctrl, 16);

/* A new encoder, or null. `status` may be null. It receives KCMN_OK; KCMN_ERR_STATE before k264_init;
 * KCMN_ERR_UNSUPPORTED for a `ref_frames`, `reserved0` or `idr_period` that the comments above rule out; KCMN_ERR_PARAM
 * for any other value out of range, or bounds that cross; or KCMN_ERR_NOMEM. */
VAZURIZOR_API k264e_ctx* k264e_create(const k264e_param* param, int32_t* status);
/* Frees everything, lent pictures included. A bad handle is ignored. */
VAZURIZOR_API void k264e_delete(k264e_ctx* encoder);

/* Deinit takes a valid encoder out of service and init, which create has done, puts it back with its state intact.
 * `status` may be null; it and the result are KCMN_OK. */
VAZURIZOR_API int32_t k264e_platform_init(k264e_ctx* encoder, int32_t* status);
VAZURIZOR_API void k264e_platform_deinit(k264e_ctx* encoder);

/* Write one parameter set, at any time and as often as wanted. Of `stat` they set `coded` (0), `bytes` and `type`. */
VAZURIZOR_API int32_t k264e_encode_sps(k264e_ctx* encoder, kcmn_enc_output* output, kcmn_enc_stat* stat);
VAZURIZOR_API int32_t k264e_encode_pps(k264e_ctx* encoder, kcmn_enc_output* output, kcmn_enc_stat* stat);

/* Codes one picture. `ctrl` may be null.
 * A picture of the host's own must cover the size rounded up to 16, such as 1088 rows for 1080; its `width` and
 * `height` are not read, and both chroma planes have stride[1]. `stat->recon` has that rounded size too. */
VAZURIZOR_API int32_t k264e_encode(k264e_ctx* encoder, const kcmn_picture* picture, const k264e_ctrl* ctrl,
                                   kcmn_enc_output* output, kcmn_enc_stat* stat);

/* Lends input buffer `index`, below `input_buffers`, until the encoder is deleted. It has the rounded size and begins
 * as zeros. The host fills it and passes `picture` to k264e_encode. */
VAZURIZOR_API int32_t k264e_get_inbuf(k264e_ctx* encoder, int32_t index, kcmn_picture* picture);

/* Hooks for after the inter and after the intra search of a macroblock's analysis, with the encoder's own record of
 * the macroblock and, after the inter search, the SAD of its last motion search / 256. They do nothing, whatever the
 * arguments, and the encoder itself does not call them. */
VAZURIZOR_API void k264e_mode_after_pinter(k264e_ctx* encoder, void* macroblock, uint32_t sad);
VAZURIZOR_API void k264e_mode_after_pintra(k264e_ctx* encoder, void* macroblock);

/* ---- Building blocks ----
 *
 * No host needs these to decode or to encode. They check none of their arguments. */

/* Three planes of 4:2:0. The width is a multiple of 16 and the height one of 8. */
typedef struct k264_picbuf {
  uint8_t *buf_y, *buf_u, *buf_v; /* the allocations */
  uint8_t *y, *u, *v;             /* the first visible samples */
  uint32_t stride, cstride;       /* bytes from a row to the next, in luma and in chroma */
  uint32_t width, height;
  uint32_t cwidth, cheight;
  uint32_t slice_type; /* the owner's; never touched here */
  int32_t poc;         /* likewise */
} k264_picbuf;

VAZURIZOR_ASSERT_SIZE(k264_picbuf, 80);
VAZURIZOR_ASSERT_OFFSET(k264_picbuf, stride, 48);
VAZURIZOR_ASSERT_OFFSET(k264_picbuf, slice_type, 72);

/* Allocates uncleared planes with a border of 32 luma and 16 chroma samples. Returns KCMN_OK, or KCMN_FAIL, after which
 * k264_picbuf_free releases what was obtained. */
VAZURIZOR_API int32_t k264_picbuf_alloc(k264_picbuf* picture, int32_t width, int32_t height);
/* Likewise without a border. A failure leaves nothing allocated. */
VAZURIZOR_API int32_t k264_picbuf_alloc_no_pad(k264_picbuf* picture, int32_t width, int32_t height);
/* Releases the planes that are not null, and clears pointers, strides and sizes. */
VAZURIZOR_API void k264_picbuf_free(k264_picbuf* picture);
/* Fills the border with the nearest visible samples. */
VAZURIZOR_API void k264_picbuf_expand(k264_picbuf* picture);

/* Second names of the same four functions. */
VAZURIZOR_API int32_t k264e_picbuff_alloc(k264_picbuf* picture, int32_t width, int32_t height);
VAZURIZOR_API int32_t k264e_picbuf_alloc_no_pad(k264_picbuf* picture, int32_t width, int32_t height);
VAZURIZOR_API void k264e_picbuff_free(k264_picbuf* picture);
VAZURIZOR_API void k264e_picbuff_expand(k264_picbuf* picture);

/* In each of `rows` rows, repeats the sample at `src` 32 (_l) or 16 (_c) times at `dst`. `border` is ignored. */
VAZURIZOR_API void k264_expand_pic_edge_ver_l(const uint8_t* src, uint8_t* dst, uint64_t rows, int32_t stride,
                                              int32_t border);
VAZURIZOR_API void k264_expand_pic_edge_ver_c(const uint8_t* src, uint8_t* dst, uint64_t rows, int32_t stride,
                                              int32_t border);
/* Repeats the `length` bytes at `src` 32 (_l) or 16 (_c) times at `dst`. `rows` is ignored. */
VAZURIZOR_API void k264_expand_pic_edge_hor_l(const uint8_t* src, uint8_t* dst, uint64_t length, uint64_t rows);
VAZURIZOR_API void k264_expand_pic_edge_hor_c(const uint8_t* src, uint8_t* dst, uint64_t length, uint64_t rows);

/* Predicts a block from the plane whose first visible sample is `ref`. (x, y) is the block's position in quarter
 * samples for luma and in eighth samples for chroma. The block has the shape of a partition, from 16x16 to 4x4 in luma
 * and half that in chroma; its rows lie `dst_stride` bytes apart at `dst`. Up to 2 samples left of it, 2 rows above
 * it, 10 samples right of its last column and 3 rows below its last row are read. */
typedef void (*k264_mc_kernel)(const uint8_t* ref, int32_t x, int32_t y, int32_t ref_stride, int32_t dst_stride,
                               uint8_t* dst, int32_t width, int32_t height);
/* By 4 * (x & 3) + (y & 3). */
VAZURIZOR_API const k264_mc_kernel k264_mc_l[16];
/* By 2 * ((x & 7) != 0) + ((y & 7) != 0). */
VAZURIZOR_API const k264_mc_kernel k264_mc_c[4];

/* A decoder's picture buffer. No call hands one out. */
typedef struct k264d_dpb k264d_dpb;

/* Leaves no picture a reference or waiting for output. */
VAZURIZOR_API void k264d_flush_dpb(k264d_dpb* dpb);
/* Unmarks the long-term references whose index is not below the argument. */
VAZURIZOR_API void update_max_long_term_frame_idx(k264d_dpb* dpb, int32_t max_long_term_frame_idx_plus1);

#endif /* VAZURIZOR_H264_H */
