// The key forms that terminals send for Home and End: "\e[H"/"\e[F" and
// "\eOH"/"\eOF" (xterm), "\e[1~"/"\e[4~" (the Linux console, tmux, screen) and
// "\e[7~"/"\e[8~" (rxvt). The toolkit reads only those the terminal description
// names: under TERM=xterm-256color inside tmux it would drop "\e[1~", and the
// keys read with it.
#pragma once

namespace stirpex::toolkit {

// Makes the keyboard read every form of Home and End. Call once the desktop is shown (the
// terminal description is read then).
void readEveryHomeEndForm();

}  // namespace stirpex::toolkit
