#pragma once
// Connecting a client socket: TCP, or ws and wss through its WebSocket client, waiting or not,
// with or without the engine handshake. A connect that does not wait is finished by the
// per-frame poll through zqSocket::UpdateConnection, which raises one connect result.
class zqSocket;

// 0 when connected or, without waiting, when the connect has started; negative on failure.
// The caller sets the raw flag first. For ws and wss the text is the URL, and a port other
// than 0 replaces the URL's.
int ConnectWrap(zqSocket* socket, const char* text, int port, bool handshake);
