// The fixed numbers of the MPEG-4 Part 2 syntax (ISO/IEC 14496-2 6.2).
#pragma once

#include "common/vlc.h"
#include "h263/tables.h"

namespace vzr::mpeg4 {

// The byte after the prefix 00 00 01.
namespace start_code {
inline constexpr u32 video_object = 0x00;        // to 0x1F
inline constexpr u32 video_object_layer = 0x20;  // to 0x2F
inline constexpr u32 last_video_object_layer = 0x2F;
inline constexpr u32 sequence = 0xB0;
inline constexpr u32 sequence_end = 0xB1;
inline constexpr u32 user_data = 0xB2;
inline constexpr u32 group_of_vops = 0xB3;
inline constexpr u32 visual_object = 0xB5;
inline constexpr u32 vop = 0xB6;
}  // namespace start_code

// vop_coding_type.
enum class vop_type : u8 { intra, predicted, bidirectional, sprite };

// What ends the first partition of a data-partitioned packet.
inline constexpr codeword dc_marker = "1101011000000000001";
inline constexpr codeword motion_marker = "11111000000000001";

using h263::max_quant;

// Widths of vop_time_increment and macroblock_number, which count from 0 to `count` - 1.
constexpr int field_bits(u32 count) { return std::max(ceil_log2(count), 1); }

}  // namespace vzr::mpeg4
