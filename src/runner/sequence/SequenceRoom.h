#pragma once
// Sequence elements of a room's layers and their instances. Main thread only.
#include <cstddef>
#include <cstdint>

struct CLayerRoom;
struct LayerSequenceElement;

// Makes the layers create a sequence instance for every sequence element they initialise and
// destroy it when the element goes.
void SequenceRoom_Install();
// One update of an element's instance (redraw only: evaluated again, not advanced). A change a
// script made to the element since its last update forces one, also of a paused or finished
// instance or for a redraw, and is cleared by it. False when it did not run.
bool Sequence_UpdateElement(LayerSequenceElement* element, bool redrawOnly);
// A room whose data lists sequences: one "Sequence" layer at depth 0 with an element of each
// listed sequence that exists (a 32-bit count, then the indices, at `offset` of the file),
// initialised with the room's other elements.
void Sequence_AddRoomSequences(CLayerRoom* room, const uint8_t* image, size_t size, uint32_t offset);
// Every sequence element of the room, in the room's list order.
void Sequence_UpdateRoom(CLayerRoom* room);

class CSequenceInstance;
// The event methods of sequences ("event_step" and the rest), run with the instance as self:
// one instance, or every playing instance of the room.
void SequenceManager_PerformInstanceEvent(CSequenceInstance* inst, int32_t type, int32_t subtype);
void SequenceManager_PerformInstanceEvents(CLayerRoom* room, int32_t type, int32_t subtype);
// The messages and moments the room's updates collected, and the sprite messages.
void Sequence_DispatchMessageEvents(CLayerRoom* room);
void Sequence_DispatchSpriteMessageEvents(CLayerRoom* room);
