#pragma once

// Registers every screen of the client with the storyboard registry; main() calls it once
// before the window exists. A new screen adds its line to ScreenRegistry.cpp.
void registerAllScreens();
