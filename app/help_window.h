// The help window: a modal window over the text of one help topic; and the
// contents, a modal list of every topic of the help file.
#pragma once

#include "app/help_file.h"

namespace stirpex::app {

// Shows the topic of ctx from file modally until Esc, Enter or the close button.
void runHelpWindow(const HelpFile& file, int ctx);
// Lists every topic of file modally (Enter reads one) until Esc or the close button.
void runHelpContents(const HelpFile& file);

}  // namespace stirpex::app
