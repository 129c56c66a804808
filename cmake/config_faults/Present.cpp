// The one source of the configure check's fault project that exists.
