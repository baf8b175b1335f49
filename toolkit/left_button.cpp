#include "toolkit/left_button.h"

namespace stirpex::toolkit {

using finalcut::Event;

bool droppedMouseEvent(const finalcut::FEvent* ev) {
  switch (ev->getType()) {
    case Event::MouseDown:
    case Event::MouseUp:
    case Event::MouseDoubleClick:
    case Event::MouseWheel:
    case Event::MouseMove: break;
    default: return false;
  }
  // The report the toolkit is dispatching; an event the toolkit made up itself has none.
  const finalcut::FMouseData* md = finalcut::FMouseControl::getInstance().getCurrentMouseEvent();
  if (md == nullptr) return false;
  return md->isRightButtonPressed() || md->isRightButtonReleased() || md->isMiddleButtonPressed() ||
         md->isMiddleButtonReleased();
}

}  // namespace stirpex::toolkit
