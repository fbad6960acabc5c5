// Container tags to media types.
#include <span>

#include "common/base.h"

using namespace vzr;

namespace {

// A key is either four characters or a plain number; both end up in the same 32-bit field, so one
// search serves every table.
struct tag_entry {
  u32 tag;
  i32 media_type;

  constexpr tag_entry(const char (&text)[5], i32 type) : tag(fourcc(text)), media_type(type) {}
  constexpr tag_entry(u32 wave_format, i32 type) : tag(wave_format), media_type(type) {}
};

// Matching is exact, so a spelling in another case needs its own entry: "XVID" and "xvid" are both
// listed, while "VP80" is found only in capitals.
constexpr tag_entry video_tags[] = {
    {"M4S2", KCMN_MT_MPEG4}, {"m4s2", KCMN_MT_MPEG4}, {"DX50", KCMN_MT_MPEG4}, {"dx50", KCMN_MT_MPEG4},
    {"XVID", KCMN_MT_MPEG4}, {"xvid", KCMN_MT_MPEG4}, {"DIVX", KCMN_MT_MPEG4}, {"divx", KCMN_MT_MPEG4},
    {"MP4V", KCMN_MT_MPEG4}, {"mp4v", KCMN_MT_MPEG4}, {"FMP4", KCMN_MT_MPEG4}, {"DIV4", KCMN_MT_MPEG4},
    {"div4", KCMN_MT_MPEG4}, {"H263", KCMN_MT_H263},  {"h263", KCMN_MT_H263},  {"d263", KCMN_MT_H263},
    {"k263", KCMN_MT_H263},  {"avc1", KCMN_MT_H264},  {"AVC1", KCMN_MT_H264},  {"avcC", KCMN_MT_H264},
    {"H264", KCMN_MT_H264},  {"h264", KCMN_MT_H264},  {"X264", KCMN_MT_H264},  {"x264", KCMN_MT_H264},
    {"WMV1", KCMN_MT_WMV1},  {"wmv1", KCMN_MT_WMV1},  {"WMV2", KCMN_MT_WMV2},  {"wmv2", KCMN_MT_WMV2},
    {"WMV3", KCMN_MT_WMV3},  {"wmv3", KCMN_MT_WMV3},  {"DIV3", KCMN_MT_DIV3},  {"div3", KCMN_MT_DIV3},
    {"FLV1", KCMN_MT_FLV1},  {"RV10", KCMN_MT_RV10},  {"RV20", KCMN_MT_RV20},  {"RV30", KCMN_MT_RV30},
    {"RV40", KCMN_MT_RV40},  {"MP43", KCMN_MT_MP43},  {"mp43", KCMN_MT_MP43},  {"WVC1", KCMN_MT_VC1},
    {"wvc1", KCMN_MT_VC1},   {"vc-1", KCMN_MT_VC1},   {"VP80", KCMN_MT_VP8},   {"hev1", KCMN_MT_HEVC},
    {"hvc1", KCMN_MT_HEVC},  {"hvcC", KCMN_MT_HEVC},  {"kmhC", KCMN_MT_HEVC},  {"VP90", KCMN_MT_VP9},
};

// Several tags may share a type, as 0x00FF, "aac " and "mp4a" share 306, so a type can't be turned
// back into its tag. Shorter names are padded with a space to four characters.
constexpr tag_entry audio_tags[] = {
    {0x0001, 300},  {0x0006, 301}, {0x0007, 302}, {0x0050, 304}, {0x0055, 305}, {0x00FF, 306}, {"aac ", 306},
    {"mp4a", 306},  {0x2000, 307}, {"ac-3", 307}, {0x2001, 308}, {"samr", 309}, {"sawb", 310}, {"sqcp", 311},
    {"dqcp", 311},  {0x0160, 312}, {0x0161, 312}, {0x0162, 313}, {0x0163, 314}, {"evrc", 321}, {0xF1AC, 322},
    {0x2674F, 323}, {"sipr", 331}, {"cook", 332}, {"Opus", 334}, {"DSD ", 335}, {"ec-3", 337}, {"ac-4", 338},
};

constexpr tag_entry subtitle_tags[] = {
    {"KSRT", 3000}, {"TX3G", 3006}, {"tx3g", 3006}, {"SBTL", 3006}, {"sbtl", 3006}, {"KASS", 3007}, {"KSSA", 3008},
};

// These two tags are also in video_tags. Only kcmn_fcc2mt_drm searches this table, so the general
// lookup reports them as MPEG-4.
constexpr tag_entry drm_tags[] = {{"DIVX", KCMN_MT_DRM}, {"divx", KCMN_MT_DRM}};

// The first match wins. The tag is compared as an unsigned bit pattern, and `otherwise` is
// returned when nothing matches.
i32 classify(std::span<const tag_entry> table, i32 tag, i32 otherwise) {
  for (const tag_entry& entry : table) {
    if (entry.tag == static_cast<u32>(tag)) return entry.media_type;
  }
  return otherwise;
}

}  // namespace

i32 kcmn_fcc2mt_vid(i32 tag) { return classify(video_tags, tag, KCMN_MT_VIDEO_UNKNOWN); }
i32 kcmn_fcc2mt_aud(i32 tag) { return classify(audio_tags, tag, KCMN_MT_AUDIO_UNKNOWN); }
i32 kcmn_fcc2mt_sub(i32 tag) { return classify(subtitle_tags, tag, KCMN_MT_SUBTITLE_UNKNOWN); }
i32 kcmn_fcc2mt_drm(i32 tag) { return classify(drm_tags, tag, KCMN_MT_DRM_UNKNOWN); }
// The innermost call runs first, and each result is the fallback for the next table, so video
// takes precedence over audio and audio over subtitles. "Opus" is unknown as a subtitle, becomes
// 334 in the audio table, and keeps that value when no video tag matches. A tag found nowhere
// gives KCMN_MT_SUBTITLE_UNKNOWN.
i32 kcmn_fcc2mt(i32 tag) { return classify(video_tags, tag, classify(audio_tags, tag, kcmn_fcc2mt_sub(tag))); }
