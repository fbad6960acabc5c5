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

#endif /* VAZURIZOR_H264_H */
