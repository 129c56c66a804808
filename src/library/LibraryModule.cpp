// The library module's sources register their built-in groups into the function table.
