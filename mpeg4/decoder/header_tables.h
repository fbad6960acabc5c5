// Data of the header parsers.
#pragma once

#include "mpeg4/decoder/headers.h"

namespace vzr::mpeg4 {

inline constexpr weight_matrix default_intra_matrix = {
    8,  17, 17, 20, 18, 18, 19, 19, 21, 21, 22, 22, 22, 21, 21, 23,  //
    23, 23, 23, 23, 23, 25, 24, 24, 24, 24, 25, 25, 27, 27, 26, 26,  //
    26, 26, 26, 27, 28, 28, 28, 28, 28, 28, 28, 30, 30, 30, 30, 30,  //
    30, 32, 32, 32, 32, 32, 35, 35, 35, 35, 38, 38, 38, 41, 41, 45,  //
};

inline constexpr weight_matrix default_inter_matrix = {
    16, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21,  //
    21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23,  //
    23, 23, 23, 23, 24, 24, 24, 25, 24, 24, 24, 25, 26, 26, 26, 26,  //
    25, 27, 27, 27, 27, 27, 28, 28, 28, 28, 30, 30, 30, 31, 31, 33,  //
};

// By intra_dc_vlc_thr.
inline constexpr u8 dc_vlc_limits[8] = {32, 13, 15, 17, 19, 21, 23, 0};

// What each complexity-estimation flag of a layer adds to the header of an I-, P- and B-VOP.
inline constexpr u8 complexity_field_bits[22][3] = {
    {8, 8, 8},  // opaque
    {8, 8, 8},  // transparent
    {8, 8, 8},  // intra_cae
    {8, 8, 8},  // inter_cae
    {8, 8, 8},  // no_update
    {8, 8, 8},  // upsampling
    {8, 8, 8},  // intra_blocks
    {0, 8, 8},  // inter_blocks
    {0, 8, 8},  // inter4v_blocks
    {8, 8, 8},  // not_coded_blocks
    {8, 8, 8},  // dct_coefs
    {8, 8, 8},  // dct_lines
    {8, 8, 8},  // vlc_symbols
    {4, 4, 4},  // vlc_bits
    {0, 8, 8},  // apm
    {0, 8, 8},  // npm
    {0, 0, 8},  // interpolate_mc_q
    {0, 8, 8},  // forw_back_mc_q
    {0, 8, 8},  // halfpel2
    {0, 8, 8},  // halfpel4
    {8, 8, 8},  // sadct
    {0, 8, 8},  // quarterpel
};

}  // namespace vzr::mpeg4
