// The help window: a modal window over the text of one help topic.
#pragma once

#include "app/help_file.h"

// Shows the topic of ctx from file modally until Esc, Enter or the close button.
void runHelpWindow(const HelpFile& file, int ctx);
