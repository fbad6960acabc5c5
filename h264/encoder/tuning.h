// The numbers that steer the mode decision. Costs are sums of absolute differences.
#pragma once

#include "h264/kernels/tables.h"

namespace vzr::h264::encoder {

inline constexpr int no_cost = 1 << 28;  // of what has not been tried

// The cost of one bit, by QP.
inline constexpr u8 lambda_me[max_qp + 1] = {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,
                                             2,  2,  3,  3,  3,  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11, 13, 14,
                                             16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91};

// Bits charged for an Intra4x4 mode that is not the predicted one, and for choosing Intra4x4 at all.
inline constexpr int i4_mode_bits = 4;
inline constexpr int i4_mb_bits = 24;

// By QP: Intra4x4 is tried only when Intra16x16 costs more than this.
inline constexpr u16 threshold_i4x4[max_qp + 1] = {
    0,    0,    0,    0,    0,    45,   121,  188,  248,  300,  346,  387,  424,  457,  487,  516,  544,  571,
    600,  631,  664,  700,  742,  788,  841,  901,  968,  1045, 1132, 1229, 1337, 1459, 1593, 1742, 1905, 2085,
    2282, 2496, 2729, 2982, 3255, 3549, 3865, 4205, 4568, 4956, 5370, 5811, 6279, 6776, 7302, 7858};

// A P_Skip prediction that wins with no more than this ends the analysis.
constexpr int early_skip_cost(int qp) { return 25 << qp / 6; }

// A macroblock is split only when its samples deviate from their mean by at least this much in all.
inline constexpr int least_deviation_to_split = 4000;

// The partitions of a split are refined to quarter samples only when they come this close to the best cost.
inline constexpr int refinement_margin = 256;

}  // namespace vzr::h264::encoder
