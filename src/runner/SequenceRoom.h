#pragma once
// Sequence elements of a room's layers and their instances. Main thread only.

struct CLayerRoom;
struct LayerSequenceElement;

// Makes the layers create a sequence instance for every sequence element they initialise and
// destroy it when the element goes.
void SequenceRoom_Install();
// One update of an element's instance (redraw only: evaluated again, not advanced). False when
// it did not run.
bool Sequence_UpdateElement(LayerSequenceElement* element, bool redrawOnly);
// Every sequence element of the room, in the room's list order.
void Sequence_UpdateRoom(CLayerRoom* room);
