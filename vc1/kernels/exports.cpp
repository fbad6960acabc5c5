/*
 * Provides the kvc1 functions that extend a picture's borders by passing their arguments unchanged
 * to the k264 functions of the same purpose, so a change of behaviour there shows here too.
 */
#include "common/base.h"
#include "vazurizor/vc1.h"

using namespace vzr;

void kvc1_frmbuf_expand(k264_picbuf* picture) { k264_picbuf_expand(picture); }

void kvc1_expand_frm_edge_ver_l(const u8* src, u8* dst, u64 rows, i32 stride, i32 border) {
  k264_expand_pic_edge_ver_l(src, dst, rows, stride, border);
}
void kvc1_expand_frm_edge_ver_c(const u8* src, u8* dst, u64 rows, i32 stride, i32 border) {
  k264_expand_pic_edge_ver_c(src, dst, rows, stride, border);
}
void kvc1_expand_frm_edge_hor_l(const u8* src, u8* dst, u64 length, u64 rows) {
  k264_expand_pic_edge_hor_l(src, dst, length, rows);
}
void kvc1_expand_frm_edge_hor_c(const u8* src, u8* dst, u64 length, u64 rows) {
  k264_expand_pic_edge_hor_c(src, dst, length, rows);
}
