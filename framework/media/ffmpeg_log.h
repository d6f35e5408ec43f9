#pragma once
// FFmpeg's own messages go to the framework log (errors only), from whichever thread
// encodes or decodes. Called before any FFmpeg use; safe to call again.
namespace fw::media {
void routeFfmpegLog();
}
