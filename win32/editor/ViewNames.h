// The editor's view (editor/SetView.h) has choosers and a sound test named
// as the system's A/W macros are: included before the view, this keeps
// those macros off the view's names in every file of the Win32 editor.
#pragma once

#include <windows.h>

#undef ChooseColor
#undef ChooseFont
#undef PlaySound
