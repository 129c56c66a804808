// The data-structure built-ins: each reads its arguments, finds the structure through its
// pool and calls the class operation. List creation and clearing, every map built-in and
// ds_exists run under "DsMutex"; the other kinds belong to the main thread.
#include <cmath>

#include "library/AsyncRequests.h"
#include "library/ds/CDS_Grid.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/CDS_Priority.h"
#include "library/ds/CDS_Queue.h"
#include "library/ds/CDS_Stack.h"
#include "library/ds/DS_Registry.h"
#include "library/ds/SecureMap.h"
#include "library/LibraryBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

using PoolFn = void* const* (*)(int32_t* length);

void SetRef(RValue& r, uint32_t type, int32_t index) { RValue_ResultRef(r, type, index); }

// Copy of a held value (marks cleared), or undefined for none.
void CopyOut(RValue& r, const RValue* held) {
  if (held) DsValue_CopyOut(&r, held);
}

void SetText(RValue& r, char* text) {
  RValue_Destroy(&r);
  RValue_ConstructString(&r, text ? text : "");
  MemFree(text);
}

// The live structure of argument i, or null after ArgGetRef's report.
template <typename T>
T* Structure(const RValue* args, int i, uint32_t type, PoolFn pool, int32_t* indexOut = nullptr) {
  int32_t length = 0;
  void* const* slots = pool(&length);
  const int32_t index = ArgGetRef(args, i, type, length, slots, false);
  if (index < 0 || index >= length || !slots[index]) return nullptr;
  if (indexOut) *indexOut = index;
  return static_cast<T*>(slots[index]);
}

CDS_List* ListArg(const RValue* args, int i, int32_t* index = nullptr) {
  return Structure<CDS_List>(args, i, kDsRefList, DsList_GetPool, index);
}
CDS_Map* MapArg(const RValue* args, int i, int32_t* index = nullptr) {
  return Structure<CDS_Map>(args, i, kDsRefMap, DsMap_GetPool, index);
}
CDS_Grid* GridArg(const RValue* args, int i, int32_t* index = nullptr) {
  return Structure<CDS_Grid>(args, i, kDsRefGrid, DsGrid_GetPool, index);
}
CDS_Queue* QueueArg(const RValue* args, int i) { return Structure<CDS_Queue>(args, i, kDsRefQueue, DsQueue_GetPool); }
CDS_Stack* StackArg(const RValue* args, int i) { return Structure<CDS_Stack>(args, i, kDsRefStack, DsStack_GetPool); }
CDS_Priority* PriorityArg(const RValue* args, int i) {
  return Structure<CDS_Priority>(args, i, kDsRefPriority, DsPriority_GetPool);
}

// The read built-ins' legacy flag: exactly three arguments and the third above 0 as an int32.
bool LegacyFlag(int argc, const RValue* args) { return argc == 3 && ArgGetInt32(args, 2) > 0; }

// ---------------------------------------------------------------- lists

void F_ListCreate(RValue& r, CInstance*, CInstance*, int, RValue*) {
  DsMutexScope lock;
  SetRef(r, kDsRefList, DsList_Create());
}

void F_ListDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t index = -1;
  if (ListArg(args, 0, &index)) DsList_Destroy(index);
}

void F_ListClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_List* l = ListArg(args, 0)) l->Clear();
}

void F_ListCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* to = ListArg(args, 0);
  if (!to) return;
  if (CDS_List* from = ListArg(args, 1)) to->Assign(from);
}

void F_ListSize(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_List* l = ListArg(args, 0)) RValue_ResultReal(r, l->Size());
}

void F_ListEmpty(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_List* l = ListArg(args, 0)) RValue_ResultReal(r, l->Size() == 0 ? 1 : 0);
}

void F_ListAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return;
  if (CDS_List* l = ListArg(args, 0))
    for (int i = 1; i < argc; ++i) l->Add(&args[i]);
}

void F_ListInsert(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_List* l = ListArg(args, 0)) l->Insert(ArgGetInt32(args, 1), &args[2]);
}

void F_ListReplace(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_List* l = ListArg(args, 0)) l->Replace(ArgGetInt32(args, 1), &args[2]);
}

void F_ListDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_List* l = ListArg(args, 0)) l->Delete(ArgGetInt32(args, 1));
}

void F_ListFindIndex(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_List* l = ListArg(args, 0)) RValue_ResultReal(r, l->FindIndex(&args[1]));
}

void F_ListFindValue(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_List* l = ListArg(args, 0)) CopyOut(r, l->GetItem(ArgGetInt32(args, 1)));
}

template <uint32_t Bit>
void F_ListIsMarked(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* l = ListArg(args, 0);
  if (!l) return;
  if (const RValue* item = l->GetItem(ArgGetInt32(args, 1))) RValue_ResultBool(r, (item->m_kind & Bit) != 0);
}

template <uint32_t Bit>
void F_ListMark(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* l = ListArg(args, 0);
  if (!l) return;
  RValue* item = l->GetItem(ArgGetInt32(args, 1));
  if (!item) {
    RValue_ResultReal(r, -1);
    return;
  }
  item->m_kind |= Bit;  // a mark of the other kind stays
  CopyOut(r, item);
}

void F_ListSort(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* l = ListArg(args, 0);
  if (!l) return;
  l->Sort(ArgGetBool(args, 1));
}

void F_ListShuffle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_List* l = ListArg(args, 0)) l->Shuffle();
}

void F_ListWrite(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_List* l = ListArg(args, 0)) SetText(r, l->WriteText());
}

void F_ListRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_List* l = ListArg(args, 0);
  if (!l) return;
  const char* text = ArgGetString(args, 1);
  if (RValue_GetKind(&args[1]) != VALUE_STRING || !text) return;
  l->ReadText(text, LegacyFlag(argc, args));
}

void F_ListSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t index = -1;
  CDS_List* l = ListArg(args, 0, &index);
  if (!l) return;
  const int32_t position = ArgGetInt32(args, 1);
  if (position < 0) {
    DsConsole_Print("LIST %d index is negative (%d)\n", index, position);
    return;
  }
  l->Set(position, &args[2]);
}

void F_ListSetPre(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* l = ListArg(args, 0);
  if (!l) return;
  l->Set(ArgGetInt32(args, 1), &args[2]);
  RValue_Assign(&r, &args[2]);
}

void F_ListSetPost(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* l = ListArg(args, 0);
  if (!l) return;
  l->Set(ArgGetInt32(args, 1), &args[2], &r);
  r.m_kind &= ~kDsMarkBits;
}

// ---------------------------------------------------------------- maps

// Bucket counts the table can use: a power of two from 1 up; anything else gets the default.
int32_t UsableBuckets(int32_t n) {
  if (n <= 0 || n > (1 << 24) || (n & (n - 1)) != 0) return 256;
  return n;
}

void F_MapCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  DsMutexScope lock;
  const int32_t buckets = argc >= 1 ? UsableBuckets(ArgGetInt32(args, 0)) : 256;
  SetRef(r, kDsRefMap, DsMap_Create(buckets));
}

void F_MapDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  int32_t length = 0;
  DsMap_GetPool(&length);
  const int32_t index = ArgGetRef(args, 0, kDsRefMap, length, nullptr, false);
  if (index >= 0 && index < length) DsMap_Destroy(index);  // an empty slot is no error
}

void F_MapClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) m->Clear();
}

void F_MapCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  CDS_Map* to = MapArg(args, 0);
  if (!to) return;
  if (CDS_Map* from = MapArg(args, 1)) to->Assign(from);
}

void F_MapSize(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) RValue_ResultReal(r, m->Size());
}

void F_MapEmpty(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) RValue_ResultReal(r, m->IsEmpty() ? 1 : 0);
}

void F_MapAdd(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  RValue_ResultReal(r, 0);
  if (CDS_Map* m = MapArg(args, 0)) RValue_ResultReal(r, m->Add(&args[1], &args[2]) ? 1 : 0);
}

template <uint32_t Bit>
void F_MapAddMarked(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  RValue_ResultReal(r, 0);
  CDS_Map* m = MapArg(args, 0);
  if (!m) return;
  const bool ok = Bit == DsListMarkBit ? ListArg(args, 2) != nullptr : MapArg(args, 2) != nullptr;
  if (!ok) return;
  RValue value = args[2];
  value.m_kind = (value.m_kind & ~0xF0000000u) | Bit;
  RValue_ResultReal(r, m->Add(&args[1], &value) ? 1 : 0);
}

void F_MapSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) m->Set(&args[1], &args[2]);
}

void F_MapSetPre(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  CDS_Map* m = MapArg(args, 0);
  if (!m) return;
  RValue_Assign(&r, &args[2]);
  m->Set(&args[1], &args[2]);
}

void F_MapSetPost(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  CDS_Map* m = MapArg(args, 0);
  if (!m) return;
  m->Set(&args[1], &args[2], &r);
  r.m_kind &= ~kDsMarkBits;
}

void F_MapReplace(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  RValue_ResultReal(r, 0);
  if (CDS_Map* m = MapArg(args, 0)) RValue_ResultReal(r, m->Replace(&args[1], &args[2]) ? 1 : 0);
}

void F_MapReplaceList(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  RValue_ResultReal(r, 0);
  CDS_Map* m = MapArg(args, 0);
  if (!m) return;
  if (!DsList_Get(ArgGetInt32(args, 2))) {
    ReportRuntimeError("Invalid list index for value");
    return;
  }
  RValue value = args[2];
  value.m_kind = (value.m_kind & ~0xF0000000u) | DsListMarkBit;
  RValue_ResultReal(r, m->Replace(&args[1], &value) ? 1 : 0);
}

void F_MapReplaceMap(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  RValue_ResultReal(r, 0);
  int32_t self = -1;
  CDS_Map* m = MapArg(args, 0, &self);
  if (!m) return;
  const int32_t index = ArgGetInt32(args, 2);
  if (index == self) {
    ReportRuntimeError("Unable to use same map for replace");
    return;
  }
  if (!DsMap_Get(index)) {
    ReportRuntimeError("Invalid map index for value");
    return;
  }
  RValue value = args[2];
  value.m_kind = (value.m_kind & ~0xF0000000u) | DsMapMarkBit;
  RValue_ResultReal(r, m->Replace(&args[1], &value) ? 1 : 0);
}

void F_MapDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) m->Delete(&args[1]);
}

void F_MapExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) RValue_ResultReal(r, m->Exists(&args[1]) ? 1 : 0);
}

void F_MapFindValue(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  CDS_Map* m = MapArg(args, 0);
  if (!m) return;
  if (DsMapEntry* e = m->Find(&args[1])) CopyOut(r, &e->m_value);
}

template <uint32_t Bit>
void F_MapIsMarked(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  CDS_Map* m = MapArg(args, 0);
  if (!m) return;
  if (DsMapEntry* e = m->Find(&args[1])) RValue_ResultBool(r, (e->m_value.m_kind & Bit) != 0);
}

void F_MapFindFirst(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) CopyOut(r, m->FindFirst());
}

void F_MapFindLast(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) CopyOut(r, m->FindLast());
}

void F_MapFindNext(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) CopyOut(r, m->FindNext(&args[1]));
}

void F_MapFindPrevious(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) CopyOut(r, m->FindPrevious(&args[1]));
}

template <bool Keys>
void F_MapToArray(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  DsMutexScope lock;
  RValue_Destroy(&r);
  RValue_SetUndefined(&r);
  CDS_Map* m = MapArg(args, 0);
  if (!m) return;
  int32_t next = 0;
  if (argc >= 2) {
    if (RValue_GetKind(&args[1]) != VALUE_ARRAY) {
      ReportRuntimeError("expected array got %s\n", KindName(&args[1]));
      return;
    }
    RValue_Assign(&r, &args[1]);
    next = args[1].m_pArray ? args[1].m_pArray->m_length : 0;
  }
  for (HashNode* n = m->FirstNode(); n; n = m->NextNode(n)) {
    const auto* e = static_cast<const DsMapEntry*>(n->m_pData);
    RValue item = Keys ? e->m_key : e->m_value;
    item.m_kind &= ~kDsMarkBits;
    ArraySetValue(&r, &item, nullptr, next++);
  }
}

void F_MapWrite(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  if (CDS_Map* m = MapArg(args, 0)) SetText(r, DsMap_WriteText(m));
}

void F_MapRead(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  DsMutexScope lock;
  CDS_Map* m = MapArg(args, 0);
  if (!m) return;
  if (argc >= 3) ArgGetInt32(args, 2);
  const char* text = ArgGetString(args, 1);
  if (RValue_GetKind(&args[1]) != VALUE_STRING) text = nullptr;
  RValue_ResultBool(r, m->ReadText(text));
}

void F_MapSecureSave(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, 0);
  int32_t index = -1;
  {
    DsMutexScope lock;
    if (!MapArg(args, 0, &index)) return;
  }
  const char* name = ArgGetString(args, 1);
  DsSecure_SaveFile(index, name);
}

void F_MapSecureSaveBuffer(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, 0);
  int32_t index = -1;
  {
    DsMutexScope lock;
    if (!MapArg(args, 0, &index)) return;
  }
  RValue_ResultReal(r, DsSecure_SaveBuffer(index, ArgGetInt32(args, 1)));
}

void SetMapResult(RValue& r, int32_t map) {
  if (map == -2)  // no map: a missing file or buffer, or another machine's form
    RValue_ResultReal(r, -1);
  else
    SetRef(r, kDsRefMap, map);
}

void F_MapSecureLoad(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, -1);
  SetMapResult(r, DsSecure_LoadFile(ArgGetString(args, 0)));
}

void F_MapSecureLoadBuffer(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, -1);
  SetMapResult(r, DsSecure_LoadBuffer(ArgGetInt32(args, 0)));
}

// ---------------------------------------------------------------- grids

void F_GridCreate(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t height = ArgGetInt32(args, 1);
  const int32_t width = ArgGetInt32(args, 0);
  SetRef(r, kDsRefGrid, DsGrid_Create(width, height));
}

void F_GridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t index = -1;
  if (GridArg(args, 0, &index)) DsGrid_Destroy(index);
}

void F_GridCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* to = GridArg(args, 0);
  if (!to) return;
  if (CDS_Grid* from = GridArg(args, 1)) to->Assign(from);
}

void F_GridResize(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0)) g->Resize(ArgGetInt32(args, 1), ArgGetInt32(args, 2));
}

void F_GridWidth(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, 0);
  if (CDS_Grid* g = GridArg(args, 0)) RValue_ResultReal(r, g->Width());
}

void F_GridHeight(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, 0);
  if (CDS_Grid* g = GridArg(args, 0)) RValue_ResultReal(r, g->Height());
}

void F_GridClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0)) g->ClearTo(&args[1]);
}

template <bool Checked>
void F_GridGet(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t index = -1;
  CDS_Grid* g = GridArg(args, 0, &index);
  if (!g) return;
  const int32_t x = ArgGetInt32(args, 1), y = ArgGetInt32(args, 2);
  if (const RValue* cell = g->Cell(x, y)) {
    RValue_Assign(&r, cell);
    return;
  }
  if (Checked)
    DsConsole_Print("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", index, x, y, g->Width(),
                    g->Height());
}

// The cell to write, or null after the bounds line (checked) or silently.
RValue* WriteCell(CDS_Grid* g, int32_t index, int32_t x, int32_t y, bool checked) {
  RValue* cell = g->Cell(x, y);
  if (!cell && checked)
    DsConsole_Print("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y, g->Width(),
                    g->Height());
  return cell;
}

template <bool Checked>
void F_GridSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t index = -1;
  CDS_Grid* g = GridArg(args, 0, &index);
  if (!g) return;
  if (RValue* cell = WriteCell(g, index, ArgGetInt32(args, 1), ArgGetInt32(args, 2), Checked))
    g->ApplyToCell(DS_GRID_SET, cell, &args[3]);
}

void F_GridSetPre(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t index = -1;
  CDS_Grid* g = GridArg(args, 0, &index);
  if (!g) return;
  if (RValue* cell = WriteCell(g, index, ArgGetInt32(args, 1), ArgGetInt32(args, 2), true)) {
    g->ApplyToCell(DS_GRID_SET, cell, &args[3]);
    RValue_Assign(&r, &args[3]);
  }
}

void F_GridSetPost(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t index = -1;
  CDS_Grid* g = GridArg(args, 0, &index);
  if (!g) return;
  if (RValue* cell = WriteCell(g, index, ArgGetInt32(args, 1), ArgGetInt32(args, 2), true)) {
    RValue_Assign(&r, cell);
    g->ApplyToCell(DS_GRID_SET, cell, &args[3]);
  }
}

template <int Op>
void F_GridCellOp(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t index = -1;
  if (CDS_Grid* g = GridArg(args, 0, &index)) g->SetCell(Op, index, ArgGetInt32(args, 1), ArgGetInt32(args, 2), &args[3]);
}

template <int Op>
void F_GridRegionOp(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0))
    g->ApplyRegion(Op, ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3), ArgGetInt32(args, 4),
                   &args[5]);
}

template <int Op>
void F_GridDiskOp(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0))
    g->ApplyDisk(Op, ArgGetReal(args, 1), ArgGetReal(args, 2), ArgGetReal(args, 3), &args[4]);
}

template <int Op>
void F_GridGridRegionOp(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (!g) return;
  CDS_Grid* source = GridArg(args, 1);
  if (!source) return;
  g->ApplyGridRegion(Op, source, ArgGetInt32(args, 2), ArgGetInt32(args, 3), ArgGetInt32(args, 4),
                     ArgGetInt32(args, 5), ArgGetInt32(args, 6), ArgGetInt32(args, 7));
}

using RegionStat = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskStat = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RegionFind = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskFind = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

template <RegionStat Fn>
void F_GridRegionStat(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0))
    (g->*Fn)(&r, ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3), ArgGetInt32(args, 4));
}

template <DiskStat Fn>
void F_GridDiskStat(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0)) (g->*Fn)(&r, ArgGetReal(args, 1), ArgGetReal(args, 2), ArgGetReal(args, 3));
}

template <RegionFind Fn>
void F_GridRegionFind(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0))
    (g->*Fn)(&r, ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3), ArgGetInt32(args, 4), &args[5]);
}

template <DiskFind Fn>
void F_GridDiskFind(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0))
    (g->*Fn)(&r, ArgGetReal(args, 1), ArgGetReal(args, 2), ArgGetReal(args, 3), &args[4]);
}

void F_GridShuffle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0)) g->Shuffle();
}

void F_GridSort(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (!g) return;
  const int32_t column = ArgGetInt32(args, 1);
  g->Sort(column, ArgGetBool(args, 2) ? 1 : -1);
}

void F_GridWrite(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Grid* g = GridArg(args, 0)) SetText(r, g->WriteText());
}

void F_GridRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_Grid* g = GridArg(args, 0);
  if (!g) return;
  const char* text = ArgGetString(args, 1);
  if (RValue_GetKind(&args[1]) != VALUE_STRING || !text) return;
  g->ReadText(text, LegacyFlag(argc, args));
}

DsMpGridConverter g_mpGridConverter = nullptr;

void F_GridToMpGrid(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
  const int32_t grid = static_cast<int32_t>(ArgGetReal(args, 0));
  const int32_t mp = static_cast<int32_t>(ArgGetReal(args, 1));
  const RValue* function = argc >= 3 ? ArgGetFunction(args, 2, self, other) : nullptr;
  if (!g_mpGridConverter || !DsGrid_Get(grid)) {
    ReportRuntimeError("ds_grid_to_mp_grid :: Invalid source or destination grid");
    return;
  }
  g_mpGridConverter(grid, mp, function);
}

// ---------------------------------------------------------------- priority queues

void F_PriorityCreate(RValue& r, CInstance*, CInstance*, int, RValue*) { SetRef(r, kDsRefPriority, DsPriority_Create()); }

void F_PriorityDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t length = 0;
  void* const* slots = DsPriority_GetPool(&length);
  const int32_t index = ArgGetRef(args, 0, kDsRefPriority, length, slots, false);
  if (index >= 0 && index < length && slots[index]) DsPriority_Destroy(index);
}

void F_PriorityClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) p->Clear();
}

void F_PriorityCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* to = PriorityArg(args, 0);
  if (!to) return;
  if (CDS_Priority* from = PriorityArg(args, 1)) to->Assign(from);
}

void F_PrioritySize(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) RValue_ResultReal(r, p->Size());
}

void F_PriorityEmpty(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) RValue_ResultReal(r, p->Size() == 0 ? 1 : 0);
}

void F_PriorityAdd(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) p->Add(&args[1], &args[2]);
}

void F_PriorityChange(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) p->ChangePriority(&args[1], &args[2]);
}

void F_PriorityFindPriority(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) CopyOut(r, p->FindPriority(&args[1]));
}

void F_PriorityDeleteValue(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) p->DeleteValue(&args[1]);
}

void F_PriorityDeleteMin(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) p->DeleteMin(&r);
}

void F_PriorityDeleteMax(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) p->DeleteMax(&r);
}

void F_PriorityFindMin(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) CopyOut(r, p->FindMin());
}

void F_PriorityFindMax(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) CopyOut(r, p->FindMax());
}

void F_PriorityWrite(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Priority* p = PriorityArg(args, 0)) SetText(r, p->WriteText());
}

void F_PriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_Priority* p = PriorityArg(args, 0);
  if (!p) return;
  const char* text = ArgGetString(args, 1);
  if (RValue_GetKind(&args[1]) != VALUE_STRING || !text) return;
  p->ReadText(text, argc == 3 && ArgGetBool(args, 2));
}

// ---------------------------------------------------------------- queues

void F_QueueCreate(RValue& r, CInstance*, CInstance*, int, RValue*) { SetRef(r, kDsRefQueue, DsQueue_Create()); }

void F_QueueDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t length = 0;
  void* const* slots = DsQueue_GetPool(&length);
  const int32_t index = ArgGetRef(args, 0, kDsRefQueue, length, slots, false);
  if (index >= 0 && index < length && slots[index]) DsQueue_Destroy(index);
}

void F_QueueClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Queue* q = QueueArg(args, 0)) q->Clear();
}

void F_QueueCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* to = QueueArg(args, 0);
  if (!to) return;
  if (CDS_Queue* from = QueueArg(args, 1)) to->Assign(from);
}

void F_QueueSize(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Queue* q = QueueArg(args, 0)) RValue_ResultReal(r, q->Size());
}

void F_QueueEmpty(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Queue* q = QueueArg(args, 0)) RValue_ResultReal(r, q->IsEmpty() ? 1 : 0);
}

void F_QueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return;
  if (CDS_Queue* q = QueueArg(args, 0))
    for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

void F_QueueDequeue(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* q = QueueArg(args, 0);
  if (!q) return;
  RValueHolder out;
  if (q->Dequeue(out.Get())) DsValue_CopyOut(&r, out.Get());
}

void F_QueueHead(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Queue* q = QueueArg(args, 0)) CopyOut(r, q->Head());
}

void F_QueueTail(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Queue* q = QueueArg(args, 0)) CopyOut(r, q->Tail());
}

void F_QueueWrite(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Queue* q = QueueArg(args, 0)) SetText(r, q->WriteText());
}

void F_QueueRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_Queue* q = QueueArg(args, 0);
  if (!q) return;
  const char* text = ArgGetString(args, 1);
  if (RValue_GetKind(&args[1]) != VALUE_STRING || !text) return;
  q->ReadText(text, LegacyFlag(argc, args));
}

// ---------------------------------------------------------------- stacks

void F_StackCreate(RValue& r, CInstance*, CInstance*, int, RValue*) { SetRef(r, kDsRefStack, DsStack_Create()); }

void F_StackDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t length = 0;
  void* const* slots = DsStack_GetPool(&length);
  const int32_t index = ArgGetRef(args, 0, kDsRefStack, length, slots, false);
  if (index >= 0 && index < length && slots[index]) DsStack_Destroy(index);
}

void F_StackClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Stack* s = StackArg(args, 0)) s->Clear();
}

void F_StackCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Stack* to = StackArg(args, 0);
  if (!to) return;
  if (CDS_Stack* from = StackArg(args, 1)) to->Assign(from);
}

void F_StackSize(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Stack* s = StackArg(args, 0)) RValue_ResultReal(r, s->Size());
}

void F_StackEmpty(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Stack* s = StackArg(args, 0)) RValue_ResultReal(r, s->Size() == 0 ? 1 : 0);
}

void F_StackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return;
  if (CDS_Stack* s = StackArg(args, 0))
    for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}

void F_StackPop(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CDS_Stack* s = StackArg(args, 0);
  if (!s) return;
  RValueHolder out;
  if (s->Pop(out.Get())) DsValue_CopyOut(&r, out.Get());
}

void F_StackTop(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Stack* s = StackArg(args, 0)) CopyOut(r, s->Top());
}

void F_StackWrite(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  if (CDS_Stack* s = StackArg(args, 0)) SetText(r, s->WriteText());
}

void F_StackRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_Stack* s = StackArg(args, 0);
  if (!s) return;
  const char* text = ArgGetString(args, 1);
  if (RValue_GetKind(&args[1]) != VALUE_STRING || !text) return;
  s->ReadText(text, LegacyFlag(argc, args));
}

// ---------------------------------------------------------------- all kinds

void F_Exists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  DsMutexScope lock;
  RValue_ResultBool(r, false);
  static const struct {
    uint32_t type;
    PoolFn pool;
  } kKinds[] = {{kDsRefMap, DsMap_GetPool},     {kDsRefList, DsList_GetPool},   {kDsRefStack, DsStack_GetPool},
                {kDsRefQueue, DsQueue_GetPool}, {kDsRefGrid, DsGrid_GetPool},   {kDsRefPriority, DsPriority_GetPool}};
  const int32_t code = ArgGetInt32(args, 1);
  if (code < 1 || code > 6) return;
  const auto& kind = kKinds[code - 1];
  int32_t index = -1;
  if (RValue_GetKind(&args[0]) == VALUE_REF) {
    if (static_cast<uint32_t>(static_cast<uint64_t>(args[0].m_i64) >> 32) != kind.type) return;
    index = static_cast<int32_t>(static_cast<uint32_t>(args[0].m_i64 & 0xFFFFFFFF));
  } else {
    index = ArgGetInt32(args, 0);
  }
  int32_t length = 0;
  void* const* slots = kind.pool(&length);
  RValue_ResultBool(r, index >= 0 && index < length && slots[index] != nullptr);
}

void F_SetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) { Ds_SetPrecision(std::fabs(ArgGetReal(args, 0))); }

void F_ReleaseMode(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const uint8_t checked = ArgGetReal(args, 0) < 0.5 ? 1 : 0;
  DsChecksOn = checked;
  DsGrid_BindAccessors(checked);
}

struct Entry {
  const char* name;
  TRoutine fn;
  int32_t count;
};

const Entry kBuiltins[] = {
    {"ds_set_precision", F_SetPrecision, 1},
    {"ds_exists", F_Exists, 2},
    {"kfl_release_mode", F_ReleaseMode, 1},
    {"ds_list_create", F_ListCreate, 0},
    {"ds_list_destroy", F_ListDestroy, 1},
    {"ds_list_clear", F_ListClear, 1},
    {"ds_list_copy", F_ListCopy, 2},
    {"ds_list_size", F_ListSize, 1},
    {"ds_list_empty", F_ListEmpty, 1},
    {"ds_list_add", F_ListAdd, -1},
    {"ds_list_insert", F_ListInsert, 3},
    {"ds_list_replace", F_ListReplace, 3},
    {"ds_list_delete", F_ListDelete, 2},
    {"ds_list_find_index", F_ListFindIndex, 2},
    {"ds_list_find_value", F_ListFindValue, 2},
    {"ds_list_is_list", F_ListIsMarked<DsListMarkBit>, 2},
    {"ds_list_is_map", F_ListIsMarked<DsMapMarkBit>, 2},
    {"ds_list_mark_as_list", F_ListMark<DsListMarkBit>, 2},
    {"ds_list_mark_as_map", F_ListMark<DsMapMarkBit>, 2},
    {"ds_list_sort", F_ListSort, 2},
    {"ds_list_shuffle", F_ListShuffle, 1},
    {"ds_list_write", F_ListWrite, 1},
    {"ds_list_read", F_ListRead, 2},
    {"ds_list_set", F_ListSet, 3},
    {"ds_list_set_pre", F_ListSetPre, 3},
    {"ds_list_set_post", F_ListSetPost, 3},
    {"ds_map_create", F_MapCreate, 0},
    {"ds_map_destroy", F_MapDestroy, 1},
    {"ds_map_clear", F_MapClear, 1},
    {"ds_map_copy", F_MapCopy, 2},
    {"ds_map_size", F_MapSize, 1},
    {"ds_map_empty", F_MapEmpty, 1},
    {"ds_map_add", F_MapAdd, 3},
    {"ds_map_add_list", F_MapAddMarked<DsListMarkBit>, 3},
    {"ds_map_add_map", F_MapAddMarked<DsMapMarkBit>, 3},
    {"ds_map_set", F_MapSet, 3},
    {"ds_map_set_pre", F_MapSetPre, 3},
    {"ds_map_set_post", F_MapSetPost, 3},
    {"ds_map_replace", F_MapReplace, 3},
    {"ds_map_replace_list", F_MapReplaceList, 3},
    {"ds_map_replace_map", F_MapReplaceMap, 3},
    {"ds_map_delete", F_MapDelete, 2},
    {"ds_map_exists", F_MapExists, 2},
    {"ds_map_find_value", F_MapFindValue, 2},
    {"ds_map_is_list", F_MapIsMarked<DsListMarkBit>, 2},
    {"ds_map_is_map", F_MapIsMarked<DsMapMarkBit>, 2},
    {"ds_map_find_first", F_MapFindFirst, 1},
    {"ds_map_find_last", F_MapFindLast, 1},
    {"ds_map_find_next", F_MapFindNext, 2},
    {"ds_map_find_previous", F_MapFindPrevious, 2},
    {"ds_map_keys_to_array", F_MapToArray<true>, -1},
    {"ds_map_values_to_array", F_MapToArray<false>, -1},
    {"ds_map_write", F_MapWrite, 1},
    {"ds_map_read", F_MapRead, 2},
    {"ds_map_secure_save", F_MapSecureSave, 2},
    {"ds_map_secure_save_buffer", F_MapSecureSaveBuffer, 2},
    {"ds_map_secure_load", F_MapSecureLoad, 1},
    {"ds_map_secure_load_buffer", F_MapSecureLoadBuffer, 1},
    {"ds_grid_create", F_GridCreate, 2},
    {"ds_grid_destroy", F_GridDestroy, 1},
    {"ds_grid_copy", F_GridCopy, 2},
    {"ds_grid_resize", F_GridResize, 3},
    {"ds_grid_width", F_GridWidth, 1},
    {"ds_grid_height", F_GridHeight, 1},
    {"ds_grid_clear", F_GridClear, 2},
    {"ds_grid_get", F_GridGet<true>, 3},
    {"ds_grid_set", F_GridSet<true>, 4},
    {"ds_grid_set_pre", F_GridSetPre, 4},
    {"ds_grid_set_post", F_GridSetPost, 4},
    {"ds_grid_add", F_GridCellOp<DS_GRID_ADD>, 4},
    {"ds_grid_multiply", F_GridCellOp<DS_GRID_MULTIPLY>, 4},
    {"ds_grid_set_region", F_GridRegionOp<DS_GRID_SET>, 6},
    {"ds_grid_add_region", F_GridRegionOp<DS_GRID_ADD>, 6},
    {"ds_grid_multiply_region", F_GridRegionOp<DS_GRID_MULTIPLY>, 6},
    {"ds_grid_set_disk", F_GridDiskOp<DS_GRID_SET>, 5},
    {"ds_grid_add_disk", F_GridDiskOp<DS_GRID_ADD>, 5},
    {"ds_grid_multiply_disk", F_GridDiskOp<DS_GRID_MULTIPLY>, 5},
    {"ds_grid_set_grid_region", F_GridGridRegionOp<DS_GRID_SET>, 8},
    {"ds_grid_add_grid_region", F_GridGridRegionOp<DS_GRID_ADD>, 8},
    {"ds_grid_multiply_grid_region", F_GridGridRegionOp<DS_GRID_MULTIPLY>, 8},
    {"ds_grid_get_sum", F_GridRegionStat<&CDS_Grid::RegionSum>, 5},
    {"ds_grid_get_max", F_GridRegionStat<&CDS_Grid::RegionMax>, 5},
    {"ds_grid_get_min", F_GridRegionStat<&CDS_Grid::RegionMin>, 5},
    {"ds_grid_get_mean", F_GridRegionStat<&CDS_Grid::RegionMean>, 5},
    {"ds_grid_get_disk_sum", F_GridDiskStat<&CDS_Grid::DiskSum>, 4},
    {"ds_grid_get_disk_max", F_GridDiskStat<&CDS_Grid::DiskMax>, 4},
    {"ds_grid_get_disk_min", F_GridDiskStat<&CDS_Grid::DiskMin>, 4},
    {"ds_grid_get_disk_mean", F_GridDiskStat<&CDS_Grid::DiskMean>, 4},
    {"ds_grid_value_exists", F_GridRegionFind<&CDS_Grid::ValueExists>, 6},
    {"ds_grid_value_x", F_GridRegionFind<&CDS_Grid::ValueX>, 6},
    {"ds_grid_value_y", F_GridRegionFind<&CDS_Grid::ValueY>, 6},
    {"ds_grid_value_disk_exists", F_GridDiskFind<&CDS_Grid::ValueDiskExists>, 5},
    {"ds_grid_value_disk_x", F_GridDiskFind<&CDS_Grid::ValueDiskX>, 5},
    {"ds_grid_value_disk_y", F_GridDiskFind<&CDS_Grid::ValueDiskY>, 5},
    {"ds_grid_shuffle", F_GridShuffle, 1},
    {"ds_grid_sort", F_GridSort, 3},
    {"ds_grid_write", F_GridWrite, 1},
    {"ds_grid_read", F_GridRead, 2},
    {"ds_grid_to_mp_grid", F_GridToMpGrid, -1},
    {"ds_priority_create", F_PriorityCreate, 0},
    {"ds_priority_destroy", F_PriorityDestroy, 1},
    {"ds_priority_clear", F_PriorityClear, 1},
    {"ds_priority_copy", F_PriorityCopy, 2},
    {"ds_priority_size", F_PrioritySize, 1},
    {"ds_priority_empty", F_PriorityEmpty, 1},
    {"ds_priority_add", F_PriorityAdd, 3},
    {"ds_priority_change_priority", F_PriorityChange, 3},
    {"ds_priority_find_priority", F_PriorityFindPriority, 2},
    {"ds_priority_delete_value", F_PriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_PriorityDeleteMin, 1},
    {"ds_priority_delete_max", F_PriorityDeleteMax, 1},
    {"ds_priority_find_min", F_PriorityFindMin, 1},
    {"ds_priority_find_max", F_PriorityFindMax, 1},
    {"ds_priority_write", F_PriorityWrite, 1},
    {"ds_priority_read", F_PriorityRead, 2},
    {"ds_queue_create", F_QueueCreate, 0},
    {"ds_queue_destroy", F_QueueDestroy, 1},
    {"ds_queue_clear", F_QueueClear, 1},
    {"ds_queue_copy", F_QueueCopy, 2},
    {"ds_queue_size", F_QueueSize, 1},
    {"ds_queue_empty", F_QueueEmpty, 1},
    {"ds_queue_enqueue", F_QueueEnqueue, -1},
    {"ds_queue_dequeue", F_QueueDequeue, 1},
    {"ds_queue_head", F_QueueHead, 1},
    {"ds_queue_tail", F_QueueTail, 1},
    {"ds_queue_write", F_QueueWrite, 1},
    {"ds_queue_read", F_QueueRead, 2},
    {"ds_stack_create", F_StackCreate, 0},
    {"ds_stack_destroy", F_StackDestroy, 1},
    {"ds_stack_clear", F_StackClear, 1},
    {"ds_stack_copy", F_StackCopy, 2},
    {"ds_stack_size", F_StackSize, 1},
    {"ds_stack_empty", F_StackEmpty, 1},
    {"ds_stack_push", F_StackPush, -1},
    {"ds_stack_pop", F_StackPop, 1},
    {"ds_stack_top", F_StackTop, 1},
    {"ds_stack_write", F_StackWrite, 1},
    {"ds_stack_read", F_StackRead, 2},
};

}  // namespace

void DsGrid_BindAccessors(int checked) {
  Function_Replace("ds_grid_get", checked ? F_GridGet<true> : F_GridGet<false>);
  Function_Replace("ds_grid_set", checked ? F_GridSet<true> : F_GridSet<false>);
}

void DsGrid_SetMpGridConverter(DsMpGridConverter converter) { g_mpGridConverter = converter; }

void Builtins_Register_DataStructures() {
  for (const Entry& e : kBuiltins) Function_Add(e.name, e.fn, e.count);
  // The map behind async_load is gone with every other structure.
  DsAll_SetDestroyedHook([] { Async_SetLoadMap(-1); });
}
