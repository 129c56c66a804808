#pragma once
// Registration of the animation module's built-in groups.

// time_source_*, call_later, call_cancel and the bpm conversions.
void Builtins_Register_TimeSources();

// animcurve_*: curve lookup, channels, evaluation, creation and destruction.
void Builtins_Register_AnimCurves();
void Builtins_Register_Paths();  // builtins_path.cpp

// asset_get_index, asset_get_type and the asset tag built-ins.
void Builtins_Register_Resources();
