// The WebView2 SDK's header includes <EventToken.h> by its Windows SDK
// spelling; mingw-w64 ships the same declarations in lower case.
#pragma once
#include <eventtoken.h>
