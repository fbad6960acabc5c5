/*
 * vazurizor: H.263 and its Sorenson variant.
 *
 * Decoding:
 *
 *   k263_init();
 *   k263d_create_params params = {1, 0};
 *   k263d_ctx* decoder = k263d_create(&params, NULL);
 *   for (each buffer of the stream) {
 *     kcmn_dec_input input = {data, 0, size, 0};
 *     while (input.size >= 4) {
 *       kcmn_picture picture;
 *       kcmn_dec_stat stat;
 *       if (k263d_decode(decoder, &input, &picture, &stat) < 0) break;
 *       if (stat.picture_out) show(&picture);
 *       input.data += stat.bytes_consumed;
 *       input.size -= stat.bytes_consumed;
 *     }
 *   }
 *   k263d_delete(decoder);
 *
 * common.h has the rules of ownership and threading.
 */
#ifndef VAZURIZOR_H263_H
#define VAZURIZOR_H263_H

#include "vazurizor/common.h"

/* ---- Family ---- */

/* Makes the family ready, for good, and returns KCMN_OK. Until then the create functions answer KCMN_ERR_STATE. */
VAZURIZOR_API int32_t k263_init(void);
/* These three have nothing to do. k263_platform_init returns KCMN_OK and writes it to `status`, which may be null. */
VAZURIZOR_API void k263_deinit(void);
VAZURIZOR_API int32_t k263_platform_init(int32_t* status);
VAZURIZOR_API void k263_platform_deinit(void);

/* ---- Decoder ----
 *
 * It decodes I and P pictures: baseline ones up to 4CIF; those of the extended header (PLUSPTYPE) in any size, with
 * Annexes D, I, J, K (plain slices in order) and T; and Sorenson pictures of version 1, up to 4080 x 4080. Pictures of
 * Annex F are decoded with their four vectors but without overlapped motion compensation, so they drift. The start
 * codes tell the two formats apart; after its first H.263 picture header a handle takes only H.263, and only pictures
 * of as many macroblock columns and rows. All work is done on the caller's thread, and no picture is held back. */

typedef struct k263d_ctx k263d_ctx;

typedef struct k263d_create_params {
  uint32_t error_concealment; /* nonzero: lost macroblocks, and 99 before the first, are taken from the last picture */
  uint32_t platform_id;       /* 0 */
} k263d_create_params;

VAZURIZOR_ASSERT_SIZE(k263d_create_params, 8);

/* kcmn_dec_stat.unit, which is otherwise 0. */
enum { K263_UNIT_END_OF_SEQUENCE = 31 };

/* kcmn_dec_stat.pic_type. A Sorenson picture may also have the type 3, which is decoded as an inter picture. */
enum {
  K263_PICTURE_INTRA = 0,
  K263_PICTURE_INTER = 1,
  K263_PICTURE_DISPOSABLE = 2 /* Sorenson: an inter picture from which nothing is predicted */
};

/* A new decoder, or null. `status`, which may be null, receives KCMN_OK, KCMN_ERR_STATE (before k263_init),
 * KCMN_ERR_NOMEM, KCMN_ERR_PARAM (null `params`) or KCMN_ERR_UNSUPPORTED (another platform id). */
VAZURIZOR_API k263d_ctx* k263d_create(const k263d_create_params* params, int32_t* status);

/* Decodes from the first byte-aligned start code of the input, which needs 4 bytes at least: a whole picture, one or
 * more GOBs, one slice or an end-of-sequence code. The call that decodes the last macroblock of a picture fills
 * `picture`; no other touches it. A picture that the next H.263 picture header finds unfinished is counted and becomes
 * the reference, but is not delivered; one that a Sorenson header finds unfinished is dropped.
 *
 * After a success `stat` has `bytes_consumed`, the `width`, `height` and `pic_type` of the last picture header, `unit`,
 * and with a picture `picture_out` and `counter`, the number of pictures before it. `aux0` and `aux1` are not touched.
 *
 *   KCMN_OK
 *   KCMN_NEW_SEQUENCE   also a success: frame memory was set up for a first or a new size
 *   KCMN_ERR_PARAM      bad handle, null `input`, data or `picture`, or a size below 1; `stat` is untouched
 *   KCMN_ERR_STATE      null `stat`; a header that inherits from none; a packet while frame memory is lacking
 *   KCMN_ERR_BITSTREAM  no start code, or a header that is damaged or asks for a tool that is not listed above
 *   KCMN_ERR_INVALID    a damaged macroblock, whose picture stays unfinished, or a packet that belongs to no picture
 *   KCMN_ERR_NOMEM      no frame memory; the next picture header tries again
 *
 * Other failures than KCMN_ERR_PARAM leave zeros in `stat`. Go on with the next unit. */
VAZURIZOR_API int32_t k263d_decode(k263d_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                   kcmn_dec_stat* stat);

/* Releases the decoder and its pictures. Null and handles of other codecs are ignored. */
VAZURIZOR_API void k263d_delete(k263d_ctx* decoder);

/* After k263d_platform_deinit, k263d_decode answers KCMN_ERR_PARAM until k263d_platform_init, which a new decoder does
 * not need. That returns KCMN_OK and writes it to `status`, which may be null. Both need a valid handle. */
VAZURIZOR_API int32_t k263d_platform_init(k263d_ctx* decoder, int32_t* status);
VAZURIZOR_API void k263d_platform_deinit(k263d_ctx* decoder);

/* ---- Building blocks ----
 *
 * Each writes one block into a picture plane, whose rows lie `stride` bytes apart. The rows of `coef` and `pred` lie 16
 * elements apart. */

/* The coefficients, clipped to 0..255. */
VAZURIZOR_API void k263_recon_mb_cpy8x8_coef(const int16_t* coef, int32_t stride, uint8_t* dst);
VAZURIZOR_API void k263_recon_mb_cpy16x16_coef(const int16_t* coef, int32_t stride, uint8_t* dst);
/* The prediction. */
VAZURIZOR_API void k263_recon_mb_cpy8x8_pred(const uint8_t* pred, int32_t stride, uint8_t* dst);
/* Their sum, formed in 16 bits and clipped to 0..255. */
VAZURIZOR_API void k263_recon_mb_add8x8(const int16_t* coef, const uint8_t* pred, int32_t stride, uint8_t* dst);

#endif /* VAZURIZOR_H263_H */
