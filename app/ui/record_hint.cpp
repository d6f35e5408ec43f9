/*
 * Plays a notice's transitions once; a release without a notice does not count.
 */
#include "app/ui/record_hint.h"

#include "app/ui/ui_handler.h"

namespace vantrel {

void RecordHint::controllerReleasedUnkeyed() {
    if (shown_ || !notice) return;
    shown_ = true;
    playTransition(notice);
    playFade(notice);
}

}  // namespace vantrel
