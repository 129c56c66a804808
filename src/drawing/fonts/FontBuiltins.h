#pragma once
// The font and text-measuring built-ins, entered into the built-in table at start-up.
void Builtins_Register_Fonts();
// Font asset queries, sprite fonts and font_delete (builtins_font_asset.cpp, resource group).
void Builtins_Register_FontAssets();
