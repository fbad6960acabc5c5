// The life of sequences and pictures. On one thread a picture is reconstructed as it is parsed and waits for output as
// soon as it is complete. With threads the wave gets it then, and it is held until the next picture is complete.
#pragma once

#include "h264/decoder/context.h"

namespace vzr::h264 {

// Sets memory up for the set's coded size. Pictures that wait for output stay.
status sequence_init(k264d_ctx& ctx, const k264d_sps& sps);

// Makes sure that the slice's picture is the open one, abandoning any other.
status enter_picture(k264d_ctx& ctx, const k264d_sps& sps, const k264d_slice_hdr& header);

// After the slice that completes the picture. With threads the result is the failure of the picture held until now.
status finish_picture(k264d_ctx& ctx, const k264d_sps& sps, const k264d_slice_hdr& header);

// The open picture will never be complete.
void give_up_picture(k264d_ctx& ctx);

// With threads, after a slice of the open picture failed: the picture will not be shown. It stays open all the same,
// so that its other slices are taken or refused as on one thread, and it is dropped when it is complete.
void damage_picture(k264d_ctx& ctx);

// Lets the held picture, if any, wait for output; or drops it and returns its failure.
status store_held_picture(k264d_ctx& ctx);

// Drops all pictures and references.
void forget_pictures(k264d_ctx& ctx);

}  // namespace vzr::h264
