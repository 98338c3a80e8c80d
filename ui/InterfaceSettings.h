#pragma once

// Process-wide interface settings, 0 at start; nothing in the app changes them.
// interfaceScale: 0 is the compact 512 × 512 panel with 64-pixel knobs, 1 the large 1024 × 1024
// panel with 128-pixel knobs. interfaceTheme: 0 is the dark panel, 1 the light one.
extern int interfaceScale;
extern int interfaceTheme;
