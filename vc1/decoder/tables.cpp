/*
 * Builds the constant lookup tables that a picture header picks among. A code list becomes a table
 * through make_vlc at compile time, and the arrays hold views of such tables, so that choosing one
 * at run time is no more than an index. The run-level sets come ready-made from the wmv templates,
 * fed with the wmv lists or with this decoder's own high-rate ones.
 */
#include "vc1/decoder/tables.h"

#include "mpeg4v3_wmv/codes/dc_codes.h"
#include "mpeg4v3_wmv/codes/mb_type_codes.h"
#include "vc1/decoder/codes.h"

namespace vzr::vc1 {
namespace {

template <const auto& Codes, int RootBits>
constexpr auto table = make_vlc<Codes, RootBits>();

template <const auto& Codes>
constexpr coding_set set = wmv::run_level_tables<Codes>::set;

// The ttmb view takes its table whole; the other two are declared with false as last argument and
// take the bare entries.
template <const auto& Ttmb, const auto& Ttblk, const auto& Subblkpat>
constexpr transform_vlcs transforms = {table<Ttmb, 6>, {table<Ttblk, 6>.entries}, {table<Subblkpat, 6>.entries}};

}  // namespace

// Low motion, high motion, mid rate, high rate.
constexpr coding_set intra_coding_sets[4] = {set<wmv::intra_run_level_codes_0>, set<wmv::intra_run_level_codes_1>,
                                             set<wmv::intra_run_level_codes_2>, set<high_rate_intra_codes>};
constexpr coding_set inter_coding_sets[4] = {set<wmv::inter_run_level_codes_0>, set<wmv::inter_run_level_codes_1>,
                                             set<wmv::inter_run_level_codes_2>, set<high_rate_inter_codes>};

constexpr dc_vlc luma_dc_vlcs[2] = {table<wmv::luma_dc_codes_0, 8>, table<wmv::luma_dc_codes_1, 8>};
constexpr dc_vlc chroma_dc_vlcs[2] = {table<wmv::chroma_dc_codes_0, 8>, table<wmv::chroma_dc_codes_1, 8>};

constexpr pattern_vlc intra_cbpcy_vlc = table<wmv::intra_pattern_codes, 8>;
constexpr pattern_vlc cbpcy_vlcs[4] = {table<cbpcy_codes_0, 8>, table<cbpcy_codes_1, 8>, table<cbpcy_codes_2, 8>,
                                       table<cbpcy_codes_3, 8>};
constexpr mv_vlc mv_vlcs[4] = {table<mv_codes_0, 9>, table<mv_codes_1, 9>, table<mv_codes_2, 9>, table<mv_codes_3, 9>};

// Lists of the same number belong together, so one index switches all three.
constexpr transform_vlcs transform_vlcs_by_range[3] = {transforms<ttmb_codes_0, ttblk_codes_0, subblkpat_codes_0>,
                                                       transforms<ttmb_codes_1, ttblk_codes_1, subblkpat_codes_1>,
                                                       transforms<ttmb_codes_2, ttblk_codes_2, subblkpat_codes_2>};

}  // namespace vzr::vc1
