// A long header with banners and no index: a fault.
#pragma once

// ---------------------------------------------------------------- counts

inline int g_count = 0;
inline int g_limit = 0;

// ---------------------------------------------------------------- reads

inline int Count() { return g_count; }
inline int Limit() { return g_limit; }

// ---------------------------------------------------------------- writes

inline void SetCount(int v) { g_count = v; }
inline void SetLimit(int v) { g_limit = v; }

// ---------------------------------------------------------------- the end

inline int g_end = 0;
inline int g_endToo = 0;
