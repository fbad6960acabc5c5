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
 * Encoding:
 *
 *   k263_init();
 *   k263e_param param = {.width = 352, .height = 288, .qp = 8, .frame_rate = 30, .intra_period = 60};
 *   k263e_ctx* encoder = k263e_create(&param, NULL);
 *   for (each frame) {
 *     kcmn_enc_output output = {buffer, 0, capacity};
 *     kcmn_enc_stat stat;
 *     if (k263e_encode(encoder, &frame, NULL, &output, &stat) < 0) break;
 *     if (stat.coded) send(buffer, stat.bytes);
 *   }
 *   k263e_delete(encoder);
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

/* ---- Encoder ----
 *
 * Each call codes one frame as an I or a P picture with one quantiser, or leaves it out. All work is done on the
 * caller's thread, and no frame is held back. Levels stop at 127, so quantisers below 4 blur the sharpest edges. Sizes
 * other than the five standard ones get the extended header (PLUSPTYPE) in either mode. */

typedef struct k263e_ctx k263e_ctx;

enum {
  K263E_MODE_BASELINE = 0,
  K263E_MODE_DEBLOCKING = 3 /* Annex J: the deblocking filter, four vectors, and vectors that leave the picture */
};

typedef struct k263e_param {
  int32_t width;          /* a multiple of 16, up to 2048 */
  int32_t height;         /* a multiple of 16, up to 1152 */
  int32_t qp;             /* 1 to 31: the quantiser. Rate control needs a valid one too, as its start */
  int32_t bit_rate;       /* bits a second, above 100, for rate control; below 1 for a fixed quantiser */
  int32_t frame_rate;     /* at least 1 with rate control. Each frame adds 30 / frame_rate to the temporal reference */
  int32_t input_buffers;  /* 0, or up to 4 pictures of the encoder's own, which are then its only input */
  int32_t intra_period;   /* frames from one I picture to the next; 0 means that ALL are. Rate control budgets by it */
  int32_t mode;           /* K263E_MODE_... */
  int32_t gob_interval;   /* macroblock rows between GOB headers, rounded up to whole GOBs; 0 for none */
  int32_t slice_bytes;    /* with K263E_MODE_DEBLOCKING, in place of GOBs: a slice ends once it has this many; or 0 */
  int32_t min_qp;         /* bounds for rate control, of I pictures only; 0 for none */
  int32_t max_qp;         /* P pictures get 3 to 28, or 31 */
  int32_t frame_skipping; /* nonzero: rate control may leave frames out, and does so when nine tenths are unchanged */
  int32_t platform_id;    /* 0 */
  int32_t reserved;
} k263e_param;

/* Changes from one frame on. 0 is no change. */
typedef struct k263e_ctrl {
  uint32_t force_intra; /* low byte nonzero: this frame is an I picture */
  uint32_t skip;        /* nonzero: this frame is left out */
  uint32_t qp;          /* without rate control: the low byte is the new quantiser */
  uint32_t bit_rate;    /* with rate control */
  uint32_t frame_rate;
} k263e_ctrl;

VAZURIZOR_ASSERT_SIZE(k263e_param, 60);
VAZURIZOR_ASSERT_OFFSET(k263e_param, intra_period, 24);
VAZURIZOR_ASSERT_OFFSET(k263e_param, platform_id, 52);
VAZURIZOR_ASSERT_SIZE(k263e_ctrl, 20);

/* kcmn_enc_stat.type is K263_PICTURE_INTRA, K263_PICTURE_INTER or this. */
enum { K263_PICTURE_LEFT_OUT = 4 };

/* A new encoder, or null. `status`, which may be null, receives KCMN_OK, KCMN_ERR_STATE (before k263_init),
 * KCMN_ERR_PARAM (null `param`, or a value outside its range), KCMN_ERR_UNSUPPORTED (another platform id) or
 * KCMN_ERR_NOMEM. */
VAZURIZOR_API k263e_ctx* k263e_create(const k263e_param* param, int32_t* status);

/* Lends input buffer `index` for the host to fill, until the encoder is deleted. Returns KCMN_OK or KCMN_ERR_PARAM. */
VAZURIZOR_API int32_t k263e_get_inbuf(k263e_ctx* encoder, int32_t index, kcmn_picture* picture);

/* Codes one frame into `output`, from its first byte. Of `picture` only the planes and the first two strides are read:
 * it is taken to have the encoder's size. `control` may be null. When an I picture is left out, the next picture that
 * is coded is one.
 *
 *   KCMN_OK            all of `stat` is filled. For a frame that was left out, `coded` and `bytes` are 0 and `recon`
 *                      is the last picture, or black
 *   KCMN_ERR_PARAM     bad handle; a null record, plane or buffer; a quantiser outside 1 to 31; or, with input
 *                      buffers, a luma plane that belongs to none of them
 *   KCMN_ERR_INTERNAL  the picture does not fit `output`; `coded` and `bytes` are 0
 *
 * A failure changes nothing in the encoder, so the call can be repeated. */
VAZURIZOR_API int32_t k263e_encode(k263e_ctx* encoder, const kcmn_picture* picture, const k263e_ctrl* control,
                                   kcmn_enc_output* output, kcmn_enc_stat* stat);

/* Releases the encoder and its pictures. Null and handles of other codecs are ignored. */
VAZURIZOR_API void k263e_delete(k263e_ctx* encoder);

/* After k263e_platform_deinit, the other calls answer KCMN_ERR_PARAM until k263e_platform_init, which a new encoder
 * does not need. That returns KCMN_OK and writes it to `status`, which may be null. Both need a valid handle. */
VAZURIZOR_API int32_t k263e_platform_init(k263e_ctx* encoder, int32_t* status);
VAZURIZOR_API void k263e_platform_deinit(k263e_ctx* encoder);

/* ---- Building blocks ----
 *
 * Each writes one block into a picture plane, whose rows lie `stride` bytes apart. The rows of `coef` and `pred` lie 16
 * elements apart. */

/* The coefficients, clipped to 0..255. */
VAZURIZOR_API void k263_recon_mb_cpy8x8_coef(const int16_t* coef, int32_t stride, uint8_t* dst);
VAZURIZOR_API void k263_recon_mb_cpy16x16_coef(const int16_t* coef, int32_t stride, uint8_t* dst);
/* The prediction. */
VAZURIZOR_API void k263_recon_mb_cpy8x8_pred(const uint8_t* pred, int32_t stride, uint8_t* dst);
/* Their sum, clipped to 0..255. */
VAZURIZOR_API void k263_recon_mb_add8x8(const int16_t* coef, const uint8_t* pred, int32_t stride, uint8_t* dst);

/* A bit writer for the codes below. It knows no end of its buffer. */
typedef struct k263e_bs {
  uint32_t bytes;      /* complete ones in `buffer` */
  uint8_t accumulator; /* the bits of the next, newest lowest */
  uint8_t free_bits;   /* that it lacks, 1 to 8 */
  uint8_t* buffer;
} k263e_bs;

VAZURIZOR_ASSERT_SIZE(k263e_bs, 16);

VAZURIZOR_API void k263e_bs_init(k263e_bs* bs, uint8_t* buffer);
/* Writes the low `bits` bits, most significant first, and returns `bits`. */
VAZURIZOR_API int32_t k263e_bs_write(k263e_bs* bs, uint32_t value, int32_t bits);
/* Writes the low bit of `bit` and returns 1. */
VAZURIZOR_API int32_t k263e_bs_write1(k263e_bs* bs, uint32_t bit);
/* What has been written: the complete bytes, and all bits, those of the byte begun included. */
VAZURIZOR_API uint32_t k263e_bs_get_bs_size_in_byte(const k263e_bs* bs);
VAZURIZOR_API uint64_t k263e_bs_get_bs_size_in_bit(const k263e_bs* bs);

/* Zeros up to the next byte, if the writer is inside one. */
VAZURIZOR_API void k263e_vlc_align_data(k263e_bs* bs);
/* The same zeros, then a GOB header: GBSC, and the low bits of GN (5), GFID (2) and GQUANT (5). */
VAZURIZOR_API void k263e_vlc_gobh(k263e_bs* bs, uint32_t gn, uint32_t gfid, uint32_t gquant);

/* TCOEF: the code of (LAST, RUN, LEVEL) and its sign, or the escape below where H.263 Table 16 has none. Returns the
 * bits written, or -1 and writes nothing for a `run` above 63, a `last` above 1 or a `level` of 0. */
VAZURIZOR_API int32_t k263e_vlc_coeff(k263e_bs* bs, int32_t level, uint32_t run, uint32_t last,
                                      uint32_t modified_quant);
/* The escape: ESCAPE, the low bit of `last`, the low 6 bits of `run` and an 8-bit `level`; returns 22. A level above
 * 127 is written as 127, after "level overflow " and a line end on standard output, and one below -127 as -127, after
 * "forbidden -128 " when it is below -128. Both calls ignore `modified_quant`: the escape always has the form of
 * H.263 5.4.2. */
VAZURIZOR_API int32_t vlc_escape_code(k263e_bs* bs, int32_t level, uint32_t run, uint32_t last,
                                      uint32_t modified_quant);

/* MCBPC of an I and of a P picture, and CBPY. `type` is 0 to 5 as in H.263 Table 9; `cbp` has block 0 in bit 5, and
 * `cbpc` is its low two bits. They return the bits written: none for a type without such a code. */
VAZURIZOR_API int32_t k263e_vlc_cbpcm_intra(k263e_bs* bs, uint32_t cbpc, uint32_t type);
VAZURIZOR_API int32_t k263e_vlc_cbpcm_inter(k263e_bs* bs, uint32_t cbpc, uint32_t type);
VAZURIZOR_API int32_t k263e_vlc_cbpy(k263e_bs* bs, uint32_t cbp, uint32_t type);

/* A candidate for vector prediction: a macroblock in raster order and one of its luma blocks, or -1 twice. */
typedef struct k263e_mvp_pos {
  int32_t mb;
  int32_t block;
} k263e_mvp_pos;

enum { K263E_HAS_ABOVE = 1, K263E_HAS_LEFT = 2, K263E_HAS_ABOVE_RIGHT = 8 };

/* Lists the left, upper and upper right candidate of each block of macroblock `mb`, given its K263E_HAS_ bits. */
VAZURIZOR_API void k263e_get_mb_mvp_pos(k263e_mvp_pos positions[4][3], int32_t mb, int32_t mb_cols, uint32_t available);
/* The median of three candidates, where a missing one counts as 0; but a lone one is the result. `vectors` has four
 * pairs of x and y for each macroblock. */
VAZURIZOR_API void k263e_get_mvp_blk(int16_t predictor[2], const int16_t* vectors, const k263e_mvp_pos positions[3]);

#endif /* VAZURIZOR_H263_H */
