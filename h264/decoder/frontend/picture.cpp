/*
 * Opens, completes and abandons pictures, and allocates what a coded size needs. decode_slice
 * drives it: sequence_init on a new size, enter_picture for each slice, finish_picture once
 * mbs_remaining reaches zero; that count tells whether a picture is open. On one thread a finished
 * picture goes straight to put_pic. With threads it is parked in ctx.held while the workers
 * reconstruct from one slot and the parser fills the other, and store_held_picture waits for them
 * before the slots change roles.
 */
#include "h264/decoder/frontend/picture.h"

#include "h264/decoder/frontend/conceal.h"
#include "h264/decoder/frontend/marking.h"

namespace vzr::h264 {
namespace {

// ---- Sequences ----

// No later picture can refer to an earlier one or come out before it.
void break_stream(k264d_ctx& ctx) {
  if (ctx.picture.entry) ctx.picture.entry->decoding = false;
  ctx.picture = {};
  ctx.history = {};
  ctx.sequence.concealment_source = nullptr;
  ctx.dpb.forget_references();
  ctx.dpb.begin_period();
}

void sequence_deinit(k264d_ctx& ctx) {
  // A held picture that did not fail still goes to output. Storing it also waits for the workers,
  // which use the slots freed below.
  static_cast<void>(store_held_picture(ctx));
  break_stream(ctx);
  ctx.sequence = {};
}

status allocate_sequence(k264d_ctx& ctx, int cols, int rows) {
  k264d_seq_state& sequence = ctx.sequence;
  VZR_TRY(sequence.slots[0].allocate(cols, rows, ctx.threaded));
  if (ctx.threaded) VZR_TRY(sequence.slots[1].allocate(cols, rows, true));
  VZR_TRY(sequence.slice_groups.allocate(cols, rows));
  VZR_TRY(sequence.decoded_in_row.allocate(rows));
  return ctx.parser.columns.allocate(cols);
}

// ---- The start of a picture ----

// 8.2.5.2. Of a long gap only the last frames survive the sliding window.
void fill_frame_num_gap(k264d_ctx& ctx, const k264d_sps& sps, u32 frame_num, u32 missing) {
  const u32 max_frame_num = sps.max_frame_num();
  // With frame_num 2, a range of 16 and 3 missing, back runs 3, 2, 1 and gives 15, 0, 1. The
  // subtraction may wrap, as max_frame_num is a power of two.
  for (u32 back = std::min<u32>(missing, max_references); back > 0; --back) {
    picture_id frame{};
    frame.is_reference = true;
    frame.frame_num = (frame_num - back) % max_frame_num;
    // Type 0 takes its count from bits in a slice header, which a missing frame does not have.
    const i32 poc = sps.pic_order_cnt_type ? ctx.history.order.advance(sps, frame) : 0;
    infer_frame(ctx.dpb, {frame.frame_num, static_cast<int>(max_frame_num)}, poc);
    ctx.history.prev_ref_frame_num = frame.frame_num;
  }
}

void follow_frame_num(k264d_ctx& ctx, const k264d_sps& sps, const picture_id& id) {
  const std::optional<u32> previous = ctx.history.prev_ref_frame_num;
  if (id.idr || !previous) return;
  // Modulo the range, 14 followed by 2 of 16 is a step of 4, so three frames are missing. A step
  // of 0 or 1 is no gap.
  const u32 step = (id.frame_num - *previous) % sps.max_frame_num();
  if (step <= 1) return;
  if (sps.gaps_in_frame_num_allowed) {
    fill_frame_num_gap(ctx, sps, id.frame_num, step - 1);
  } else {
    ctx.history.after_loss = true;
  }
}

status picture_init(k264d_ctx& ctx, const k264d_sps& sps, const picture_id& id) {
  k264d_seq_state& sequence = ctx.sequence;
  k264d_dpb_pic* entry = ctx.picture.entry;
  // give_up_picture leaves its entry in ctx.picture, so an abandoned picture's buffer is used
  // again here.
  if (!entry) entry = ctx.dpb.take_for_decoding(sequence.mb_cols, sequence.mb_rows);
  if (!entry) {
    sequence_deinit(ctx);
    return status::nomem;
  }
  ctx.picture = {entry, id, sequence.mbs()};
  if (id.idr) {
    ctx.dpb.limits = dpb_limits::of(sps);
    ctx.dpb.begin_period();
  }
  // Has to come before the order advances for this picture, since inferred frames precede it in
  // decoding order, and before the serials are recorded, since those frames take places in the
  // buffer.
  follow_frame_num(ctx, sps, id);

  entry->poc = ctx.history.order.advance(sps, id);
  entry->frame_num = id.frame_num;
  entry->idr = id.idr;
  entry->limits = ctx.dpb.limits;
  entry->crop = sps.crop;
  // Lets set_up_direct tell later whether a place still holds the picture that this one's motion
  // refers to.
  std::ranges::transform(ctx.dpb.pictures, entry->serial_at_place, &k264d_dpb_pic::serial);

  mb_slot& slot = *ctx.parser.slot;
  slot.begin_picture();
  slot.frame = &entry->frame;
  slot.motion = entry->motion.data();
  slot.needs_border = id.is_reference;
  sequence.decoded_in_row.clear();
  ctx.parser.coefficients = slot.coefficients();
  ctx.parser.has_bad_mode = false;
  return status::ok;
}

// ---- The end of a picture ----

void mark_picture(k264d_ctx& ctx, k264d_dpb_pic& entry, const k264d_sps& sps, const k264d_slice_hdr& header) {
  if (header.picture.is_reference) {
    const bool restarts = mark_reference(ctx.dpb, entry, header.marking, static_cast<int>(sps.max_frame_num()));
    if (restarts) {
      // The picture becomes frame 0 of a new period, so this and begin_period come before
      // frame_num and period are copied below.
      entry.poc = entry.frame_num = 0;
      ctx.history.order.restart();
      ctx.dpb.begin_period();
    }
    ctx.history.prev_ref_frame_num = entry.frame_num;
  }
  entry.period = ctx.dpb.period();
  entry.type = header.type;
  entry.discards_earlier = header.marking.no_output_of_prior_pics;
}

void put_pic(k264d_ctx& ctx, k264d_dpb_pic& entry) {
  if (entry.idr && !entry.limits.short_delay) ctx.output_counter = 0;
  ctx.dpb.put(entry);
  ctx.output_is_due = true;
}

// A picture that is not delivered counts as a picture all the same.
void count_dropped(k264d_ctx& ctx) { ctx.output_counter = wrapping_add(ctx.output_counter, 1); }

// With threads, whether a complete picture may be shown, and what it means for those after it.
void judge_for_output(k264d_ctx& ctx, k264d_dpb_pic& entry, status outcome) {
  ctx.history.after_loss &= ctx.picture.has_inter;  // an I picture ends a loss
  entry.follows_loss = ctx.history.after_loss;
  entry.may_differ = ctx.picture.damaged || ctx.picture.may_differ;
  ctx.history.after_loss |= failed(outcome) || ctx.picture.damaged;
  if (ctx.picture.damaged) {
    // One thread keeps it, so it stays a reference here too, and later pictures get the lists of one thread. It is
    // never reconstructed: its motion reads as intra.
    entry.motion.fill(no_motion);
    count_dropped(ctx);
  }
}

status hand_over(k264d_ctx& ctx, k264d_dpb_pic& entry, status outcome) {
  const bool held_one = ctx.held.entry;
  // A job runs only while its picture is in ctx.held, so this wait leaves the workers idle and the
  // other slot free for the parser.
  const status held_outcome = store_held_picture(ctx);
  ctx.held = {&entry, outcome};
  if (failed(outcome) || ctx.picture.damaged) {
    ctx.parser.slot->forget_coefficients();
  } else {
    ctx.job.slot = ctx.parser.slot;
    ctx.workers.submit(ctx.job, ctx.job.shape());
  }
  mb_slot* const slots = ctx.sequence.slots;
  ctx.parser.slot = ctx.parser.slot == slots ? slots + 1 : slots;
  // The result is that of the picture held before. Only when there was none does a picture without
  // its colocated reference report its own failure at once.
  return held_one || !ctx.picture.lacks_colocated ? held_outcome : outcome;
}

}  // namespace

status sequence_init(k264d_ctx& ctx, const k264d_sps& sps) {
  sequence_deinit(ctx);
  if (failed(allocate_sequence(ctx, sps.mb_cols, sps.mb_rows))) {
    ctx.sequence = {};
    return status::nomem;
  }
  // Recorded only after the allocations succeed, since read_header compares this size with the
  // set's to decide whether to set up again.
  ctx.sequence.mb_cols = sps.mb_cols;
  ctx.sequence.mb_rows = sps.mb_rows;
  ctx.parser.slot = ctx.sequence.slots;
  ctx.dpb.limits = dpb_limits::of(sps);
  return status::ok;
}

status enter_picture(k264d_ctx& ctx, const k264d_sps& sps, const k264d_slice_hdr& header) {
  if (ctx.picture.mbs_remaining && header.picture != ctx.picture.id) {
    if (ctx.conceals && !ctx.threaded) conceal_picture(*ctx.parser.slot, ctx.sequence.concealment_source);
    give_up_picture(ctx);
    count_dropped(ctx);
  }
  if (!ctx.picture.mbs_remaining) VZR_TRY(picture_init(ctx, sps, header.picture));
  ctx.picture.has_inter |= header.type != slice_type::i;
  return status::ok;
}

status finish_picture(k264d_ctx& ctx, const k264d_sps& sps, const k264d_slice_hdr& header) {
  k264d_dpb_pic& entry = *std::exchange(ctx.picture.entry, nullptr);
  const status outcome = ctx.picture.lacks_colocated               ? status::state
                         : ctx.threaded && ctx.parser.has_bad_mode ? status::bitstream
                                                                   : status::ok;
  // A failed picture does not become a reference, whereas one that is merely damaged has the
  // outcome ok and still can.
  if (!failed(outcome)) mark_picture(ctx, entry, sps, header);
  if (ctx.threaded) {
    judge_for_output(ctx, entry, outcome);
    return hand_over(ctx, entry, outcome);
  }

  const mb_slot& slot = *ctx.parser.slot;
  finish_behind(slot, slot.mb_rows, 0, slot.mb_cols);
  put_pic(ctx, entry);
  return status::ok;
}

void give_up_picture(k264d_ctx& ctx) {
  ctx.picture.mbs_remaining = 0;
  ctx.history.after_loss = true;
  if (ctx.threaded) ctx.parser.slot->forget_coefficients();
}

void damage_picture(k264d_ctx& ctx) {
  ctx.picture.damaged = true;
  ctx.history.after_loss = true;
}

status store_held_picture(k264d_ctx& ctx) {
  const auto [entry, outcome] = std::exchange(ctx.held, {});
  if (!entry) return status::ok;
  ctx.workers.wait();
  if (failed(outcome)) {
    entry->decoding = false;
    return outcome;
  }
  put_pic(ctx, *entry);
  return status::ok;
}

void forget_pictures(k264d_ctx& ctx) {
  ctx.workers.wait();
  if (k264d_dpb_pic* const entry = std::exchange(ctx.held, {}).entry) entry->decoding = false;
  if (ctx.picture.mbs_remaining) give_up_picture(ctx);
  break_stream(ctx);
  // Unlike sequence_deinit, this also drops pictures that already wait for output.
  ctx.dpb.discard_waiting();
}

}  // namespace vzr::h264
