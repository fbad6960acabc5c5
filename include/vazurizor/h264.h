/*
 * vazurizor: H.264.
 *
 * The decoder takes progressive 8-bit 4:2:0 streams of profiles 66, 77, 100, 110, 122 and 144: CAVLC and CABAC, slice
 * groups and arbitrary slice order. It refuses interlace, SP and SI slices, data partitions and redundant slices.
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
 * A call that takes a handle returns KCMN_ERR_PARAM for a bad handle or a null record, and KCMN_ERR_STATE after
 * k264e_platform_deinit. One that writes needs an output with data and a size above 0. When that is too small it
 * returns KCMN_ERR_INTERNAL with `coded` and `bytes` 0; noise at QP 0 takes up to 830 bytes a macroblock. A call that
 * fails leaves the encoder as it was, and can be repeated. */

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
  int32_t idr_period;    /* pictures from one IDR picture to the next, 0 for only one; at least 2 with a bit rate */
  int32_t ref_frames;    /* must be 1 */
  int32_t slice_mode;    /* K264E_ONE_SLICE or K264E_SLICES_BY_... */
  int32_t slice_size;    /* macroblocks or bytes */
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
 * and half that in chroma. Up to 2 samples before it, 3 rows below it and 10 samples to its right are read. */
typedef void (*k264_mc_kernel)(const uint8_t* ref, int32_t x, int32_t y, int32_t ref_stride, int32_t dst_stride,
                               uint8_t* dst, int32_t width, int32_t height);
/* By 4 * (x & 3) + (y & 3). */
VAZURIZOR_API const k264_mc_kernel k264_mc_l[16];
/* By 2 * ((x & 7) != 0) + ((y & 7) != 0). */
VAZURIZOR_API const k264_mc_kernel k264_mc_c[4];

#endif /* VAZURIZOR_H264_H */
