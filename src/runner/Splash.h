#pragma once
// The splash image: "splash.png" beside the game, shown letterboxed over the first frames of
// the start-up while the game loads.

bool Splash_Exists();
// Draws splash frame `frame` (0 to 4) into the current frame, pausing half a second before
// every frame but the first; -1 releases the image. A missing or broken image draws nothing.
void Splash_ShowFrame(int frame);

// Where a w x h image lies in a W x H window with bars keeping its aspect.
struct SplashRect {
  float left, top, right, bottom;
};
SplashRect Splash_Letterbox(float windowWidth, float windowHeight, float imageWidth, float imageHeight);

// The start-up's splash step: five frames, then the image is released (not headless).
void Splash_Run(void (*processMessages)());
