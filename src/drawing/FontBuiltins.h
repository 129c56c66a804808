#pragma once
// The font and text-measuring built-ins, entered into the built-in table at start-up.
void Builtins_Register_Fonts();
