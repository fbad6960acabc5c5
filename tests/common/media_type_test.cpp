/*
 * Checks how tags map to media types and how the first bytes of a frame tell whether it is a key
 * frame. Both tests walk a table of cases through the exported functions and name the failing
 * case. The frames are hexadecimal text, turned into bytes just before the call.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/base.h"

namespace vzr::test {
namespace {

// A tag is paired with the function that is asked, since the answer depends on both:
// `kcmn_fcc2mt_drm` has a type of its own for "divx", while the general lookup gives "DIVX" the
// type that the video table gives "DIV4".
TEST(media_type, each_table_answers_for_its_own_tags) {
  const struct {
    i32 (*classify)(i32);
    u32 tag;
    i32 expected;
  } cases[] = {
      {kcmn_fcc2mt_vid, 0x31637661, 104},
      {kcmn_fcc2mt_vid, fourcc("fmp4"), 299},
      {kcmn_fcc2mt_vid, fourcc("DIV4"), 102},
      {kcmn_fcc2mt_aud, fourcc("aac "), 306},
      {kcmn_fcc2mt_aud, 157519, 323},
      {kcmn_fcc2mt_aud, 0x674F, 499},
      {kcmn_fcc2mt_sub, fourcc("tx3g"), 3006},
      {kcmn_fcc2mt_drm, fourcc("divx"), 1100},
      {kcmn_fcc2mt_drm, fourcc("xvid"), 1299},
      {kcmn_fcc2mt, fourcc("DIVX"), 102},
      {kcmn_fcc2mt, 8192, 307},
      {kcmn_fcc2mt, fourcc("KASS"), 3007},
      {kcmn_fcc2mt, 0, 3199},
  };
  for (const auto& c : cases) EXPECT_EQ(c.classify(c.tag), c.expected) << c.tag;
}

// Many cases come in pairs that differ in the deciding bits: for WMV1 and DIV3 a first byte of 3F
// is a key frame and 40 is not. In H.264 the first slice decides, so a 65 after a 41 changes
// nothing, whereas the parameter sets 67 and 68 are passed over. Data cut off before the deciding
// byte is no key frame.
TEST(key_frame, is_told_by_the_first_bytes) {
  const struct {
    i32 type;
    const char* hex;
    bool key;
  } cases[] = {
      {KCMN_MT_H264, "0 0 0 1 65", true},
      {KCMN_MT_H264, "0 0 1 41 0 0 1 65", false},
      {KCMN_MT_H264, "0 0 1 67 0 0 1 68 0 0 1 65 88", true},
      {KCMN_MT_H264, "0 0 1 67 0 0", false},
      {KCMN_MT_HEVC, "0 0 1 40 0 0 1 2A 1 0", true},
      {KCMN_MT_HEVC, "0 0 1 12 0 0 1 26", false},
      {KCMN_MT_HEVC, "0 0 1 14 0 0 1 20", true},
      {KCMN_MT_MPEG4, "0 0 1 B6 3F", true},
      {KCMN_MT_MPEG4, "0 0 1 B6 40", false},
      {KCMN_MT_MPEG4, "0 0 1 B6", false},
      {KCMN_MT_MPEG4, "0 0 80 2 0", true},
      {KCMN_MT_MPEG4, "0 0 80 2 2", false},
      {KCMN_MT_MPEG4, "0 0 80 1 0", false},
      {KCMN_MT_MPEG4, "0 0 80 2 1C 0 0 1 B6 0", true},
      {KCMN_MT_H263, "0 0 80 2 0 0 0", true},
      {KCMN_MT_H263, "0 0 80 2 2 0 0", false},
      {KCMN_MT_H263, "0 0 80 2 1C 80 0 0", true},
      {KCMN_MT_H263, "0 0 80 2 1C 80 0 4", false},
      {KCMN_MT_H263, "0 0 80 2 1C 80 0", false},
      {KCMN_MT_H263, "0 0 80 2 1C 0 FF", true},
      {KCMN_MT_H263, "0 0 80 2 1C 10 0", false},
      {KCMN_MT_FLV1, "0 0 84 0 0 0 9F", true},
      {KCMN_MT_FLV1, "0 0 84 4 0 0 20 0 0", false},
      {KCMN_MT_FLV1, "0 0 84 1 20 0 0", false},
      {KCMN_MT_FLV1, "0 0 84 0 80 0 60 0 0", true},
      {KCMN_MT_FLV1, "0 0 84 0 80 0 0 0 60", false},
      {KCMN_MT_FLV1, "0 0 84 0 80 0 0 0", false},
      {KCMN_MT_WMV1, "3F", true},
      {KCMN_MT_DIV3, "40", false},
      {KCMN_MT_WMV2, "7F", true},
      {KCMN_MT_WMV2, "", false},
      {KCMN_MT_VP8, "11 0 0 9D 1 2A", true},
      {KCMN_MT_VP8, "0 0 0 9D 1", false},
      {KCMN_MT_VP9, "82", true},
      {KCMN_MT_VP9, "86", false},
      {KCMN_MT_VP9, "8A 0", true},
      {KCMN_MT_VP9, "8A", false},
      {KCMN_MT_MP43, "0", false},
  };
  for (const auto& c : cases) {
    std::vector<u8> frame;
    std::istringstream text(c.hex);
    // Empty text adds no bytes and so tests a frame of size 0.
    for (int byte; text >> std::hex >> byte;) frame.push_back(byte);
    // Spare capacity behind the bytes could hide a read past the end from a memory checker.
    frame.shrink_to_fit();
    EXPECT_EQ(kcmn_is_vkeyfrm(c.type, frame.data(), frame.size()), c.key) << c.type << ": " << c.hex;
  }
  // A null pointer must give 0 even though the size claims a byte.
  EXPECT_EQ(kcmn_is_vkeyfrm(KCMN_MT_WMV1, nullptr, 1), 0);
}

}  // namespace
}  // namespace vzr::test
