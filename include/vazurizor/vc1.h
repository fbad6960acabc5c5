/*
 * vazurizor: VC-1 (SMPTE 421M), also known as WMV9.
 *
 *   kvc1_init();
 *   kvc1d_create_params params = {0, 1, KVC1D_FOUR_WORKERS};
 *   kvc1d_ctx* decoder = kvc1d_create(&params, NULL);
 *   kcmn_picture picture;
 *   kcmn_dec_stat stat;
 *   for (each unit of the stream) {
 *     kcmn_dec_input input = {data, 0, size, 0};
 *     if (kvc1d_decode(decoder, &input, &picture, &stat) != KCMN_ERR_PARAM && stat.picture_out) show(&picture, &stat);
 *   }
 *   kcmn_dec_input none = {NULL, 0, 0, 0};  (with workers only)
 *   if (kvc1d_decode(decoder, &none, &picture, &stat) == KCMN_OK && stat.picture_out) show(&picture, &stat);
 *   stat.picture_out = 0;
 *   if (kvc1d_get_last_frame(decoder, &picture, &stat) == KCMN_OK && stat.picture_out) show(&picture, &stat);
 *   kvc1d_delete(decoder);
 *
 * common.h has the rules of ownership and threading.
 */
#ifndef VAZURIZOR_VC1_H
#define VAZURIZOR_VC1_H

#include "vazurizor/common.h"
#include "vazurizor/h264.h"

/* ---- Family ---- */

/* Makes the family ready, for good, and returns KCMN_OK. Until then kvc1d_create answers KCMN_ERR_STATE. */
VAZURIZOR_API int32_t kvc1_init(void);
/* These three have nothing to do. kvc1_platform_init returns KCMN_OK and writes it to `status`, which may be null. */
VAZURIZOR_API void kvc1_deinit(void);
VAZURIZOR_API int32_t kvc1_platform_init(int32_t* status);
VAZURIZOR_API void kvc1_platform_deinit(void);

/* ---- Decoder ----
 *
 * It decodes simple and main profile, and the progressive pictures of advanced profile, up to 4080 x 4080. It refuses
 * interlace, the complex profile and pictures coded at a reduced resolution. The first unit decides, for the life of
 * the handle, which of two kinds of stream it takes:
 *
 *   Simple and main profile: the sequence-layer record of Annex L (36 bytes), then one frame per call. A frame of one
 *   byte, or of none after its prefix, is a skipped picture.
 *
 *   Advanced profile: one start-code unit per call, beginning with a sequence header. The entry point may come in the
 *   same call as its sequence header, within the first 200 bytes. User data and the end of a sequence are ignored.
 *
 * A record or sequence header may be repeated. One with another size forgets the held anchor and restarts the count,
 * as a flush does: drain before it to get that anchor. With workers it first ends the picture parsed last, so that
 * its call delivers, in the old size, what one thread delivered a call earlier.
 *
 * Pictures come out in display order, at most one per call. An I, P or skipped picture (an anchor) is held back until
 * the next one has been decoded, also in a stream without B pictures. B and BI pictures come out at once, but are
 * dropped until an anchor has come out. With workers the same pictures come one picture later. */

typedef struct kvc1d_ctx kvc1d_ctx;

/* kvc1d_create_params.thread_mode. Mode 1 is refused; any mode not listed means KVC1D_ONE_THREAD. */
enum {
  KVC1D_ONE_THREAD = 0,
  KVC1D_ONE_THREAD_NO_LOOP_FILTER = 2, /* faster, but the pictures of a stream that asks for the filter drift */
  KVC1D_THREE_WORKERS = 3,             /* they and a control thread reconstruct a picture while the next is parsed */
  KVC1D_FOUR_WORKERS = 4
};

typedef struct kvc1d_create_params {
  uint32_t frame_prefix; /* 1: every frame of simple and main profile begins with 8 bytes to skip */
  uint32_t conceal;      /* nonzero: lost macroblocks repeat the samples above (I pictures) or the newest anchor */
  uint32_t thread_mode;
} kvc1d_create_params;

VAZURIZOR_ASSERT_SIZE(kvc1d_create_params, 12);
VAZURIZOR_ASSERT_OFFSET(kvc1d_create_params, conceal, 4);
VAZURIZOR_ASSERT_OFFSET(kvc1d_create_params, thread_mode, 8);

/* kcmn_dec_stat.pic_type */
enum { KVC1D_PICTURE_I = 0, KVC1D_PICTURE_BI = 1, KVC1D_PICTURE_P = 2, KVC1D_PICTURE_B = 3, KVC1D_PICTURE_SKIPPED = 4 };

/* Returns a decoder, or null. `status`, which may be null, receives KCMN_OK, KCMN_ERR_STATE before kvc1_init,
 * KCMN_ERR_NOMEM, KCMN_ERR_PARAM for null `params`, or KCMN_ERR_UNSUPPORTED for thread mode 1. When a thread cannot be
 * started, `status` is left alone and a message goes to standard output. */
VAZURIZOR_API kvc1d_ctx* kvc1d_create(const kvc1d_create_params* params, int32_t* status);

/* After kvc1d_platform_deinit, kvc1d_decode answers KCMN_ERR_PARAM until kvc1d_platform_init, which returns KCMN_OK and
 * leaves `status` alone. A new decoder needs neither call. Both trust the handle. */
VAZURIZOR_API int32_t kvc1d_platform_init(kvc1d_ctx* decoder, int32_t* status);
VAZURIZOR_API void kvc1d_platform_deinit(kvc1d_ctx* decoder);

/* Decodes one unit. With workers, a size below 1 instead ends the picture that was parsed last, if there is one; `stat`
 * then tells of that end, with unit 1 and the bytes_consumed of the call before.
 *
 * A delivered `picture` has whole macroblocks; show its top-left stat->width x stat->height, in luma samples, which is
 * the size of the sequence. Once the arguments have passed, the first 32 bytes of `stat` are cleared, and then:
 *
 *   picture_out      1 when `picture` was filled; width, height, counter and pic_type are set only then. With workers
 *                    a record or sequence header of a new size that is refused, or finds no memory, still delivers
 *                    the picture before it, in the old size, together with its failure
 *   counter          how many pictures had ended before the one that ended in this call, since creation, a flush
 *                    or a new size
 *   pic_type         the type of that picture, which is the delivered one only for B and BI pictures
 *   unit             1 for a frame, a slice, a sequence header or an entry point, and for a frame of simple or main
 *                    profile with damaged macroblocks; else 0
 *   bytes_consumed   the unit, less any frame prefix; 36 for a record; 0 for an ignored unit. One thread may leave out
 *                    the end of a slice or a skipped picture. Do not pass the rest again.
 *
 * KCMN_OK
 * KCMN_ERR_PARAM        a bad handle; null `input`, data or `picture`; on one thread a size below 1
 * KCMN_ERR_STATE        null `stat`; a start code of a field, or a reserved one; a frame or slice before any entry
 *                       point, or after a sequence that was refused for its size or for lack of memory
 * KCMN_ERR_INVALID      the first unit is no record and no acceptable sequence header; the complex profile
 * KCMN_ERR_UNSUPPORTED  a record with a reserved profile, RES_RTM_FLAG 0, or a size of 0 or above 4080
 * KCMN_ERR_BITSTREAM    a damaged or refused header, damaged macroblocks, a slice that belongs to no picture, or a
 *                       unit too short for its start code or frame prefix
 * KCMN_ERR_NOMEM        no memory for the pictures of a new sequence, which then counts as refused
 *
 * A picture with damaged or missing macroblocks ends without a delivery, at the latest when the next frame arrives; if
 * it is an anchor it still becomes a reference, and comes out in its turn. Decoding is exact again from the next I
 * picture. */
VAZURIZOR_API int32_t kvc1d_decode(kvc1d_ctx* decoder, const kcmn_dec_input* input, kcmn_picture* picture,
                                   kcmn_dec_stat* stat);

/* Delivers the newest anchor, for the end of the stream. It stays held, and decoding may go on. Before the first anchor
 * this is a black picture; after a flush there is none; before any sequence, or after a sequence that was refused,
 * neither record is written. `stat` is as for kvc1d_decode, with unit 1, the count of all ended pictures, the type of
 * the picture that ended last and the bytes of the last call. With workers, decode a size below 1 first. Returns
 * KCMN_OK, or KCMN_ERR_PARAM for a bad handle or a null record. The two functions do the same. */
VAZURIZOR_API int32_t kvc1d_get_last_frame(kvc1d_ctx* decoder, kcmn_picture* picture, kcmn_dec_stat* stat);
VAZURIZOR_API int32_t kvc1d_get_last_frame_mt(kvc1d_ctx* decoder, kcmn_picture* picture, kcmn_dec_stat* stat);

/* For a seek. Mode 0 forgets every picture that has not been delivered; other modes do nothing. Returns KCMN_OK, or
 * KCMN_ERR_PARAM for a bad handle. With workers this includes the picture parsed last, whose end one thread would
 * already have delivered: to get it, decode a size below 1 first. Forgotten, that picture is no reference either, so
 * a P or B picture right after the flush, which a seek does not bring, predicts from other samples than on one
 * thread. */
VAZURIZOR_API int32_t kvc1d_dpb_flush(kvc1d_ctx* decoder, uint32_t mode);

/* Waits for the workers and frees everything. A bad handle is ignored. */
VAZURIZOR_API void kvc1d_delete(kvc1d_ctx* decoder);

/* For splitting an advanced-profile stream into units: the offset in `data` of the first 00 00 01 after `position`, or
 * `size` when there is none. */
VAZURIZOR_API uint32_t find_chunk_length(const uint8_t* data, uint32_t position, uint32_t size);

/* ---- Building blocks ----
 *
 * Border replication: second names of k264_picbuf_expand and k264_expand_pic_edge_*, which h264.h describes. */

VAZURIZOR_API void kvc1_frmbuf_expand(k264_picbuf* picture);
VAZURIZOR_API void kvc1_expand_frm_edge_ver_l(const uint8_t* src, uint8_t* dst, uint64_t rows, int32_t stride,
                                              int32_t border);
VAZURIZOR_API void kvc1_expand_frm_edge_ver_c(const uint8_t* src, uint8_t* dst, uint64_t rows, int32_t stride,
                                              int32_t border);
VAZURIZOR_API void kvc1_expand_frm_edge_hor_l(const uint8_t* src, uint8_t* dst, uint64_t length, uint64_t rows);
VAZURIZOR_API void kvc1_expand_frm_edge_hor_c(const uint8_t* src, uint8_t* dst, uint64_t length, uint64_t rows);

#endif /* VAZURIZOR_VC1_H */
