/*
 * vazurizor: H.263 and its Sorenson variant.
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

/* ---- Decoder ---- */

typedef struct k263d_ctx k263d_ctx;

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
