// A file under the threshold needs no index.

// ---------------------------------------------------------------- counts

int g_count = 0;
