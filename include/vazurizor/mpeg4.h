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

#endif /* VAZURIZOR_MPEG4_H */
