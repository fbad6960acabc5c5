/*
 * vazurizor: what all codec families share.
 *
 * Every family has a header of its own and the same life cycle:
 *
 *   1. Call the family's init function once per process.
 *   2. Create a decoder or an encoder.
 *   3. Decode or encode, call by call. Drain a decoder that holds pictures back.
 *   4. Delete the handle.
 *
 * Ownership. The host owns every record and every input or output buffer that it passes; the library keeps no pointer
 * to them after the call. Pictures that the library hands out are lent: they stay valid until the next call on the same
 * handle. Input needs no padding and no alignment.
 *
 * Threads. A handle is used by one thread at a time. Separate handles are independent.
 */
#ifndef VAZURIZOR_COMMON_H
#define VAZURIZOR_COMMON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VAZURIZOR_API extern "C" __attribute__((visibility("default")))
#define VAZURIZOR_ASSERT(name, condition) static_assert(condition, #name)
#else
#define VAZURIZOR_API extern __attribute__((visibility("default")))
#define VAZURIZOR_ASSERT(name, condition) typedef char vazurizor_assert_##name[(condition) ? 1 : -1]
#endif

/* The records' layouts are part of the binary interface. */
#define VAZURIZOR_ASSERT_SIZE(type, size) VAZURIZOR_ASSERT(size_of_##type, sizeof(type) == (size))
#define VAZURIZOR_ASSERT_OFFSET(type, field, offset) VAZURIZOR_ASSERT(type##_##field, offsetof(type, field) == (offset))

/* ---- Statuses: negative ones are failures ---- */

enum {
  KCMN_OK = 0,
  KCMN_NEW_SEQUENCE = 101,     /* success, and memory for a new picture size was set up */
  KCMN_FAIL = -1,              /* nothing to drain, or a step failed */
  KCMN_ERR_NOMEM = -101,       /* no memory, or a thread could not be started */
  KCMN_ERR_UNSUPPORTED = -102, /* a tool of the format that the library lacks */
  KCMN_ERR_PARAM = -103,       /* bad handle or argument */
  KCMN_ERR_INVALID = -104,     /* unknown configuration id, bad header or size */
  KCMN_ERR_BITSTREAM = -105,   /* damaged or refused coded data */
  KCMN_ERR_STATE = -305,       /* family not initialised, or a needed record, parameter set or reference is missing */
  KCMN_ERR_INTERNAL = -2000
};

/* ---- Records ---- */

enum { KCMN_FORMAT_YUV420 = 1 /* planar 4:2:0, 8 bits a sample */ };

/* A picture: the decoders' output, the encoders' input and reconstruction. Entries 0 to 2 of each array describe Y, U
 * and V; entry 3 is zero. */
typedef struct kcmn_picture {
  uint32_t width[4];      /* visible samples a row; chroma has the luma width >> 1 */
  uint32_t height[4];     /* visible rows; chroma has the luma height >> 1 */
  uint32_t stride[4];     /* bytes from a row to the next */
  uint32_t alloc_rows[4]; /* rows allocated, borders included; written by decoders only */
  uint8_t* plane[4];      /* first visible sample */
  uint8_t reserved0[32];
  uint32_t format; /* KCMN_FORMAT_YUV420 */
  uint8_t reserved1[76];
} kcmn_picture;

/* The coded data of one decode call. */
typedef struct kcmn_dec_input {
  const uint8_t* data;
  uint64_t reserved;
  int32_t size;   /* bytes at `data`; some families give values below 1 a meaning */
  uint32_t flags; /* ignored */
} kcmn_dec_input;

/* What one decode call did. The last four words belong to the family: see its header. */
typedef struct kcmn_dec_stat {
  uint32_t picture_out;    /* 1 when the call filled the kcmn_picture */
  uint32_t width;          /* luma samples */
  uint32_t height;         /* luma rows */
  uint32_t bytes_consumed; /* input bytes used, counted from `data` */
  uint64_t counter;        /* index of the delivered picture */
  uint32_t unit;           /* kind of unit that the call processed */
  uint32_t pic_type;       /* type of the picture */
  uint32_t aux0;           /* written by the H.264 and MPEG-4 Part 2 decoders only */
  uint32_t aux1;           /* likewise */
} kcmn_dec_stat;

/* Where an encoder writes. */
typedef struct kcmn_enc_output {
  uint8_t* data;
  uint64_t reserved;
  int32_t size;        /* capacity in bytes: nothing is written beyond it */
  uint32_t flags;      /* the H.264 encoder writes 0 */
  uint32_t media_type; /* the H.264 encoder writes KCMN_MT_H264 */
} kcmn_enc_output;

/* What one encode call did. */
typedef struct kcmn_enc_stat {
  uint32_t coded;       /* 1 when a picture was coded; 0 for a dropped frame or stream headers */
  uint32_t bytes;       /* bytes written */
  uint64_t frame_count; /* frames handed to the encoder before this one */
  uint32_t type;        /* picture or unit type: see the family's header */
  uint32_t qp;          /* quantiser of the picture */
  kcmn_picture recon;   /* the picture as a decoder will see it; lent until the next call */
} kcmn_enc_stat;

VAZURIZOR_ASSERT_SIZE(kcmn_picture, 208);
VAZURIZOR_ASSERT_OFFSET(kcmn_picture, height, 16);
VAZURIZOR_ASSERT_OFFSET(kcmn_picture, stride, 32);
VAZURIZOR_ASSERT_OFFSET(kcmn_picture, alloc_rows, 48);
VAZURIZOR_ASSERT_OFFSET(kcmn_picture, plane, 64);
VAZURIZOR_ASSERT_OFFSET(kcmn_picture, format, 128);
VAZURIZOR_ASSERT_SIZE(kcmn_dec_input, 24);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_input, size, 16);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_input, flags, 20);
VAZURIZOR_ASSERT_SIZE(kcmn_dec_stat, 40);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_stat, width, 4);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_stat, height, 8);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_stat, bytes_consumed, 12);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_stat, counter, 16);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_stat, unit, 24);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_stat, pic_type, 28);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_stat, aux0, 32);
VAZURIZOR_ASSERT_OFFSET(kcmn_dec_stat, aux1, 36);
VAZURIZOR_ASSERT_OFFSET(kcmn_enc_output, size, 16);
VAZURIZOR_ASSERT_OFFSET(kcmn_enc_output, flags, 20);
VAZURIZOR_ASSERT_OFFSET(kcmn_enc_output, media_type, 24);
VAZURIZOR_ASSERT_SIZE(kcmn_enc_stat, 232);
VAZURIZOR_ASSERT_OFFSET(kcmn_enc_stat, bytes, 4);
VAZURIZOR_ASSERT_OFFSET(kcmn_enc_stat, frame_count, 8);
VAZURIZOR_ASSERT_OFFSET(kcmn_enc_stat, type, 16);
VAZURIZOR_ASSERT_OFFSET(kcmn_enc_stat, qp, 20);
VAZURIZOR_ASSERT_OFFSET(kcmn_enc_stat, recon, 24);

/* ---- Media types ---- */

/* The tag of four characters as it stands in a file, read little-endian. */
#define KCMN_FOURCC(a, b, c, d)                                                                    \
  ((int32_t)((uint32_t)(uint8_t)(a) | (uint32_t)(uint8_t)(b) << 8 | (uint32_t)(uint8_t)(c) << 16 | \
             (uint32_t)(uint8_t)(d) << 24))

/* Video lies in the 100s, audio in the 300s, subtitles in the 3000s. A code does not imply a decoder. */
enum {
  KCMN_MT_MPEG4 = 102,
  KCMN_MT_H263 = 103,
  KCMN_MT_H264 = 104,
  KCMN_MT_WMV1 = 105, /* WMV7 */
  KCMN_MT_WMV2 = 106, /* WMV8 */
  KCMN_MT_WMV3 = 107, /* VC-1 simple and main profile */
  KCMN_MT_DIV3 = 110, /* MPEG-4 v3 */
  KCMN_MT_FLV1 = 111, /* Sorenson H.263 */
  KCMN_MT_RV10 = 113,
  KCMN_MT_RV20 = 114,
  KCMN_MT_RV30 = 115,
  KCMN_MT_RV40 = 116,
  KCMN_MT_MP43 = 117, /* MPEG-4 v3 */
  KCMN_MT_VC1 = 118,  /* VC-1 advanced profile */
  KCMN_MT_VP8 = 119,
  KCMN_MT_HEVC = 120,
  KCMN_MT_VP9 = 121,
  KCMN_MT_VIDEO_UNKNOWN = 299,
  KCMN_MT_AUDIO_UNKNOWN = 499,
  KCMN_MT_DRM = 1100,
  KCMN_MT_DRM_UNKNOWN = 1299,
  KCMN_MT_SUBTITLE_UNKNOWN = 3199
};

/* The media type of a container's FourCC (for audio also a WAVE format tag), or the kind's _UNKNOWN code. Case and
 * blanks count. */
VAZURIZOR_API int32_t kcmn_fcc2mt_vid(int32_t tag);
VAZURIZOR_API int32_t kcmn_fcc2mt_aud(int32_t tag);
VAZURIZOR_API int32_t kcmn_fcc2mt_sub(int32_t tag);
VAZURIZOR_API int32_t kcmn_fcc2mt_drm(int32_t tag);

/* The video, audio or subtitle type of a tag; KCMN_MT_SUBTITLE_UNKNOWN for any other tag. */
VAZURIZOR_API int32_t kcmn_fcc2mt(int32_t tag);

/* 1 when the coded frame is a key frame, else 0. H.264 and HEVC frames need start codes. The answer is always 0 for
 * KCMN_MT_WMV3, KCMN_MT_MP43, KCMN_MT_VC1 and the RV types, and for a frame that ends before it tells. */
VAZURIZOR_API int32_t kcmn_is_vkeyfrm(int32_t media_type, const uint8_t* data, int32_t size);

/* ---- Memory ---- */

/* An uncleared block aligned to 32 bytes; null when the heap refuses or `size` is 2^31 - 32 or more. */
VAZURIZOR_API void* kcmn_malloc_align32(uint32_t size);
/* Releases a block of kcmn_malloc_align32; null is ignored. */
VAZURIZOR_API void kcmn_mfree_align32(void* block);
/* Second names of the same two functions. */
VAZURIZOR_API void* kcmn_malloc_fast_align32(uint32_t size);
VAZURIZOR_API void kcmn_mfree_fast_align32(void* block);

/* Copies `rows` rows of `width` bytes. Strides may be negative; the rows must not overlap. */
VAZURIZOR_API void kcmn_blk_mcpy(uint8_t* dst, const uint8_t* src, int32_t dst_stride, int32_t src_stride,
                                 int32_t width, int32_t rows);

/* ---- Bit reader, for a host's own parsing ----
 *
 * Bit counts run from 1 to 32; 0 consumes nothing and gives 0. No operation reads outside the data.
 * A read that finds too few bytes pads with zeros and leaves `count` negative. A read that needs a byte and finds none
 * loses the cached bits and gives 0xFFFFFFFF. The bytes consumed are (next - start) - (max(count, 0) >> 3). */

typedef struct kcmn_bsr kcmn_bsr;

/* Replaces the cache by up to `bytes` (at most 4) bytes and returns 0, or empties it and returns -1. */
typedef int32_t (*kcmn_bsr_refill)(kcmn_bsr* bsr, int32_t bytes);

struct kcmn_bsr {
  uint32_t cache;       /* bits loaded and not yet consumed; the rest is zero */
  int32_t count;        /* how many */
  const uint8_t* next;  /* first byte not yet loaded */
  const uint8_t* last;  /* last byte of the data */
  const uint8_t* start; /* first byte of the data */
  int32_t size;         /* bytes of data */
  kcmn_bsr_refill refill;
};

/* Starts a reader. A null `refill` means kcmn_bsr_flush; null data or a negative size means no data. */
VAZURIZOR_API void kcmn_bsr_init(kcmn_bsr* bsr, const uint8_t* data, int32_t size, kcmn_bsr_refill refill);
/* The refill for reading from the most significant bit of each byte. */
VAZURIZOR_API int32_t kcmn_bsr_flush(kcmn_bsr* bsr, int32_t bytes);
/* The next bits, left unconsumed; zeros beyond the data. Above 25 bits the last ones bypass the refill. */
VAZURIZOR_API uint32_t kcmn_bsr_peek(kcmn_bsr* bsr, int32_t bits);
VAZURIZOR_API void kcmn_bsr_skip(kcmn_bsr* bsr, int32_t bits);
/* A skip, then a peek; 0 when the skip finds no byte. */
VAZURIZOR_API uint32_t kcmn_bsr_skip_peek(kcmn_bsr* bsr, int32_t skip_bits, int32_t peek_bits);
VAZURIZOR_API uint32_t kcmn_bsr_read(kcmn_bsr* bsr, int32_t bits);
/* One bit. While `count` is negative it gives 0 for ever. */
VAZURIZOR_API uint32_t kcmn_bsr_read1(kcmn_bsr* bsr);
/* Stores one bit and returns 0, or returns -1 and stores nothing. */
VAZURIZOR_API int32_t kcmn_bsr_read1_value(kcmn_bsr* bsr, uint8_t* bit);
/* Moves on to the next byte boundary, unless it stands on one. */
VAZURIZOR_API void kcmn_bsr_skip_to_align8(kcmn_bsr* bsr);

/* The same for reading from the least significant bit; give kcmn_bsr_le_flush to kcmn_bsr_init. */
VAZURIZOR_API int32_t kcmn_bsr_le_flush(kcmn_bsr* bsr, int32_t bytes);
VAZURIZOR_API uint32_t kcmn_bsr_le_read(kcmn_bsr* bsr, int32_t bits);
/* Never refills: `bits` must not exceed `count`. */
VAZURIZOR_API void kcmn_bsr_le_skip(kcmn_bsr* bsr, int32_t bits);
VAZURIZOR_API void kcmn_bsr_le_skip_to_align8(kcmn_bsr* bsr);

/* Leading zero bits; 32 for 0. */
VAZURIZOR_API uint32_t kcmn_bsr_clz_in_code(uint32_t value);
/* Base-2 logarithm rounded up (0 for 0) and down (-1 for 0). */
VAZURIZOR_API int32_t kcmn_ceil_log2(uint32_t value);
VAZURIZOR_API int32_t kcmn_floor_log2(uint32_t value);

/* ---- Bit writer, for a host's own headers ----
 *
 * Bits enter a byte from below and push its old content out, so a byte is right only once it is complete: end a stream
 * by writing `free_bits` more bits. */

typedef struct kcmn_bsw kcmn_bsw;

/* Called for each completed byte, while `cur` still points at it. */
typedef void (*kcmn_bsw_byte_done)(kcmn_bsw* bsw);

struct kcmn_bsw {
  uint8_t* cur;      /* the byte being filled */
  int32_t free_bits; /* bits that it lacks, 1 to 8 */
  uint8_t* last;     /* last byte of the buffer */
  uint8_t* start;    /* first byte of the buffer */
  int32_t size;      /* bytes of buffer */
  kcmn_bsw_byte_done byte_done;
};

/* Starts a writer. `byte_done` may be null; a null buffer or a negative size means no room. */
VAZURIZOR_API void kcmn_bsw_init(kcmn_bsw* bsw, uint8_t* buffer, int32_t size, kcmn_bsw_byte_done byte_done);
/* Writes the low `bits` bits, most significant first. 0, or -1 when the buffer is full or ends on the way. */
VAZURIZOR_API int32_t kcmn_bsw_write(kcmn_bsw* bsw, uint32_t value, int32_t bits);
VAZURIZOR_API int32_t kcmn_bsw_write1(kcmn_bsw* bsw, uint32_t bit);

#endif /* VAZURIZOR_COMMON_H */
