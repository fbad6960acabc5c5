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
 *   KCMN_ERR_UNSUPPORTED  a visual object other than video or still texture, shapes, interlace, overlapped or global
 *                         motion compensation, sprites, other than 8 bits, NEWPRED, reduced resolution or scalability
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

/* ---- Encoder ----
 *
 * It writes the Simple profile: I- and P-VOPs with one quantiser each, one or four vectors, no AC prediction. The
 * headers claim level 0 up to 176 x 144 and level 3 above, whatever the rate. No frame is held back.
 *
 *   kmp4ve_param param = {.width = 352, .height = 288, .qp = 8, .frame_rate = 30, .intra_period = 60};
 *   kmp4ve_ctx* encoder = kmp4ve_create(&param, &status);
 *   kcmn_enc_output output = {buffer, 0, capacity};
 *   kmp4ve_encode_header(encoder, &output, &stat);
 *   send(buffer, stat.common.bytes);
 *   for each frame:
 *     if (kmp4ve_encode(encoder, &frame, NULL, &output, &stat) < 0) break;
 *     send(buffer, stat.common.bytes);
 *   kmp4ve_delete(encoder);
 *
 * Every picture that goes in or comes out has the size rounded up to a multiple of 16. A host's own planes must cover
 * that much. */

typedef struct kmp4ve_ctx kmp4ve_ctx;

typedef struct kmp4ve_param {
  int32_t width;            /* 1 to 8191 */
  int32_t height;           /* 1 to 8191 */
  int32_t qp;               /* 1 to 31: the quantiser. Rate control needs a valid one too, as its start */
  int32_t bit_rate;         /* bits a second, above 100, for rate control; below 1 for a fixed quantiser */
  int32_t frame_rate;       /* gives the time stamps; at least 1 with rate control */
  int32_t input_buffers;    /* 0, or up to 4 pictures of the encoder's own, which are then its only input */
  int32_t intra_period;     /* frames from one I-VOP to the next; 0 means that ALL are. Rate control refuses 0 and
                               below; without it a value below 0 makes the first frame the only I-VOP by period */
  int32_t packet_bytes;     /* a video packet ends once it has more than this; below 1 for no packets */
  int32_t min_qp;           /* bounds for rate control, of the first I-VOP only; 0 for none */
  int32_t max_qp;           /* later VOPs tend to 24 at most, so very low rates are overshot */
  int32_t frame_skipping;   /* nonzero: rate control may leave frames out */
  int32_t reserved0;        /* kmp4ve_create writes 0 */
  int32_t header_extension; /* nonzero: each video packet repeats the VOP's header */
  int32_t platform_id;      /* 0 */
  int32_t reserved1;
  int32_t data_partitioning; /* exactly 1 turns it on. `packet_bytes` outside 1 to 256 then means 256, and only a packet
                                of one macroblock is larger */
} kmp4ve_param;

/* Changes from one frame on. 0 is no change. */
typedef struct kmp4ve_ctrl {
  uint32_t force_intra;  /* nonzero: this frame is an I-VOP */
  uint32_t skip;         /* nonzero: this frame is left out */
  uint32_t qp;           /* without rate control */
  uint32_t bit_rate;     /* with rate control */
  uint32_t frame_rate;   /* for rate control; the time stamps keep the rate of kmp4ve_create */
  uint32_t packet_bytes; /* if the stream has video packets; any size, also with data partitioning */
} kmp4ve_ctrl;

/* The video packets of a VOP. */
typedef struct kmp4ve_vp_table {
  uint32_t sizes[256];       /* bytes, the VOP's header included; the last entry takes in all further packets */
  uint32_t count;            /* of entries */
  uint32_t header_extension; /* as in kmp4ve_param */
  uint32_t packet_bytes;     /* the size in force */
  uint32_t first_mb;         /* of the last packet */
  uint32_t modulo_count;     /* 1 when the VOP begins a new second */
} kmp4ve_vp_table;

typedef struct kmp4ve_stat {
  kcmn_enc_stat common;
  uint32_t packet_count;               /* these two are written only if the stream has video packets */
  const kmp4ve_vp_table* packet_table; /* lent until the next call */
} kmp4ve_stat;

VAZURIZOR_ASSERT_SIZE(kmp4ve_param, 64);
VAZURIZOR_ASSERT_OFFSET(kmp4ve_param, packet_bytes, 28);
VAZURIZOR_ASSERT_OFFSET(kmp4ve_param, platform_id, 52);
VAZURIZOR_ASSERT_SIZE(kmp4ve_ctrl, 24);
VAZURIZOR_ASSERT_SIZE(kmp4ve_vp_table, 1044);
VAZURIZOR_ASSERT_SIZE(kmp4ve_stat, 248);
VAZURIZOR_ASSERT_OFFSET(kmp4ve_stat, packet_count, 232);
VAZURIZOR_ASSERT_OFFSET(kmp4ve_stat, packet_table, 240);

/* kcmn_enc_stat.type. */
enum { KMP4VE_PICTURE_I = 0, KMP4VE_PICTURE_P = 1, KMP4VE_PICTURE_NOT_CODED = 4 };

/* A new encoder, or null. `status`, which may be null, receives KCMN_OK, KCMN_ERR_STATE (before kmp4v_init),
 * KCMN_ERR_PARAM (null `param`, or a value outside its range), KCMN_ERR_UNSUPPORTED (another platform id) or
 * KCMN_ERR_NOMEM. */
VAZURIZOR_API kmp4ve_ctx* kmp4ve_create(kmp4ve_param* param, int32_t* status);

/* Writes the headers that go before the first VOP. Of `stat` it sets `coded` to 0, and `bytes`. Its failures are those
 * of kmp4ve_encode. */
VAZURIZOR_API int32_t kmp4ve_encode_header(kmp4ve_ctx* encoder, kcmn_enc_output* output, kmp4ve_stat* stat);

/* Lends input buffer `index` for the host to fill, until the encoder is deleted: its planes have the rounded size and
 * strides equal to their widths; `alloc_rows` is left alone. Returns KCMN_OK, KCMN_ERR_PARAM (bad handle, null
 * `picture`, or an index outside 0 to input_buffers - 1) or KCMN_ERR_STATE (after kmp4ve_platform_deinit). */
VAZURIZOR_API int32_t kmp4ve_get_inbuf(kmp4ve_ctx* encoder, int32_t index, kcmn_picture* picture);

/* Codes one frame into `output`, from its first byte. Of `picture` only the planes and the first two strides are read.
 * `control` may be null. A frame that is left out becomes a VOP that is not coded, with `coded` 1 all the same and the
 * last picture, or black, in `recon`. When an I-VOP is left out, the next VOP that is coded is one.
 *
 *   KCMN_OK            `stat` is filled
 *   KCMN_ERR_PARAM     bad handle; a null record, plane or buffer; a quantiser above 31; or, with input buffers, a
 *                      luma plane that belongs to none of them
 *   KCMN_ERR_STATE     after kmp4ve_platform_deinit
 *   KCMN_ERR_NOMEM     no memory for the larger data-partitioned packets that `control` asks for
 *   KCMN_ERR_INTERNAL  the VOP does not fit `output`; `coded` and `bytes` are 0
 *
 * A failure changes nothing in the encoder, so the call can be repeated. Only when the picture is none of the input
 * buffers have the quantiser, rates and packet size of `control` been taken over. */
VAZURIZOR_API int32_t kmp4ve_encode(kmp4ve_ctx* encoder, const kcmn_picture* picture, const kmp4ve_ctrl* control,
                                    kcmn_enc_output* output, kmp4ve_stat* stat);

/* The encoder has no settings: KCMN_ERR_UNSUPPORTED, or KCMN_ERR_PARAM for a bad handle. */
VAZURIZOR_API int32_t kmp4ve_config(kmp4ve_ctx* encoder, int32_t id, void* value, int32_t* size);

/* Releases the encoder and its pictures. Null and handles of other codecs are ignored. */
VAZURIZOR_API void kmp4ve_delete(kmp4ve_ctx* encoder);

/* kmp4ve_platform_init undoes kmp4ve_platform_deinit; a new encoder does not need it. It returns KCMN_OK and writes
 * that to `status`, which may be null. Both need a valid handle. */
VAZURIZOR_API int32_t kmp4ve_platform_init(kmp4ve_ctx* encoder, int32_t* status);
VAZURIZOR_API void kmp4ve_platform_deinit(kmp4ve_ctx* encoder);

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
