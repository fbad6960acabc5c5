/*
 * vazurizor: the MPEG-4 v3, WMV7 and WMV8 decoders.
 *
 * The three formats have I and P pictures, no reordering, and no picture size in the stream: the host passes the
 * container's size to create, which allocates everything. Each decode call takes one whole coded picture.
 *
 *   kwmv8_init();
 *   kwmv8d_create_params params = {width, height, 0, threads};
 *   kwmv8d_ctx* decoder = kwmv8d_create(&params, &status);
 *
 *   kwmv8d_decode(decoder, &sequence_header, &picture, &stat);     WMV8 only: the container's four set-up bytes
 *   while (next_frame(&input)) {
 *     stat.picture_out = 0;                                        a refused call may leave the record alone
 *     status = kwmv8d_decode(decoder, &input, &picture, &stat);
 *     if (stat.picture_out) show(&picture);
 *   }
 *   kwmv8d_decode_last(decoder, NULL, &picture, &stat);            WMV7 and WMV8 only
 *   if (stat.picture_out) show(&picture);
 *   kwmv8d_delete(decoder);
 *
 * Threads. With a thread count of 3 or 4, WMV7 and WMV8 parse a picture on the caller's thread while workers
 * reconstruct the one before. A picture is then delivered by the call after the one that took it, and the last one by
 * decode_last. The pictures are the same for every thread count.
 *
 * Pictures. A delivered picture has the size given to create and is lent until the next call on the handle. A picture
 * that fails is neither delivered nor predicted from, and the handle decodes on. Before the first picture the reference
 * is mid-grey.
 *
 * The status record. A delivering call sets picture_out, width, height, bytes_consumed (of this call's input) and
 * counter (0 for the first picture). Its first family word, `unit`, is the picture's type, a KMP43_PICTURE_ value.
 * WMV7 and WMV8 clear the record up to and including `pic_type`; MPEG-4 v3 leaves that word alone.
 */
#ifndef VAZURIZOR_MPEG4V3_WMV_H
#define VAZURIZOR_MPEG4V3_WMV_H

#include "vazurizor/common.h"

/* Picture types of all three decoders. MPEG-4 v3 also reports the codes 2 and 3, which it decodes as P pictures. */
enum {
  KMP43_PICTURE_I = 0,
  KMP43_PICTURE_P = 1,
  KMP43_PICTURE_NONE = 10 /* threaded WMV7: the call took a picture and had none to deliver */
};

/* ---- Life cycle of the families ----
 *
 * Init returns 0 and must have run before the family's create. The other three have nothing to do; platform_init
 * returns 0 and writes it through `status`, which may be null. */

VAZURIZOR_API int32_t kmp43_init(void);
VAZURIZOR_API void kmp43_deinit(void);
VAZURIZOR_API int32_t kmp43_platform_init(int32_t* status);
VAZURIZOR_API void kmp43_platform_deinit(void);

VAZURIZOR_API int32_t kwmv7_init(void);
VAZURIZOR_API void kwmv7_deinit(void);
VAZURIZOR_API int32_t kwmv7_platform_init(int32_t* status);
VAZURIZOR_API void kwmv7_platform_deinit(void);

VAZURIZOR_API int32_t kwmv8_init(void);
VAZURIZOR_API void kwmv8_deinit(void);
VAZURIZOR_API int32_t kwmv8_platform_init(int32_t* status);
VAZURIZOR_API void kwmv8_platform_deinit(void);

/* ---- MPEG-4 v3 ---- */

typedef struct kmp43d_ctx kmp43d_ctx;

typedef struct kmp43d_create_params {
  int32_t width;  /* 1 to 7680 */
  int32_t height; /* 1 to 7680 */
  int32_t mode;   /* 0 */
} kmp43d_create_params;

VAZURIZOR_ASSERT_SIZE(kmp43d_create_params, 12);

/* A decoder, or null. `status` may be null; it receives 0 or
 *   KCMN_ERR_STATE        kmp43_init has not run
 *   KCMN_ERR_PARAM        null `params`
 *   KCMN_ERR_UNSUPPORTED  a mode other than 0
 *   KCMN_ERR_INVALID      a size below 1
 *   KCMN_ERR_NOMEM        no memory, or a size above the limit */
VAZURIZOR_API kmp43d_ctx* kmp43d_create(const kmp43d_create_params* params, int32_t* status);

/* Decodes and delivers one picture. Damage is not reported: the bits are decoded as they come, and when they end early
 * the remaining macroblocks keep the picture of two calls before. Returns 0 or, with both records untouched,
 *   KCMN_ERR_PARAM  a bad handle, no operations installed, or no input data
 *   KCMN_ERR_STATE  null `picture` or `stat` */
VAZURIZOR_API int32_t kmp43d_decode(kmp43d_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                    kcmn_dec_stat* stat);

/* Ignores null and the handle of another codec, as do the other two delete calls. */
VAZURIZOR_API void kmp43d_delete(kmp43d_ctx* decoder);

/* Create installs the handle's operations; deinit removes them, and init installs them again. Neither checks the
 * handle. A mode other than 0 gives KCMN_FAIL, with KCMN_ERR_UNSUPPORTED in `status`, which may be null. */
VAZURIZOR_API int32_t kmp43d_platform_init(kmp43d_ctx* decoder, int32_t* status, int32_t mode);
VAZURIZOR_API void kmp43d_platform_deinit(kmp43d_ctx* decoder);

/* ---- WMV7 ---- */

typedef struct kwmv7d_ctx kwmv7d_ctx;

typedef struct kwmv7d_create_params {
  int32_t width;        /* 1 to 7648 */
  int32_t height;       /* 1 to 7680 */
  int32_t thread_count; /* 3 or 4; any other value means one */
} kwmv7d_create_params;

VAZURIZOR_ASSERT_SIZE(kwmv7d_create_params, 12);

/* A decoder, or null. `status` may be null; it receives 0 or
 *   KCMN_ERR_STATE    kwmv7_init has not run
 *   KCMN_ERR_PARAM    null `params`
 *   KCMN_ERR_INVALID  a size below 1
 *   KCMN_ERR_NOMEM    no memory, no thread, or a size above the limit */
VAZURIZOR_API kwmv7d_ctx* kwmv7d_create(const kwmv7d_create_params* params, int32_t* status);

/* Decodes one picture. When its data end early it is still delivered, and the remaining macroblocks keep the picture
 * before the reference, or the rows above the damage of a picture refused since. To a threaded decoder an input size
 * below 1 means kwmv7d_decode_last. Returns 0 or
 *   KCMN_ERR_PARAM      a bad handle, no operations installed, or no input data
 *   KCMN_ERR_STATE      null `picture` or `stat`
 *   KCMN_ERR_INVALID    a picture header of unknown type, or cut short
 *   KCMN_ERR_BITSTREAM  damaged macroblocks
 * A call that fails delivers nothing; a picture that is held stays held. */
VAZURIZOR_API int32_t kwmv7d_decode(kwmv7d_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                    kcmn_dec_stat* stat);

/* Delivers the picture that a threaded decoder holds, if any; decoding may go on afterwards. `input` is not read, and
 * bytes_consumed repeats that of the last decode call. Returns 0, KCMN_ERR_PARAM for a bad handle, or KCMN_ERR_STATE
 * for a null `stat`, or for a null `picture` when there is one to deliver. */
VAZURIZOR_API int32_t kwmv7d_decode_last(kwmv7d_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                         kcmn_dec_stat* stat);

/* For a seek: the held picture is never delivered and not counted, but stays the reference. Returns 0 or
 * KCMN_ERR_PARAM. */
VAZURIZOR_API int32_t kwmv7d_flush(kwmv7d_ctx* decoder);

VAZURIZOR_API void kwmv7d_delete(kwmv7d_ctx* decoder);

/* As for MPEG-4 v3; init always answers 0. */
VAZURIZOR_API int32_t kwmv7d_platform_init(kwmv7d_ctx* decoder, int32_t* status);
VAZURIZOR_API void kwmv7d_platform_deinit(kwmv7d_ctx* decoder);

/* ---- WMV8 ---- */

typedef struct kwmv8d_ctx kwmv8d_ctx;

typedef struct kwmv8d_create_params {
  int32_t width;        /* 1 to 4080 */
  int32_t height;       /* 1 to 4080 */
  int32_t reserved;     /* not read */
  int32_t thread_count; /* 3 or 4; any other value means one */
} kwmv8d_create_params;

VAZURIZOR_ASSERT_SIZE(kwmv8d_create_params, 16);
VAZURIZOR_ASSERT_OFFSET(kwmv8d_create_params, thread_count, 12);

/* A decoder, or null. `status` may be null; it receives 0 or
 *   KCMN_ERR_STATE    kwmv8_init has not run
 *   KCMN_ERR_PARAM    null `params`
 *   KCMN_ERR_INVALID  a size out of range
 *   KCMN_ERR_NOMEM    no memory or no thread */
VAZURIZOR_API kwmv8d_ctx* kwmv8d_create(const kwmv8d_create_params* params, int32_t* status);

/* The first successful call takes the sequence header: it consumes four bytes, delivers nothing and needs no `picture`.
 * Every later call decodes one picture. Returns 0 or
 *   KCMN_ERR_PARAM      a bad handle, no operations installed, or no input data
 *   KCMN_ERR_STATE      null `picture` or `stat`
 *   KCMN_ERR_INVALID    a header that is cut short, a quantiser of 0, or an I picture in a sequence of 0 slices
 *   KCMN_ERR_BITSTREAM  macroblocks that are damaged or cut short
 * A threaded decoder reports on a picture's input when it would deliver it, one call late, and leaves the status record
 * zero when it delivers nothing. */
VAZURIZOR_API int32_t kwmv8d_decode(kwmv8d_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                    kcmn_dec_stat* stat);

/* Delivers the picture that a threaded decoder holds, or returns that picture's failure; decoding may go on afterwards.
 * `input` is not read, and bytes_consumed repeats that of the last decode call but one. Otherwise as
 * kwmv7d_decode_last. */
VAZURIZOR_API int32_t kwmv8d_decode_last(kwmv8d_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                         kcmn_dec_stat* stat);

/* For a seek: the held picture is never delivered, but counts and stays the reference. With `forget` the next input is
 * a sequence header again and the counter restarts. The two pointers are not read. Returns 0 or KCMN_ERR_PARAM. */
VAZURIZOR_API int32_t kwmv8d_flush(kwmv8d_ctx* decoder, const void* unused0, const void* unused1, int32_t forget);

VAZURIZOR_API void kwmv8d_delete(kwmv8d_ctx* decoder);

/* As for MPEG-4 v3; init always answers 0. */
VAZURIZOR_API int32_t kwmv8d_platform_init(kwmv8d_ctx* decoder);
VAZURIZOR_API void kwmv8d_platform_deinit(kwmv8d_ctx* decoder);

/* ---- Building blocks ----
 *
 * They work on a macroblock's arrays of 24 rows of 16 values: the luma in rows 0 to 15, and below it U on the left and
 * V on the right. */

/* Write a block of such an array into a picture, clipped to 0..255: coefficients, a prediction, or their sum. */
VAZURIZOR_API void kmp43_recon_mb_cpy8x8_coef(const int16_t* coefficients, int32_t stride, uint8_t* dst);
VAZURIZOR_API void kmp43_recon_mb_cpy16x16_coef(const int16_t* coefficients, int32_t stride, uint8_t* dst);
VAZURIZOR_API void kmp43_recon_mb_cpy8x8_pred(const uint8_t* prediction, int32_t stride, uint8_t* dst);
VAZURIZOR_API void kmp43_recon_mb_add8x8(const int16_t* coefficients, const uint8_t* prediction, int32_t stride,
                                         uint8_t* dst);

/* Inverse quantisation in place with a quantiser of 1 to 31, clipped to -2048..2047 however large the levels: of the
 * blocks in `pattern` (bit 5 is the first luma block, bit 0 is V), or of all six when `intra`, whose DCs are multiplied
 * by `dc_scale` instead, the product held to -32768..32767. */
VAZURIZOR_API void kwmv8_dq_mb(int16_t* coefficients, int32_t quantiser, int32_t intra, uint32_t pattern,
                               int32_t dc_scale);

#endif /* VAZURIZOR_MPEG4V3_WMV_H */
