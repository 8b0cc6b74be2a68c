#pragma once

// The picker bar's items as assistive technology reads them: every mode, switch, the
// countdown, Cancel and Start is a button of its own with a name, a checked state where it
// has one, and its place on the screen, so a screen reader can find and press what the
// bar only paints. Main thread.

namespace vm {

// Installs the accessibility factory for the picker bar; later calls do nothing.
void installPickerBarAccessibility();

}  // namespace vm
