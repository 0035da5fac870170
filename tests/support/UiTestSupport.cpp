// Carries the precompiled header that the screen tests share.
