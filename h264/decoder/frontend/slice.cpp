#include "h264/decoder/frontend/slice.h"

#include "h264/decoder/frontend/picture.h"
#include "h264/decoder/frontend/ref_lists.h"

namespace vzr::h264 {
namespace {

struct slice {
  k264d_slice_hdr header{};
  const k264d_sps* sps = nullptr;
  const k264d_pps* pps = nullptr;
};

// Reads the header and activates its parameter sets. The result is new_sequence when they bring a new size.
status read_header(k264d_ctx& ctx, bit_reader& bits, slice& current) {
  const status refusal = ctx.threaded ? status::invalid : status::bitstream;
  auto& [header, sps, pps] = current;
  if (!parse_slice_header_start(bits, header)) return refusal;
  pps = ctx.sets.pps_for(header.pps_id);
  sps = pps ? ctx.sets.sps_for(*pps) : nullptr;
  if (!sps) return status::state;

  k264d_seq_state& sequence = ctx.sequence;
  const bool new_size = sps->mb_cols != sequence.mb_cols || sps->mb_rows != sequence.mb_rows;
  if (new_size) VZR_TRY(sequence_init(ctx, *sps));
  if (!parse_slice_header_rest(bits, ctx.unit.header, *sps, *pps, header)) return refusal;
  sequence.active_sps = sps;
  if (!sequence.slice_groups.select(pps->slice_groups, ctx.sets.generation(), header.slice_group_change_cycle)) {
    return refusal;
  }
  return new_size ? status::new_sequence : status::ok;
}

status set_up_prediction(k264d_ctx& ctx, const slice& current) {
  const k264d_slice_hdr& header = current.header;
  slice_parser& parser = ctx.parser;
  const i32 poc = ctx.picture.entry->poc;
  const ref_lists lists = build_ref_lists(ctx.dpb, *current.sps, header, poc);
  ctx.sequence.concealment_source = lists[0][0];
  // A picture that may differ from one thread's passes that on to every picture that may predict from it.
  for (int list = 0; list < header.list_count(); ++list) {
    for (int index = 0; index < header.num_ref_idx_active[list]; ++index) {
      ctx.picture.may_differ |= lists[list][index] && lists[list][index]->may_differ;
    }
  }
  name_references(ctx.dpb, lists, parser.references);
  if (header.type == slice_type::b) {
    if (!lists[1][0] && !ctx.threaded) return status::state;
    ctx.picture.lacks_colocated |= !lists[1][0];
    set_up_direct(lists, header, poc, parser.references, parser.direct);
  }
  // On one thread each slice is reconstructed before the next comes; a damaged picture is never reconstructed.
  if (!ctx.threaded || ctx.picture.damaged) parser.slot->forget_predictions();
  return parser.slot->add_prediction(describe_prediction(lists, header, poc));
}

status slice_init(k264d_ctx& ctx, const bit_reader& bits, const slice& current) {
  const auto& [header, sps, pps] = current;
  slice_parser& parser = ctx.parser;
  if (header.type != slice_type::i) VZR_TRY(set_up_prediction(ctx, current));
  // The slices of a damaged picture are parsed only to be taken or refused: each may use the store from its start.
  if (ctx.picture.damaged) parser.coefficients = parser.slot->coefficients();
  parser.scales.select(*sps, *pps, ctx.sets.generation());

  mb_header& blank = parser.blank = {};
  // Numbers count down through the picture's range, and only a slice that decodes a macroblock uses its number up.
  blank.slice = static_cast<u16>(parser.slot->first_slice() + ctx.picture.mbs_remaining - 1);
  blank.prediction = parser.slot->last_prediction();
  blank.filter = ctx.deblocks ? header.filter : filter_mode::off;
  blank.filter_offset_a = header.filter_offset_a;
  blank.filter_offset_b = header.filter_offset_b;
  parser.begin_slice(header, *sps, *pps, bits);
  return status::ok;
}

// On one thread samples follow the parser at once, while the records and coefficients are in the cache.
void reconstruct_run(k264d_ctx& ctx, int x, int y, parsed_run run) {
  mb_slot& slot = *ctx.parser.slot;
  reconstruct(slot, y, x, x + run.length);
  ctx.parser.coefficients = slot.coefficients();
  if (run.end == run_end::error) slot.forget_coefficients();

  buffer<u16>& decoded = ctx.sequence.decoded_in_row;
  decoded[y] += run.length;
  for (int& row = ctx.picture.finished_rows; row < slot.mb_rows && decoded[row] == slot.mb_cols; ++row) {
    finish_behind(slot, row, 0, slot.mb_cols);
  }
}

// False when a macroblock is damaged, decoded already or outside the picture.
bool decode_slice_data(k264d_ctx& ctx, int address) {
  const k264d_seq_state& sequence = ctx.sequence;
  if (address >= sequence.mbs()) return false;
  do {
    const int x = address % sequence.mb_cols, y = address / sequence.mb_cols;
    const parsed_run run = ctx.parser.parse_run(x, y, sequence.slice_groups.run_length(address));
    ctx.picture.mbs_remaining -= run.length;
    if (!ctx.threaded) reconstruct_run(ctx, x, y, run);
    if (run.end != run_end::more) return run.end == run_end::end_of_slice || !ctx.picture.mbs_remaining;
    address = sequence.slice_groups.next(address + run.length - 1);
  } while (address < sequence.mbs() && ctx.picture.mbs_remaining);
  return true;
}

status decode_into_picture(k264d_ctx& ctx, const bit_reader& bits, const slice& current) {
  VZR_TRY(enter_picture(ctx, *current.sps, current.header));
  VZR_TRY(slice_init(ctx, bits, current));
  if (decode_slice_data(ctx, current.header.first_mb)) return status::ok;
  if (ctx.threaded) damage_picture(ctx);
  return status::bitstream;
}

}  // namespace

slice_result decode_slice(k264d_ctx& ctx, bit_reader bits) {
  slice current;
  const status started = read_header(ctx, bits, current);
  if (failed(started)) return {started};
  if (const status decoded = decode_into_picture(ctx, bits, current); failed(decoded)) return {decoded};
  return {started, ctx.picture.mbs_remaining ? status::ok : finish_picture(ctx, *current.sps, current.header)};
}

}  // namespace vzr::h264
