#pragma once
// The sequence built-ins of the runner: sequence_* (resource group) and the layer_sequence_*
// built-ins of sequence elements, with the element lookup the instance properties use.
class CSequence;
struct RValue;

// A sequence struct, a sequence name, or a sequence reference or index; null for none.
CSequence* Sequence_FromValue(const RValue* v);

void Builtins_Register_SequenceFunctions();
void Builtins_Register_SequenceElements();
// sequence_* and layer_sequence_* together, and the instance properties' element lookup; the
// sequence_* names exist only for version-2 data.
void Builtins_Register_Sequences(bool dataFormatV2 = true);
