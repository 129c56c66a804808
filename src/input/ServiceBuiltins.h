#pragma once
// The service built-ins: URLs, digests and Base64 of strings and files, cloud, analytics and
// rating (builtins_services.cpp).
void Builtins_Register_Services();
