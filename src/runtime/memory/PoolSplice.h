#pragma once
// Hands a list of freed objects of one kind, linked through m_pNext, to that kind's pool.
class ZQObjectBase;

// `count` objects from first to last: the caller counted them as it linked them, so that a
// list of tens of thousands is not walked (a cache miss an object) to count it again.
void ObjectPool_SpliceCounted(int kind, ZQObjectBase* first, ZQObjectBase* last, int count);
