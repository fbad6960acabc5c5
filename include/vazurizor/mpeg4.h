/*
 * vazurizor: MPEG-4 Part 2 (ISO/IEC 14496-2).
 *
 * The decoder reads the Simple profile, the Advanced Simple profile without interlace and global motion compensation,
 * and short-header pictures up to CIF. A call takes one unit: a header, a VOP, or one video packet of a VOP.
 *
 *   kmp4v_init();
 *   kmp4vd_ctx* decoder = kmp4vd_create(&params, &status);
 *   for each sample of the container:
 *     while (input.size > 0) {
 *       if (kmp4vd_decode(decoder, &input, &picture, &stat) < 0) break;
 *       if (stat.picture_out) show(&picture);
 *       input.data += stat.bytes_consumed;
 *       input.size -= stat.bytes_consumed;
 *     }
 *   input.size = KMP4VD_DRAIN;
 *   kmp4vd_decode(decoder, &input, &picture, &stat);
 *   if (stat.picture_out) show(&picture);
 *   kmp4vd_delete(decoder);
 *
 * Everything runs on the caller's thread. common.h has the rules of ownership.
 */
#ifndef VAZURIZOR_MPEG4_H
#define VAZURIZOR_MPEG4_H

#include "vazurizor/common.h"

/* ---- Family ---- */

/* Call once before creating a decoder or an encoder. Returns 0. */
VAZURIZOR_API int32_t kmp4v_init(void);
/* These three have nothing to do; kmp4v_platform_init returns 0 and writes it to `status`, which may be null. */
VAZURIZOR_API void kmp4v_deinit(void);
VAZURIZOR_API int32_t kmp4v_platform_init(int32_t* status);
VAZURIZOR_API void kmp4v_platform_deinit(void);

/* ---- Decoder ----
 *
 * Size. The first video object layer (VOL) sets the size, up to 2,088,960 luma samples. That of a later VOL is ignored:
 * for another size, create another decoder. Short-header pictures may change size at will.
 *
 * Order. Under low_delay each VOP delivers its own picture. Otherwise, and that includes short headers and a VOL
 * without vol_control_parameters, a B-VOP delivers its own and an I- or P-VOP the I or P picture before it; drain the
 * last one. A VOP that is not coded delivers the picture before it again. Once user data has declared a packed stream,
 * pictures come in decoding order, and the host cuts each sample at its VOP start codes.
 *
 * Damage. A VOP whose data fails or ends early stays open, and later calls may bring its other video packets. The call
 * that decodes its last macroblock delivers as usual. If the next VOP comes first, the open one becomes a reference but
 * its call delivers nothing. */

typedef struct kmp4vd_ctx kmp4vd_ctx;

typedef struct kmp4vd_create_params {
  uint32_t error_concealment; /* nonzero: lost macroblocks, and 99 before the first, come from the latest reference */
  uint32_t platform_id;       /* 0 */
} kmp4vd_create_params;

VAZURIZOR_ASSERT_SIZE(kmp4vd_create_params, 8);

/* kcmn_dec_input.size that asks for the picture that is held back. Asking again gives the same picture. */
#define KMP4VD_DRAIN ((int32_t)0xAAAAAAAAu)

/* kcmn_dec_stat.unit: the last byte of a start code, or one of the last three. */
enum {
  KMP4VD_UNIT_VOL = 0x20, /* to 0x2F */
  KMP4VD_UNIT_VOP = 0xB6, /* also a drain that delivers */
  KMP4VD_UNIT_SHORT_HEADER = 0x80,
  KMP4VD_UNIT_VIDEO_PACKET = 0xC4,
  KMP4VD_UNIT_NONE = 0xC5 /* a drain with nothing held */
};

/* kcmn_dec_stat.pic_type: the type of the VOP decoded last, which need not be that of the picture delivered. */
enum {
  KMP4VD_PICTURE_I = 0,
  KMP4VD_PICTURE_P = 1,
  KMP4VD_PICTURE_B = 2,
  KMP4VD_PICTURE_NOT_CODED = 4,
  KMP4VD_PICTURE_NONE = 10 /* no picture was delivered */
};

/* The one setting, a uint32_t: 1 accepts short-header pictures after MPEG-4 start codes, 0 (at first) refuses them. */
enum { KMP4VD_SET_MIXED_SHORT_HEADERS = 100, KMP4VD_GET_MIXED_SHORT_HEADERS = 500 };

/* A new decoder, or null. `status`, which may be null, receives KCMN_OK, KCMN_ERR_STATE (before kmp4v_init),
 * KCMN_ERR_NOMEM, KCMN_ERR_PARAM (null `params`) or KCMN_ERR_UNSUPPORTED (another platform id). */
VAZURIZOR_API kmp4vd_ctx* kmp4vd_create(const kmp4vd_create_params* params, int32_t* status);

/* Sets or reads the setting; `*size` must be 4. Returns KCMN_OK, KCMN_ERR_INVALID (another id) or KCMN_ERR_PARAM. */
VAZURIZOR_API int32_t kmp4vd_config(kmp4vd_ctx* decoder, int32_t id, void* value, int32_t* size);

/* Decodes the unit with which the input begins. A header consumes its own bytes; a VOP, a video packet or a
 * short-header picture consumes all. Only a call that delivers touches `picture`.
 *
 * After a success `stat` has `bytes_consumed`, `unit`, `pic_type` and in `aux0` the low_delay flag; after a VOL also
 * `width` and `height`; and with a picture those two, `picture_out` and `counter`, the number of VOPs ended before.
 *
 *   KCMN_OK
 *   KCMN_NEW_SEQUENCE     also a success: frame memory was set up for a first or new size, or for another low_delay.
 *                         The call delivers the picture that was held back, at its own size
 *   KCMN_ERR_PARAM        bad handle, null `picture`, `input` or data, or a size below 1
 *   KCMN_ERR_STATE        null `stat`, or after kmp4vd_platform_deinit
 *   KCMN_ERR_BITSTREAM    an unknown or damaged unit, a VOP before its VOL, or a VOP that stays open
 *   KCMN_ERR_UNSUPPORTED  shapes, interlace, overlapped or global motion compensation, sprites, other than 8 bits,
 *                         NEWPRED, reduced resolution or scalability
 *   KCMN_ERR_NOMEM        no frame memory; the next VOL or short header tries again
 *   KCMN_ERR_INTERNAL     a B-VOP under low_delay
 *
 * After a failure `stat` holds zeros, unless the handle or a null `picture` was the reason. Go on with the next unit.
 */
VAZURIZOR_API int32_t kmp4vd_decode(kmp4vd_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                    kcmn_dec_stat* stat);

/* Releases the decoder and its pictures. Null and handles of other codecs are ignored. */
VAZURIZOR_API void kmp4vd_delete(kmp4vd_ctx* decoder);

/* kmp4vd_platform_init undoes kmp4vd_platform_deinit; a new decoder does not need it. It returns KCMN_OK and writes
 * that to `status`, which may be null. Both need a valid handle. */
VAZURIZOR_API int32_t kmp4vd_platform_init(kmp4vd_ctx* decoder, int32_t* status);
VAZURIZOR_API void kmp4vd_platform_deinit(kmp4vd_ctx* decoder);

/* ---- Building blocks ----
 *
 * They check none of their arguments. */

/* A host's own padded frame, with a border of 32 luma and 16 chroma samples. The arrays are Y, U and V. */
typedef struct kmp4v_frmbuf {
  uint8_t* allocation[3];
  uint8_t* origin[3]; /* first visible sample */
  uint32_t luma_stride;
  uint32_t chroma_stride;
  uint32_t width; /* without the border */
  uint32_t height;
  uint32_t chroma_width;
  uint32_t chroma_height;
} kmp4v_frmbuf;

VAZURIZOR_ASSERT_SIZE(kmp4v_frmbuf, 72);
VAZURIZOR_ASSERT_OFFSET(kmp4v_frmbuf, origin, 24);
VAZURIZOR_ASSERT_OFFSET(kmp4v_frmbuf, luma_stride, 48);
VAZURIZOR_ASSERT_OFFSET(kmp4v_frmbuf, height, 60);

/* Describes `frame` as a decode call would, at the decoder's picture size. */
VAZURIZOR_API void kmp4vd_frm_to_img(const kmp4vd_ctx* decoder, const kmp4v_frmbuf* frame, kcmn_picture* picture);
/* Fills `stat` for the decoder's last unit and present state, with or without a delivered picture. */
VAZURIZOR_API void kmp4vd_make_stat(const kmp4vd_ctx* decoder, int32_t delivered, kcmn_dec_stat* stat);
/* Exchanges two pointers. */
VAZURIZOR_API void kmp4vd_frmbuf_swap(kmp4v_frmbuf** first, kmp4v_frmbuf** second);

/* 1 when the bits up to the next byte boundary (8 on a boundary) are stuffing: a 0 and then ones if `mpeg4` is nonzero,
 * else zeros. Consumes nothing. */
VAZURIZOR_API int32_t kmp4vd_vld_check_stuffing(kcmn_bsr* bsr, int32_t mpeg4);

/* The inverse DCT, in place, of an 8x8 block that has only its DC coefficient. Rows lie 16 elements apart. */
VAZURIZOR_API void kmp4v_idct_blk_in_mb_dc_only(int16_t* block);

#endif /* VAZURIZOR_MPEG4_H */
